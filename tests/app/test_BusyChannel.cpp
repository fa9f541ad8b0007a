// The whole window on the loopback server, under the server's own flood
// rule, with the component and the server on one clock running five times
// faster than real time: what the channel hears while marked users rejoin in
// a loop, and a long question answered after its first piece.
#include "Eventually.h"
#include "CleanSlateBot.h"
#include "LoopbackWindow.h"
#include "TriviaGame.h"
#include "modINI.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <map>

namespace {

constexpr double kScale = 5;

class BusyChannel : public LoopbackWindowTest
{
protected:
    void SetUp() override
    {
        LoopbackWindowTest::SetUp();
        m_elapsed.start();
        const auto clock = [this] { return now(); };
        server.setClock(clock);
        window.CleanSlate->setClock(clock, kScale);
    }
    qint64 now() const { return qint64(m_elapsed.elapsed() * kScale); }
    // A game whose waits are given in channel time; the window's question
    // timer runs in real time.
    void writeGame(int hintDelayMs, int questionDelayMs)
    {
        const QString config = window.files().configFile();
        WriteINI("BotSettings", "HintDelay", QString::number(int(hintDelayMs / kScale)), config);
        WriteINI("BotSettings", "QuestionDelay", QString::number(int(questionDelayMs / kScale)), config);
        WriteINI("BotSettings", "Trigger", "!", config);
        WriteINI("Strings", "Connect", "", config);
        WriteINI("Strings", "Question", "Q: *question*", config);
        WriteINI("Strings", "Hint", "Hint: *hint*", config);
        WriteINI("Strings", "TimeUp", "Time is up! It was *answer*.", config);
        WriteINI("Strings", "UserAnswer", "*user* got *answer*! Score: *score*", config);
    }
    // The fixed pause before the first question is real time: the game is
    // moved past it at once.
    void startGame()
    {
        window.trivia().StartTrivia("trivia");
        window.trivia().tick();
    }
    void enterChannel()
    {
        window.mnuConnectItem_Click();
        ASSERT_EVENTUALLY(window.CleanSlate->InHomeChannel(), 10000);
    }
    bool isGameLine(const QString &text) const
    {
        return text.startsWith("Q: ") || text.startsWith("Hint: ") || text.startsWith("Time is up")
            || text.contains(" got ");
    }

    QElapsedTimer m_elapsed;
};

// Marked users who rejoin twice a second: one at first, then five at once.
// Each gets a ban now and then, never twice within 10 s, and the game goes
// on meanwhile.
TEST_F(BusyChannel, MarkedUsersRejoiningInALoopNeitherFloodNorSilenceTheGame)
{
    writeGame(3000, 10000);
    WriteINI("UserAccess", "Mal", "-1", window.files().commandsFile());
    for (int i = 1; i <= 4; ++i)
        WriteINI("UserAccess", QStringLiteral("Mal%1").arg(i), "-1", window.files().commandsFile());
    QDir(dir.path()).mkdir("questions");
    WriteINI("Questions", "Questions", "1", dir.filePath("questions/trivia.dat"));
    WriteINI("Questions", "UserHints", "yes", dir.filePath("questions/trivia.dat"));
    WriteINI("Questions", "Question1", "Capital of Australia?", dir.filePath("questions/trivia.dat"));
    WriteINI("Questions", "Answer1", "Canberra", dir.filePath("questions/trivia.dat"));
    enterChannel();
    startGame();
    const qint64 start = now();

    QStringList flapping{"Mal"};
    QTimer rejoin;
    QObject::connect(&rejoin, &QTimer::timeout, [&] {
        for (const QString &name : std::as_const(flapping)) {
            server.userLeave(name);
            server.userJoin(name);
        }
    });
    rejoin.start(int(500 / kScale));
    QTest::qWait(int(45000 / kScale));
    flapping << "Mal1" << "Mal2" << "Mal3" << "Mal4";
    QTest::qWait(int(45000 / kScale));
    rejoin.stop();
    const qint64 end = now();

    std::map<QString, qint64> lastBan;
    qint64 lastGameLine = start;
    int bans = 0;
    for (const auto &line : server.lines()) {
        if (qEnvironmentVariableIsSet("SHOW_LINES"))
            qInfo("%lld %s", line.ms - start, qPrintable(line.text));
        EXPECT_FALSE(line.refused) << qPrintable(line.text);
        if (line.text.startsWith("/ban ")) {
            ++bans;
            const QString name = line.text.mid(5);
            if (lastBan.count(name)) {
                EXPECT_GE(line.ms - lastBan[name], 10000 - 200) << "two bans of " << qPrintable(name);
            }
            lastBan[name] = line.ms;
        } else if (isGameLine(line.text)) {
            EXPECT_LE(line.ms - lastGameLine, 15000) << "a gap before " << qPrintable(line.text);
            lastGameLine = line.ms;
        }
    }
    EXPECT_LE(end - lastGameLine, 15000) << "the game was still heard at the end";
    EXPECT_EQ(lastBan.size(), 5u);
    EXPECT_LE(bans, 9 + 4 * 5 + 5) << "about one ban per name and 10 s";
    EXPECT_EQ(server.floodDisconnects(), 0);
    RecordProperty("bans", bans);
    window.mnuDisconnectItem_Click();
}

// A question too long for one line: the channel has seen it once its first
// piece is out, and an answer typed then counts.
TEST_F(BusyChannel, ALongQuestionCanBeAnsweredAfterItsFirstPiece)
{
    writeGame(3000, 10000);
    const QString config = window.files().configFile();
    WriteINI("Strings", "Question",
             "Q: *question* (type the answer in the channel: the first right answer scores a point) end", config);
    QDir(dir.path()).mkdir("questions");
    const QString set = dir.filePath("questions/trivia.dat");
    WriteINI("Questions", "Questions", "1", set);
    WriteINI("Questions", "Question1",
             "Which city became the capital of Australia in 1913, chosen as a compromise between the two largest "
             "cities of the new country?",
             set);
    WriteINI("Questions", "Answer1", "Canberra", set);
    enterChannel();
    startGame();
    auto heard = [&](const QString &part) {
        for (const auto &line : server.lines())
            if (line.text.contains(part))
                return true;
        return false;
    };
    ASSERT_EVENTUALLY(heard("Q: "), 20000);
    ASSERT_FALSE(heard(") end")) << "the quota keeps the pieces apart";
    server.userTalk("Zed", "canberra");
    ASSERT_EVENTUALLY(heard("Zed got Canberra!"), 10000);
    QTest::qWait(int(10000 / kScale));
    for (const auto &line : server.lines())
        EXPECT_FALSE(line.text.contains(") end")) << "what waited of the answered question is taken back";
    EXPECT_EQ(window.files().score("Zed"), "1");
    window.mnuDisconnectItem_Click();
}

} // namespace
