/*
 * Checks the score window against real score and statistics files in a temporary directory. The
 * fixture writes the scores before it builds the window; a test that changes a file afterwards
 * either builds a new window or calls refresh(). Tests act through the model, the table or
 * simulated keys, then compare the columns as displayed, the status line and the bytes on disk.
 * Edits and refreshes can take effect later, through the event loop, and those tests wait for the
 * result.
 */
#include "DataFiles.h"
#include "DialogFixture.h"
#include "Eventually.h"
#include "frmScores.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The member order matters: files is initialised from dir.path(), so dir comes first, and
// destruction runs backwards, so the window goes before the DataFiles it was given and the
// directory goes last.
class ScoresWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The rows are chosen for their cases: alice and Carl tie at 12, one name looks like
        // markup, one has an ampersand and quotes, dave's value is no number and erin's is
        // negative.
        writeBytes(files.scoresFile(), "[UserScores]\r\nalice=12\r\n<b>Bob</b>=7\r\nCarl & \"Co\"=12\r\n"
                                       "dave=oops\r\nerin=-3\r\n");
        window = std::make_unique<frmScores>(files);
    }

    // Reads the display text in the model's current row order, so sorting and filtering show
    // directly in the result.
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
    // Names come back exactly as in the file. dave, whose value is no number, stands below even -3
    // and shows an empty score.
    EXPECT_EQ(column(ScoresModel::Name), (QStringList{"alice", "Carl & \"Co\"", "<b>Bob</b>", "erin", "dave"}));
    EXPECT_EQ(column(ScoresModel::Score), (QStringList{"12", "12", "7", "-3", ""}));
    EXPECT_EQ(status(), "5 of 5 players");
}

TEST_F(ScoresWindowTest, SortsByAnyColumnAndFilters)
{
    table()->sortByColumn(ScoresModel::Name, Qt::AscendingOrder);
    // Letter case is ignored: alice comes before Carl, although a capital C sorts ahead of a small
    // a by character code.
    EXPECT_EQ(column(ScoresModel::Name), (QStringList{"<b>Bob</b>", "alice", "Carl & \"Co\"", "dave", "erin"}));
    table()->sortByColumn(ScoresModel::Score, Qt::AscendingOrder);
    // A missing score counts as lower than any number, so dave leads the ascending order. The tied
    // pair keeps alice first here and in the descending order below.
    EXPECT_EQ(column(ScoresModel::Name), (QStringList{"dave", "erin", "<b>Bob</b>", "alice", "Carl & \"Co\""}));

    QTest::keyClicks(window->findChild<QLineEdit *>("txtFilter"), "B");
    EXPECT_EQ(column(ScoresModel::Name), (QStringList{"<b>Bob</b>"}));
    EXPECT_EQ(status(), "1 of 5 players");
    // The filter ignores case as well: "A" finds dave and alice, who have just a small a. The
    // ascending score order stays in force while the filter changes.
    window->findChild<QLineEdit *>("txtFilter")->setText("A");
    EXPECT_EQ(column(ScoresModel::Name), (QStringList{"dave", "alice", "Carl & \"Co\""}));
    table()->sortByColumn(ScoresModel::Score, Qt::DescendingOrder);
    EXPECT_EQ(column(ScoresModel::Name), (QStringList{"alice", "Carl & \"Co\"", "dave"}));
}

