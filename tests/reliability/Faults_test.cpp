// Faults: the server hanging up in every logon step and every step of a
// game, a writer killed in the middle of a burst of score writes, a file
// size limit (what a full disk looks like to a writer), a program directory
// that cannot exist, and the password kept out of every file.
#include "Eventually.h"
#include "BnetCodec.h"
#include "BnetTestServer.h"
#include "ChatLogView.h"
#include "CleanSlateBot.h"
#include "DataFiles.h"
#include "FileBytes.h"
#include "LoopbackWindow.h"
#include "SecretStore.h"
#include "TriviaGame.h"
#include "frmMain.h"
#include "frmSettings.h"
#include "modINI.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>

namespace {

int disconnects(ChatLogView *log)
{
    return int(log->toPlainText().count(QStringLiteral("BNET: Disconnected!")));
}

class Dropped : public LoopbackWindowTest
{
protected:
    void SetUp() override
    {
        LoopbackWindowTest::SetUp();
        const QString config = window.files().configFile();
        WriteINI("Strings", "Question", "Q: *question*", config);
        WriteINI("Strings", "Hint", "Hint: *hint*", config);
        writeBytes(dir.filePath("questions/trivia.dat"),
                   "[Questions]\r\nQuestions=2\r\nUserHints=yes\r\nQuestion1=Capital of France?\r\nAnswer1=Paris\r\n"
                   "Question2=Largest planet?\r\nAnswer2=Jupiter\r\n");
    }

    // A fresh Connect after the drop reaches the channel.
    void reconnects()
    {
        server.setCloseOn(0);
        window.lblChannel->clear();
        window.mnuConnectItem_Click();
        ASSERT_EVENTUALLY(window.lblChannel->text() == "Trivia", 10000);
        EXPECT_TRUE(window.CleanSlate->Connected());
    }
};

class DroppedInLogon : public Dropped, public ::testing::WithParamInterface<int>
{
};

TEST_P(DroppedInLogon, IsLoggedAndANewConnectWorks)
{
    server.setCloseOn(GetParam());
    window.mnuConnectItem_Click();
    ASSERT_EVENTUALLY(disconnects(window.rtbChat) >= 1, 10000);
    EXPECT_FALSE(window.CleanSlate->Connected());
    reconnects();
}

INSTANTIATE_TEST_SUITE_P(EveryStep, DroppedInLogon,
                         ::testing::Values(BnetTestServer::kCloseOnAccept, int(bnet::SID_AUTH_INFO),
                                           int(bnet::SID_AUTH_CHECK), int(bnet::SID_LOGONRESPONSE2),
                                           int(bnet::SID_ENTERCHAT), int(bnet::SID_JOINCHANNEL)),
                         [](const auto &info) { return "Sid" + std::to_string(info.param); });

// Ticks 0..4 walk a question from asked through three hints to time-up.
class DroppedInGame : public Dropped, public ::testing::WithParamInterface<int>
{
};

TEST_P(DroppedInGame, GameWaitsAndGoesOnAfterTheReconnect)
{
    window.mnuConnectItem_Click();
    ASSERT_EVENTUALLY(window.lblChannel->text() == "Trivia", 10000);
    TriviaGame &game = window.trivia();
    game.StartTrivia("trivia");
    for (int i = 0; i <= GetParam(); ++i)
        game.tick();
    const int before = disconnects(window.rtbChat);
    server.closeClients();
    ASSERT_EVENTUALLY(disconnects(window.rtbChat) > before, 10000);
    // With nobody to hear it the game waits: still running, its clock stopped.
    EXPECT_TRUE(game.running());
    EXPECT_FALSE(window.tmrMain->isActive());
    const qsizetype heardBefore = server.lines().size();

    reconnects();
    // Back in the channel its clock runs again by itself...
    ASSERT_EVENTUALLY(window.tmrMain->isActive(), 10000);
    // ...and the cycle leads to a next question, which reaches the server.
    auto questionsSince = [&] {
        int n = 0;
        for (qsizetype i = heardBefore; i < server.lines().size(); ++i)
            n += server.lines().at(i).text.startsWith("Q: ") ? 1 : 0;
        return n;
    };
    for (int step = 0; step < 6 && questionsSince() == 0; ++step) {
        game.tick();
        QTest::qWait(20);
    }
    ASSERT_EVENTUALLY(questionsSince() >= 1, 20000);
    EXPECT_EQ(game.state().TriviaSet, "trivia");
}

INSTANTIATE_TEST_SUITE_P(EveryPhase, DroppedInGame, ::testing::Range(0, 5));

// ---------------------------------------------------------------------------

// Killed at random moments while it rewrites the score table: each time the
// file parses, every score is a number no smaller than before, and the only
// leftovers are the writer's own temporary files, which nothing reads.
TEST(KilledWriter, LeavesEveryScoreOldOrNew)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("userscores.ini");
    QByteArray initial = "[UserScores]\r\n";
    for (int i = 0; i < 20; ++i)
        initial += "User" + QByteArray::number(i) + "=0\r\n";
    writeBytes(file, initial);
    QList<int> last(20, 0);
    const QRegularExpression keyLine(QStringLiteral("^User(\\d+)=(\\d+)$"));
    auto *rng = QRandomGenerator::global();
    modINI::setCacheEnabled(false);

