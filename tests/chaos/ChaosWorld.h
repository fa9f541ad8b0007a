#pragma once
// The bot as the headless program puts it together (the chat log file, the
// connection component, the game on the component's queue, the routing of
// the component's events, the connection policy with its channel presence,
// the end of a run, a program folder made from the samples) against the
// loopback server, five scripted players and a stream of passers-by, all
// on one virtual clock, while faults drawn from a seeded schedule hit it one
// after another. One of them ends the program as SIGTERM does and starts it
// again from the same folder; it may also land inside another fault.
//
// Time jumps from one due moment to the next (a wait of the policy, a tick
// of the game, a line of the queue, a player's line, a fault), and moves in
// 100 ms steps while a logon is under way, so a simulated week passes in
// minutes. Between two moments the event loop runs until the sockets are
// quiet.
//
// The same world runs on the chat API (ChaosWorld's `chat`): the program
// holds the connection the Server setting chooses, the loopback chat API
// server answers, and every check of the binary run holds, but where the
// protocol makes it otherwise:
// - the service counts requests, not bytes: a line refused outside a
//   quota fault is one its rate limit refused, and the lines refused are
//   said again in the order they were said;
// - nothing is transliterated: the channel sees every name and line as it
//   is, and what it heard is what the server took without a status;
// - the bot is heard while the service has it in chat, not in a channel of
//   the server's; the service's own pings wait for the bot's pongs;
// - a ban ends the bot's chat as a kick does: there is no channel to keep
//   it out of, so it is back at once;
// - the account's refusals are the key's: its connections all taken for
//   minutes, which the log must tell;
// - a revoked key is a refusal for good: the program ends, and connects to
//   nothing until the operator starts it again with the key restored.
#include "ChaosServer.h"
#include "BotGameChannel.h"
#include "ChatLogFile.h"
#include "ChatRouting.h"
#include "ChosenConnection.h"
#include "ConnectionPolicy.h"
#include "DataFiles.h"
#include "RunEnd.h"
#include "GameClock.h"
#include "HeardGame.h"
#include "SecretStore.h"
#include "TriviaGame.h"
#include "VirtualQuestionTimer.h"
#include "VirtualScheduler.h"
#include "PlayerReports.h"
#include "modINI.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>

