// Staying online: the window against the loopback server, with the waits
// between attempts on a virtual clock that the test moves on.
#include "Eventually.h"
#include "ChatLogView.h"
#include "CleanSlateBot.h"
#include "ConnectionPolicy.h"
#include "LoopbackWindow.h"
#include "TriviaGame.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTimer>

namespace {

using State = ConnectionPolicy::State;

class Reconnecting : public LoopbackWindowTest
{
protected:
    ConnectionPolicy &policy() { return window.connectionPolicy(); }
    const ChannelPresence &presence() { return window.connectionPolicy().presence(); }
    bool home() { return window.CleanSlate->InHomeChannel(); }

    // Real network events happen in real time: wait until the attempt under
    // way has ended one way or the other.
    void settle()
    {
        ASSERT_EVENTUALLY(policy().state() == State::Waiting || policy().state() == State::Offline
                                     || (policy().state() == State::Online && window.CleanSlate->InHomeChannel()),
                                 10000);
    }
    void enterChannel()
    {
        window.lblChannel->clear();
        window.mnuConnectItem_Click();
        ASSERT_EVENTUALLY(window.lblChannel->text() == "Trivia" && window.CleanSlate->InHomeChannel(), 10000);
    }
    // The server goes away: every connection is hung up on at once.
    void serverDown() { server.setCloseOn(BnetTestServer::kCloseOnAccept); }
    void serverUp() { server.setCloseOn(BnetTestServer::kCloseNever); }
    void drop()
    {
        server.closeClients();
        ASSERT_EVENTUALLY_EQ(policy().state(), State::Waiting, 10000);
    }
    // Runs the next wait to its end, and lets the attempt it starts finish.
    void waitOver()
    {
        ASSERT_TRUE(clock.runNext());
        settle();
    }
    int logged(const QString &text) const { return int(window.rtbChat->toPlainText().count(text)); }
    QList<int> retryWaits() const
    {
        QList<int> waits;
        for (int ms : clock.started())
            if (ms != ConnectionPolicy::kSettledMs && ms != ConnectionPolicy::kEarlyDropMs
                && ms != ChannelPresence::kSettledMs)
                waits << ms;
        return waits;
    }
    // Runs the virtual clock to the next try of the home channel, lets the
    // server answer it, and returns when the try was made.
    qint64 nextJoinTry()
    {
        const int before = logged("BNET: Joining Trivia again...");
        while (logged("BNET: Joining Trivia again...") == before)
            if (!clock.runNext())
                return -1;
        const qint64 at = clock.now();
        [&] { ASSERT_EVENTUALLY(home() || presence().nextTryMs() >= 0, 10000); }();
        return at;
    }
    // A game on a one-question set, its question out in the channel.
    TriviaGame &gameWithAQuestionOut()
    {
        const QString config = window.files().configFile();
        WriteINI("Strings", "Question", "Q: *question*", config);
        WriteINI("Strings", "Hint", "Hint: *hint*", config);
        QDir(dir.path()).mkdir("questions");
        QFile set(dir.filePath("questions/trivia.dat"));
        EXPECT_TRUE(set.open(QIODevice::WriteOnly));
        set.write("[Questions]\r\nQuestions=1\r\nUserHints=yes\r\nQuestion1=Capital of France?\r\nAnswer1=Paris\r\n");
        set.close();
        TriviaGame &game = window.trivia();
        game.StartTrivia("trivia");
        game.tick();
        [&] { ASSERT_EVENTUALLY(!server.lines().isEmpty() && server.lines().last().text == "Q: Capital of France?", 10000); }();
        return game;
    }
    // The game goes on: its next step, as tmrMain would give it, reaches the
    // channel.
    void gameGoesOn(TriviaGame &game)
    {
        ASSERT_EVENTUALLY(window.tmrMain->isActive(), 10000);
        const qsizetype before = server.lines().size();
        game.tick();
        ASSERT_EVENTUALLY(server.lines().size() > before, 10000);
        const QString said = server.lines().last().text;
        EXPECT_TRUE(said.startsWith("Hint: ") || said.startsWith("Q: ")) << qPrintable(said);
    }
};

TEST_F(Reconnecting, ADropBringsAttemptsWithGrowingWaitsUntilSettledAgain)
{
    enterChannel();
    clock.advance(ConnectionPolicy::kSettledMs);
    drop();
    EXPECT_EQ(window.lstChannel->count(), 0) << "offline, the bot sees nobody";
    ASSERT_EQ(retryWaits().size(), 1);
    EXPECT_GE(retryWaits()[0], 4000);
    EXPECT_LE(retryWaits()[0], 6000);
    EXPECT_EQ(logged("BNET: Reconnecting in"), 1);

    serverDown();
    for (int attempt = 1; attempt <= 8; ++attempt) {
        waitOver();
        ASSERT_EQ(retryWaits().size(), attempt + 1);
    }
    const int bases[] = {5000, 10000, 20000, 40000, 80000, 160000, 300000, 300000, 300000};
    const QList<int> waits = retryWaits();
    for (int i = 0; i < waits.size(); ++i) {
        EXPECT_GE(waits[i], int(bases[i] * 0.8)) << "wait " << i + 1;
        EXPECT_LE(waits[i], std::min(300000, int(bases[i] * 1.2))) << "wait " << i + 1;
    }
    EXPECT_EQ(logged("BNET: Reconnecting (attempt"), 8);

    serverUp();
    waitOver();
    ASSERT_TRUE(window.lblChannel->text() == "Trivia" && window.CleanSlate->InHomeChannel());
    // A minute in the channel: a later drop starts over at 5 s.
    clock.advance(ConnectionPolicy::kSettledMs);
    drop();
    EXPECT_LE(retryWaits().last(), 6000);
}

// Started at boot before its server: the bot keeps trying, and is in its
// channel by itself soon after the server comes up.
TEST_F(Reconnecting, AServerThatIsDownAtStartIsReachedOnceItIsUp)
{
    const quint16 port = server.port();
    server.stopListening();
    window.mnuConnectItem_Click();  // as --connect does
    settle();
    ASSERT_EQ(policy().state(), State::Waiting) << "a refused port is worth another try";
    EXPECT_EQ(logged("BNET: Reconnecting in"), 1);

    // The server comes up 8 s after the start.
    clock.start(8000, [&] { ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port)); });
    while (!window.CleanSlate->InHomeChannel() && clock.now() < 60000)
        waitOver();
    EXPECT_TRUE(window.CleanSlate->InHomeChannel());
    EXPECT_GE(clock.now(), 8000);
    EXPECT_LE(clock.now(), 5000 * 1.2 + 10000 * 1.2) << "logged on at the first attempt after the server came up";
    EXPECT_EQ(logged("BNET: Reconnecting (attempt"), 2);
    RecordProperty("in_channel_at_ms", int(clock.now()));
}

