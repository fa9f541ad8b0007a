// The reports as a listener of the game's questions, driven without a game.
#include "PlayerReports.h"
#include "FileBytes.h"
#include "ProgramDir.h"
#include "QuestionReports.h"

#include <gtest/gtest.h>

namespace {

const QDateTime kMorning(QDate(2026, 12, 17), QTime(9, 0));

// Members are built in declaration order: files needs the path of dir, and reports comes last
// because it uses files and its callback appends to notes.
class PlayerReportsTest : public ::testing::Test
{
protected:
    // Dropping empty parts removes the piece after the final newline; empty columns survive, as
    // their tabs keep the line from being empty.
    QStringList lines() const { return QString::fromUtf8(readBytes(files.reportsFile())).split('\n', Qt::SkipEmptyParts); }

    ProgramDir dir;
    DataFiles files{dir.path()};
    QStringList notes;
    PlayerReports reports{files, [this](const QString &text) { notes << text; }};
};

TEST_F(PlayerReportsTest, EachReportIsAboutTheQuestionAskedLastOncePerPlayer)
{
    // With no question asked, the set, number and question columns stay empty, which gives the
    // four tabs in a row below.
    EXPECT_TRUE(reports.report("Ann", "nothing asked yet", kMorning));
    reports.questionAsked({"trivia", 3, "Capital of\tFrance?"});
    // Carriage return and newline each become a space, hence the two spaces in "It is  Paris"; a
    // report thus stays on one line with its columns intact.
    EXPECT_TRUE(reports.report("Bob", "It is\r\nParis", kMorning));
    // Names are compared without regard to case, so BOB has already used Bob's report on question
    // 3.
    EXPECT_FALSE(reports.report("BOB", "again", kMorning));
    EXPECT_FALSE(reports.report("Cid", " \t ", kMorning));
    reports.questionTimedOut();  // still the question asked last
    EXPECT_TRUE(reports.report("Ann", "typo", kMorning));
    reports.questionAsked({"trivia", 4, "Next?"});
    EXPECT_TRUE(reports.report("Bob", "fine now", kMorning));
    EXPECT_EQ(lines(), (QStringList{"2026-12-17 09:00:00\t\t\t\tAnn\tnothing asked yet",
                                    "2026-12-17 09:00:00\ttrivia\t3\tCapital of France?\tBob\tIt is  Paris",
                                    "2026-12-17 09:00:00\ttrivia\t3\tCapital of France?\tAnn\ttypo",
                                    "2026-12-17 09:00:00\ttrivia\t4\tNext?\tBob\tfine now"}));
    EXPECT_EQ(notes, (QStringList{"Report from Ann: nothing asked yet", "Report from Bob on question 3 of trivia: It is  Paris",
                                  "Report from Ann on question 3 of trivia: typo",
                                  "Report from Bob on question 4 of trivia: fine now"}));
}

TEST_F(PlayerReportsTest, TwentyADayPerPlayerCountingWhatTheFilesHoldAlready)
{
    // Five of Ann's reports of today are on disk from before a restart, one
    // of them in the file moved aside; yesterday's and Bob's do not count.
    QByteArray before;
    // Gives 08:00:00 to 08:03:00, four reports under the lower-case name that count against Ann.
    for (int i = 0; i < 4; ++i)
        before += "2026-12-17 08:0" + QByteArray::number(i) + ":00\ttrivia\t1\tQ\tann\told\n";
    before += "2026-12-16 23:59:59\ttrivia\t1\tQ\tAnn\tyesterday\n2026-12-17 08:30:00\ttrivia\t1\tQ\tBob\tx\n";
    writeBytes(files.reportsFile(), before);
    writeBytes(OlderReportsFile(files.reportsFile()), "2026-12-17 00:00:01\ttrivia\t1\tQ\tANN\tolder\n");

    int noted = 0;
    // Each turn asks a new question, as the limit of one report per question would otherwise
    // refuse everything after the first.
    for (int question = 1; question <= 30; ++question) {
        reports.questionAsked({"trivia", question, "Q"});
        noted += reports.report("Ann", "flood", kMorning) ? 1 : 0;
    }
    EXPECT_EQ(noted, PlayerReports::kPerPlayerPerDay - 5);
    EXPECT_EQ(notes.size(), noted);
    // The six are Ann's four, yesterday's and Bob's; the older file's line is not read by lines().
    EXPECT_EQ(lines().size(), 6 + noted);
    EXPECT_TRUE(reports.report("Bob", "mine", kMorning));
    // A new day, a new allowance.
    reports.questionAsked({"trivia", 31, "Q"});
    EXPECT_TRUE(reports.report("Ann", "next day", kMorning.addDays(1)));
}

} // namespace