namespace chaos {

enum class Fault {
    Drop,
    ServerRestart,
    Refusals,
    Kick,
    Ban,
    Silence,
    SlowKeyring,
    DiskFull,
    ClockJump,
    QuotaRefusal,
    ProgramRestart,
    Midnight,
    // The API key revoked: the bot gives up, and the operator starts the
    // program again once the key is back. Drawn on the chat API alone.
    KeyRevoked,
    Count
};
constexpr int kFaultKinds = int(Fault::Count);
// On the chat API the account's refusals are the key's: all its
// connections taken by others for a while.
inline const char *faultName(Fault f, Chat chat = Chat::Binary)
{
    static const char *names[] = {"drop",       "server restart", "refusals",        "kick",
                                  "ban",        "silence",        "slow keyring",    "disk full",
                                  "clock jump", "quota refusal",  "program restart", "midnight",
                                  "key revoked"};
    if (f == Fault::Refusals && chat == Chat::Api)
        return "key busy";
    return names[int(f)];
}

constexpr qint64 kMinute = 60000;
constexpr qint64 kDay = 24 * 60 * kMinute;
// Beyond the waits the policy itself announces: the time an attempt, a
// logon or a join takes, and the margin the team agreed on.
constexpr qint64 kReturnMarginMs = 60000;
constexpr qint64 kReplyBoundMs = 20000;
// So long home again, and a fault is over: a leave after it is a new one.
constexpr qint64 kSettledMs = 60000;
// A program ended starts again after so long.
constexpr qint64 kProgramDownLeastMs = 2000;
constexpr qint64 kProgramDownMostMs = 2 * kMinute;
// How often a fault of another kind has a program restart landing in it,
// and how soon after the fault's start.
constexpr double kRestartWithinChance = 0.15;
constexpr qint64 kRestartWithinMs = 2 * kMinute;
// A program restart put off until a find waits so long at most.
constexpr qint64 kRestartAtAFindMostMs = 10 * kMinute;
// Days of log files the run keeps ([Logging] Days): fewer than a week, so
// a week's run deletes some.
constexpr int kLogDays = 1;

// The game's local clock: a steady count on the virtual clock, and a local
// time that starts an evening and that a fault may move by an hour.
class ChaosClock : public GameClock
{
public:
    explicit ChaosClock(const qint64 &now) : m_now(now) {}
    QDateTime localTime() const override { return m_start.addMSecs(m_now + offsetMs); }
    qint64 steadyMs() const override { return m_now; }
    qint64 offsetMs = 0;

private:
    const qint64 &m_now;
    QDateTime m_start{QDate(2026, 12, 17), QTime(20, 15, 30)};
};

// The game's road to the component, counting what waits in its queue.
class CountingChannel : public BotGameChannel
{
public:
    explicit CountingChannel(ChatConnection &bot) : BotGameChannel(bot), m_bot(bot) {}
    quint64 sendGameLine(const QString &text, const LineOrigin &origin) override
    {
        return keep(BotGameChannel::sendGameLine(text, origin));
    }
    void send(const QString &text, const LineOrigin &origin) override { keep(m_bot.SendFrom(text, origin)); }
    int queued()
    {
        for (auto it = m_tickets.begin(); it != m_tickets.end();)
            it = m_bot.Waiting(*it) ? std::next(it) : m_tickets.erase(it);
        return int(m_tickets.size());
    }

private:
    quint64 keep(quint64 ticket)
    {
        if (ticket)
            m_tickets.insert(ticket);
        return ticket;
    }
    ChatConnection &m_bot;
    std::set<quint64> m_tickets;
};

struct FaultRecord
{
    Fault kind;
    qint64 start = 0;
    qint64 ownLift = -1;         // when the fault's own trouble is over
    qint64 lift = -1;            // that, and the program runs; -1 until both
    qint64 deadline = -1;        // home again by then
    qint64 returned = -1;        // home again at
    qint64 gameSpoke = -1;       // the game's first line after the return
    qint64 programStarted = -1;  // the program's last start within the fault
    int programRestarts = 0;
    bool late = false;
};

struct KindFigures
{
    int count = 0;
    qint64 worstOutMs = 0;        // longest time out of the channel
    qint64 worstAfterLiftMs = 0;  // longest time from the lift to home
    qint64 worstGameMs = 0;       // longest time from home to the game's next line
    int relapses = 0;             // left the channel again within a minute of the return
    int programRestarts = 0;      // that landed in faults of this kind
    qint64 worstAfterStartMs = 0; // longest time from the program's new start to home
};

// The most each part of the game held by name at once, and the most its
// bound allowed at that moment.
struct HeldPeak
{
    int peak = 0;
    int boundAtPeak = 0;
    bool overBound = false;
};

struct Figures
{
    Chat chat = Chat::Binary;
    quint64 seed = 0;
    qint64 simulatedMs = 0;
    std::array<KindFigures, kFaultKinds> kinds{};
    QStringList violations;
    int replies = 0;
    int repliesUnanswered = 0;
    qint64 replyP95Ms = 0;
    qint64 replyWorstMs = 0;
    int creditsHeard = 0;
    int paymentsChecked = 0;      // against the hints the channel heard
    int paymentsAfterHints = 0;
    int pointsHeard = 0;
    int pointsStored = 0;
    int answersStored = 0;  // in stats.ini
    // What a program ending on a full disk named as lost.
    int pointsLost = 0;
    int answersLost = 0;
    // The lines a program's end named as never heard by the channel, and
    // the credits among them, paid and stored all the same.
    int linesNeverHeard = 0;
    int creditsNeverHeard = 0;
    int pointsNeverHeard = 0;
    int questions = 0;
    // Of the questions heard, those with several answers and the scrambles;
    // the finds heard, those in a question a new start went on with after
    // finds of it, and the players' lines that were an answer found already.
    int kaosQuestions = 0;
    int scrambles = 0;
    int finds = 0;
    int findsAfterResume = 0;
    int foundSaidAgain = 0;
    int keptFindSaidAgain = 0;  // of them, an answer found before a new start went on
    int restartsAtAFind = 0;  // program restarts put right after a find
    int refusedLines = 0;
    int refusedSaidAgain = 0;
    int refusedLost = 0;
    int refusedHintsTakenBack = 0;
    int peakTimers = 0;
    int peakQueued = 0;
    qint64 reportsBytes = 0;
    qint64 unprovokedLeaves = 0;
    int programStarts = 0;
    // The chat API: the bot gave up on a revoked key, and the connections it
    // opened while it was meant to stay away.
    int gaveUp = 0;
    int attemptsWhileAway = 0;
    int resumedQuestions = 0;  // asked again first after a restart, as the kept game said

    // Player names the bot heard, or saw in its channel, and the passers-by
    // among them.
    int namesSeen = 0;
    int passersBy = 0;
    int namesCredited = 0;
    // TriviaGame::PlayersHeld, part by part.
    HeldPeak inChannel, speakers, skipVoters, reporters, reportersOfDay, unsavedScores, refusalsNoted;
    // Players the files keep on purpose, at the end.
    int scoresKept = 0;
    int statsKept = 0;