// Another logon with the same account, or a server that kicks the bot
// right after each logon: the waits grow instead of a logon every 5 s.
TEST_F(Reconnecting, AServerThatDropsTheBotAfterEachLogonIsNotHammered)
{
    QList<qint64> logons;
    QObject::connect(&server, &BnetTestServer::loggedOn, [&] {
        logons << clock.now();
        clock.start(1000, [&] { drop(); });
    });
    window.mnuConnectItem_Click();
    settle();
    while (clock.now() < 70000 && clock.runNext())
        settle();
    const auto inTime = std::count_if(logons.begin(), logons.end(), [](qint64 at) { return at < 70000; });
    EXPECT_GE(inTime, 3);
    EXPECT_LE(inTime, 5);
    EXPECT_GE(logged("another logon with the same account"), int(inTime) - 1);
    RecordProperty("logons_in_70_s", int(inTime));
}

// PvPGN answers "wrong password" for a stale server token too: a password
// that logged on in this run is tried again, with the long waits.
TEST_F(Reconnecting, AWrongPasswordAfterALogonInTheRunIsTriedAgain)
{
    enterChannel();
    drop();
    server.addAccount("TriviaBot", "changed meanwhile");
    waitOver();
    EXPECT_EQ(logged("it logged on earlier in this run"), 1);
    EXPECT_EQ(policy().state(), State::Waiting);
    ASSERT_EQ(retryWaits().size(), 2);
    EXPECT_GE(retryWaits().last(), 48000);
    EXPECT_LE(retryWaits().last(), 72000);

    server.addAccount("TriviaBot", "secret");
    waitOver();
    EXPECT_TRUE(home());
}

