// A credit paid while userscores.ini cannot be written (a file size limit
// makes every write fail as a full disk does): the player hears the new
// score, and the file holds it once it can be written again.
#include "FakeGameClock.h"
#include "FakeQuestionTimer.h"
#include "ProgramDir.h"
#include "TriviaGame.h"
#include "modINI.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// Gives each test a game on a virtual timer, with Ann already at 10 points. The file size limit
// and the SIGXFSZ handler belong to the whole process, so SetUp saves both and TearDown puts them
// back for the tests that follow.
class FullDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir.write("config.ini", {"[BotSettings]", "HintDelay=4000", "QuestionDelay=9000", "[Strings]",
                                   "Question=Q: *question*", "UserAnswer=*user* got it: +*points*, *score*",
                                   "[Game]", "Points=5,3"});
        m_dir.write("userscores.ini", {"[UserScores]", "Ann=10"});
        m_dir.write("questions/trivia.dat",
                    {"[Questions]", "Questions=1", "Question1=Capital of France?", "Answer1=Paris"});
        m_timer.onTick = [this] { m_game.tick(); };
        // Writing past the limit raises SIGXFSZ, which by default kills the process; when it is
        // ignored, the write fails with an error instead.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_normal);
    }
    void TearDown() override
    {
        // The limit is lifted before the handler returns: with both the limit and the default
        // handler in force, one write too many would end the test program.
        diskFull(false);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // Leaves the game suspended with Ann's 5 points unwritten and the limit still on; the test
    // decides whether to lift it before closeFiles().
    void paidAsTheProgramEnds();
    void diskFull(bool full)
    {
        struct rlimit limit = m_normal;
        // Only the soft limit drops, to one byte. An unprivileged process could not raise a
        // lowered hard limit again.
        if (full)
            limit.rlim_cur = 1;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    QString onDisk(const QString &name) const
    {
        modINI::setCacheEnabled(false);
        const QString value = ReadINI("UserScores", name, "none", m_files.scoresFile());
        modINI::setCacheEnabled(true);
        return value;
    }

    QStringList sent;
    QStringList logged;
    ProgramDir m_dir;
    DataFiles m_files{m_dir.path()};
    FakeQuestionTimer m_timer;
    FakeGameClock m_clock{[this] { return m_timer.now(); }};
    ImmediateChannel m_channel{[this](const QString &text, const LineOrigin &) { sent << text; }};
    // Declared after the files, timer, channel and clock it is given, so it is destroyed before
    // them.
    TriviaGame m_game{m_files, m_timer, m_channel,
                      [this](const QString &text, quint32, const QString &, quint32) { logged << text; },
                      [] { return 0.0; }, m_clock};
    struct rlimit m_normal {};
    void (*m_oldHandler)(int) = nullptr;
};

TEST_F(FullDisk, ACreditIsSaidWithItsScoreAndLandsOnceTheDiskTakesIt)
{
    m_game.StartTrivia("trivia");
    m_timer.advanceTo(TriviaGame::kStartDelayMs);
    ASSERT_EQ(sent.last(), "Q: Capital of France?");

    diskFull(true);
    // No hint has been given yet, so the first value of Points=5,3 is paid: 10 + 5 = 15.
    m_game.UserTalk("Ann", 0, "paris", 0, 0);
    EXPECT_EQ(sent.last(), "Ann got it: +5, 15");
    EXPECT_EQ(onDisk("Ann"), "10");
    EXPECT_EQ(logged.filter("could not be written").size(), 1);
    // Still full at the next step: kept, and said once only.
    m_timer.advanceTo(m_timer.now() + TriviaGame::kAfterAnswerDelayMs);
    EXPECT_EQ(onDisk("Ann"), "10");

    diskFull(false);
    // 9000 is the QuestionDelay from SetUp. Once it has passed, the question is open again with no
    // hint given, so the second answer also pays 5: 15 + 5 = 20.
    const qint64 next = m_timer.now() + 9000;
    m_timer.advanceTo(next);
    EXPECT_EQ(onDisk("Ann"), "15");
    // A second answer builds on the score the player heard.
    m_game.UserTalk("Ann", 0, "Paris", 0, 0);
    EXPECT_EQ(sent.last(), "Ann got it: +5, 20");
    EXPECT_EQ(onDisk("Ann"), "20");
    EXPECT_EQ(logged.filter("could not be written").size(), 1);
}

} // namespace

// Ann is paid on a full disk, and the program ends.
void FullDisk::paidAsTheProgramEnds()
{
    m_game.StartTrivia("trivia");
    m_timer.advanceTo(TriviaGame::kStartDelayMs);
    diskFull(true);
    m_game.UserTalk("Ann", 0, "paris", 0, 0);
    m_game.suspend();
}

TEST_F(FullDisk, AtTheProgramsEndWhatTheDiskStillRefusesIsNamedAsLost)
{
    paidAsTheProgramEnds();
    // Drops what the failed write logged, so that the comparison below sees only the lines of
    // closeFiles().
    logged.clear();

    m_game.closeFiles();
    EXPECT_EQ(logged, (QStringList{
                          "Not written to userscores.ini, and lost as the program ends: the score of Ann, 15.",
                          "Not written to stats.ini, and lost as the program ends: one answer of Ann, 5 points.",
                      }));
    EXPECT_EQ(onDisk("Ann"), "10");
}

TEST_F(FullDisk, AtTheProgramsEndWhatTheDiskTakesAgainIsWrittenAndNothingIsLost)
{
    paidAsTheProgramEnds();
    diskFull(false);
    logged.clear();

    m_game.closeFiles();
    EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
    EXPECT_EQ(onDisk("Ann"), "15");
    modINI::setCacheEnabled(false);
    EXPECT_EQ(ReadINI("Answers", "Ann", "none", m_files.statsFile()), "1");
    modINI::setCacheEnabled(true);
}
