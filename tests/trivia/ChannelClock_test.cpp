// The game as the channel sees it: the real send queue and the real game on a
// virtual clock under PvPGN's default quota, then the same through the
// loopback server with the real connection component.
#include "Eventually.h"
#include "BnetTestServer.h"
#include "BotGameChannel.h"
#include "ChannelSimulation.h"
#include "CleanSlateBot.h"
#include "LoopbackChannel.h"
#include "ScoreTable.h"
#include "PlayerStats.h"
#include "ProgramDir.h"
#include "modINI.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

using Heard = ChannelSimulation::Heard;

bool isHint(const Heard &h) { return h.text.startsWith(QLatin1String("Hint: ")); }
bool isQuestion(const Heard &h) { return h.text.startsWith(QLatin1String("Q: ")); }

int countHeard(const ChannelSimulation &sim, const std::function<bool(const Heard &)> &match)
{
    return int(std::count_if(sim.heard.begin(), sim.heard.end(), match));
}

class ChannelClock : public ::testing::TestWithParam<qint64>
{
protected:
    QTemporaryDir dir;
};

// The program ends (SIGTERM) just after a right answer, its credit still
// waiting behind the operator's lines: the score is stored, so the channel
// hears it, and then the Stop line.
TEST_P(ChannelClock, ACreditWaitingWhenTheProgramEndsIsSaidBeforeTheStopLine)
{
    WriteBusyChannelFiles(dir.path(), 3000);
    ChannelSimulation sim(dir.path(), GetParam());
    sim.talk(0, "Alice", "!start trivia");
    ASSERT_TRUE(sim.runUntil([&] { return sim.hasHeard(isQuestion, 1); }, 60000));
    const qint64 question = sim.heardAt(isQuestion, 1);
    sim.at(question + 1000, [&sim] {
        for (int i = 0; i < 8; ++i)
            sim.send(QStringLiteral("operator line %1").arg(i), LineOrigin::operatorLine());
        sim.game.UserTalk("Zed", 0, "Canberra", 0, 0);
        sim.game.suspend();
    });
    sim.runUntil(question + 30000);

    EXPECT_EQ(sim.files.score("Zed"), "1");
    QStringList game;
    for (const Heard &h : sim.heard)
        if (h.kind == LineOrigin::Game && h.ms > question)
            game << h.text;
    EXPECT_EQ(game, (QStringList{"Zed got Canberra! Score: 1", "Trivia stopped."}));
    EXPECT_EQ(sim.refused(), 0);
}

// Three users ask for their score every 1.3 s while a game runs with a hint
// every 3 s: more than the quota lets out.
TEST_P(ChannelClock, BusyChannelHearsTheGameOnTime)
{
    WriteBusyChannelFiles(dir.path(), 3000);
    ChannelSimulation sim(dir.path(), GetParam());
    AskForScores(sim, 3, 100, 200000);
    sim.talk(0, "Alice", "!start trivia");

    ASSERT_TRUE(sim.runUntil([&] { return sim.hasHeard(isHint, 2); }, 60000));
    sim.talk(sim.heardAt(isHint, 2) + 1000, "Zed", "canberra");
    auto answered = [](const Heard &h) { return h.text.startsWith("Zed got Canberra!"); };
    ASSERT_TRUE(sim.runUntil([&] { return sim.hasHeard(answered); }, 90000))
        << "an answer 1 s after the second hint counts";
    EXPECT_EQ(sim.files.score("Zed"), "1");

    // The next question, and a stop 1.5 s after its first hint.
    ASSERT_TRUE(sim.runUntil([&] { return sim.hasHeard(isHint, 3); }, 150000));
    const qint64 stopAt = sim.heardAt(isHint, 3) + 1500;
    sim.talk(stopAt, "Alice", "!stop");
    sim.runUntil(stopAt + 40000);

    const qint64 stopped = sim.heardAt([](const Heard &h) { return h.text == "Trivia stopped."; });
    ASSERT_GE(stopped, stopAt);
    EXPECT_LE(stopped - stopAt, 2000) << "Stop heard within 2 s";
    for (const Heard &h : sim.heard) {
        if (h.ms > stopped) {
            EXPECT_NE(h.kind, LineOrigin::Game) << "after Stop: " << qPrintable(h.text);
        }
    }
    for (qint64 gap : HintIntervals(sim.heard))
        EXPECT_GE(gap, 3000) << "a hint came sooner than the hint delay after the line before it";
    EXPECT_EQ(sim.refused(), 0);
    EXPECT_GT(countHeard(sim, [](const Heard &h) { return h.kind == LineOrigin::Reply; }), 10)
        << "replies still get through";
}