TEST_F(Reconnecting, AWrongPasswordThatNeverLoggedOnIsFinal)
{
    store.entries.insert(PasswordEntryName(dir.path()), "wrong");
    window.mnuConnectItem_Click();
    settle();
    EXPECT_EQ(policy().state(), State::Offline);
    EXPECT_EQ(logged("BNET: The stored password is wrong; correct it in Bot Settings, then Connect."), 1);
    EXPECT_EQ(clock.waiting(), 0);
}

// PvPGN with kick_old_login off: "This account is already logged in." until
// the server lets go of the old logon. Tried again until taken.
TEST_F(Reconnecting, ALogonRefusedForNowIsTriedAgainUntilTaken)
{
    server.closeAccount("TriviaBot", "This account is already logged in.");
    window.mnuConnectItem_Click();
    settle();
    const QList<int> bases{60000, 120000};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(policy().state(), State::Waiting);
        ASSERT_EQ(retryWaits().size(), i + 1);
        EXPECT_GE(retryWaits().last(), bases[i] * 0.8);
        EXPECT_LE(retryWaits().last(), bases[i] * 1.2);
        if (i == 0)
            waitOver();
    }
    EXPECT_EQ(logged("Logon refused for the account \"TriviaBot\": This account is already logged in.\n"), 2);
    EXPECT_EQ(logged("BNET: The server refused the logon for now; trying again in"), 2);
    server.openAccount("TriviaBot");
    waitOver();
    EXPECT_TRUE(home());
    EXPECT_EQ(policy().state(), State::Online);
}

// PvPGN moves a kicked user to The Void; the bot goes back by itself.
TEST_F(Reconnecting, AKickDuringAGameBringsTheBotBackAfterFiveSecondsAndTheGameGoesOn)
{
    enterChannel();
    TriviaGame &game = gameWithAQuestionOut();
    const int joinsBefore = server.joinRequests();
    server.kickClient("TriviaBot", "op");
    ASSERT_EVENTUALLY(window.lblChannel->text() == "The Void", 10000);
    EXPECT_FALSE(home());
    EXPECT_EQ(logged("BNET: TriviaBot has been kicked by op. Joining Trivia again in 5 s."), 1);
    EXPECT_EQ(window.lblConnectionStatus->text(), "Kicked from Trivia, next try in 5 s");
    EXPECT_FALSE(window.tmrMain->isActive()) << "the game waits while the bot is away";
    clock.advance(4999);
    QTest::qWait(50);
    EXPECT_EQ(server.joinRequests(), joinsBefore);
    clock.advance(1);
    ASSERT_EVENTUALLY(home() && window.lblChannel->text() == "Trivia", 10000);
    EXPECT_EQ(server.joinRequests(), joinsBefore + 1);
    gameGoesOn(game);
    window.mnuDisconnectItem_Click();
}

// Kicked at once after every return: 5 s, 30 s, 2 min, then 10 min.
TEST_F(Reconnecting, AKickAtEveryReturnMakesTheWaitsGrow)
{
    enterChannel();
    QList<qint64> waits;
    for (int i = 0; i < 4; ++i) {
        server.kickClient("TriviaBot", "op");
        ASSERT_EVENTUALLY(!home() && presence().nextTryMs() >= 0, 10000);
        const qint64 from = clock.now();
        waits << nextJoinTry() - from;
        ASSERT_TRUE(home());
    }
    EXPECT_EQ(waits, (QList<qint64>{5000, 30000, 120000, 600000}));
}