    for (int round = 0; round < 200; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(BRAINWICK_BINARY_DIR "/score_writer"), {file});
        ASSERT_TRUE(writer.waitForStarted());
        QThread::usleep(rng->bounded(20000u));
        writer.kill();
        writer.waitForFinished();

        const QList<QByteArray> lines = readBytes(file).split('\n');
        ASSERT_EQ(lines.value(0), "[UserScores]\r") << "round " << round;
        int seen = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QString line = QString::fromLatin1(lines[i]).trimmed();
            if (line.isEmpty())
                continue;
            const auto m = keyLine.match(line);
            ASSERT_TRUE(m.hasMatch()) << "round " << round << ": " << qPrintable(line);
            const int user = m.captured(1).toInt();
            const int score = m.captured(2).toInt();
            EXPECT_GE(score, last[user]) << "round " << round << " user " << user;
            EXPECT_EQ(ReadINI("UserScores", "User" + QString::number(user), "x", file), QString::number(score));
            last[user] = score;
            ++seen;
        }
        ASSERT_EQ(seen, 20) << "round " << round;
    }
    modINI::setCacheEnabled(true);
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files))
        EXPECT_TRUE(name == "userscores.ini" || !name.endsWith(".ini")) << qPrintable(name);
}

// A file size limit makes every write past it fail as a full disk would
// (SIGXFSZ ignored, the write gets EFBIG): the old file stays whole.
TEST(FullDisk, FailedWriteLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("userscores.ini");
    QByteArray content = "[UserScores]\r\n";
    for (int i = 0; i < 100; ++i)
        content += "Player" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    writeBytes(file, content);

    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = rlim_t(content.size() / 2);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = modINI::writeChecked("UserScores", "Player5", "999", file);
    const QString read = ReadINI("UserScores", "Player5", "x", file);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(read, "5");
    EXPECT_EQ(readBytes(file), content);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"userscores.ini"});
}

// Root ignores file modes, so "cannot write here" is a program directory
// below a regular file: no write can ever succeed and nothing may crash.
TEST(UnwritableDirectory, ReadsDefaultsAndWritesNothing)
{
    QTemporaryDir parent;
    writeBytes(parent.filePath("plainfile"), "not a folder");
    const DataFiles files(parent.filePath("plainfile/prog"));
    files.setScore("Alice", "3");
    files.setAccess("Bob", "-1");
    EXPECT_EQ(files.score("Alice"), "0");
    EXPECT_FALSE(files.isBanned("Bob"));
    EXPECT_FALSE(modINI::writeChecked("UserScores", "Alice", "3", files.scoresFile()));
    EXPECT_EQ(readBytes(parent.filePath("plainfile")), "not a folder");
    EXPECT_EQ(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"plainfile"});
}

// ---------------------------------------------------------------------------

TEST(Secrets, PasswordAppliedInTheSettingsDialogIsInNoFile)
{
    QTemporaryDir dir;
    const QString password = QStringLiteral("Zq7-unique-pass");
    writeBytes(dir.filePath("config.ini"), "[BotSettings]\r\nUsername=TriviaBot\r\nPassword=old-pass\r\n");
    MemorySecretStore store;
    const DataFiles files(dir.path());
    {
        frmSettings dialog(store, files);
        dialog.txtPassword->setText(password);
        dialog.btnApply_Click();
    }
    EXPECT_EQ(store.entries.value(PasswordEntryName(dir.path())), password);
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray bytes = readBytes(it.next());
        EXPECT_FALSE(bytes.contains(password.toUtf8())) << qPrintable(it.filePath());
        EXPECT_FALSE(bytes.contains("old-pass")) << qPrintable(it.filePath());
    }
}

} // namespace