// Replies leave room for the game's next line as it will be said: a long
// question leaves on time whatever the game's lines before it cost.
TEST_P(ChannelClock, LongQuestionsLeaveOnTime)
{
    struct Case
    {
        const char *name;
        LongQuestion which;
        int questionBytes;
    };
    const Case cases[] = {
        {"the first, with replies asked in the start pause", LongQuestion::First, 150},
        {"the second, after six lines of one unit", LongQuestion::AfterShortLines, 155},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseDir;
        WriteLongQuestionFiles(caseDir.path(), c.which);
        ChannelSimulation sim(caseDir.path(), GetParam());
        ASSERT_TRUE(PlayLongQuestions(sim, caseDir.path(), c.which));
        EXPECT_TRUE(sim.hasHeard([&](const Heard &h) { return isQuestion(h) && h.text.size() == c.questionBytes; }));
        // Both questions, their hints and the time-up between them.
        const std::vector<qint64> lateness =
            GameLineLateness(sim.heard, kLongQuestionHintDelayMs, kLongQuestionDelayMs);
        EXPECT_EQ(lateness.size(), 7u);
        for (qint64 late : lateness) {
            EXPECT_GE(late, 0);
            EXPECT_LT(late, 1000);
        }
        EXPECT_GT(countHeard(sim, [](const Heard &h) { return h.kind == LineOrigin::Reply; }), 10);
        EXPECT_EQ(sim.refused(), 0);
    }
}

// A question line of two pieces (six units) and a hint every 1.5 s: every
// cycle says more than the quota lets out. The channel has seen a question
// once its first piece is out: an answer from then on counts, and what of
// the question still waits is taken back. The hints wait for the last piece.
TEST_P(ChannelClock, LongQuestionIsOpenFromItsFirstPiece)
{
    // Values are cut at 127 characters: the question itself is long too.
    WriteBusyChannelFiles(dir.path(), 1500,
                          "Q: *question* (type the answer in the channel: the first right answer scores a point) end",
                          "Which city became the capital of Australia in 1913, chosen as a compromise between "
                          "the two largest cities of the new country?");
    ChannelSimulation sim(dir.path(), GetParam());
    auto lastPiece = [](const Heard &h) { return h.text.endsWith(" end"); };
    sim.talk(0, "Alice", "!start trivia");

    // Answered between the pieces.
    ASSERT_TRUE(sim.runUntil([&] { return sim.hasHeard(isQuestion); }, 60000));
    sim.talk(sim.heardAt(isQuestion) + 1, "Early", "canberra");
    auto earlyScored = [](const Heard &h) { return h.text.startsWith("Early got Canberra! Score: 1"); };
    ASSERT_TRUE(sim.runUntil([&] { return sim.hasHeard(earlyScored); }, sim.now + 20000));
    EXPECT_FALSE(sim.hasHeard(lastPiece)) << "the rest of an answered question is taken back";

    for (int round = 2; round <= 4; ++round) {
        ASSERT_TRUE(sim.runUntil([&] { return sim.hasHeard(isQuestion, round); }, sim.now + 60000));
        const qint64 first = sim.heardAt(isQuestion, round);
        ASSERT_TRUE(sim.runUntil([&] { return sim.hasHeard(lastPiece, round - 1); }, sim.now + 30000));
        const qint64 last = sim.heardAt(lastPiece, round - 1);
        ASSERT_GT(last, first) << "the quota keeps the pieces apart";
        for (const Heard &h : sim.heard)
            EXPECT_FALSE(h.ms >= first && h.ms < last && h.text.startsWith("Hint: ")) << "hint at " << h.ms;
        sim.talk(last + 200, "Zed", "canberra");
        auto scored = [round](const Heard &h) {
            return h.text.startsWith("Zed got Canberra! Score: " + QString::number(round - 1));
        };
        ASSERT_TRUE(sim.runUntil([&] { return sim.hasHeard(scored); }, sim.now + 20000)) << "round " << round;
    }
    EXPECT_EQ(sim.files.score("Early"), "1");
    EXPECT_EQ(sim.files.score("Zed"), "3");
    EXPECT_EQ(sim.refused(), 0);
}