    int logDays = 0;
    qint64 logEntries = 0;
    int peakLogFiles = 0;
    qint64 peakLogFileBytes = 0;

    QString text() const;
};

// One run of the program, made as main() makes it for --headless from the
// program folder: the chat log first, then the component, the game, the
// routing of the component's events, the policy and the end of the run.
// Each run has its own clock for its waits, which follows the world's.
struct Program
{
    // `observe` sees each line of the log before the file has it.
    Program(Chat chat, const QString &dir, const qint64 &now, const GameClock &clock, SecretStore &store,
            std::function<void(const QString &)> observe, std::function<double()> policyRandom,
            std::function<double()> gameRandom);
    ~Program();

    VirtualScheduler scheduler;
    DataFiles files;
    ChatLogFile logFile;
    // The binary run keeps the protocol's own client; the chat API's is
    // held as the program holds it, by the Server setting's choice.
    std::unique_ptr<ChatConnection> connection;
    ChatConnection &bot;
    VirtualQuestionTimer timer;
    CountingChannel channel{bot};
    std::unique_ptr<TriviaGame> game;
    std::unique_ptr<ChatRouting> routing;
    std::unique_ptr<ConnectionPolicy> policy;
    std::unique_ptr<RunEnd> runEnd;
};

class ChaosWorld : private GameListener
{
public:
    static constexpr qint64 kStepMs = 100;
    static constexpr qint64 kLongestJumpMs = 20000;
    // About one fault every 20 simulated minutes.
    static constexpr qint64 kFaultEveryMs = 20 * kMinute;
    // A passer-by about every minute, each with a name of their own.
    static constexpr qint64 kPasserByEveryMs = kMinute;

    ChaosWorld(quint64 seed, const QString &programDir, const QString &sampleDir, Chat chat = Chat::Binary);
    ~ChaosWorld() override;

    // Runs the world to `endMs` of simulated time, then checks what was
    // stored against what was heard.
    Figures run(qint64 endMs);

private:
    struct Pending
    {
        QString user;
        QString command;
        qint64 sent;
        bool owed;  // a reply that must come, and is timed
    };

    void at(qint64 ms, std::function<void()> action) { m_events.emplace(ms, std::move(action)); }
    qint64 nextMoment() const;
    bool busy() const;
    bool home() const;
    void settle();
    void sample();
    void violation(const QString &what);
    // What the channel heard broke a rule of the game's lines: named with
    // the day and the seed, to replay it.
    void heardViolations();

    // ---- the program ----
    void startProgram();
    void wire(Program &program);
    // Ends the program as SIGTERM does; it starts again a while later.
    void restartProgram();
    // The program gone; a restart starts it again a while later.
    void tearDown(bool restart = true);
    void logEntry(const QString &text);
    // A line the ending program named as never heard by the channel.
    void neverHeard(const QString &said);

    // ---- faults ----
    void scheduleNextFault(qint64 from);
    // A fault of `kind`, or of one drawn.
    void startFault(std::optional<Fault> kind = std::nullopt);
    // A program restart drawn waits, now and then, for the next find of a
    // question with more to find (or so long at most): the kept game then
    // holds finds, and more are owed after the start.
    void deferRestart();
    void restartAtFind();
    void restoreKey();
    void gaveUp(const QString &why);
    void lift(FaultRecord &fault);
    void watchFault();

    // ---- the channel ----
    void onLine(const ServerLine &line);
    void onQuestion(const QString &question);
    void credited(const HeardGame::Read &read);
    void onHeard(const QString &name, const QString &text);
    void playerSays(const QString &user, const QString &text, qint64 inMs);
    void scheduleChatter(const QString &user, qint64 from);
    void scheduleComings(qint64 from);
    void schedulePasserBy(qint64 from);
    QString passerByName(int n) const;
    bool matchReply(const Pending &p, const QString &text) const;

    // ---- the game's events, beside its own listeners ----
    void questionAsked(const AskedQuestion &) override;
    void questionAnswered(const CorrectAnswer &answer) override;
    void answerFound(const CorrectAnswer &answer) override { questionAnswered(answer); }

    // ---- checks ----
    void checkHeld(const char *what, int held, int bound, HeldPeak &peak);
    void checkLogs();
    void finish(Figures &out);
    int storedScore(const QString &player) const;
    // What stats.ini holds of a player, read from its bytes: the answers,
    // and the points of every week.
    std::pair<int, int> storedStats(const QString &player) const;
    // Players with a key in a section of an INI file, read from its bytes.
    int playersIn(const QString &file, const QString &section) const;

