/*
 * Checks the import that turns a collection of questions, as comma-separated columns, as lines
 * split by stars or as a plain word list, into a numbered set file under questions/. The fixture
 * writes the collection into one temporary folder, runs ImportQuestions against a second one that
 * stands for the program's folder, and hands back the exit code with the text of both streams. The
 * tests compare these with the exact bytes of the set, or read the set through DataFiles as the
 * game would. Code 0 means that questions were written, 1 that none could be imported, and 2 that
 * the import was refused and the folder left as it was.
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

// A set is the operator's file: it has the line ends of the system.
#ifdef Q_OS_WIN
const QByteArray kEol = "\r\n";
#else
const QByteArray kEol = "\n";
#endif

// The set file the import must write for these questions and answers.
QByteArray setFile(const Entries &entries)
{
    // The entries go in as they must stand in the file, not as they are read back. An answer
    // wrapped in quotes therefore needs the extra outer pair in the expected value, because
    // reading takes one pair off.
    QByteArray out = "[Questions]" + kEol + "Questions=" + QByteArray::number(entries.size()) + kEol
                     + "UserHints=yes" + kEol;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Numbers in a set start at 1, so entry 0 becomes Question1 and Answer1.
        const QByteArray n = QByteArray::number(i + 1);
        out += "Question" + n + "=" + entries[i].first.toUtf8() + kEol + "Answer" + n + "="
               + entries[i].second.toUtf8() + kEol;
    }
    return out;
}

struct Outcome
{
    // No import returns -1 in these tests, so it marks a run that set no code.
    int code = -1;
    QString out;
    QString err;
};

class Import : public ::testing::Test
{
protected:
    // A second call in the same test replaces the collection but keeps programDir, so it meets the
    // set the first call wrote. The replace tests depend on this.
    Outcome import(const QByteArray &collection, const QString &set = "quiz", bool replace = false)
    {
        writeBytes(dir.filePath("collection.txt"), collection);
        return importFile(dir.filePath("collection.txt"), set, replace);
    }

    Outcome importFile(const QString &input, const QString &set, bool replace)
    {
        Outcome r;
        QTextStream out(&r.out), err(&r.err);
        // The last field of the options is left at its default here; the Scramble fixture sets it
        // to read a word list instead.
        r.code = ImportQuestions({input, set, programDir.path(), replace}, out, err);
        // The streams write into the strings of r, so what they still buffer has to be there
        // before r is returned.
        out.flush();
        err.flush();
        return r;
    }

    QByteArray written(const QString &set = "quiz") const
    {
        return readBytes(programDir.filePath("questions/" + set + ".dat"));
    }

    // Two folders, so that a test can show that a refused import adds nothing to either of them.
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

// Shows a failing row by its name rather than by the bytes of its collection.
void PrintTo(const ImportCase &c, std::ostream *os) { *os << c.name; }

// TEST_P needs a fixture that has a parameter; this adds one to Import and keeps its helpers.
class Formats : public Import, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(Formats, WritesTheSetAndReportsEverySkippedEntry)
{
    const ImportCase &c = GetParam();
    const Outcome r = import(c.collection);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(written(), setFile(c.expected));
    EXPECT_EQ(r.err, c.skipped);
    // One line on the error stream stands for one skipped entry, so the expected count comes from
    // the expected text. Headers, blank lines and "#" lines are passed over without being counted:
    // the row with blank and comment lines expects 0 skipped.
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

// A KAOS line splits at its first star, unlike an ordinary one, and each further star parts two
// answers. They are stored joined by "; ", which is why an answer may not hold a semicolon itself,
// while "|" stays as an alternative within one answer. The prefix counts in either case.
TEST_F(Import, KaosLinesBecomeKaosQuestionsOrAreSkippedWithTheReason)
{
    // With 21 answers this line is one over the limit of 20.
    QByteArray many = "KAOS: Count to 21";
    for (int i = 1; i <= 21; ++i)
        many += "*" + QByteArray::number(i);
    const Outcome r = import("KAOS: Name the Beatles*John*Paul|Macca*George * Ringo\r\n"
                             "kaos:Capital of France?*Paris\r\n"
                             "What is 2*3?*6\r\n"
                             "KAOS: No answers\r\n"
                             "KAOS: A gap*one**three\r\n"
                             "KAOS: Trailing*one*\r\n"
                             "KAOS: Semicolons*a;b*c\r\n"
                             + many + "\r\n"
                             "KAOS: *no*question\r\n"
                             "KAOS: Long*" + QByteArray(64, 'x') + "*" + QByteArray(64, 'y') + "\r\n");
    EXPECT_EQ(r.code, 0);
    // The second line has a single answer, so it becomes an ordinary question without a Kind line.
    EXPECT_EQ(written(), "[Questions]" + kEol + "Questions=3" + kEol + "UserHints=yes" + kEol
                             + "Question1=Name the Beatles" + kEol + "Answer1=John; Paul|Macca; George; Ringo" + kEol
                             + "Kind1=kaos" + kEol + "Question2=Capital of France?" + kEol + "Answer2=Paris" + kEol
                             + "Question3=What is 2*3?" + kEol + "Answer3=6" + kEol);
    // "Trailing*one*" fails because the star at its end opens a second, empty answer. In the last
    // line the two answers of 64 characters would fit one by one, but the length counts for the
    // joined text: 64 + 2 + 64 = 130, over 127.
    EXPECT_EQ(r.err, "line 4: skipped, no \"*\" between question and answer\n"
                     "line 5: skipped, KAOS answer 2 is empty\n"
                     "line 6: skipped, KAOS answer 2 is empty\n"
                     "line 7: skipped, KAOS answer 1 holds \";\", which parts the answers\n"
                     "line 8: skipped, more than 20 KAOS answers\n"
                     "line 9: skipped, the question is empty\n"
                     "line 10: skipped, the answer is longer than 127 characters\n");
    EXPECT_EQ(r.out, "3 questions imported into questions/quiz.dat, 7 skipped\n");
}

TEST_F(Import, BinaryBytesAndLongLinesAreSkippedLineByLine)
{
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 37 + 11) % 256 == '\n' ? 0 : (i * 37 + 11) % 256);
    const Outcome r = import("Good?*yes\n" + binary + "\n" + QByteArray(10240, 'q') + "*a\n"
                             + QByteArray(10240, '"') + "\nAlso good?*yes\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(DataFiles(programDir.path()).questionCount("quiz"), 2);
    // The number of skipped entries is left open; what counts is that both good lines, before and
    // after the bad ones, come through.
    EXPECT_TRUE(r.out.startsWith("2 questions imported into questions/quiz.dat, ")) << qPrintable(r.out);
    EXPECT_TRUE(r.err.contains("line 3: skipped, the question is longer than 127 characters\n")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("line 4: skipped")) << qPrintable(r.err);
}

// Runs the same import in its word list mode. It needs its own helper, because the one in Import
// leaves that mode at its default.
class Scramble : public Import
{
protected:
    Outcome importWords(const QByteArray &list, bool replace = false)
    {
        writeBytes(dir.filePath("words"), list);
        Outcome r;
        QTextStream out(&r.out), err(&r.err);
        r.code = ImportQuestions({dir.filePath("words"), "words", programDir.path(), replace, ImportAs::Scramble},
                                 out, err);
        out.flush();
        err.flush();
        return r;
    }
};

TEST_F(Scramble, TakesLowerCaseWordsOfFiveToTenLettersOnce)
{
    // The literal is split after the byte order mark because the "a" of apple would be read as a
    // further hex digit. The later QByteArray gets its length, 6, because it holds a zero byte
    // that would end it early.
    const Outcome r = importWords("\xEF\xBB\xBF" "apple\nApple\napple's\nzebra's\nfour\nabcdefghij\nabcdefghijk\n"
                                  "\n# a note\n  banana \t\r\ncaf\xC3\xA9s\rbanana\nwell-done\napple\n"
                                  + QByteArray("\xFF\xFE\x00\x01z\n", 6) + QByteArray(10240, 'a') + "\ncherry");
    EXPECT_EQ(r.code, 0);
    // The questions share one text, so the words can be told apart by their numbers alone; they
    // keep the order of the list.
    QByteArray expected = "[Questions]" + kEol + "Questions=4" + kEol + "UserHints=yes" + kEol;
    int n = 0;
    for (const char *word : {"apple", "abcdefghij", "banana", "cherry"}) {
        const QByteArray i = QByteArray::number(++n);
        expected += "Question" + i + "=Unscramble this word" + kEol + "Answer" + i + "=" + word + kEol + "Kind" + i
                    + "=scramble" + kEol;
    }
    EXPECT_EQ(readBytes(programDir.filePath("questions/words.dat")), expected);
    EXPECT_EQ(r.err.toStdString(), "skipped 7 lines, not 5 to 10 lower-case letters a to z (the first at line 2)\n"
                     "skipped 2 lines, possessives (the first at line 3)\n"
                     "skipped 2 lines, duplicates (the first at line 12)\n");
    EXPECT_EQ(r.out.toStdString(), "4 questions imported into questions/words.dat, 11 skipped\n");
    const DataFiles files(programDir.path());
    EXPECT_EQ(files.question("words", 2), "Unscramble this word");
    EXPECT_EQ(files.answer("words", 4), "cherry");
}

// Five letters a to z for each number below 26^5, all different.
QByteArray wordOf(int number)
{
    // Writes the number in base 26 with the last letter as the lowest digit: 0 gives "aaaaa" and
    // 27 = 1 * 26 + 1 gives "aaabb". A higher number therefore gives a word that sorts later,
    // which the last check of the next test needs.
    QByteArray word(5, 'a');
    for (int i = 4; i >= 0; --i, number /= 26)
        word[i] = char('a' + number % 26);
    return word;
}

// From 40000 words 32767 are taken at even distances, which leaves out 7233. Question n gets word
// (n - 1) * 40000 / 32767, rounded down and counted from 0: the first gets word 0 and the last
// word 39998, so the end of the list is reached instead of being cut off.
TEST_F(Scramble, AListLongerThanASetGivesWordsFromAllOfIt)
{
    constexpr int kWords = 40000;
    QByteArray list;
    for (int i = 0; i < kWords; ++i)
        list += wordOf(i) + "\n";
    const Outcome r = importWords(list);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "skipped 7233 words spread over the list, a set holds at most 32767 questions\n");
    EXPECT_EQ(r.out, "32767 questions imported into questions/words.dat, 7233 skipped\n");
    const DataFiles files(programDir.path());
    EXPECT_EQ(files.questionCount("words"), kMaxSetQuestions);
    EXPECT_EQ(files.answer("words", 1), QString::fromLatin1(wordOf(0)));
    EXPECT_EQ(files.answer("words", kMaxSetQuestions),
              QString::fromLatin1(wordOf(int(qint64(kMaxSetQuestions - 1) * kWords / kMaxSetQuestions))));
    EXPECT_GT(files.answer("words", kMaxSetQuestions), QString::fromLatin1(wordOf(kWords - 3)));
}

TEST_F(Scramble, AListWithoutAWordWritesNothing)
{
    // One word with a capital, one that is too short and one of bytes outside a to z: the three
    // are skipped, and a set without questions is not created.
    const Outcome r = importWords("Capital\nfour\n\x80\x81\x82\x83\x84\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out.toStdString(), "0 questions imported into questions/words.dat, 3 skipped\n");
    EXPECT_FALSE(QFile::exists(programDir.filePath("questions/words.dat")));
}

// Follows the text through import and reading. The single quotes around the answer would be lost
// when the file is read, so the import writes an outer pair of double quotes, and that pair is
// what reading removes. The question only begins with a quote and needs no such pair.
TEST_F(Import, WhatIsWrittenPlaysAsImported)
{
    ASSERT_EQ(import("\"Hamlet\" was written by?*'Shakespeare'\r\nCaf\xE9?*cr\xE8me\r\n").code, 0);
    const DataFiles files(programDir.path());
    EXPECT_EQ(files.questionCount("quiz"), 2);
    EXPECT_TRUE(files.hintsEnabled("quiz"));
    EXPECT_EQ(files.question("quiz", 1), "\"Hamlet\" was written by?");
    EXPECT_EQ(files.answer("quiz", 1), "'Shakespeare'");
    EXPECT_EQ(files.answer("quiz", 2), QStringLiteral("cr\u00E8me"));
}

TEST_F(Import, NothingImportableWritesNothing)
{
    // No bytes at all, nothing but a header and a comment, and rows that each lack a question or
    // an answer. The loop shares one program folder, so a set written by one of them would fail
    // the check.
    for (const QByteArray &collection : {QByteArray(), QByteArray("question,answer\r\n# only a header\r\n"),
                                         QByteArray(",\r\nq,\r\n")}) {
        const Outcome r = import(collection);
        EXPECT_EQ(r.code, 1) << collection.constData();
        EXPECT_TRUE(r.out.startsWith("0 questions imported into questions/quiz.dat, ")) << qPrintable(r.out);
        EXPECT_FALSE(QFile::exists(programDir.filePath("questions/quiz.dat")));
    }
}

TEST_F(Import, ExistingSetIsOverwrittenOnlyWhenAsked)
{
    ASSERT_EQ(import("old*one\r\n").code, 0);
    const QByteArray before = written();

    // Without replace an existing set stops the import with code 2 and a hint on the error stream,
    // and nothing is reported as imported.
    Outcome r = import("new*two\r\n");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "brainwick: questions/quiz.dat exists; add --replace to overwrite it\n");
    EXPECT_EQ(written(), before);

    // Even with --replace, a collection with nothing in it keeps the old set.
    EXPECT_EQ(import("no star\r\n", "quiz", true).code, 1);
    EXPECT_EQ(written(), before);

    r = import("new*two\r\n", "quiz", true);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(written(), setFile({{"new", "two"}}));
    // The replaced set is the sole file in the folder, so writing it leaves no temporary file
    // behind.
    EXPECT_EQ(QDir(programDir.filePath("questions")).entryList(QDir::Files), QStringList{"quiz.dat"});
}

TEST_F(Import, RefusedSetNamesAndUnreadableInput)
{
    // Path parts, both kinds of slash, dots at the end, control characters and the empty name are
    // refused. The zero character is appended on its own, since a literal would end there.
    const QString refused[] = {"../escape", "sub/dir", "back\\slash", "dots..", QStringLiteral("nul") + QChar(0),
                               "line\nbreak", ""};
    for (const QString &name : refused) {
        const Outcome r = import("q*a\r\n", name);
        EXPECT_EQ(r.code, 2) << qPrintable(name);
        EXPECT_TRUE(r.err.startsWith("brainwick: refused set name")) << qPrintable(r.err);
        EXPECT_EQ(r.out, "");
    }
    // A refusal comes before anything is created: not even the questions folder exists, and the
    // source folder holds just the collection.
    EXPECT_EQ(QDir(programDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"collection.txt"});

    const Outcome missing = importFile(dir.filePath("absent.csv"), "quiz", false);
    EXPECT_EQ(missing.code, 2);
    EXPECT_TRUE(missing.err.startsWith("brainwick: cannot read ")) << qPrintable(missing.err);
    // An input that cannot be read also ends the import before the questions folder is made.
    EXPECT_FALSE(QFile::exists(programDir.filePath("questions")));
}

TEST_F(Import, SetHoldsAtMostWhatQuestionNumbersReach)
{
    QByteArray collection;
    for (int i = 1; i <= kMaxSetQuestions + 2; ++i)
        collection += "q" + QByteArray::number(i) + "*a\r\n";
    const Outcome r = import(collection);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "32767 questions imported into questions/quiz.dat, 2 skipped\n");
    EXPECT_EQ(r.err, "line 32768: skipped, a set holds at most 32767 questions\n"
                     "line 32769: skipped, a set holds at most 32767 questions\n");
    // The highest number has to be readable as well, not just written.
    EXPECT_EQ(DataFiles(programDir.path()).question("quiz", 32767), "q32767");
}

} // namespace
