/*
 * Appends player reports to a text file, one tab-separated line each, and checks the exact bytes.
 * Every field is first made to fit on one line, as a tab or line break left inside would shift the
 * fields or split the report. Once an append takes the file past its size limit, it is renamed
 * over the older one and the next append starts afresh. Counting a day's reports takes in both
 * files.
 */
#include "FileBytes.h"
#include "QuestionReports.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QDateTime kWhen(QDate(2026, 12, 17), QTime(9, 5, 7));

TEST(QuestionReports, EveryReportIsOneLineOfSixFields)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("reports.txt");
    // One character, but two UTF-16 units in a QString, which matters for the cut at 200.
    const QString emoji = QStringLiteral("\U0001F600");
    // Question number 0 means no question: number and text stay blank, even though a text was
    // given. Tabs and breaks turn into one blank per character, so "Q\r\n2" has two. After 199
    // letters the emoji would fill units 200 and 201; it is dropped whole instead of being cut in
    // half.
    const struct
    {
        const char *name;
        QuestionReport report;
        QString line;
    } cases[] = {
        {"plain", {kWhen, "trivia", 3, "Capital of France?", "Bob", "It is Paris, not Lyon"},
         "2026-12-17 09:05:07\ttrivia\t3\tCapital of France?\tBob\tIt is Paris, not Lyon"},
        {"no question yet", {kWhen, "", 0, "ignored", "Bob", "hello"}, "2026-12-17 09:05:07\t\t\t\tBob\thello"},
        {"tabs and line breaks", {kWhen, "a\tset", 1, "Q\r\n2", "B\tob", "one\ttwo\r\nthree\u2028four\x01"},
         "2026-12-17 09:05:07\ta set\t1\tQ  2\tB ob\tone two  three four"},
        {"cut at 200", {kWhen, "s", 1, "q", "u", QString(250, u'y')}, "2026-12-17 09:05:07\ts\t1\tq\tu\t" + QString(200, u'y')},
        {"a character stays whole", {kWhen, "s", 1, "q", "u", QString(199, u'y') + emoji + "z"},
         "2026-12-17 09:05:07\ts\t1\tq\tu\t" + QString(199, u'y')},
        {"accents in UTF-8", {kWhen, "s", 1, QStringLiteral("Caf\u00e9?"), "u", QStringLiteral("\u00e9t\u00e9")},
         QStringLiteral("2026-12-17 09:05:07\ts\t1\tCaf\u00e9?\tu\t\u00e9t\u00e9")},
    };
    QByteArray expected;
    for (const auto &c : cases) {
        EXPECT_TRUE(AppendReport(file, c.report)) << c.name;
        // The expectation grows with each case, so a report that overwrote earlier lines would
        // fail.
        expected += (c.line + u'\n').toUtf8();
        EXPECT_EQ(readBytes(file), expected) << c.name;
    }
    // No text once made fit: nothing is written.
    EXPECT_FALSE(AppendReport(file, {kWhen, "s", 1, "q", "u", "\t \r\n"}));
    EXPECT_EQ(readBytes(file), expected);
    // A missing folder is not created; the append reports failure.
    EXPECT_FALSE(AppendReport(dir.filePath("no/folder/reports.txt"), cases[0].report));
}

TEST(QuestionReports, AFullFileMovesAsideAndANewOneStarts)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("reports.txt");
    const QString older = dir.filePath("reports.1.txt");
    EXPECT_EQ(OlderReportsFile(file), older);
    writeBytes(older, "the file moved aside before\n");
    const QuestionReport report{kWhen, "s", 1, "q", "u", QString(200, u'x')};
    // The fixed fields with their tabs, the 200 letters of text and the line feed.
    const qint64 lineSize = QByteArray("2026-12-17 09:05:07\ts\t1\tq\tu\t").size() + 200 + 1;
    // The division rounds down, so one more line is the first to exceed the limit. With a limit of
    // 1000 and lines of 300 bytes that would be 4.
    const int lines = int(kMaxReportsBytes / lineSize) + 1;  // just past the limit
    for (int i = 0; i < lines - 1; ++i)
        ASSERT_TRUE(AppendReport(file, report));
    EXPECT_EQ(readBytes(older), "the file moved aside before\n");
    // This append crosses the limit: its line still goes into the full file, which then replaces
    // the older one.
    ASSERT_TRUE(AppendReport(file, report));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(readBytes(older).size(), lines * lineSize);
    ASSERT_TRUE(AppendReport(file, report));
    EXPECT_EQ(readBytes(file).size(), lineSize);
    // All the lines in the file moved aside count, plus the one in the new file.
    EXPECT_EQ(ReportsOfDay(file, kWhen.date()).value("u"), lines + 1);
    EXPECT_TRUE(ReportsOfDay(file, kWhen.date().addDays(1)).isEmpty());
}

} // namespace