// Operator lines go first: game lines wait behind them, and an answer, a
// restart or a stop takes back what of the game still waits.
TEST_P(ChannelClock, ClosedQuestionsAndStoppedGamesLeaveNothingQueued)
{
    WriteBusyChannelFiles(dir.path(), 3000);
    ChannelSimulation sim(dir.path(), GetParam());
    // Just before the first hint of the n-th question the operator says a
    // lot, so the hint waits; `then` happens while it waits.
    auto floodBeforeHint = [&](int n, const std::function<void()> &then) {
        ASSERT_TRUE(sim.runUntil([&] { return sim.hasHeard(isQuestion, n); }, sim.now + 90000));
        const qint64 question = sim.heardAt(isQuestion, n);
        sim.at(question + 2900, [&sim] {
            for (int i = 0; i < 8; ++i)
                sim.send(QStringLiteral("operator line %1").arg(i), LineOrigin::operatorLine());
        });
        sim.runUntil(question + 3100);
        ASSERT_FALSE(sim.hasHeard([&](const Heard &h) { return isHint(h) && h.ms > question; }))
            << "the hint waits behind the operator";
        then();
    };
    // The game's lines from now until the n-th question is heard.
    auto gameLinesUntilQuestion = [&](int n) {
        const qint64 from = sim.now;
        sim.runUntil([&] { return sim.hasHeard(isQuestion, n); }, sim.now + 90000);
        QStringList lines;
        for (const Heard &h : sim.heard) {
            if (h.kind == LineOrigin::Game && h.ms >= from)
                lines << h.text;
        }
        return lines;
    };
    const QString question = "Q: What is the capital of Australia?";

    sim.talk(0, "Alice", "!start trivia");
    floodBeforeHint(1, [&] { sim.game.UserTalk("Zed", 0, "Canberra", 0, 0); });
    EXPECT_EQ(gameLinesUntilQuestion(2), (QStringList{"Zed got Canberra! Score: 1", question}))
        << "the answered question's hint is never sent";

    floodBeforeHint(2, [&] { sim.game.UserTalk("Alice", 0, "!start trivia", 0, 0); });
    EXPECT_EQ(gameLinesUntilQuestion(3), (QStringList{"Trivia started!", question}))
        << "the restarted game does not inherit the old one's lines";

    floodBeforeHint(3, [&] { sim.game.UserTalk("Alice", 0, "!stop", 0, 0); });
    EXPECT_EQ(gameLinesUntilQuestion(4), QStringList{"Trivia stopped."}) << "Stop is the next game line, and the last";
    EXPECT_EQ(sim.refused(), 0);
}

// Started while the bot is away: nothing is said, no question runs, until
// the bot is back; then the game starts there, on the channel's clock.
TEST_P(ChannelClock, GameStartedAwayWaitsForTheChannel)
{
    WriteBusyChannelFiles(dir.path(), 3000);
    ChannelSimulation sim(dir.path(), GetParam());
    sim.present = false;
    sim.game.StartTrivia("trivia");
    sim.runUntil(60000);
    EXPECT_TRUE(sim.heard.empty());
    EXPECT_EQ(sim.game.state().QuestionNumber, 0);
    sim.present = true;
    sim.game.homeChannelEntered();
    sim.runUntil(60000 + 5000 + 3000);
    QStringList said;
    for (const Heard &h : sim.heard)
        said << QString::number(h.ms) + " " + h.text;
    EXPECT_EQ(said, (QStringList{"60000 Trivia started!", "65000 Q: What is the capital of Australia?",
                                 "68000 Hint: " + sim.game.state().HintMask}));

    // Away in the middle of a question: whoever is there on return heard
    // nothing of it, so it is asked again in full, with its whole time and
    // its hints from the start.
    sim.present = false;
    sim.game.homeChannelLeft();
    sim.runUntil(100000);
    EXPECT_EQ(countHeard(sim, isHint), 1);
    sim.present = true;
    sim.game.homeChannelEntered();
    sim.runUntil(100000 + 4 * 3000);
    said.clear();
    for (const Heard &h : sim.heard)
        if (h.ms >= 100000)
            said << QString::number(h.ms) + " " + h.text;
    ASSERT_EQ(said.size(), 5) << qPrintable(said.join('\n'));
    EXPECT_EQ(said[0], "100000 Q: What is the capital of Australia?");
    EXPECT_TRUE(said[1].startsWith("103000 Hint: "));
    EXPECT_EQ(said[1].size() - said[1].count('-'), QString("103000 Hint: ").size() + 2)
        << "the first hint shows two letters again";
    EXPECT_TRUE(said[3].startsWith("109000 Hint: "));
    EXPECT_EQ(said[4], "112000 Time is up! It was Canberra.");
}