// The score table is written as Set Score writes it; what is not a score
// is refused and leaves the file as it was.
TEST_F(ScoresWindowTest, AnEditedScoreIsWrittenToTheScoreTable)
{
    // This index is used to the end of the test. setData leaves the rows in place, so row 2 is
    // still Bob after his score rises to 30, which would rank him first.
    const QModelIndex bob = model()->index(2, ScoresModel::Score);
    ASSERT_EQ(model()->index(2, ScoresModel::Name).data().toString(), "<b>Bob</b>");
    EXPECT_TRUE(model()->flags(bob) & Qt::ItemIsEditable);
    EXPECT_FALSE(model()->flags(model()->index(2, ScoresModel::Name)) & Qt::ItemIsEditable);

    // The text is read as a number and shown back in plain form: "007" becomes 7, and the leading
    // space in " 30" is dropped.
    EXPECT_TRUE(model()->setData(bob, "007", Qt::EditRole));
    EXPECT_EQ(bob.data().toString(), "7");
    EXPECT_TRUE(model()->setData(bob, " 30", Qt::EditRole));
    // Bob's line alone differs from what SetUp wrote; even dave's unreadable value is carried over
    // untouched.
    const QByteArray written = "[UserScores]\r\nalice=12\r\n<b>Bob</b>=30\r\nCarl & \"Co\"=12\r\ndave=oops\r\nerin=-3\r\n";
    EXPECT_EQ(readBytes(files.scoresFile()), written);

    // Nothing typed, letters, a number above 32767 and a fraction: four ways of not being a score.
    for (const char *bad : {"", "abc", "40000", "1.5"}) {
        EXPECT_FALSE(model()->setData(bob, QString::fromLatin1(bad), Qt::EditRole)) << bad;
        EXPECT_EQ(status(), QString("Not changed: \"%1\" is no score. A score is a whole number from -32768 to 32767.")
                                .arg(QLatin1String(bad)));
    }
    EXPECT_EQ(readBytes(files.scoresFile()), written);
    EXPECT_EQ(bob.data().toString(), "30");
}

TEST_F(ScoresWindowTest, ShowsEachPlayersStatisticsOnceTheyAreKept)
{
    // The same player is spelled three ways, and all three must join alice's one row. frank has
    // statistics but no score, which makes him the sixth player.
    writeBytes(files.statsFile(), "[Answers]\r\nALICE=40\r\nfrank=2\r\n[BestRun]\r\nalice=5\r\n"
                                  "[Fastest]\r\nAlice=1500\r\nfrank=949\r\n");
    // The window from SetUp was built before the statistics file existed, so a new one is made to
    // start with all five columns.
    window = std::make_unique<frmScores>(files);
    ASSERT_EQ(model()->columnCount(), 5);
    EXPECT_EQ(model()->headerData(ScoresModel::Fastest, Qt::Horizontal, Qt::DisplayRole).toString(), "Fastest (s)");
    EXPECT_EQ(status(), "6 of 6 players");

    table()->sortByColumn(ScoresModel::Fastest, Qt::AscendingOrder);
    // Players without a time come after those with one, in order of name; a missing score, by
    // contrast, sorts first when ascending.
    EXPECT_EQ(column(ScoresModel::Name),
              (QStringList{"frank", "alice", "<b>Bob</b>", "Carl & \"Co\"", "dave", "erin"}));
    // The file holds thousandths of a second and the column one decimal: 1500 shows as 1.5 and 949
    // as 0.9. No time shows as blank, while a missing answer count below shows as 0.
    EXPECT_EQ(column(ScoresModel::Fastest), (QStringList{"0.9", "1.5", "", "", "", ""}));
    EXPECT_EQ(column(ScoresModel::Score), (QStringList{"", "12", "7", "12", "", "-3"}));
    EXPECT_EQ(column(ScoresModel::Answers), (QStringList{"2", "40", "0", "0", "0", "0"}));
    table()->sortByColumn(ScoresModel::BestRun, Qt::DescendingOrder);
    EXPECT_EQ(column(ScoresModel::Name).first(), "alice");
}

