// Staying online: the window against the loopback server, with the waits
// between attempts on a virtual clock that the test moves on.
#include "Eventually.h"
#include "ChatLogView.h"
#include "CleanSlateBot.h"
#include "ConnectionPolicy.h"
#include "LoopbackWindow.h"
#include "TriviaGame.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

namespace {

using State = ConnectionPolicy::State;

class Reconnecting : public LoopbackWindowTest
{
protected:
    ConnectionPolicy &policy() { return window.connectionPolicy(); }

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
            if (ms != ConnectionPolicy::kSettledMs && ms != ConnectionPolicy::kEarlyDropMs)
                waits << ms;
        return waits;
    }
};

TEST_F(Reconnecting, ADropBringsAttemptsWithGrowingWaitsUntilSettledAgain)
{
    enterChannel();
    clock.advance(ConnectionPolicy::kSettledMs);
    drop();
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

TEST_F(Reconnecting, ARefusedLogonIsNotRetried)
{
    enterChannel();
    drop();
    server.addAccount("TriviaBot", "changed meanwhile");
    waitOver();
    EXPECT_EQ(logged("not reconnecting"), 1);
    EXPECT_EQ(policy().state(), State::Offline);
    EXPECT_EQ(retryWaits().size(), 1);
    EXPECT_EQ(clock.waiting(), 0);
    EXPECT_FALSE(window.CleanSlate->Connected());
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
}

TEST_F(Reconnecting, ARunningGameGoesOnAfterTheReconnect)
{
    const QString config = window.files().configFile();
    WriteINI("Strings", "Question", "Q: *question*", config);
    WriteINI("Strings", "Hint", "Hint: *hint*", config);
    QDir(dir.path()).mkdir("questions");
    QFile set(dir.filePath("questions/trivia.dat"));
    ASSERT_TRUE(set.open(QIODevice::WriteOnly));
    set.write("[Questions]\r\nQuestions=1\r\nUserHints=yes\r\nQuestion1=Capital of France?\r\nAnswer1=Paris\r\n");
    set.close();
    enterChannel();
    TriviaGame &game = window.trivia();
    game.StartTrivia("trivia");
    game.tick(); // the question
    ASSERT_EVENTUALLY(server.lines().size() >= 1 && server.lines().last().text == "Q: Capital of France?", 10000);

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
