/*
 * Imports question collections into a set file and checks the file, the summary and the skip
 * reports. The fixture writes the input into one temporary folder and lets ImportQuestions write
 * into another, so stray files in either can be noticed. Input is CSV or one "question*answer" per
 * line, in UTF-8 or Windows-1252, and is recognised without the caller naming the format. Expected
 * files are built by setFile, and some tests also read the result back through DataFiles, as the
 * game does.
 */
#include "DataFiles.h"
#include "FileBytes.h"
#include "QuestionImport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using Entries = QList<QPair<QString, QString>>;

// The set file the import must write for these questions and answers.
QByteArray setFile(const Entries &entries)
{
    QByteArray out = "[Questions]\r\nQuestions=" + QByteArray::number(entries.size()) + "\r\nUserHints=yes\r\n";
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Keys count from 1, so entry 0 becomes Question1 and Answer1.
        const QByteArray n = QByteArray::number(i + 1);
        out += "Question" + n + "=" + entries[i].first.toUtf8() + "\r\nAnswer" + n + "=" + entries[i].second.toUtf8()
               + "\r\n";
    }
    return out;
}

// The tests expect code 0 when something was imported, 1 when the collection held nothing usable,
// and 2 when the import was refused before reading any entry. The start value of -1 matches none
// of them.
struct Outcome
{
    int code = -1;
    QString out;
    QString err;
};

class Import : public ::testing::Test
{
protected:
    Outcome import(const QByteArray &collection, const QString &set = "quiz", bool replace = false)
    {
        writeBytes(dir.filePath("collection.txt"), collection);
        return importFile(dir.filePath("collection.txt"), set, replace);
    }

    Outcome importFile(const QString &input, const QString &set, bool replace)
    {
        Outcome r;
        // The streams write into the strings of r and buffer what they get, so both are flushed
        // before r is returned; otherwise the texts could be incomplete.
        QTextStream out(&r.out), err(&r.err);
        r.code = ImportQuestions({input, set, programDir.path(), replace}, out, err);
        out.flush();
        err.flush();
        return r;
    }

    // Reads the raw bytes, so line ends and encoding are compared too.
    QByteArray written(const QString &set = "quiz") const
    {
        return readBytes(programDir.filePath("questions/" + set + ".dat"));
    }

    QTemporaryDir dir;         // where the collection comes from
    QTemporaryDir programDir;  // where the set goes
};

struct ImportCase
{
    const char *name;
    QByteArray collection;
    Entries expected;
    QString skipped;  // what the import reports on the error stream
};

void PrintTo(const ImportCase &c, std::ostream *os) { *os << c.name; }

class Formats : public Import, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(Formats, WritesTheSetAndReportsEverySkippedEntry)
{
    const ImportCase &c = GetParam();
    const Outcome r = import(c.collection);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(written(), setFile(c.expected));
    EXPECT_EQ(r.err, c.skipped);
    // Each skip report ends with a line feed, so counting them gives the number the summary must
    // name.
    const int skipped = int(c.skipped.count(u'\n'));
    EXPECT_EQ(r.out, QStringLiteral("%1 questions imported into questions/quiz.dat, %2 skipped\n")
                         .arg(c.expected.size()).arg(skipped));
}

