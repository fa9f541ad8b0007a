#pragma once
// A channel on a virtual clock: the real send queue and the real game, the
// server's flood ledger judging every line as it arrives, and scripted
// users. What the channel hears is kept with its virtual time, so tests and
// benchmarks can look at the game as the players see it.
#include "DataFiles.h"
#include "FakeGameClock.h"
#include "FloodRule.h"
#include "GameChannel.h"
#include "SendQueue.h"
#include "TriviaGame.h"
#include "VirtualQuestionTimer.h"
#include "modINI.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

class ChannelSimulation : public GameChannel
{
public:
    struct Heard
    {
        qint64 ms;
        QString text;
        LineOrigin::Kind kind;
        bool refused; // by the server's flood or length rule
    };

    // `serverPhaseMs` shifts the server's whole seconds against our clock.
    explicit ChannelSimulation(const QString &programDir, qint64 serverPhaseMs = 0, unsigned seed = 1)
        : files(programDir), m_serverPhase(serverPhaseMs), m_random(seed)
    {
        queue.setClock([this] { return now; });
        QObject::connect(&queue, &SendQueue::lineReady, [this](const QByteArray &line, const LineOrigin &origin) {
            const bool refused = m_server.charge(now + m_serverPhase, line) != FloodLedger::Verdict::Accepted;
            heard.push_back({now, queue.encoding().decode(line), origin.kind, refused});
        });
        QObject::connect(&queue, &SendQueue::lineLeft, [this](quint64 ticket) {
            const auto reply = replies.find(ticket);
            if (reply != replies.end())
                reply->second.leftMs = now;
            game.lineLeft(ticket);
        });
        timer.onTick = [this] { game.tick(); };
    }

    // ---- the channel, as the game sees it ----
    bool inHomeChannel() const override { return present; }
    QStringList cut(const QString &text, const LineOrigin &origin) const override
    {
        return PiecesOf(text, queue.limits(), queue.encoding(), origin.mayCommand);
    }
    quint64 sendGameLine(const QString &text, const LineOrigin &origin) override { return say(text, origin); }
    bool waiting(quint64 ticket) const override { return queue.waiting(ticket); }
    void withdraw(quint64 ticket) override { queue.withdraw(ticket); }
    void setGameRunning(bool running, int nextLineInMs, int cadenceMs, const QStringList &nextLines) override
    {
        queue.setGameRunning(running, nextLineInMs, cadenceMs, nextLines);
    }
    void send(const QString &text, const LineOrigin &origin) override { say(text, origin); }
    ChatEncoding encoding() const override { return queue.encoding(); }

    // ---- the script ----
    void at(qint64 ms, std::function<void()> action) { m_events.emplace(ms, std::move(action)); }
    void talk(qint64 ms, const QString &name, const QString &text)
    {
        at(ms, [this, name, text] { game.UserTalk(name, 0x10, text, 0, 0); });
    }
    void every(qint64 firstMs, qint64 periodMs, qint64 untilMs, const QString &name, const QString &text)
    {
        for (qint64 t = firstMs; t < untilMs; t += periodMs)
            talk(t, name, text);
    }

    // Runs everything that falls due up to `end`, in time order.
    void runUntil(qint64 end)
    {
        for (;;) {
            qint64 next = end + 1;
            if (timer.due() >= 0)
                next = std::min(next, timer.due());
            if (queue.pending() > 0)
                next = std::min(next, std::max(queue.nextDue(), now));
            if (!m_events.empty())
                next = std::min(next, m_events.begin()->first);
            if (next > end)
                break;
            now = std::max(now, next); // an event scheduled in the past runs now

            timer.advanceTo(now);
            queue.pump();
            while (!m_events.empty() && m_events.begin()->first <= now) {
                const std::function<void()> action = m_events.begin()->second;
                m_events.erase(m_events.begin());
                action();
            }
        }
        now = std::max(now, end);
        timer.advanceTo(now);
    }

    // Runs until `done` holds (checked every 50 ms of virtual time) or `end`.
    bool runUntil(const std::function<bool()> &done, qint64 end)
    {
        while (!done()) {
            if (now >= end)
                return false;
            runUntil(std::min(end, now + 50));
        }
        return true;
    }

    // Time the channel heard the n-th line (from 1) that `match` accepts; -1.
    qint64 heardAt(const std::function<bool(const Heard &)> &match, int n = 1) const
    {
        for (const Heard &h : heard) {
            if (match(h) && --n == 0)
                return h.ms;
        }
        return -1;
    }
    bool hasHeard(const std::function<bool(const Heard &)> &match, int n = 1) const { return heardAt(match, n) >= 0; }