    quint64 m_seed;
    std::mt19937_64 m_rng;
    qint64 m_now = 0;
    QString m_dir;
    DataFiles m_files;
    Chat m_chat;
    std::unique_ptr<ChaosServer> m_server;
    // Outside the program: the desktop's keyring and the machine's clock.
    MemorySecretStore m_store;
    ChaosClock m_clock{m_now};
    std::mt19937_64 m_policyRng;
    std::mt19937_64 m_gameRng;

    std::unique_ptr<Program> m_program;
    // The program's end was asked for, and it has not gone yet.
    bool m_stopping = false;
    bool m_stopLineOwed = false;
    // The question the next start must ask first, as the game had it open
    // when the program ended; empty when any may come.
    QString m_resumeExpected;
    bool m_resumeAwaited = false;

    std::multimap<qint64, std::function<void()>> m_events;
    quint64 m_activity = 0;
    qsizetype m_linesSent = 0;
    int m_talksSent = 0;
    int m_talksHeard = 0;
    bool m_silent = false;
    // Lines the server refused, until the bot says them again.
    struct RefusedLine
    {
        QByteArray bytes;
        qint64 ms;
    };
    QList<RefusedLine> m_refusedOwed;
    int m_forcedRefusals = 0;  // the server's, still to come
    qint64 m_busySince = -1;
    long long m_moments = 0;
    long long m_passes = 0;

    // The run's set: its questions as the line that asks them shows them,
    // and their answers, each with its alternatives; a question with
    // several answers to find is a KAOS one.
    struct Answers
    {
        bool kaos = false;
        QList<QStringList> answers;
    };
    QHash<QString, Answers> m_answers;
    QStringList m_players;              // the regulars
    QSet<QString> m_present;            // regulars and passers-by
    int m_passersBy = 0;
    QHash<QString, QString> m_realNames;  // as a line of the bot's shows the name -> the name
    QList<Pending> m_pending;
    // Who reported the question the game asked last, as its reports count
    // them: each asking of a question, and each run of the program, anew.
    QSet<QString> m_reportedThisAsking;
    QHash<QString, int> m_reportsOfDay; // player and local date
    QList<qint64> m_replyWaits;
    int m_unanswered = 0;

    // What the channel heard of the game, in order.
    std::unique_ptr<HeardGame> m_heard;
    QString m_openQuestion;
    bool m_questionEnded = true;
    bool m_leftSinceQuestion = false;
    // By folded name: what the channel heard paid, the score it heard last,
    // the credits it heard; and each name as first credited.
    QHash<QString, int> m_pointsHeard;
    QHash<QString, int> m_scoreHeard;
    QHash<QString, int> m_creditsHeardBy;
    QHash<QString, QString> m_credited;
    // What a program ending on a full disk named as lost.
    QHash<QString, int> m_pointsLost;
    QHash<QString, int> m_answersLost;
    QHash<QString, int> m_weekPointsLost;
    // What the channel never heard of credits the files hold.
    QHash<QString, int> m_pointsNeverHeard;
    QHash<QString, int> m_creditsNeverHeardBy;
    // Of the program ending now, the players whose score a full disk named
    // lost: the score the game's lines went on from.
    QHash<QString, int> m_scoreBeforeLoss;
    int m_creditsHeard = 0;
    int m_questions = 0;
    qint64 m_lastGameLine = -1;

    // What the bounds of the game's players are made of, by folded name.
    QSet<QString> m_namesSeen;
    QSet<QString> m_inChannelSinceEntry;
    QHash<QString, qint64> m_spokeAt;  // within SkipVotes::kActiveMs
    int m_mostSpeakersAtOnce = 0;
    QSet<QString> m_heardSinceAsked;
    QHash<QDate, QSet<QString>> m_reportersOn;
    int m_mostReportersOfADay = 0;
    QSet<QString> m_creditedSinceFull;  // since the disk was last full
    bool m_diskFull = false;
    bool m_steppedSinceFull = true;     // the game took a step on a disk that takes its writes
    QSet<QString> m_refusedThisRun;     // speaker and command word above the speaker's level, of the program

    // What the program's log was handed, by local date.
    QHash<QDate, qint64> m_logEntriesOn;

    QList<FaultRecord> m_faults;
    int m_openFault = -1;
    qint64 m_leftHomeAt = -1;
    bool m_leftInFault = false;  // the bot left its channel since the fault began
    qint64 m_unprovokedLeaves = 0;
    int m_refusalsLeft = 0;
    // A key revoked: the program gave up on it, and is to stay away until
    // the operator starts it again.
    bool m_gaveUp = false;
    bool m_keyBusy = false;
    bool m_keyBusySaid = false;
    int m_keyBusyRefused = 0;
    int m_deferrals = 0;
    int m_restartDeferred = 0;  // the deferral a find may end; 0: none waits
    bool m_gameStarted = false;
    bool m_midnightPending = false;

    Figures m_figures;
};

} // namespace chaos
