#pragma once
// The trivia game of the channel: its state, start and stop, the five-step
// question cycle run by the question timer, and the handler of every chat
// line (log, ban mark, command hand-off, answer test, scoring, awards). What
// a question says and hints, and which lines answer it, its kind decides
// (QuestionKind). No widgets: the window injects the data files, the timer, the
// channel, the chat log and the random source, and forwards events.
//
// The game keeps the channel's time: each wait of the cycle starts when the
// line before it has actually left for the server, a question can be
// answered once the channel has seen it, and while the bot is away from its
// channel the game waits, its unsaid lines with it. A question open when the
// bot left is asked again in full on its return. What the game counts (the
// hints an answer pays by, the moment a question was heard) it counts from
// what the server has read, never from what was only queued.
//
// The cycle is the game's; what an answer pays, what the game says, the runs
// of answers and the match are parts of their own (AnswerPay, GameAnnouncer,
// AnswerRuns, MatchPlay), and the open question is one value (OpenQuestion)
// that the kinds read and change and resume.ini keeps whole.
//
// What follows the questions without running them (skip votes, statistics,
// reports, and whatever the window adds) listens to the game's events.
#include "AnswerPay.h"
#include "AnswerRuns.h"
#include "ChannelRoster.h"
#include "CommandInterpreter.h"
#include "DataFiles.h"
#include "GameAnnouncer.h"
#include "GameChannel.h"
#include "GameClock.h"
#include "GameEvents.h"
#include "GameStatistics.h"
#include "MatchPlay.h"
#include "PlayerReports.h"
#include "QuestionKind.h"
#include "QuestionDraw.h"
#include "SkipVotes.h"
#include "StepClock.h"
#include "TriviaState.h"

#include <QHash>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QuestionTimer;

class TriviaGame : private CommandHost
{
public:
    // First piece and its colour, second piece and its colour (0x00BBGGRR).
    using ChatLogFunction = std::function<void(const QString &first, quint32 firstColour,
                                               const QString &second, quint32 secondColour)>;
    using RandomSource = ::RandomSource;

    static constexpr int kStartDelayMs = 5000;
    static constexpr int kAfterAnswerDelayMs = 15000;
    // A hint called for by a player comes at most this often.
    static constexpr int kAskedHintEveryMs = 10000;
    static constexpr quint32 kYellow = 0x00FFFF;
    static constexpr quint32 kWhite = 0xFFFFFF;
    static constexpr quint32 kOrange = 0x0080FF;
    static constexpr quint32 kBlack = 0x000000;

    // The clock dates the statistics and the reports and times the answers.
    TriviaGame(const DataFiles &files, QuestionTimer &timer, GameChannel &channel, ChatLogFunction addChat,
               RandomSource random, const GameClock &clock = SystemGameClock::instance());
    TriviaGame(TriviaGame &&) = delete;

    // Starts, or starts again, a game of the set; a question open at that
    // moment ends first, with no winner. A set that does not exist, or holds
    // no question, starts nothing (the log says so, and a game that runs
    // goes on): false. [Game] MatchTo, when set, makes the game a match to
    // that many points.
    bool StartTrivia(const QString &setName) override;
    // As StartTrivia, a match to `matchTo` points whatever [Game] MatchTo
    // says; an N out of range starts nothing.
    Started StartMatch(const QString &setName, const QString &matchTo) override;
    // Stops the game for good: with [Game] Resume=yes it does not come back
    // at the next start.
    void StopTrivia() override { stop(true); }
    // The program ends with the game running: as a stop, the Stop line
    // said, but the game is kept for the next start (Resume=yes), its open
    // question with it.
    void suspend();
    // True while a line the game has said has not gone to the server in
    // full: the program waits for the Stop line before it logs off.
    bool saying() const { return !lines().empty(); }
    // The program ends: the scores and answers the disk would not take yet
    // are written a last time, and what still cannot be is named in the log
    // as lost, so the operator can put it back by hand.
    // What the game said and the channel never heard in full (a credit
    // queued when the bot was thrown out, say) is named too.
    void closeFiles();

    // Start Trivia menu item, after its prompts: the set and the match's N,
    // empty for no match. A bad N starts nothing, the log saying why.
    bool startFromMenu(const QString &promptResult, const QString &matchTo = QString());

    // After the game's own listeners (votes, statistics, reports); not owned.
    void addListener(GameListener *listener);

    // Who is in the channel now; the window feeds it from the connection's
    // channel events. With [Game] PauseWhenAlone=yes a new question waits
    // while nobody but the bot is there.
    ChannelRoster &roster() { return m_roster; }
    // A new question is due and waits for someone to join.
    bool waitingForPlayer() const { return m_waitingForPlayer; }

    // One tick of the question timer.
    void tick();
    // Ends the open question as its time running out would: the answer is
    // told and the cycle goes on. False, doing nothing, when no question is
    // open.
    bool skipQuestion();
    // Returns the serial of the hint line, 0 when none was said.
    quint64 SendHint();
    // The open question's next hint.
    QString BuildHint() { return openQuestion().nextHint(); }

    // A running game: started and not stopped. Its question timer is off
    // while the game waits for a line to leave or for its channel.
    bool running() const { return m_running; }
    // Milliseconds until the running game's next step (question, hint,
    // time-up); nothing while it waits for its channel or for its last line
    // to leave, and while it is stopped.
    std::optional<int> nextStepInMs() const;