// Away between the pieces of a line (moved by !join, or the connection
// dropped): on return only the pieces not yet heard go out, but a question
// is asked again in full. Meanwhile the people of the other channel cannot
// answer it.
TEST_P(ChannelClock, AwayBetweenPiecesSaysOnlyTheRestAndAsksAHalfQuestionAgain)
{
    const QString answer = "the city planned by walter burley griffin and marion mahony griffin";
    WriteBusyChannelFiles(dir.path(), 3000, "Q: *question* (type the answer in the channel: the first right answer "
                                            "scores a point) end",
                          "Which city became the capital of Australia in 1913, chosen as a compromise between "
                          "the two largest cities of the new country?");
    WriteINI("Strings", "TimeUp",
             "Time is up, nobody had it in time! The answer we were all looking for in this round was: *answer* "
             "-- time up end",
             dir.path() + "/config.ini");
    WriteINI("Questions", "Answer1", answer, dir.path() + "/questions/trivia.dat");
    ChannelSimulation sim(dir.path(), GetParam());
    auto leave = [&sim] {
        sim.present = false;
        sim.game.homeChannelLeft();
    };
    auto back = [&sim] {
        sim.present = true;
        sim.game.homeChannelEntered();
    };
    auto timeUpStart = [](const Heard &h) { return h.text.startsWith("Time is up"); };
    auto timeUpEnd = [](const Heard &h) { return h.text.endsWith("time up end"); };
    auto questionEnd = [](const Heard &h) { return h.text.endsWith(") end"); };

    sim.talk(0, "Alice", "!start trivia");
    ASSERT_TRUE(sim.runUntil([&] { return sim.hasHeard(timeUpStart); }, 120000));
    ASSERT_FALSE(sim.hasHeard(timeUpEnd)) << "the quota keeps the pieces apart";
    leave();
    sim.runUntil(sim.now + 20000);
    back();
    ASSERT_TRUE(sim.runUntil([&] { return sim.hasHeard(timeUpEnd); }, sim.now + 20000));
    EXPECT_EQ(countHeard(sim, timeUpStart), 1) << "the first piece is not said again";
    EXPECT_EQ(countHeard(sim, timeUpEnd), 1);

    // The next question: away after its first piece.
    ASSERT_TRUE(sim.runUntil([&] { return sim.hasHeard(isQuestion, 2); }, sim.now + 60000));
    ASSERT_FALSE(sim.hasHeard(questionEnd, 2));
    leave();
    sim.talk(sim.now + 1000, "Stranger", answer);  // in the other channel
    sim.runUntil(sim.now + 20000);
    EXPECT_EQ(sim.files.score("Stranger", "none"), "none");
    back();
    ASSERT_TRUE(sim.runUntil([&] { return sim.hasHeard(questionEnd, 2); }, sim.now + 20000));
    EXPECT_EQ(countHeard(sim, isQuestion), 3) << "asked again in full";
    sim.talk(sim.now + 100, "Zed", answer);
    sim.runUntil(sim.now + 1000);
    EXPECT_EQ(sim.files.score("Zed"), "1");
    EXPECT_EQ(sim.refused(), 0);
}

// The question waits behind the operator's lines: a player's answer is
// timed from the moment the channel heard it, not from when it was asked.
TEST_P(ChannelClock, AnswersAreTimedFromWhenTheChannelHeardTheQuestion)
{
    WriteBusyChannelFiles(dir.path(), 3000);
    ChannelSimulation sim(dir.path(), GetParam());
    sim.talk(0, "Alice", "!start trivia");
    sim.at(4900, [&sim] {
        for (int i = 0; i < 8; ++i)
            sim.send(QStringLiteral("operator line %1").arg(i), LineOrigin::operatorLine());
    });
    ASSERT_TRUE(sim.runUntil([&] { return sim.hasHeard(isQuestion); }, 60000));
    const qint64 heard = sim.heardAt(isQuestion);
    ASSERT_GT(heard, 6000) << "the question waited";
    sim.talk(heard + 300, "Zed", "canberra");
    sim.runUntil(heard + 1000);
    EXPECT_EQ(sim.game.statistics().record("Zed").value_or(PlayerRecord{}).fastestMs, 300);
}

INSTANTIATE_TEST_SUITE_P(ServerSecondsStartAt, ChannelClock, ::testing::Values(0, 400, 999));

// ---------------------------------------------------------------------------
// The same through the loopback server: the real component, the server's
// own flood rule on the same (scaled) clock.

// tmrMain on a clock `scale` times faster than real time.
class ScaledQuestionTimer : public QuestionTimer
{
public:
    ScaledQuestionTimer(double scale, std::function<void()> onTick) : m_scale(scale)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(onTick));
    }
    void setInterval(int ms) override
    {
        m_interval = ms;
        m_timer.setInterval(qMax(1, int(ms / m_scale)));
    }
    int interval() const override { return m_interval; }
    void setEnabled(bool enabled) override { enabled ? m_timer.start() : m_timer.stop(); }
    bool isEnabled() const override { return m_timer.isActive(); }

private:
    double m_scale;
    int m_interval = 0;
    QTimer m_timer;
};