// The window follows the files it shows: told that they were written, it
// reads them again when they changed, keeping its order and its filter.
TEST_F(ScoresWindowTest, ShowsTheTableAsItIsWhenTold)
{
    table()->sortByColumn(ScoresModel::Name, Qt::AscendingOrder);
    window->findChild<QLineEdit *>("txtFilter")->setText("a");
    // The model's refresh() returns whether it found something new to read, so false is the right
    // answer here.
    EXPECT_FALSE(model()->refresh()) << "nothing changed";

    writeBytes(files.scoresFile(), "[UserScores]\r\nalice=13\r\n<b>Bob</b>=7\r\nCarl & \"Co\"=12\r\n"
                                   "dave=oops\r\nerin=-3\r\naaron=1\r\n");
    window->refresh();
    // aaron is new and passes the filter; Bob and erin have no "a" in their names, hence 4 of 6 in
    // the status.
    EXPECT_EQ(column(ScoresModel::Name), (QStringList{"aaron", "alice", "Carl & \"Co\"", "dave"}));
    EXPECT_EQ(column(ScoresModel::Score), (QStringList{"1", "13", "12", ""}));
    EXPECT_EQ(status(), "4 of 6 players");

    // Statistics appearing bring their columns.
    writeBytes(files.statsFile(), "[Answers]\r\nalice=1\r\n");
    window->refresh();
    EXPECT_EQ(model()->columnCount(), 5);
    EXPECT_EQ(column(ScoresModel::Answers), (QStringList{"0", "1", "0", "0"}));
}

TEST_F(ScoresWindowTest, ARefreshWaitsForTheEditUnderWay)
{
    window->show();
    const QModelIndex alice = model()->index(0, ScoresModel::Score);
    table()->setCurrentIndex(alice);
    table()->edit(alice);
    // An item view creates its cell editor as a child of the viewport, so that is where to look
    // for it.
    QLineEdit *editor = table()->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    writeBytes(files.scoresFile(), "[UserScores]\r\nalice=13\r\nzoe=40\r\n");
    window->refresh();
    // The file already holds two players, but replacing the rows now would pull the cell away from
    // under the open editor.
    EXPECT_EQ(model()->rowCount(), 5) << "the editor stays open, the table as it was";
    // Escape drops the edit without writing, and the postponed refresh must then follow without a
    // second call.
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_EVENTUALLY(model()->rowCount() == 2, 5000);
    // zoe's 40 puts her above alice, so the selection has to follow the player to a new row rather
    // than stay at row 0.
    EXPECT_EQ(table()->currentIndex().data().toString(), "13") << "the chosen player stays chosen";
}

// An edit sets the score the player has in the file at that moment, and
// says so when that is not what was shown.
TEST_F(ScoresWindowTest, AnEditSaysWhenTheScoreChangedOrThePlayerWentSinceShown)
{
    QSignalSpy notes(window.get(), &frmScores::note);
    const QModelIndex alice = model()->index(0, ScoresModel::Score);
    ASSERT_EQ(model()->index(0, ScoresModel::Name).data().toString(), "alice");
    // Changes the file behind the window's back: it still shows 12 while the file says 13.
    files.setScore("alice", "13");  // the game, meanwhile
    EXPECT_TRUE(model()->setData(alice, "20", Qt::EditRole));
    EXPECT_EQ(files.score("alice"), "20");
    EXPECT_EQ(status(), "Scores: alice had 13 by then, not 12 as shown; now 20.");

    // The file now holds the 20 the window shows, so this edit raises no note and the earlier
    // message stays.
    EXPECT_TRUE(model()->setData(alice, "21", Qt::EditRole));
    EXPECT_EQ(status(), "Scores: alice had 13 by then, not 12 as shown; now 20.") << "nothing new to say";

    writeBytes(files.scoresFile(), "[UserScores]\r\n<b>Bob</b>=7\r\n");  // alice removed by hand
    EXPECT_TRUE(model()->setData(alice, "5", Qt::EditRole));
    EXPECT_EQ(files.score("alice"), "5");
    EXPECT_EQ(status(), "Scores: alice was no longer in userscores.ini and is back with 5.");
    // Three edits, two notes: the one that met the expected score stayed silent.
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes[1][0].toString(), status());
    // The hand edit was never shown: the next refresh still reads it.
    EXPECT_TRUE(model()->refresh());
    EXPECT_EQ(model()->rowCount(), 2);
}

