// The statistics as a listener of the game's questions, driven without a game.
#include "GameStatistics.h"
#include "FileBytes.h"
#include "ProgramDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A Thursday in ISO week 51, hence the sections [Week 2026-W51] and [Month 2026-12] expected
// below.
const QDateTime kWhen(QDate(2026, 12, 17), QTime(20, 0));

// Walks through each event that writes waiting answers to the file: a read through the statistics'
// own reader, the next question, the end of the game and the destructor.
TEST(GameStatistics, AnswersWaitForTheNextQuestionAndItsOwnReadersSeeThemAtOnce)
{
    ProgramDir dir;
    DataFiles files(dir.path());
    auto statistics = std::make_unique<GameStatistics>(files);
    const QString file = files.statsFile();

    statistics->questionAsked({"trivia", 1, "Q"});
    statistics->questionAnswered({"Bob", 1, 2500, kWhen});
    EXPECT_FALSE(QFile::exists(file)) << "nothing written during the pause after an answer";
    EXPECT_EQ(statistics->stats().pendingAnswers(), 1);
    // This must come before the next check, whose read writes Bob's answer to the file.
    EXPECT_FALSE(PlayerStats(file).record("Bob").has_value()) << "another reader sees the file as it is";
    EXPECT_EQ(statistics->stats().record("Bob").value_or(PlayerRecord{}).answers, 1) << "its own reader flushes";

    statistics->questionAnswered({"Bob", 2, 1800, kWhen});
    statistics->questionAsked({"trivia", 2, "Q"});
    EXPECT_EQ(PlayerStats(file).record("Bob").value_or(PlayerRecord{}).bestRun, 2);

    // A time of -1 stands for an untimed answer: it counts as an answer, but Ann's fastest time
    // later becomes 900, not -1.
    statistics->questionAnswered({"Ann", 1, -1, kWhen});
    statistics->gameStopped();
    EXPECT_EQ(PlayerStats(file).record("Ann").value_or(PlayerRecord{}).answers, 1);

    statistics->questionAnswered({"Ann", 1, 900, kWhen});
    statistics.reset();  // the program ends
    EXPECT_EQ(PlayerStats(file).record("Ann").value_or(PlayerRecord{}).fastestMs, 900);
    // Bob's best run is the larger of 1 and 2, his fastest time the smaller of 2500 and 1800.
    // There are no day or year sections, as no config asks for them.
    EXPECT_EQ(readBytes(file), QByteArray("[Answers]\r\nBob=2\r\nAnn=2\r\n[BestRun]\r\nBob=2\r\nAnn=1\r\n"
                                          "[Fastest]\r\nBob=1800\r\nAnn=900\r\n"
                                          "[Week 2026-W51]\r\nBob=2\r\nAnn=2\r\n[Month 2026-12]\r\nBob=2\r\nAnn=2\r\n"));
}

TEST(GameStatistics, AnswersCountInTheirDayAndYearWhenConfigAsksForThem)
{
    ProgramDir dir;
    DataFiles files(dir.path());
    GameStatistics statistics(files);
    // Written after the statistics were built and changed again between answers: each answer
    // follows the setting in force when it comes in.
    writeBytes(files.configFile(), "[Game]\r\nDayAndYearTops=Yes\r\n");
    statistics.questionAnswered({"Bob", 1, -1, QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))});
    statistics.questionAnswered({"Ann", 1, -1, QDateTime(QDate(2027, 1, 1), QTime(0, 0, 1))});
    writeBytes(files.configFile(), "[Game]\r\nDayAndYearTops=no\r\n");
    statistics.questionAnswered({"Cy", 1, -1, QDateTime(QDate(2027, 1, 1), QTime(0, 0, 2))});
    statistics.gameStopped();
    const PlayerStats stats(files.statsFile());
    EXPECT_EQ(TopScoresList(stats.topOfDay(QDate(2026, 12, 31), 5)), "1. Bob (1)");
    EXPECT_EQ(TopScoresList(stats.topOfYear(QDate(2026, 12, 31), 5)), "1. Bob (1)");
    EXPECT_EQ(TopScoresList(stats.topOfDay(QDate(2027, 1, 1), 5)), "1. Ann (1)");
    EXPECT_EQ(TopScoresList(stats.topOfYear(QDate(2027, 1, 1), 5)), "1. Ann (1)");
    // Cy came in with the setting off and is missing from the day and year, but the month counts
    // him regardless. Equal counts share a rank, so both are first.
    EXPECT_EQ(TopScoresList(stats.topOfMonth(QDate(2027, 1, 1), 5)), "1. Ann (1), 1. Cy (1)");
}

TEST(GameStatistics, AnotherProgramDirectoryGetsItsOwnFileAndTheOldOneWhatItWasOwed)
{
    ProgramDir first;
    ProgramDir second;
    DataFiles files(first.path());
    GameStatistics statistics(files);
    statistics.questionAnswered({"Bob", 1, 2500, kWhen});
    // The statistics follow this same object, so assigning to it moves them to the second folder
    // while Bob's answer is still waiting. That answer must land in the first folder.
    files = DataFiles(second.path());
    statistics.questionAnswered({"Ann", 1, 2500, kWhen});
    statistics.gameStopped();
    EXPECT_EQ(PlayerStats(DataFiles(first.path()).statsFile()).records().size(), 1);
    EXPECT_EQ(PlayerStats(files.statsFile()).records().value(0).name, "Ann");
}

} // namespace
