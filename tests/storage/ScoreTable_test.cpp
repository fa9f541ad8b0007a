/*
 * Checks the score board made from the [UserScores] section of an ini file: its order, its ranks
 * and how often it is worked out. Each test writes its table into a temporary directory, then
 * reads it back through TopScores, TopScoresList and ScoreRank. The last test compares a counter
 * of rankings before and after calls, so there the order of reads and writes matters.
 */
#include "FileBytes.h"
#include "ScoreTable.h"
#include "modINI.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString listOf(const QString &file, int count)
{
    return TopScoresList(TopScores(file, count));
}

class Leaderboard : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Built from `dir`, so it must stay declared after it. Only the path is made here; each test
    // writes the file.
    QString file = dir.filePath("userscores.ini");
};

TEST_F(Leaderboard, RanksByScoreThenByNameInAnyCase)
{
    writeBytes(file, "[UserScores]\r\nzed=5\r\nBob=7\r\nann=7\r\nCarl=7\r\nbob=99\r\nEve=0\r\nMal=-4\r\n"
                     "Odd=abc\r\nHuge=40000\r\nEmpty=\r\n[Other]\r\nTop=1000\r\n");
    // The first of `Bob=7` and `bob=99` counts, and three tied at 7 push zed to 4.
    EXPECT_EQ(listOf(file, 10), "1. ann (7), 1. Bob (7), 1. Carl (7), 4. zed (5)");
    EXPECT_EQ(listOf(file, 2), "1. ann (7), 1. Bob (7)");
    EXPECT_EQ(listOf(file, 0), "nobody yet");
    EXPECT_EQ(listOf(dir.filePath("absent.ini"), 5), "nobody yet");
}

TEST_F(Leaderboard, APlayersRankIsTheirPlaceOnTheBoard)
{
    writeBytes(file, "[UserScores]\r\nzed=5\r\nBob=7\r\nann=7\r\nCarl=7\r\nbob=99\r\nEve=0\r\nMal=-4\r\n"
                     "Odd=abc\r\n");
    const QList<ScoreEntry> board = TopScores(file, 10);
    ASSERT_EQ(board.size(), 4);
    for (qsizetype i = 0; i < board.size(); ++i) {
        // Ties still get separate ranks here: ann 1, Bob 2, Carl 3.
        EXPECT_EQ(ScoreRank(file, board[i].name), i + 1) << qPrintable(board[i].name);
        EXPECT_EQ(ScoreRank(file, board[i].name.toUpper()), i + 1) << qPrintable(board[i].name);
    }
    for (const char *unranked : {"Eve", "Mal", "Odd", "Nobody"})
        EXPECT_FALSE(ScoreRank(file, unranked).has_value()) << unranked;
    EXPECT_FALSE(ScoreRank(dir.filePath("absent.ini"), "Bob").has_value());
}

TEST_F(Leaderboard, RankedOncePerChangeOfTheFile)
{
    QByteArray table = "[UserScores]\r\n";
    for (int i = 0; i < 1000; ++i)
        table += "player" + QByteArray::number(i) + "=" + QByteArray::number(i % 50) + "\r\n";
    writeBytes(file, table);

    const quint64 before = TopScoresRankings();
    EXPECT_EQ(TopScores(file, 3).size(), 3);
    EXPECT_EQ(TopScores(file, 10).size(), 10);
    // Twenty players share 49; "player149" sorts first as text, ahead of "player49".
    EXPECT_EQ(listOf(file, 1), "1. player149 (49)");
    EXPECT_EQ(TopScoresRankings(), before + 1);

    // A write of the game, then an edit by someone else: each is seen, once.
    WriteINI("UserScores", "player3", "500", file);
    EXPECT_EQ(listOf(file, 1), "1. player3 (500)");
    EXPECT_EQ(listOf(file, 1), "1. player3 (500)");
    EXPECT_EQ(TopScoresRankings(), before + 2);
    writeBytes(file, "[UserScores]\r\nNew=1\r\n");
    EXPECT_EQ(listOf(file, 5), "1. New (1)");
    EXPECT_EQ(TopScoresRankings(), before + 3);
}

} // namespace