INSTANTIATE_TEST_SUITE_P(Collections, Formats, ::testing::Values(
    ImportCase{"csv_two_columns",
               "Capital of France?,Paris\r\nLargest planet?,Jupiter\r\n",
               {{"Capital of France?", "Paris"}, {"Largest planet?", "Jupiter"}}, ""},
    // Alternatives of a lenient set come through as written.
    ImportCase{"answers_with_alternatives",
               "Legs of a spider?,8|eight legs\r\nThe nearest star?,the Sun|Sol\r\n",
               {{"Legs of a spider?", "8|eight legs"}, {"The nearest star?", "the Sun|Sol"}}, ""},
    ImportCase{"csv_header_in_any_case_and_lf_line_ends",
               "QUESTION,Answer\nCapital of France?,Paris\n",
               {{"Capital of France?", "Paris"}}, ""},
    ImportCase{"csv_quoted_header",
               "\"question\",\"answer\"\r\nCapital of France?,Paris\r\n",
               {{"Capital of France?", "Paris"}}, ""},
    ImportCase{"csv_quoting",
               "\"Paris, Rome or Oslo?\",Paris\r\n"
               "\"Who said \"\"hi\"\"?\",\"Bob\"\r\n"
               "\"Two\r\nlines\",\"one\nmore\"\r\n"
               "Stray \"quote,ok\r\n"
               "q,a,,\r\n"
               "\"Last, no line end\",x",
               {{"Paris, Rome or Oslo?", "Paris"}, {"Who said \"hi\"?", "Bob"}, {"Two lines", "one more"},
                {"Stray \"quote", "ok"}, {"q", "a"}, {"Last, no line end", "x"}}, ""},
    ImportCase{"csv_blank_and_comment_lines",
               "# exported today\r\n\r\n  \r\nq1,a1\r\n#q2,a2\r\n\r\nq3,a3\r\n",
               {{"q1", "a1"}, {"q3", "a3"}}, ""},
    ImportCase{"csv_skipped_entries_with_line_numbers",
               "question,answer\r\n"
               "\"Spans\r\ntwo lines\",ok\r\n"
               "Only one column\r\n"
               ",no question\r\n"
               "no answer,  \r\n"
               "a,b,c\r\n"
               "fine,yes\r\n"
               "long," + QByteArray(128, 'x') + "\r\n"
               + QByteArray(128, 'q') + ",long\r\n"
               "just," + QByteArray(127, 'y') + "\r\n"
               "\"never closed,x\r\nq,a\r\n",
               {{"Spans two lines", "ok"}, {"fine", "yes"}, {"just", QString(127, u'y')}},
               "line 4: skipped, one column, a question and an answer are needed\n"
               "line 5: skipped, the question is empty\n"
               "line 6: skipped, the answer is empty\n"
               "line 7: skipped, more than two columns\n"
               "line 9: skipped, the answer is longer than 127 characters\n"
               "line 10: skipped, the question is longer than 127 characters\n"
               "line 12: skipped, a quoted field is never closed\n"},
    ImportCase{"star_lines_split_at_the_last_star",
               "What is 2*3?*6\r\nParis, Rome or Oslo: capital of Italy?*Rome\r\n# a*comment\r\n\r\n"
               "  padded  *  answer  \r\n",
               {{"What is 2*3?", "6"}, {"Paris, Rome or Oslo: capital of Italy?", "Rome"}, {"padded", "answer"}}, ""},
    ImportCase{"star_lines_skipped_entries",
               "q1*a1\r\nno star here\r\n*no question\r\nno answer*\r\nq2*a2\r\n",
               {{"q1", "a1"}, {"q2", "a2"}},
               "line 2: skipped, no \"*\" between question and answer\n"
               "line 3: skipped, the question is empty\n"
               "line 4: skipped, the answer is empty\n"},
    ImportCase{"star_lines_with_quotes_read_back_whole",
               "\"Hamlet\" was written by?*'Shakespeare'\r\nSay \"yes\"*\"yes\"\r\n",
               {{"\"Hamlet\" was written by?", "\"'Shakespeare'\""}, {"Say \"yes\"", "\"\"yes\"\""}}, ""},
    ImportCase{"utf8_with_byte_order_mark",
               "\xEF\xBB\xBFquestion,answer\r\nCaf\xC3\xA9?,cr\xC3\xA8me\r\n",
               {{QStringLiteral("Caf\u00E9?"), QStringLiteral("cr\u00E8me")}}, ""},
    ImportCase{"utf8_without_byte_order_mark",
               "\xE2\x82\xAC sign?*\xE2\x82\xAC\r\n",
               {{QStringLiteral("\u20AC sign?"), QStringLiteral("\u20AC")}}, ""},
    ImportCase{"windows_1252",
               "Caf\xE9?,cr\xE8me\r\n\x80 sign?,\x80\r\n",
               {{QStringLiteral("Caf\u00E9?"), QStringLiteral("cr\u00E8me")},
                {QStringLiteral("\u20AC sign?"), QStringLiteral("\u20AC")}}, ""}
), [](const auto &info) { return std::string(info.param.name); });