    // ---- what the channel heard ----
    std::vector<Heard> heard;
    // Each reply queued, by ticket: when it was asked for and when its last
    // piece left (-1: not yet). Replies the queue turned away are counted.
    struct Reply
    {
        qint64 askedMs;
        qint64 leftMs;
        QString user;
    };
    std::map<quint64, Reply> replies;
    int repliesTurnedAway = 0;
    int refused() const
    {
        return int(std::count_if(heard.begin(), heard.end(), [](const Heard &h) { return h.refused; }));
    }

    qint64 now = 0;
    bool present = true;
    DataFiles files;
    VirtualQuestionTimer timer;
    SendQueue queue;

private:
    quint64 say(const QString &text, const LineOrigin &origin)
    {
        if (!present)
            return 0;
        const qint64 asked = now;
        const quint64 ticket = queue.enqueueText(text, origin);
        if (origin.kind == LineOrigin::Reply) {
            if (ticket == 0)
                ++repliesTurnedAway;
            else
                replies.emplace(ticket, Reply{asked, queue.waiting(ticket) ? -1 : asked, origin.user});
        }
        return ticket;
    }

    qint64 m_serverPhase;
    FloodLedger m_server;
    std::mt19937 m_random;
    std::multimap<qint64, std::function<void()>> m_events;

public:
    FakeGameClock clock{[this] { return now; }};
    TriviaGame game{files, timer, *this, nullptr,
                    [this] { return std::uniform_real_distribution<double>(0.0, 1.0)(m_random); }, clock};
};

// The data files of a busy trivia channel: PvPGN's default quota, a hint
// every `hintDelayMs`, listed users User1..User30 who may ask for scores,
// Alice who runs the game, and one question whose answer is "Canberra".
inline void WriteBusyChannelFiles(const QString &dir, int hintDelayMs, const QString &questionTemplate = {},
                                  const QString &question = QStringLiteral("What is the capital of Australia?"))
{
    auto write = [&dir](const QString &name, const QStringList &lines) {
        const QString path = dir + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    };
    write(QStringLiteral("config.ini"),
          {"[BotSettings]", "Trigger=!", "HintDelay=" + QString::number(hintDelayMs), "QuestionDelay=15000",
           "[Strings]", "Start=Trivia started!", "Stop=Trivia stopped.",
           "Question=" + (questionTemplate.isEmpty() ? QStringLiteral("Q: *question*") : questionTemplate),
           "Hint=Hint: *hint*", "TimeUp=Time is up! It was *answer*.", "UserAnswer=*user* got *answer*! Score: *score*",
           "Score=*user* has *score* points."});
    QStringList access = {"[UserAccess]", "Alice=5"};
    for (int i = 1; i <= 30; ++i)
        access << QStringLiteral("User%1=0").arg(i);
    write(QStringLiteral("commands.ini"), access + QStringList{"[Commands]", "score=0", "start=5", "stop=5"});
    write(QStringLiteral("questions/trivia.dat"),
          {"[Questions]", "Questions=1", "UserHints=yes", "Question1=" + question, "Answer1=Canberra"});
}

// `askers` of the listed users each type "!score" every 1.3 s, starting at
// staggered moments, from `fromMs` to `untilMs`.
inline void AskForScores(ChannelSimulation &sim, int askers, qint64 fromMs, qint64 untilMs)
{
    for (int i = 1; i <= askers; ++i)
        sim.every(fromMs + (1300 * (i - 1)) / std::max(1, askers), 1300, untilMs, QStringLiteral("User%1").arg(i),
                  QStringLiteral("!score"));
}

// The i-th (from 1) of the askers with names of ten letters.
inline QString AskerName(int i)
{
    return QStringLiteral("Asker%1").arg(i, 5, 10, QLatin1Char('0'));
}

// Lists `count` askers named by AskerName in the channel's commands.ini,
// and lets replies that wait together share a line when `pack`.
inline void ListAskers(const QString &dir, int count, bool pack)
{
    for (int i = 1; i <= count; ++i)
        WriteINI(QStringLiteral("UserAccess"), AskerName(i), QStringLiteral("0"), dir + QStringLiteral("/commands.ini"));
    WriteINI(QStringLiteral("Connection"), QStringLiteral("PackReplies"), pack ? QStringLiteral("yes") : QStringLiteral("no"),
             dir + QStringLiteral("/config.ini"));
}

// Askers `first` to `last` (of AskerName) each type "!score" every
// `periodMs`, starting at staggered moments, from `fromMs` to `untilMs`.
inline void AskersAskForScores(ChannelSimulation &sim, int first, int last, qint64 periodMs, qint64 fromMs,
                               qint64 untilMs)
{
    const int count = std::max(1, last - first + 1);
    for (int i = first; i <= last; ++i)
        sim.every(fromMs + (periodMs * (i - first)) / count, periodMs, untilMs, AskerName(i), QStringLiteral("!score"));
}