    // From the channel: a game line has gone to the server; the bot entered
    // or left the channel the game plays in.
    void lineLeft(quint64 ticket) { lines().lineLeft(ticket); }
    void homeChannelEntered();
    void homeChannelLeft();

    // The connection's talk event.
    void UserTalk(const QString &name, quint32 flags, const QString &text, quint32 ping, quint32 n);

    // Whispers of listed users go here too; its start and stop reach this game.
    CommandInterpreter &interpreter() { return m_interpreter; }
    // The statistics, with the answers not yet written.
    PlayerStats &statistics() { return m_statistics.stats(); }

    // The match the running game is, if it is one.
    const std::optional<Match> &match() const { return m_matchPlay.match(); }

    const TriviaState &state() const { return m_state; }
    TriviaState &state() { return m_state; }

    // How many players each part of the game holds by name now: what grows
    // with the names a long run meets.
    struct PlayersHeld
    {
        int inChannel = 0;       // the roster, the bot aside
        int speakers = 0;        // whom the skip votes count from
        int skipVoters = 0;      // of the open question
        int reporters = 0;       // of the question asked last
        int reportersOfDay = 0;  // counted against the day's allowance
        int unsavedScores = 0;   // waiting for the disk
        int unlistedNoted = 0;   // told of in the log
        int refusalsNoted = 0;   // speaker and command, told of in the log
        int matchPlayers = 0;
    };
    PlayersHeld playersHeld() const;

private:
    void Send(const QString &text, const LineOrigin &origin) override;
    SkipVote VoteToSkip(const QString &voter, bool owner) override;
    HintAsked AskHint() override;
    void Note(const QString &text) override { log(text); }
    std::optional<ChatEncoding> LineEncoding() const override { return m_channel.encoding(); }
    bool Report(const QString &user, const QString &text) override;
    const PlayerStats *Statistics() override { return &m_statistics.stats(); }
    std::optional<MatchStanding> MatchPoints(const QString &user) override;
    template <typename Event>
    void tell(Event event)
    {
        for (GameListener *listener : m_listeners)
            event(*listener);
    }
    void log(const QString &text);
    GameLines &lines() { return m_announcer.lines(); }
    const GameLines &lines() const { return m_announcer.lines(); }

    // A piece of a game line has been heard, or is done with unheard.
    void lineHeard(const GameLines::Piece &piece);
    void questionSeen();
    // Runs the question timer for `intervalMs` from the moment line `serial`
    // leaves (at once when it has, or nothing was said), and only while the
    // bot is in its channel. The channel is told what the coming step says.
    void armAfter(quint64 serial, int intervalMs);
    // The line the coming step says, filled now; every line it may be when
    // it draws what it says (a question); none when it says nothing.
    QStringList comingLines();
    void dropLines(bool questionLinesOnly);
    bool begin(const QString &setName, std::optional<int> matchTo);
    // The game stops: no more steps, its listeners told.
    void halt();
    // Ends the open question, if any, with no winner and nothing said.
    void dropOpenQuestion();
    void askQuestion();
    // Says the open question and starts its hints and its time afresh.
    void sayQuestion();
    void waitForPlayer();
    void rosterChanged();
    void hintStep();
    void timeUp(bool skipped);
    // A right answer: its point, its lines, its awards; when it was the
    // last the question held, the question ends.
    void countAnswer(const QString &name, bool allFound);
    void stop(bool forGood);
    // Writes what the game is at, for the next start (Resume=yes).
    void keep();
    // Once, at the first entry of the run into the channel: the game kept
    // at the last end of the program starts again, its open question asked
    // again in full.
    void resumeKept();
    // The match is won: the game stops, the match's line saying so.
    void endMatch();
    // The kind of the open question; made anew when the state names
    // another question than the one it serves (a state set by hand).
    QuestionKind &openQuestion();

    const DataFiles &m_files;
    QuestionTimer &m_timer;
    GameChannel &m_channel;
    ChatLogFunction m_addChat;
    RandomSource m_random;
    const GameClock &m_clock;
    QuestionDraw m_draw;
    ChannelRoster m_roster;
    SkipVotes m_skipVotes;
    qint64 m_lastAskedHintMs = -1;  // steady clock
    bool m_toldNoHintLeft = false;  // of the open question
    GameStatistics m_statistics;
    PlayerReports m_reports;
    std::vector<GameListener *> m_listeners;
    CommandInterpreter m_interpreter;
    TriviaState m_state;
    AnswerPay m_pay{m_files, [this](const QString &text) { log(text); }};
    AnswerRuns m_runs{m_state};
    MatchPlay m_matchPlay;  // while a game that is a match runs
    std::unique_ptr<QuestionKind> m_kind;  // of the open question, or the one asked last
    AskedQuestion m_asked;  // the open question, or the one asked last

    bool m_running = false;
    bool m_waitingForPlayer = false;
    // The bot left its channel with a question open: ask it again on return.
    bool m_askAgain = false;
    // Said, and not yet heard in full.
    GameAnnouncer m_announcer{m_files, m_state, m_channel,
                              [this](const GameLines::Piece &piece) { lineHeard(piece); }};
    StepClock m_stepClock{m_timer, m_channel};
    quint64 m_clockAfter = 0;  // the line the step clock waits for, 0: none
    // The question a resumed game asks first, with what was found of it;
    // nothing for a drawn one.
    std::optional<OpenQuestion> m_pinned;
    bool m_resumeTried = false;
};
