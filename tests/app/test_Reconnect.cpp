// Staying online: the window against the loopback server, with the waits
// between attempts on a virtual clock (the test says when a wait is over).
#include "ChatLogView.h"
#include "CleanSlateBot.h"
#include "LoopbackWindow.h"
#include "Reconnector.h"
#include "TriviaGame.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

namespace {

class Reconnecting : public LoopbackWindowTest
{
protected:
    void SetUp() override
    {
        LoopbackWindowTest::SetUp();
        window.setReconnectWaits([this](int ms) { waits << ms; }, [this] { ++stopped; });
    }

    void enterChannel()
    {
        window.lblChannel->clear();
        window.mnuConnectItem_Click();
        QTRY_VERIFY_WITH_TIMEOUT(window.lblChannel->text() == "Trivia", 10000);
    }
    // The server goes away: every connection is hung up on at once.
    void serverDown() { server.setCloseOn(BnetTestServer::kCloseOnAccept); }
    void serverUp() { server.setCloseOn(BnetTestServer::kCloseNever); }
    void drop(int wantWaits)
    {
        server.closeClients();
        QTRY_COMPARE_WITH_TIMEOUT(waits.size(), wantWaits, 10000);
    }
    // The wait is over: the next attempt runs, and ends one way or another.
    void waitOver() { window.reconnector().waitOver(); }
    int logged(const QString &text) const { return int(window.rtbChat->toPlainText().count(text)); }

    QList<int> waits;
    int stopped = 0;
};

TEST_F(Reconnecting, ADropBringsAttemptsWithGrowingWaitsUntilLoggedOn)
{
    enterChannel();
    drop(1);
    EXPECT_GE(waits[0], 4000);
    EXPECT_LE(waits[0], 6000);
    EXPECT_EQ(logged("BNET: Reconnecting in"), 1);

    serverDown();
    for (int attempt = 1; attempt <= 8; ++attempt) {
        waitOver();
        QTRY_COMPARE_WITH_TIMEOUT(waits.size(), attempt + 1, 10000);
    }
    const int bases[] = {5000, 10000, 20000, 40000, 80000, 160000, 300000, 300000, 300000};
    for (int i = 0; i < waits.size(); ++i) {
        EXPECT_GE(waits[i], int(bases[i] * 0.8)) << "wait " << i + 1;
        EXPECT_LE(waits[i], std::min(300000, int(bases[i] * 1.2))) << "wait " << i + 1;
    }
    EXPECT_EQ(logged("BNET: Reconnecting (attempt"), 8);

    serverUp();
    waitOver();
    QTRY_VERIFY_WITH_TIMEOUT(window.lblChannel->text() == "Trivia" && window.CleanSlate->InHomeChannel(), 10000);
    // Logged on again: a later drop starts over at 5 s.
    drop(10);
    EXPECT_LE(waits.last(), 6000);
}

TEST_F(Reconnecting, ARefusedLogonIsNotRetried)
{
    enterChannel();
    drop(1);
    server.addAccount("TriviaBot", "changed meanwhile");
    waitOver();
    QTRY_VERIFY_WITH_TIMEOUT(logged("not reconnecting") == 1, 10000);
    QTest::qWait(200);
    EXPECT_EQ(waits.size(), 1);
    EXPECT_FALSE(window.CleanSlate->Connected());
}

TEST_F(Reconnecting, DisconnectDuringAWaitEndsTheRetries)
{
    enterChannel();
    drop(1);
    window.mnuDisconnectItem_Click();
    EXPECT_EQ(stopped, 1);
    waitOver();  // a timer that fires all the same
    QTest::qWait(200);
    EXPECT_EQ(server.clientCount(), 0);
    EXPECT_EQ(waits.size(), 1);
}

TEST_F(Reconnecting, TheSettingKeepsTheBotOffline)
{
    WriteINI("Connection", "Reconnect", "no", window.files().configFile());
    enterChannel();
    server.closeClients();
    QTRY_VERIFY_WITH_TIMEOUT(!window.CleanSlate->Connected(), 10000);
    QTest::qWait(200);
    EXPECT_TRUE(waits.isEmpty());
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
    QTRY_VERIFY_WITH_TIMEOUT(server.lines().size() >= 1 && server.lines().last().text == "Q: Capital of France?", 10000);

    drop(1);
    EXPECT_TRUE(game.running());
    EXPECT_FALSE(window.tmrMain->isActive()) << "the game waits while the bot is away";
    waitOver();
    QTRY_VERIFY_WITH_TIMEOUT(window.tmrMain->isActive(), 10000);
    const qsizetype before = server.lines().size();
    game.tick(); // the first hint, as tmrMain would give it
    QTRY_VERIFY_WITH_TIMEOUT(server.lines().size() > before, 10000);
    EXPECT_TRUE(server.lines().last().text.startsWith("Hint: ")) << qPrintable(server.lines().last().text);
    window.mnuDisconnectItem_Click();
}

} // namespace