TEST_F(Import, WhatIsWrittenPlaysAsImported)
{
    // The single byte E9 is not valid UTF-8 here, so the text is taken as Windows-1252 and the set
    // is written as UTF-8.
    ASSERT_EQ(import("\"Hamlet\" was written by?*'Shakespeare'\r\nCaf\xE9?*cr\xE8me\r\n").code, 0);
    const DataFiles files(programDir.path());
    EXPECT_EQ(files.questionCount("quiz"), 2);
    EXPECT_TRUE(files.hintsEnabled("quiz"));
    EXPECT_EQ(files.question("quiz", 1), "\"Hamlet\" was written by?");
    // The pair of double quotes put around the answer in the file is gone again after reading, and
    // the player's own single quotes remain. Without that outer pair the reader would take off the
    // single ones.
    EXPECT_EQ(files.answer("quiz", 1), "'Shakespeare'");
    EXPECT_EQ(files.answer("quiz", 2), QStringLiteral("cr\u00E8me"));
}

TEST_F(Import, NothingImportableWritesNothing)
{
    // Three ways to have nothing: no bytes at all, a header with only a comment after it, and
    // entries that are all skipped.
    for (const QByteArray &collection : {QByteArray(), QByteArray("question,answer\r\n# only a header\r\n"),
                                         QByteArray(",\r\nq,\r\n")}) {
        const Outcome r = import(collection);
        EXPECT_EQ(r.code, 1) << collection.constData();
        EXPECT_TRUE(r.out.startsWith("0 questions imported into questions/quiz.dat, ")) << qPrintable(r.out);
        // The set must not be created empty, since a later import under that name would then find
        // it existing and refuse.
        EXPECT_FALSE(QFile::exists(programDir.filePath("questions/quiz.dat")));
    }
}

TEST_F(Import, ExistingSetIsOverwrittenOnlyWhenAsked)
{
    ASSERT_EQ(import("old*one\r\n").code, 0);
    const QByteArray before = written();

    Outcome r = import("new*two\r\n");
    EXPECT_EQ(r.code, 2);
    // A refusal prints no summary; its reason goes to the error stream only.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "brainwick: questions/quiz.dat exists; add --replace to overwrite it\n");
    EXPECT_EQ(written(), before);

    // Even with --replace, a collection with nothing in it keeps the old set.
    EXPECT_EQ(import("no star\r\n", "quiz", true).code, 1);
    EXPECT_EQ(written(), before);

    r = import("new*two\r\n", "quiz", true);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(written(), setFile({{"new", "two"}}));
    // The folder holds the set alone, so overwriting left no temporary or backup file behind.
    EXPECT_EQ(QDir(programDir.filePath("questions")).entryList(QDir::Files), QStringList{"quiz.dat"});
}

TEST_F(Import, RefusedSetNamesAndUnreadableInput)
{
    // These names hold path separators, two dots, a null character or a line break, or are empty.
    // Since the name becomes part of a path, each must be refused before a file is made from it.
    const QString refused[] = {"../escape", "sub/dir", "back\\slash", "dots..", QStringLiteral("nul") + QChar(0),
                               "line\nbreak", ""};
    for (const QString &name : refused) {
        const Outcome r = import("q*a\r\n", name);
        EXPECT_EQ(r.code, 2) << qPrintable(name);
        EXPECT_TRUE(r.err.startsWith("brainwick: refused set name")) << qPrintable(r.err);
        EXPECT_EQ(r.out, "");
    }
    // Not even the "questions" folder may appear, which shows that the name is checked before
    // anything is created.
    EXPECT_EQ(QDir(programDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"collection.txt"});

    const Outcome missing = importFile(dir.filePath("absent.csv"), "quiz", false);
    EXPECT_EQ(missing.code, 2);
    EXPECT_TRUE(missing.err.startsWith("brainwick: cannot read ")) << qPrintable(missing.err);
    // The input is read before the output folder is made, so a missing collection leaves no trace.
    EXPECT_FALSE(QFile::exists(programDir.filePath("questions")));
}

TEST_F(Import, SetHoldsAtMostWhatQuestionNumbersReach)
{
    QByteArray collection;
    for (int i = 1; i <= kMaxSetQuestions + 2; ++i)
        collection += "q" + QByteArray::number(i) + "*a\r\n";
    const Outcome r = import(collection);
    // A full set is no failure: the entries that fit are written, the surplus is reported line by
    // line and the code stays 0.
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "32767 questions imported into questions/quiz.dat, 2 skipped\n");
    EXPECT_EQ(r.err, "line 32768: skipped, a set holds at most 32767 questions\n"
                     "line 32769: skipped, a set holds at most 32767 questions\n");
    EXPECT_EQ(DataFiles(programDir.path()).question("quiz", 32767), "q32767");
}

} // namespace