// Units the replies the channel heard cost the quota.
inline int ReplyUnits(const ChannelSimulation &sim)
{
    int units = 0;
    for (const ChannelSimulation::Heard &h : sim.heard)
        if (h.kind == LineOrigin::Reply)
            units += sim.queue.limits().cost(sim.queue.encoding().encode(h.text));
    return units;
}

// Gaps between each hint the channel heard and the game line it heard
// before it.
inline std::vector<qint64> HintIntervals(const std::vector<ChannelSimulation::Heard> &heard)
{
    std::vector<qint64> gaps;
    const ChannelSimulation::Heard *previous = nullptr;
    for (const auto &h : heard) {
        if (h.kind != LineOrigin::Game)
            continue;
        if (previous && h.text.startsWith(QLatin1String("Hint: ")))
            gaps.push_back(h.ms - previous->ms);
        previous = &h;
    }
    return gaps;
}

// How late each game line came: its distance from the game line heard before
// it, less the wait the game keeps between the two (the start pause, the
// hint delay, the pause after a time-up or an answer). Lines said at once
// (the start, answers, the stop) are not counted. For lines of one piece.
inline std::vector<qint64> GameLineLateness(const std::vector<ChannelSimulation::Heard> &heard, int hintDelayMs,
                                            int questionDelayMs)
{
    // -1: said at once.
    auto waitBetween = [&](const QString &before, const QString &line) {
        if (line.startsWith(QLatin1String("Hint: ")) || line.startsWith(QLatin1String("Time is up")))
            return hintDelayMs;
        if (!line.startsWith(QLatin1String("Q: ")))
            return -1;
        if (before == QLatin1String("Trivia started!"))
            return TriviaGame::kStartDelayMs;
        if (before.startsWith(QLatin1String("Time is up")))
            return questionDelayMs;
        return before.contains(QLatin1String(" got ")) ? TriviaGame::kAfterAnswerDelayMs : -1;
    };
    std::vector<qint64> late;
    const ChannelSimulation::Heard *previous = nullptr;
    for (const auto &h : heard) {
        if (h.kind != LineOrigin::Game)
            continue;
        if (previous) {
            if (const int wait = waitBetween(previous->text, h.text); wait >= 0)
                late.push_back(h.ms - previous->ms - wait);
        }
        previous = &h;
    }
    return late;
}

// Long questions in the busy channel, while three users ask for their score
// every 1.3 s from the start and nobody answers. The question line, "Q: "
// and the question and " -- answer in the channel", costs four units.
enum class LongQuestion
{
    First,            // the first question, 150 bytes, after the start pause
    AfterShortLines,  // the second, 155 bytes, after six lines of one unit
};

constexpr int kLongQuestionHintDelayMs = 7000;
constexpr int kLongQuestionDelayMs = 15000;

// A question of ASCII characters whose line is `lineBytes` long: the
// template adds 28 bytes.
inline QString QuestionOfLine(int lineBytes)
{
    const QString text = QStringLiteral(
        "Which city became the capital of Australia in 1913, chosen as a compromise between the two largest cities "
        "of the new country and planned by two architects from Chicago?");
    return text.left(lineBytes - 28 - 1) + QLatin1Char('?');
}

inline void WriteLongQuestionFiles(const QString &dir, LongQuestion which)
{
    WriteBusyChannelFiles(dir, kLongQuestionHintDelayMs, QStringLiteral("Q: *question* -- answer in the channel"),
                          which == LongQuestion::First ? QuestionOfLine(150) : QStringLiteral("What is 2+2?"));
    WriteINI(QStringLiteral("BotSettings"), QStringLiteral("QuestionDelay"), QString::number(kLongQuestionDelayMs),
             dir + QStringLiteral("/config.ini"));
}

// Plays until the second question's first hint; false if the game never got
// there. With AfterShortLines the start line, the short first question, its
// three hints and its time-up cost a unit each, and the set's question is
// made long once the first is asked.
inline bool PlayLongQuestions(ChannelSimulation &sim, const QString &dir, LongQuestion which)
{
    auto isQuestion = [](const ChannelSimulation::Heard &h) { return h.text.startsWith(QLatin1String("Q: ")); };
    auto isHint = [](const ChannelSimulation::Heard &h) { return h.text.startsWith(QLatin1String("Hint: ")); };
    AskForScores(sim, 3, 100, 120000);
    sim.talk(0, QStringLiteral("Alice"), QStringLiteral("!start trivia"));
    if (!sim.runUntil([&] { return sim.hasHeard(isQuestion); }, 60000))
        return false;
    if (which == LongQuestion::AfterShortLines)
        WriteINI(QStringLiteral("Questions"), QStringLiteral("Question1"), QuestionOfLine(155),
                 dir + QStringLiteral("/questions/trivia.dat"));
    return sim.runUntil([&] { return sim.hasHeard(isHint, 4); }, 120000);
}