TEST_F(ScoresWindowTest, OpensWideEnoughForEveryColumn)
{
    writeBytes(files.statsFile(), "[Answers]\r\nalice=40\r\n[BestRun]\r\nalice=5\r\n[Fastest]\r\nalice=1500\r\n");
    window = std::make_unique<frmScores>(files);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // A maximum of 0 means there is nothing to scroll to; the loop then checks that each column's
    // right edge lies within the viewport.
    EXPECT_EQ(table()->horizontalScrollBar()->maximum(), 0);
    for (int c = 0; c < model()->columnCount(); ++c)
        EXPECT_LE(table()->horizontalHeader()->sectionViewportPosition(c) + table()->horizontalHeader()->sectionSize(c),
                  table()->viewport()->width()) << c;
}


namespace {

// Typed into the table as the operator does: the chosen cell, a new
// score, Enter.
void typeScore(QTableView *table, int row, const QString &score)
{
    // The editor works on the current cell, so that is set first. Callers wait for the outcome,
    // since the typed value may be committed only when the event loop runs.
    const QModelIndex cell = table->model()->index(row, ScoresModel::Score);
    table->setCurrentIndex(cell);
    table->edit(cell);
    auto *editor = table->viewport()->findChild<QLineEdit *>();
    // ASSERT_NE leaves this helper alone, not the calling test, and it needs a function returning
    // void.
    ASSERT_NE(editor, nullptr);
    // Selecting everything makes the typed score replace the old one instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, score);
    QTest::keyClick(editor, Qt::Key_Return);
}

} // namespace

// An edit in the window takes its place in the order shown, the edited
// player still chosen; a refusal shown before goes once a score is in.
TEST_F(ScoresWindowTest, AnEditedScoreMovesToItsPlaceAndClearsAnOldRefusal)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_EQ(column(ScoresModel::Name).at(3), "erin");
    typeScore(table(), 3, "abc");
    ASSERT_EVENTUALLY(status().startsWith("Not changed"), 2000);

    // The refusal changed nothing, so erin is still in row 3. 50 beats the two twelves and should
    // take her to the top.
    typeScore(table(), 3, "50");
    ASSERT_EVENTUALLY(column(ScoresModel::Name).first() == "erin", 2000);
    EXPECT_EQ(column(ScoresModel::Name), (QStringList{"erin", "alice", "Carl & \"Co\"", "<b>Bob</b>", "dave"}));
    EXPECT_EQ(table()->currentIndex().row(), 0);
    EXPECT_EQ(model()->index(table()->currentIndex().row(), ScoresModel::Name).data().toString(), "erin");
    // The player count is back in place of the "Not changed" message.
    EXPECT_EQ(status(), "5 of 5 players");
    EXPECT_EQ(files.score("erin"), "50");
}

// The statistics' columns coming with the game's first written answer
// widen the window rather than bring a scroll bar.
TEST_F(ScoresWindowTest, ColumnsThatComeLaterStillFitWithoutAScrollBar)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_EQ(model()->columnCount(), 2);
    // Written after the window is on screen, so the three extra columns arrive in a window sized
    // for two.
    writeBytes(files.statsFile(), "[Answers]\r\nalice=40\r\n[BestRun]\r\nalice=5\r\n[Fastest]\r\nalice=1500\r\n");
    window->refresh();
    ASSERT_EQ(model()->columnCount(), 5);
    // Gives pending layout and resize events a turn before the widths are measured.
    QTest::qWait(20);
    EXPECT_FALSE(table()->horizontalScrollBar()->isVisible());
    for (int c = 0; c < model()->columnCount(); ++c)
        EXPECT_LE(table()->horizontalHeader()->sectionViewportPosition(c) + table()->horizontalHeader()->sectionSize(c),
                  table()->viewport()->width()) << c;
}