TEST(ChannelClockLoopback, BusyChannelThroughTheRealConnection)
{
    // Five times real time: the server stamps lines as they arrive, and a
    // loaded machine delays some by tens of milliseconds, which the scale
    // multiplies; kSlackMs is that much (50 ms of real time).
    constexpr double kScale = 5;
    constexpr qint64 kSlackMs = 250;
    QTemporaryDir dir;
    WriteBusyChannelFiles(dir.path(), 3000);
    BnetTestServer server;
    ASSERT_TRUE(server.listen());
    server.addAccount("TriviaBot", "secret");
    for (int i = 1; i <= 3; ++i)
        server.addUser(QStringLiteral("User%1").arg(i));
    server.addUser("Alice");
    server.addUser("Zed");
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    auto clock = [elapsed] { return qint64(elapsed->elapsed() * kScale); };
    server.setClock(clock);

    CleanSlateBot bot;
    bot.setClock(clock, kScale);
    bot.setServer(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    bot.setUsername("TriviaBot");
    bot.setPassword("secret");
    bot.setHomeChannel("Trivia");
    const DataFiles files(dir.path());
    BotGameChannel channel(bot);
    std::unique_ptr<TriviaGame> game;
    ScaledQuestionTimer timer(kScale, [&] { game->tick(); });
    game = std::make_unique<TriviaGame>(files, timer, channel, nullptr, [] { return 0.3; });
    QObject::connect(&bot, &CleanSlateBot::LineLeft, [&](quint64 t) { game->lineLeft(t); });
    QObject::connect(&bot, &CleanSlateBot::HomeChannelEntered, [&] { game->homeChannelEntered(); });
    QObject::connect(&bot, &CleanSlateBot::HomeChannelLeft, [&] { game->homeChannelLeft(); });
    QObject::connect(&bot, &CleanSlateBot::UserTalk,
                     [&](const QString &name, qint32 flags, const QString &text, qint32 ping, qint32 n) {
                         game->UserTalk(name, quint32(flags), text, quint32(ping), quint32(n));
                     });

    // Started before the connection: the game waits for the channel.
    game->StartTrivia("trivia");
    QSignalSpy home(&bot, &CleanSlateBot::HomeChannelEntered);
    bot.Connect();
    ASSERT_EVENTUALLY(home.count() == 1, 10000);

    // Three users ask for their score every 1.3 s (scaled).
    QTimer askers;
    int turn = 0;
    QObject::connect(&askers, &QTimer::timeout, [&] {
        server.userTalk(QStringLiteral("User%1").arg(turn % 3 + 1), "!score");
        ++turn;
    });
    askers.start(int(1300 / 3 / kScale));

    auto serverHeard = [&](const QString &prefix, int n = 1) -> qint64 {
        for (const auto &line : server.lines())
            if (line.text.startsWith(prefix) && --n == 0) {
                return line.ms;
            }
        return -1;
    };
    ASSERT_EVENTUALLY(serverHeard("Hint: ", 2) >= 0, 20000);
    // 1 s after the channel saw the second hint.
    QTest::qWait(int(1000 / kScale));
    server.userTalk("Zed", "canberra");
    ASSERT_EVENTUALLY(serverHeard("Zed got Canberra!") >= 0, 10000);
    ASSERT_EVENTUALLY(serverHeard("Hint: ", 3) >= 0, 30000);
    QTest::qWait(int(1500 / kScale));
    const qint64 stopAt = clock();
    server.userTalk("Alice", "!stop");
    ASSERT_EVENTUALLY(serverHeard("Trivia stopped.") >= 0, 10000);
    QTest::qWait(int(10000 / kScale));
    askers.stop();

    EXPECT_EQ(files.score("Zed"), "1");
    const qint64 stopped = serverHeard("Trivia stopped.");
    EXPECT_LE(stopped - stopAt, 2000 + kSlackMs);
    qint64 previous = -1;
    for (const auto &line : server.lines()) {
        const bool gameLine = line.text.startsWith("Q: ") || line.text.startsWith("Hint: ")
            || line.text.startsWith("Trivia ") || line.text.startsWith("Time is up") || line.text.contains(" got ");
        if (!gameLine)
            continue;
        if (line.text.startsWith("Hint: ") && previous >= 0) {
            EXPECT_GE(line.ms - previous, 3000 - kSlackMs) << qPrintable(line.text);
        }
        if (line.ms > stopped) {
            ADD_FAILURE() << "after Stop: " << qPrintable(line.text);
        }
        previous = line.ms;
    }
    EXPECT_EQ(server.refusedLines(), 0);
    EXPECT_EQ(server.floodDisconnects(), 0);
    EXPECT_GT(server.lines().size(), 10);
    bot.Disconnect();
}

// ---------------------------------------------------------------------------
// Replies in time: the real component and the loopback server on a stepped
// virtual clock, unless said otherwise.

using Received = BnetTestServer::ReceivedLine;

// The game's lines of the busy channel's templates.
bool isGameLine(const QString &text)
{
    return text.startsWith("Q: ") || text.startsWith("Hint: ") || text.startsWith("Trivia ")
        || text.startsWith("Time is up") || text.contains(" got ");
}

// What a replies test plays with: the busy channel at the given delays, the
// top list of ten players with 10-letter names (about 200 bytes) open to
// everyone, and the quota's margin (-1: the stock one).
void WriteRepliesChannel(const QString &dir, int hintDelayMs, int questionDelayMs, int marginMs = -1,
                         const QString &question = QStringLiteral("What is the capital of Australia?"))
{
    WriteBusyChannelFiles(dir, hintDelayMs, {}, question);
    const QString config = dir + "/config.ini";
    WriteINI("BotSettings", "QuestionDelay", QString::number(questionDelayMs), config);
    WriteINI("Strings", "Top", "Top scores: *list*", config);
    WriteINI("Commands", "top", "0", dir + "/commands.ini");
    if (marginMs >= 0)
        WriteINI("Connection", "FloodMarginMs", QString::number(marginMs), config);
    for (int i = 0; i < 10; ++i)
        WriteINI("UserScores", QStringLiteral("Player%1").arg(QString(4, QChar('a' + i))), QString::number(90 - i * 7),
                 dir + "/userscores.ini");
}

// How late each hint, and each question after a time-up, came: its distance
// from the game line the channel heard before it, less the game's wait.
std::vector<qint64> GameLateness(const QList<Received> &lines, int hintDelayMs, int questionDelayMs)
{
    std::vector<qint64> late;
    const Received *previous = nullptr;
    for (const Received &line : lines) {
        if (!isGameLine(line.text))
            continue;
        if (previous && line.text.startsWith("Hint: "))
            late.push_back(line.ms - previous->ms - hintDelayMs);
        if (previous && line.text.startsWith("Q: ") && previous->text.startsWith("Time is up"))
            late.push_back(line.ms - previous->ms - questionDelayMs);
        previous = &line;
    }
    return late;
}

// Logs on, starts the game and runs until the server has its first
// question; the question line, or nothing.
std::optional<Received> FirstQuestion(LoopbackChannel &channel)
{
    if (!channel.connect())
        return std::nullopt;
    channel.game->StartTrivia("trivia");
    auto question = [](const Received &l) { return l.text.startsWith("Q: "); };
    if (!channel.runUntil([&] { return channel.received(question).has_value(); }, 60000))
        return std::nullopt;
    return channel.received(question);
}

// "!top 10" and two "!score" asked 1 s after a question, while the game
// speaks every hint delay: the short replies pass the long one, the long one
// goes in pieces between the game's lines, and the hints keep their time.
TEST(RepliesInTime, ALongReplyAndTwoShortOnesAfterAQuestion)
{
    struct Case
    {
        const char *name;
        int hintDelayMs;
        int questionDelayMs;
        int marginMs;
        qint64 withinMs;     // of the ask, for every reply
        qint64 linesLateMs;  // the hints and the next question, at most
    };
    const Case cases[] = {
        // The stock limits: the quota exactly as the server counts it (whole
        // seconds: lines 5 s apart never meet in one count).
        {"sample delays", 7000, 15000, -1, 10000, 0},
        {"fastest cycle", 3000, 10000, -1, 15000, 0},
        // With the wide margin the bot takes after a refusal, 4 units in
        // 6.1 s leave room for only 6 of the replies' 8 units in the 10 s
        // after the ask. At the fastest cycle the list waits out its
        // patience, and its first piece goes before the next question, at
        // most 1 s late; the rest between the game's lines after it.
        {"sample delays, wide margin", 7000, 15000, FloodLimits::kWideMarginMs, 15000, 0},
        {"fastest cycle, wide margin", 3000, 10000, FloodLimits::kWideMarginMs, 20000 + LoopbackChannel::kStepMs,
         SendQueue::kMostLateGameLineMs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        WriteRepliesChannel(dir.path(), c.hintDelayMs, c.questionDelayMs, c.marginMs);
        LoopbackChannel channel(dir.path(), {"User1", "User2", "User3"});
        const std::optional<Received> question = FirstQuestion(channel);
        ASSERT_TRUE(question);
        const qint64 asked = question->ms + 1000;
        channel.talk(asked, "User1", "!top 10");
        channel.talk(asked, "User2", "!score");
        channel.talk(asked, "User3", "!score");
        channel.runUntil(asked + 60000);

        const QList<Received> lines = channel.server.lines();
        const QString top = "Top scores: " + TopScoresList(channel.files.topScores(10));
        ASSERT_GT(top.toUtf8().size(), 200);
        QStringList topPieces;
        qint64 lastReply = -1;
        int scores = 0;
        for (const Received &line : lines) {
            if (line.ms < asked || isGameLine(line.text))
                continue;
            // Pieces after the first begin with a place ("4. Player...").
            if (line.text.startsWith("Top scores: ") || line.text.contains("Player"))
                topPieces << line.text;
            else if (line.text.endsWith(" has 0 points."))
                ++scores;
            else
                continue;
            lastReply = qMax(lastReply, line.ms);
        }
        EXPECT_EQ(topPieces.join(' '), top) << "the whole list, cut at its clauses";
        for (qsizetype i = 0; i + 1 < topPieces.size(); ++i)
            EXPECT_TRUE(topPieces.at(i).endsWith("),")) << qPrintable(topPieces.at(i));
        EXPECT_EQ(scores, 2);
        EXPECT_LE(lastReply - asked, c.withinMs);
        const std::vector<qint64> lateness = GameLateness(lines, c.hintDelayMs, c.questionDelayMs);
        EXPECT_GE(lateness.size(), 4u);
        for (qint64 late : lateness) {
            EXPECT_GE(late, 0);
            EXPECT_LE(late, c.linesLateMs);
        }
        EXPECT_EQ(channel.server.refusedLines(), 0);
    }
}

// A user who asks again once the answer to the first ask has begun to leave
// gets both answers, in order; another user's short answer passes the rest
// of the long one.
TEST(RepliesInTime, OneUsersTwoRepliesStayInOrder)
{
    QTemporaryDir dir;
    WriteRepliesChannel(dir.path(), 7000, 15000);
    LoopbackChannel channel(dir.path(), {"User1", "User2"});
    const std::optional<Received> question = FirstQuestion(channel);
    ASSERT_TRUE(question);
    const qint64 asked = question->ms + 1000;
    channel.talk(asked, "User1", "!top 10");
    channel.talk(asked + 2000, "User1", "!score");
    channel.talk(asked + 2000, "User2", "!score");
    channel.runUntil(asked + 60000);

    auto topPiece = [](const Received &l) { return l.text.startsWith("Top scores: ") || l.text.contains("Player"); };
    const std::optional<Received> first = channel.received(topPiece);
    ASSERT_TRUE(first);
    ASSERT_LT(first->ms, asked + 2000) << "the list had begun when its asker asked again";
    int pieces = 0;
    while (channel.received(topPiece, pieces + 1))
        ++pieces;
    const qint64 lastPiece = channel.received(topPiece, pieces)->ms;
    const std::optional<Received> again = channel.received([](const Received &l) { return l.text == "User1 has 0 points."; });
    const std::optional<Received> other = channel.received([](const Received &l) { return l.text == "User2 has 0 points."; });
    ASSERT_TRUE(again) << "the second ask is answered";
    ASSERT_TRUE(other);
    EXPECT_GT(again->ms, lastPiece);
    EXPECT_LT(other->ms, lastPiece);
    EXPECT_EQ(channel.server.refusedLines(), 0);
}

// What the channel gets are the bytes of the encoding set: questions,
// templates with names in them, and the operator's own lines.
TEST(RepliesInTime, LinesGoOutInTheEncodingSet)
{
    struct Case
    {
        const char *name;
        const char *encoding;  // nullptr: none set
        QString question;
        QByteArray questionLine;
        QByteArray reply;     // to Zoë's "!score"
        QByteArray typed;     // the operator's "À bientôt"
    };
    const QString creme = QStringLiteral("Cr\u00e8me Br\u00fbl\u00e9e");
    const Case cases[] = {
        {"Windows-1252 by default", nullptr, creme, "Q: Cr\xe8me Br\xfbl\xe9" "e", "Zo\xeb has 0 points.",
         "\xc0 bient\xf4t"},
        {"UTF-8", "utf-8", creme, "Q: " + creme.toUtf8(), "Zo\xc3\xab has 0 points.", "\xc3\x80 bient\xc3\xb4t"},
        {"what the code page lacks", "Windows-1252", QStringLiteral("\u0141\u00f3d\u017a"), "Q: L\xf3" "dz",
         "Zo\xeb has 0 points.", "\xc0 bient\xf4t"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        WriteRepliesChannel(dir.path(), 7000, 15000, -1, c.question);
        if (c.encoding)
            WriteINI("Connection", "Encoding", QString::fromLatin1(c.encoding), dir.path() + "/config.ini");
        const QString zoe = QStringLiteral("Zo\u00eb");
        WriteINI("UserAccess", zoe, "0", dir.path() + "/commands.ini");
        LoopbackChannel channel(dir.path(), {zoe});
        const std::optional<Received> question = FirstQuestion(channel);
        ASSERT_TRUE(question);
        EXPECT_EQ(question->bytes, c.questionLine);
        channel.talk(channel.now + 1000, zoe, "!score");
        channel.at(channel.now + 2000, [&] { channel.bot.Send(QStringLiteral("\u00c0 bient\u00f4t")); });
        channel.runUntil(channel.now + 10000);
        const std::optional<Received> reply = channel.received([](const Received &l) { return l.text.endsWith(" has 0 points."); });
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->bytes, c.reply);
        const std::optional<Received> typed = channel.received([](const Received &l) { return l.text.endsWith("bient\u00f4t"); });
        ASSERT_TRUE(typed);
        EXPECT_EQ(typed->bytes, c.typed);
    }
}

// Thirty users ask at once for the longest reply there is: the quota never
// trips, the hints keep their time, and the list is said once for all of
// them. On the virtual channel, the server's ledger judging.
TEST(RepliesInTime, ThirtyLongRepliesAtOnce)
{
    QTemporaryDir dir;
    WriteRepliesChannel(dir.path(), 7000, 15000);
    ChannelSimulation sim(dir.path());
    int backlogNotices = 0;
    QObject::connect(&sim.queue, &SendQueue::repliesDropped, [&](qint64) { ++backlogNotices; });
    sim.talk(0, "Alice", "!start trivia");
    ASSERT_TRUE(sim.runUntil([&] { return sim.hasHeard(isQuestion); }, 60000));
    const qint64 asked = sim.heardAt(isQuestion) + 1000;
    for (int i = 1; i <= 30; ++i)
        sim.talk(asked, QStringLiteral("User%1").arg(i), "!top 10");
    sim.runUntil(asked + 120000);

    EXPECT_EQ(sim.refused(), 0);
    for (qint64 gap : HintIntervals(sim.heard)) {
        EXPECT_GE(gap, 7000);
        EXPECT_LE(gap, 7000 + SendQueue::kMostLateGameLineMs);
    }
    EXPECT_EQ(sim.repliesTurnedAway, 0);
    EXPECT_EQ(backlogNotices, 0);
    EXPECT_EQ(std::count_if(sim.heard.begin(), sim.heard.end(),
                            [](const ChannelSimulation::Heard &h) { return h.text.contains("Playeraaaa"); }),
              2)
        << "the first asker's list begins at once; the rest hear it once more, together";
    ASSERT_EQ(sim.replies.size(), 30u);
    for (const auto &reply : sim.replies) {
        EXPECT_GE(reply.second.leftMs, 0) << "accepted, so said in time";
        EXPECT_LE(reply.second.leftMs - reply.second.askedMs, 60000);
    }
}

// Fifty players ask for their score every half second for ten minutes of a
// game, their replies packed or not: the queue stays bounded by the askers,
// no reply is said after a minute's wait, the drops are told at most once a
// minute, and the server refuses nothing.
TEST(RepliesInTime, FiftyAskersEveryHalfSecondForTenMinutes)
{
    constexpr int kAskers = 50;
    constexpr qint64 kPlayMs = 10 * 60 * 1000;
    for (const bool pack : {false, true}) {
        SCOPED_TRACE(pack ? "packed" : "a line each");
        QTemporaryDir dir;
        WriteBusyChannelFiles(dir.path(), 3000);
        ListAskers(dir.path(), kAskers, pack);
        ChannelSimulation sim(dir.path());
        std::vector<qint64> told;
        QObject::connect(&sim.queue, &SendQueue::repliesDropped, [&](qint64) { told.push_back(sim.now); });
        int mostWaiting = 0;
        for (qint64 t = 0; t < kPlayMs; t += 1000)
            sim.at(t, [&] { mostWaiting = std::max(mostWaiting, sim.queue.pending()); });
        AskersAskForScores(sim, 1, kAskers, 500, 100, kPlayMs);
        sim.talk(0, "Alice", "!start trivia");
        sim.runUntil(kPlayMs);

        EXPECT_EQ(sim.refused(), 0);
        // Each asker's one reply, and the game's line.
        EXPECT_LE(mostWaiting, kAskers + 1);
        int answered = 0;
        for (const auto &reply : sim.replies)
            if (reply.second.leftMs >= 0) {
                ++answered;
                EXPECT_LE(reply.second.leftMs - reply.second.askedMs, SendQueue::kOldestReplyMs);
            }
        EXPECT_GT(answered, kAskers * 10);
        if (!pack) {
            EXPECT_FALSE(told.empty()) << "a line each cannot keep up";
        }
        for (size_t i = 1; i < told.size(); ++i)
            EXPECT_GE(told[i] - told[i - 1], SendQueue::kDropNoticeMs);
        EXPECT_LE(told.size(), size_t(kPlayMs / SendQueue::kDropNoticeMs + 1));
    }
}

// A channel move asked by a user is never dropped, not behind ten bans.
TEST(RepliesInTime, AJoinLeavesWithTenBansWaiting)
{
    QTemporaryDir dir;
    WriteRepliesChannel(dir.path(), 7000, 15000);
    WriteINI("Strings", "Ban", "/ban *user*", dir.path() + "/config.ini");
    for (const char *command : {"ban", "join"})
        WriteINI("Commands", command, "5", dir.path() + "/commands.ini");
    QStringList users = {"Alice"};
    for (int i = 1; i <= 10; ++i)
        users << QStringLiteral("User%1").arg(i);
    LoopbackChannel channel(dir.path(), users);
    ASSERT_TRUE(channel.connect());
    // The operator fills the quota, so the bans wait.
    for (int i = 0; i < 4; ++i)
        channel.bot.Send(QStringLiteral("operator line %1").arg(i));
    for (int i = 1; i <= 10; ++i)
        channel.talk(100, "Alice", QStringLiteral("!ban User%1").arg(i));
    channel.talk(100, "Alice", "!join Elsewhere");
    channel.runUntil(60000);
    EXPECT_TRUE(channel.received([](const Received &l) { return l.text == "/join Elsewhere"; }));
    EXPECT_TRUE(channel.received([](const Received &l) { return l.text == "/ban User10"; }));
    EXPECT_EQ(channel.server.refusedLines(), 0);
}

} // namespace
