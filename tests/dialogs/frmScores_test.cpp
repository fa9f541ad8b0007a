#include "DataFiles.h"
#include "DialogFixture.h"
#include "frmScores.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

class ScoresWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeBytes(files.scoresFile(), "[UserScores]\r\nalice=12\r\n<b>Bob</b>=7\r\nCarl & \"Co\"=12\r\n"
                                       "dave=oops\r\nerin=-3\r\n");
        window = std::make_unique<frmScores>(files);
    }

    QStringList column(int c) const
    {
        QStringList values;
        for (int r = 0; r < model()->rowCount(); ++r)
            values << model()->index(r, c).data().toString();
        return values;
    }
    ScoresModel *model() const { return window->model(); }
    QTableView *table() const { return window->findChild<QTableView *>("tblScores"); }
    QString status() const { return window->findChild<QLabel *>("lblStatus")->text(); }

    QTemporaryDir dir;
    DataFiles files{dir.path()};
    std::unique_ptr<frmScores> window;
};

} // namespace

TEST_F(ScoresWindowTest, ListsEveryPlayerBestFirstWithNamesAsText)
{
    ASSERT_NE(table(), nullptr);
    EXPECT_EQ(table()->model(), model());
    EXPECT_EQ(model()->columnCount(), 2);
    EXPECT_EQ(column(ScoresModel::Name), (QStringList{"alice", "Carl & \"Co\"", "<b>Bob</b>", "erin", "dave"}));
    EXPECT_EQ(column(ScoresModel::Score), (QStringList{"12", "12", "7", "-3", ""}));
    EXPECT_EQ(status(), "5 of 5 players");
}

TEST_F(ScoresWindowTest, SortsByAnyColumnAndFilters)
{
    table()->sortByColumn(ScoresModel::Name, Qt::AscendingOrder);
    EXPECT_EQ(column(ScoresModel::Name), (QStringList{"<b>Bob</b>", "alice", "Carl & \"Co\"", "dave", "erin"}));
    table()->sortByColumn(ScoresModel::Score, Qt::AscendingOrder);
    EXPECT_EQ(column(ScoresModel::Name), (QStringList{"dave", "erin", "<b>Bob</b>", "alice", "Carl & \"Co\""}));

    QTest::keyClicks(window->findChild<QLineEdit *>("txtFilter"), "B");
    EXPECT_EQ(column(ScoresModel::Name), (QStringList{"<b>Bob</b>"}));
    EXPECT_EQ(status(), "1 of 5 players");
    window->findChild<QLineEdit *>("txtFilter")->setText("A");
    EXPECT_EQ(column(ScoresModel::Name), (QStringList{"dave", "alice", "Carl & \"Co\""}));
    table()->sortByColumn(ScoresModel::Score, Qt::DescendingOrder);
    EXPECT_EQ(column(ScoresModel::Name), (QStringList{"alice", "Carl & \"Co\"", "dave"}));
}

// The score table is written as Set Score writes it; what is not a score
// is refused and leaves the file as it was.
TEST_F(ScoresWindowTest, AnEditedScoreIsWrittenToTheScoreTable)
{
    const QModelIndex bob = model()->index(2, ScoresModel::Score);
    ASSERT_EQ(model()->index(2, ScoresModel::Name).data().toString(), "<b>Bob</b>");
    EXPECT_TRUE(model()->flags(bob) & Qt::ItemIsEditable);
    EXPECT_FALSE(model()->flags(model()->index(2, ScoresModel::Name)) & Qt::ItemIsEditable);

    EXPECT_TRUE(model()->setData(bob, "007", Qt::EditRole));
    EXPECT_EQ(bob.data().toString(), "7");
    EXPECT_TRUE(model()->setData(bob, " 30", Qt::EditRole));
    const QByteArray written = "[UserScores]\r\nalice=12\r\n<b>Bob</b>=30\r\nCarl & \"Co\"=12\r\ndave=oops\r\nerin=-3\r\n";
    EXPECT_EQ(readBytes(files.scoresFile()), written);

    for (const char *bad : {"", "abc", "40000", "1.5"}) {
        EXPECT_FALSE(model()->setData(bob, QString::fromLatin1(bad), Qt::EditRole)) << bad;
        EXPECT_EQ(status(),
                  "A score is a whole number from -32768 to 32767.");
    }
    EXPECT_EQ(readBytes(files.scoresFile()), written);
    EXPECT_EQ(bob.data().toString(), "30");
}

TEST_F(ScoresWindowTest, ShowsEachPlayersStatisticsOnceTheyAreKept)
{
    writeBytes(files.statsFile(), "[Answers]\r\nALICE=40\r\nfrank=2\r\n[BestRun]\r\nalice=5\r\n"
                                  "[Fastest]\r\nAlice=1500\r\nfrank=949\r\n");
    window = std::make_unique<frmScores>(files);
    ASSERT_EQ(model()->columnCount(), 5);
    EXPECT_EQ(model()->headerData(ScoresModel::Fastest, Qt::Horizontal, Qt::DisplayRole).toString(), "Fastest (s)");
    EXPECT_EQ(status(), "6 of 6 players");

    table()->sortByColumn(ScoresModel::Fastest, Qt::AscendingOrder);
    EXPECT_EQ(column(ScoresModel::Name),
              (QStringList{"frank", "alice", "<b>Bob</b>", "Carl & \"Co\"", "dave", "erin"}));
    EXPECT_EQ(column(ScoresModel::Fastest), (QStringList{"0.9", "1.5", "", "", "", ""}));
    EXPECT_EQ(column(ScoresModel::Score), (QStringList{"", "12", "7", "12", "", "-3"}));
    EXPECT_EQ(column(ScoresModel::Answers), (QStringList{"2", "40", "0", "0", "0", "0"}));
    table()->sortByColumn(ScoresModel::BestRun, Qt::DescendingOrder);
    EXPECT_EQ(column(ScoresModel::Name).first(), "alice");
}
