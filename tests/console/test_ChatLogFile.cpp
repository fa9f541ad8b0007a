#include "ChatLogFile.h"
#include "ChatLogView.h"
#include "FileBytes.h"
#include "modAddChat.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

class ChatLogFileTest : public ::testing::Test
{
protected:
    QString folder() const { return dir.path() + QStringLiteral("/logs"); }
    QString logOf(const QDate &day) const { return folder() + QLatin1Char('/') + day.toString(Qt::ISODate) + ".log"; }
    QStringList files() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir;
    QDateTime now{QDate(2024, 3, 10), QTime(23, 59, 58)};
    int days = 3;
    ChatLogFile log{folder(), [this] { return days; }, [this] { return now; }};
};

} // namespace

// Every entry of the log reaches the day's file as it is written, in the
// window's own wording, each on its own line and readable at once.
TEST_F(ChatLogFileTest, GetsEveryEntryOfTheChatLogAsItIsWritten)
{
    ChatLogView view;
    SetChatRecord([this](const QString &text) { log.write(text); });
    AddChat(&view, QStringLiteral("Brainwick engaged."), 0, QStringLiteral("\r\n"), 0);
    AddChat(&view, QStringLiteral("Zoë: "), 0, QStringLiteral("two\r\nlines <b>&</b>\r\n"), 0);
    AddChat(&view, QStringLiteral("no line end"), 0, QStringLiteral("x"), 0);
    EXPECT_EQ(readBytes(logOf(now.date())),
              QByteArray("[23:59:58] Brainwick engaged.\n"
                         "[23:59:58] Zo\xC3\xAB: two  lines <b>&</b>\n"
                         "[23:59:58] no line end\n"));

    // Past midnight the entries go to the new day's file.
    now = now.addSecs(3);
    AddChat(&view, QStringLiteral("BNET: Connecting..."), 0, QStringLiteral("\r\n"), 0);
    SetChatRecord({});
    EXPECT_EQ(readBytes(logOf(QDate(2024, 3, 11))), QByteArray("[00:00:01] BNET: Connecting...\n"));
    EXPECT_EQ(files(), (QStringList{"2024-03-10.log", "2024-03-11.log"}));
}

TEST_F(ChatLogFileTest, KeepsTheLastDaysAndRemovesOlderFilesAtStartAndAtTheChangeOfDay)
{
    for (const char *name : {"2024-03-06.log", "2024-03-07.log", "2024-03-08.log", "2024-03-09.log",
                             "notes.txt", "2024-03-01.log.bak", "2024-13-45.log", "2023-03-08.txt"})
        writeBytes(folder() + QLatin1Char('/') + QLatin1String(name), "kept?\n");

    log.write(QStringLiteral("first"));
    // Three days: the 10th and the two before it. What is not a day's log stays.
    EXPECT_EQ(files(), (QStringList{"2023-03-08.txt", "2024-03-01.log.bak", "2024-03-08.log", "2024-03-09.log",
                                    "2024-03-10.log", "2024-13-45.log", "notes.txt"}));

    // The setting counts again at the change of day.
    days = 1;
    now = now.addSecs(10);
    log.write(QStringLiteral("second"));
    EXPECT_EQ(files(), (QStringList{"2023-03-08.txt", "2024-03-01.log.bak", "2024-03-11.log", "2024-13-45.log",
                                    "notes.txt"}));
}

// A machine without a real-time clock may boot a year off: the files kept
// are the newest by name, as many as the days, whatever today's date says.
TEST_F(ChatLogFileTest, AClockThatJumpsKeepsTheNewestFilesByName)
{
    for (const char *name : {"2024-03-06.log", "2024-03-07.log", "2024-03-08.log", "2024-03-09.log"})
        writeBytes(folder() + QLatin1Char('/') + QLatin1String(name), "kept?\n");
    now = now.addYears(1);
    log.write(QStringLiteral("a year ahead"));
    EXPECT_EQ(files(), (QStringList{"2024-03-08.log", "2024-03-09.log", "2025-03-10.log"}));

    // Back again: the file being written is never the one removed.
    now = QDateTime(QDate(2024, 3, 11), QTime(0, 0, 1));
    log.write(QStringLiteral("back"));
    EXPECT_EQ(files(), (QStringList{"2024-03-09.log", "2024-03-11.log", "2025-03-10.log"}));
}

TEST_F(ChatLogFileTest, DaysZeroWritesNoFilesAndRemovesNone)
{
    writeBytes(logOf(QDate(2020, 1, 1)), "old\n");
    days = 0;
    log.write(QStringLiteral("nothing"));
    EXPECT_EQ(files(), QStringList{"2020-01-01.log"});
}

// One line for the operator per run of failures, told once a report is
// there; the entries that follow are written as soon as the disk takes them.
TEST_F(ChatLogFileTest, AFileThatCannotBeWrittenIsToldOnceAndTheLogGoesOn)
{
    writeBytes(folder(), "a file where the folder should be");
    log.write(QStringLiteral("lost 1"));
    log.write(QStringLiteral("lost 2"));
    QStringList told;
    log.setReport([&](const QString &why) {
        told << why;
        log.write(why);  // the report is itself an entry of the log
    });
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("2024-03-10.log"))) << qPrintable(told[0]);
    log.write(QStringLiteral("lost 3"));
    EXPECT_EQ(told.size(), 1);

    ASSERT_TRUE(QFile::remove(folder()));
    log.write(QStringLiteral("kept"));
    EXPECT_EQ(readBytes(logOf(now.date())), QByteArray("[23:59:58] kept\n"));

    ASSERT_TRUE(QDir(folder()).removeRecursively());
    writeBytes(folder(), "in the way again");
    now = now.addSecs(5);
    log.write(QStringLiteral("lost 4"));
    EXPECT_EQ(told.size(), 2);
}

TEST(ChatLogFileDays, ReadsAWholeNumberOrKeepsTheDefault)
{
    const struct {
        const char *text;
        int days;
    } cases[] = {{"30", 30}, {"0", 0}, {" 7 ", 7}, {"", 30}, {"n/a", 30}, {"-1", 30}, {"2.5", 30},
                 {"99999999", 36525}, {"1234567890", 30}};
    for (const auto &c : cases)
        EXPECT_EQ(ChatLogFile::parseDays(QString::fromLatin1(c.text)), c.days) << c.text;
}