// Banned during a game and unbanned 5 min later: tries about 5 s, 1 min,
// 3 min and 7 min after the ban, home at the last, and the game goes on.
TEST_F(Reconnecting, ABanDuringAGameIsTriedUntilLiftedAndTheGameGoesOn)
{
    enterChannel();
    TriviaGame &game = gameWithAQuestionOut();
    const qint64 banned = clock.now();
    server.banClient("TriviaBot", "op");
    ASSERT_EVENTUALLY(window.lblChannel->text() == "The Void", 10000);
    clock.start(5 * 60000, [&] { server.unbanClient("TriviaBot"); });
    QList<qint64> tries;
    while (!home() && tries.size() < 6) {
        tries << nextJoinTry() - banned;
        if (tries.size() == 2) {
            EXPECT_EQ(presence().state(), ChannelPresence::State::Refused);
            EXPECT_EQ(window.lblConnectionStatus->text(), "Banned from Trivia, next try in 2 min");
        }
    }
    EXPECT_EQ(tries, (QList<qint64>{5000, 65000, 185000, 425000}));
    EXPECT_EQ(logged("BNET: Trivia refused the bot: You are banned from that channel. Next try in"), 3);
    gameGoesOn(game);
    window.mnuDisconnectItem_Click();
}

// A keyring that answers late at a nightly reconnect holds up nothing: the
// password that logged on serves every reconnect of the run.
TEST_F(Reconnecting, ASlowStoreNeverHoldsUpAReconnect)
{
    enterChannel();
    store.holdReads = true;
    drop();
    waitOver();
    EXPECT_TRUE(home());
    EXPECT_EQ(store.releaseReads(), 0) << "the store was not asked";
}

// A server whose process stopped (the connection still up, nothing said):
// dropped within 4 minutes, then reconnected once it answers again. A quiet
// but live server is never taken for one.
TEST_F(Reconnecting, AServerThatStopsAnsweringIsLeftWithinFourMinutes)
{
    constexpr double kScale = 100.0;
    QElapsedTimer real;
    real.start();
    window.CleanSlate->setClock([real] { return qint64(real.elapsed() * kScale); }, kScale);
    enterChannel();
    QTest::qWait(int(6 * 60000 / kScale));
    ASSERT_TRUE(home()) << "six quiet minutes on a live server";

    server.setSilent(true);
    const qint64 from = real.elapsed();
    ASSERT_EVENTUALLY(policy().state() == State::Waiting, 10000);
    const qint64 scaledMs = qint64((real.elapsed() - from) * kScale);
    EXPECT_LE(scaledMs, 4 * 60000 + 2000);
    EXPECT_GE(scaledMs, 3 * 60000);
    EXPECT_EQ(logged("The server has not answered for 4 min"), 1);
    RecordProperty("dropped_after_ms", int(scaledMs));

    server.setSilent(false);
    waitOver();
    EXPECT_TRUE(home());
}

TEST_F(Reconnecting, DisconnectDuringAWaitEndsTheRetries)
{
    enterChannel();
    drop();
    window.mnuDisconnectItem_Click();
    EXPECT_EQ(policy().state(), State::Offline);
    clock.advance(600000);
    QTest::qWait(100);
    EXPECT_EQ(server.clientCount(), 0);
    EXPECT_EQ(retryWaits().size(), 1);
}

TEST_F(Reconnecting, TheSettingKeepsTheBotOffline)
{
    WriteINI("Connection", "Reconnect", "no", window.files().configFile());
    enterChannel();
    server.closeClients();
    ASSERT_EVENTUALLY(!window.CleanSlate->Connected(), 10000);
    EXPECT_EQ(policy().state(), State::Offline);
    EXPECT_TRUE(retryWaits().isEmpty());
    EXPECT_EQ(logged("BNET: Not reconnecting: Reconnect=no in [Connection] of config.ini."), 1);
}

TEST_F(Reconnecting, ARunningGameGoesOnAfterTheReconnect)
{
    enterChannel();
    TriviaGame &game = gameWithAQuestionOut();

    drop();
    EXPECT_TRUE(game.running());
    EXPECT_FALSE(window.tmrMain->isActive()) << "the game waits while the bot is away";
    waitOver();
    ASSERT_EVENTUALLY(window.tmrMain->isActive(), 10000);
    const qsizetype before = server.lines().size();
    game.tick(); // the first hint, as tmrMain would give it
    ASSERT_EVENTUALLY(server.lines().size() > before, 10000);
    EXPECT_TRUE(server.lines().last().text.startsWith("Hint: ")) << qPrintable(server.lines().last().text);
    window.mnuDisconnectItem_Click();
}

} // namespace
