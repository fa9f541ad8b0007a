#pragma once
// The bot as the headless program puts it together (the connection
// component, the connection policy with its channel presence, the game on
// the component's queue, a program folder made from the samples) against
// the loopback server and five scripted players, all on one virtual clock,
// while faults drawn from a seeded schedule hit it one after another.
//
// Time jumps from one due moment to the next (a wait of the policy, a tick
// of the game, a line of the queue, a player's line, a fault), and moves in
// 100 ms steps while a logon is under way, so a simulated week passes in
// minutes. Between two moments the event loop runs until the sockets are
// quiet.
#include "BnetTestServer.h"
#include "BotGameChannel.h"
#include "CleanSlateBot.h"
#include "ConnectionPolicy.h"
#include "DataFiles.h"
#include "GameClock.h"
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
#include <random>
#include <set>

namespace chaos {

enum class Fault { Drop, Restart, Refusals, Kick, Ban, Silence, SlowKeyring, DiskFull, ClockJump, Midnight, Count };
constexpr int kFaultKinds = int(Fault::Count);
inline const char *faultName(Fault f)
{
    static const char *names[] = {"drop",         "restart",   "refusals",   "kick",    "ban", "silence",
                                  "slow keyring", "disk full", "clock jump", "midnight"};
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
    explicit CountingChannel(CleanSlateBot &bot) : BotGameChannel(bot), m_bot(bot) {}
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
    CleanSlateBot &m_bot;
    std::set<quint64> m_tickets;
};

struct FaultRecord
{
    Fault kind;
    qint64 start = 0;
    qint64 lift = -1;       // when the server is well again; -1 until then
    qint64 deadline = -1;   // home again by then
    qint64 returned = -1;   // home again at
    qint64 gameSpoke = -1;  // the game's first line after the return
    bool late = false;
};

struct KindFigures
{
    int count = 0;
    qint64 worstOutMs = 0;        // longest time out of the channel
    qint64 worstAfterLiftMs = 0;  // longest time from the lift to home
    qint64 worstGameMs = 0;       // longest time from home to the game's next line
    int relapses = 0;             // left the channel again within a minute of the return
};

struct Figures
{
    quint64 seed = 0;
    qint64 simulatedMs = 0;
    std::array<KindFigures, kFaultKinds> kinds{};
    QStringList violations;
    int replies = 0;
    int repliesUnanswered = 0;
    qint64 replyP95Ms = 0;
    qint64 replyWorstMs = 0;
    int creditsHeard = 0;
    int pointsHeard = 0;
    int pointsStored = 0;
    int answersStored = 0;  // in stats.ini
    int questions = 0;
    int refusedLines = 0;
    int peakTimers = 0;
    int peakQueued = 0;
    int peakRoster = 0;
    qint64 reportsBytes = 0;
    qint64 unprovokedLeaves = 0;

    QString text() const;
};

class ChaosWorld
{
public:
    static constexpr qint64 kStepMs = 100;
    static constexpr qint64 kLongestJumpMs = 20000;
    // About one fault every 20 simulated minutes.
    static constexpr qint64 kFaultEveryMs = 20 * kMinute;

    ChaosWorld(quint64 seed, const QString &programDir, const QString &sampleDir);
    ~ChaosWorld();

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
    bool busy();
    void settle();
    void sample();
    void violation(const QString &what);

    void scheduleNextFault(qint64 from);
    void startFault();
    void lift(FaultRecord &fault);
    void watchFault();

    void onLine(const BnetTestServer::ReceivedLine &line);
    void onQuestion(const QString &question);
    void playerSays(const QString &user, const QString &text, qint64 inMs);
    void scheduleChatter(const QString &user, qint64 from);
    void scheduleComings(qint64 from);
    bool matchReply(const Pending &p, const QString &text) const;
    void finish(Figures &out);
    int storedScore(const QString &player) const;
    // What stats.ini holds of a player, read from its bytes: the answers,
    // and the points of every week.
    std::pair<int, int> storedStats(const QString &player) const;

    quint64 m_seed;
    std::mt19937_64 m_rng;
    qint64 m_now = 0;
    QString m_dir;
    DataFiles m_files;
    BnetTestServer m_server;
    quint16 m_port = 0;
    VirtualScheduler m_scheduler;
    CleanSlateBot m_bot{nullptr, &m_scheduler};
    MemorySecretStore m_store;
    std::unique_ptr<ConnectionPolicy> m_policy;
    VirtualQuestionTimer m_timer;
    ChaosClock m_clock{m_now};
    CountingChannel m_channel{m_bot};
    std::unique_ptr<TriviaGame> m_game;
    std::mt19937_64 m_policyRng;
    std::mt19937_64 m_gameRng;

    std::multimap<qint64, std::function<void()>> m_events;
    quint64 m_activity = 0;
    qsizetype m_linesSent = 0;
    int m_talksSent = 0;
    int m_talksHeard = 0;
    bool m_silent = false;
    qint64 m_busySince = -1;
    long long m_moments = 0;
    long long m_passes = 0;

    QHash<QString, QString> m_answers;  // question -> answer
    QStringList m_players;
    QSet<QString> m_present;
    QList<Pending> m_pending;
    QSet<QString> m_reported;          // player and question
    QHash<QString, int> m_reportsOfDay; // player and local date
    QList<qint64> m_replyWaits;
    int m_unanswered = 0;

    // What the channel heard of the game, in order.
    QString m_openQuestion;
    bool m_questionEnded = true;
    bool m_leftSinceQuestion = false;
    QHash<QString, int> m_pointsHeard;
    QHash<QString, int> m_scoreHeard;
    QHash<QString, int> m_creditsHeardBy;
    int m_creditsHeard = 0;
    int m_questions = 0;
    qint64 m_lastGameLine = -1;

    QList<FaultRecord> m_faults;
    int m_openFault = -1;
    qint64 m_nextFaultAt = 0;
    qint64 m_leftHomeAt = -1;
    qint64 m_unprovokedLeaves = 0;
    int m_refusalsLeft = 0;
    bool m_gameStarted = false;
    bool m_midnightPending = false;
    bool m_down = false;

    Figures m_figures;
};

} // namespace chaos
