/*
 * Checks what DataFiles reads from and writes to a program directory, and the number parser
 * ParseInt16. Each fixture test starts with an empty temporary directory, lays raw files there
 * with write or sets single keys with WriteINI, and then asks the readers. Several tests rewrite a
 * file between two reads through the same DataFiles object, so the readers have to see a change at
 * once; a cache that missed it would fail them.
 */
#include "DataFiles.h"
#include "modINI.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class DataFilesTest : public ::testing::Test
{
protected:
    // Must stay declared before files: members are initialized in declaration order, and files
    // takes its path from dir. Destruction runs the other way, so the directory goes last.
    QTemporaryDir dir;
    DataFiles files{dir.path()};

    // Replaces the whole file with these exact bytes; without the Text flag, line ends arrive as
    // given, which lets tests choose between CRLF and LF.
    void write(const QString &name, const QByteArray &bytes)
    {
        // QFile::open creates no folders, so names such as questions/s.dat need their parent made
        // first.
        QDir(dir.path()).mkpath(QFileInfo(dir.filePath(name)).path());
        QFile f(dir.filePath(name));
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(DataFilesTest, EveryReaderHasItsDefaultWhenNoFileExists)
{
    EXPECT_EQ(files.username(), "n/a");
    EXPECT_EQ(files.homeChannel(), "n/a");
    EXPECT_EQ(files.server(), "n/a");
    EXPECT_EQ(files.client(), "");
    EXPECT_EQ(files.trigger(), "");
    EXPECT_EQ(files.owner(), "");
    EXPECT_EQ(files.hintDelayMs(), 7000);
    EXPECT_EQ(files.questionDelayMs(), 15000);
    EXPECT_FALSE(files.legacyPassword().has_value());
    // A missing greeting says nothing, as the other first templates.
    EXPECT_EQ(files.templateText("Connect"), "");
    EXPECT_EQ(files.templateText("Start"), "");
    EXPECT_FALSE(files.isListed("Bob"));
    EXPECT_FALSE(files.isBanned("Bob"));
    // The caller supplies the fallback, so the same unlisted name gives "n/a" here and "0" on the
    // next line.
    EXPECT_EQ(files.accessValue("Bob", "n/a"), "n/a");
    EXPECT_EQ(files.accessValue("Bob", "0"), "0");
    EXPECT_EQ(files.commandLevel("say"), "n/a");
    EXPECT_EQ(files.score("Bob"), "0");
    EXPECT_EQ(files.score("Bob", ""), "");
    EXPECT_EQ(files.questionCount("trivia"), 0);
    EXPECT_EQ(files.question("trivia", 1), "Error: Question not founnd.");
    EXPECT_EQ(files.answer("trivia", 1), "");
    EXPECT_FALSE(files.hintsEnabled("trivia"));
    EXPECT_EQ(files.scoreAward("10"), kAbsent);
    EXPECT_EQ(files.rowAward("2"), kAbsent);
    // Has to come after the reads above: it proves that asking for a default leaves no file or
    // folder behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(DataFilesTest, PathsLieInTheProgramDirectory)
{
    EXPECT_EQ(files.configFile(), dir.path() + "/config.ini");
    EXPECT_EQ(files.commandsFile(), dir.path() + "/commands.ini");
    EXPECT_EQ(files.scoresFile(), dir.path() + "/userscores.ini");
    EXPECT_EQ(files.awardsFile(), dir.path() + "/awards.ini");
    EXPECT_EQ(files.statsFile(), dir.path() + "/stats.ini");
    EXPECT_EQ(files.questionSetFile("My Set"), dir.path() + "/questions/My Set.dat");
    EXPECT_EQ(files.questionOrderFile("My Set"), dir.path() + "/questions/My Set.order");
    EXPECT_EQ(files.questionOrderFile("../x"), "");
    EXPECT_EQ(files.reportsFile(), dir.path() + "/reports.txt");
}

TEST_F(DataFilesTest, QuestionSetNamesCannotLeaveTheQuestionsFolder)
{
    write("questions/trivia.dat", "[Questions]\r\nQuestions=1\r\nQuestion1=Q\r\nAnswer1=A\r\n");
    // A valid set one level above questions/, so a name like ../secret that got through would
    // return "Leaked" and not merely miss a file.
    write("secret.dat", "[Questions]\r\nQuestions=1\r\nQuestion1=Leaked\r\nAnswer1=Leaked\r\n");
    // Covers the empty name, parent steps, absolute paths, both kinds of slash, an embedded NUL
    // and line ends. The NUL is joined in as a QChar because a plain char string would end at it.
    const QString hostile[] = {
        "", "../secret", "..", "a/../../secret", "/etc/passwd", dir.path() + "/secret",
        "..\\secret", "sub\\x", QStringLiteral("tri") + QChar(0) + "via", "trivia\n", "trivia\r",
    };
    for (const QString &name : hostile) {
        EXPECT_TRUE(files.questionSetFile(name).isEmpty()) << qPrintable(name);
        EXPECT_FALSE(files.questionSetExists(name)) << qPrintable(name);
        EXPECT_EQ(files.question(name, 1), "Error: Question not founnd.") << qPrintable(name);
        EXPECT_EQ(files.answer(name, 1), "") << qPrintable(name);
        EXPECT_EQ(files.questionCount(name), 0) << qPrintable(name);
    }
    // The counterpart to the loop: an ordinary name still works, so refusing every name would not
    // pass.
    EXPECT_TRUE(files.questionSetExists("trivia"));
    EXPECT_EQ(files.question("trivia", 1), "Q");
}

TEST_F(DataFilesTest, QuestionSetReaders)
{
    // The set claims three questions but stores only 1 and 3. The gap must keep its number:
    // question 2 gives the error text and 3 stays third.
    write("questions/s.dat", "[Questions]\r\nQuestions=3\r\nQuestion1=One\r\nAnswer1=Paris\r\n"
                             "Question3=Three\r\nAnswer3=Gold Coast\r\n");
    EXPECT_EQ(files.questionCount("s"), 3);
    EXPECT_EQ(files.question("s", 2), "Error: Question not founnd.");
    EXPECT_EQ(files.answer("s", 3), "Gold Coast");
    // The file spells the key Question3; writing question3 must change what the third question
    // reads as, so the two spellings count as one key.
    WriteINI("Questions", "question3", "Three, read in any letter case", files.questionSetFile("s"));
    EXPECT_EQ(files.questions("s"), (QStringList{"One", "Error: Question not founnd.", "Three, read in any letter case"}));
    // The kind of a question and its text as stored, alone and for the whole set.
    WriteINI("Questions", "KIND3", "Scramble", files.questionSetFile("s"));
    EXPECT_EQ(files.questionKind("s", 3), "Scramble");
    EXPECT_EQ(files.questionKind("s", 1), "");
    // Unlike question, storedQuestion gives an empty string for the gap, so a caller can tell a
    // missing question from its error text.
    EXPECT_EQ(files.storedQuestion("s", 2), "");
    // The list counts from zero while questions count from one: entries[1] is question 2.
    const QList<QuestionEntry> entries = files.questionEntries("s");
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[1].question, "Error: Question not founnd.");
    EXPECT_FALSE(entries[1].stored);
    EXPECT_TRUE(entries[2].stored);
    EXPECT_EQ(entries[2].answer, "Gold Coast");
    EXPECT_EQ(entries[2].kind, "Scramble");

    // Text that is no whole number, or is negative, counts as 0, while a number too large is cut
    // to 32767. The last value exceeds 32 bits and must neither wrap nor turn into 0.
    const struct { const char *stored; int count; } counts[] = {
        {"12", 12}, {"abc", 0}, {"-4", 0}, {"1.5", 0}, {"", 0}, {"40000", 32767}, {"99999999999999", 32767},
    };
    for (const auto &c : counts) {
        WriteINI("Questions", "Questions", c.stored, files.questionSetFile("s"));
        EXPECT_EQ(files.questionCount("s"), c.count) << c.stored;
    }

    // Only the word no, in any letter case, turns hints off. Once the set exists, even "0", "off"
    // and an empty value leave them on.
    const struct { const char *stored; bool on; } hints[] = {
        {"no", false}, {"No", false}, {"NO", false}, {"yes", true}, {"off", true}, {"0", true}, {"", true},
    };
    for (const auto &h : hints) {
        WriteINI("Questions", "UserHints", h.stored, files.questionSetFile("s"));
        EXPECT_EQ(files.hintsEnabled("s"), h.on) << h.stored;
    }
}

TEST_F(DataFilesTest, ASetsOwnMatchKeyWinsOverTheDefaultInConfig)
{
    // A null pointer leaves the line out altogether, which differs from "Match=": a key that is
    // present but empty still overrides the config, so the answer is false there although
    // config.ini says lenient.
    const struct
    {
        const char *set;     // the set's Match line, or nothing
        const char *config;  // [Game] Match in config.ini, or nothing
        bool lenient;
    } cases[] = {
        {nullptr, nullptr, false},
        {"Match=lenient", nullptr, true},
        {"Match=LeNiEnT", nullptr, true},
        {"Match=lenient!", nullptr, false},
        {"Match=fuzzy", "Match=lenient", false},
        {"Match=", "Match=lenient", false},
        {nullptr, "Match=Lenient", true},
        {nullptr, "Match=exact", false},
        {"Match=lenient", "Match=exact", true},
    };
    // Both files are written anew for each case, so no Match line carries over from the case
    // before.
    for (const auto &c : cases) {
        write("questions/s.dat", QByteArray("[Questions]\r\nQuestions=1\r\n") + (c.set ? c.set : "") + "\r\n");
        write("config.ini", QByteArray("[Game]\r\n") + (c.config ? c.config : "") + "\r\n");
        EXPECT_EQ(files.lenientAnswers("s"), c.lenient) << (c.set ? c.set : "-") << " / " << (c.config ? c.config : "-");
    }
    write("config.ini", "[Game]\r\nMatch=lenient\r\n");
    EXPECT_TRUE(files.lenientAnswers("missing"));  // the default applies to any set
}

TEST_F(DataFilesTest, KeptRoundsRoundTrip)
{
    EXPECT_FALSE(files.savedRound("s").has_value());
    QDir(dir.path()).mkdir("questions");
    const SavedRound round{40, 7, {3, 40, 1}};
    ASSERT_TRUE(files.saveRound("s", round));
    const std::optional<SavedRound> back = files.savedRound("s");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->count, 40);
    EXPECT_EQ(back->last, 7);
    EXPECT_EQ(back->rest, round.rest);
    // An empty rest is still a kept round: it replaces the earlier one and reads back as a round
    // with nothing left, not as no round.
    ASSERT_TRUE(files.saveRound("s", {40, 1, {}}));
    EXPECT_TRUE(files.savedRound("s")->rest.isEmpty());
    EXPECT_FALSE(files.saveRound("../s", round));
}

TEST_F(DataFilesTest, AccessListAndScores)
{
    // The value of Sign is the UTF-8 form of the section sign; an entry with that value counts as
    // not listed, while Empty, with no value at all, does count.
    write("commands.ini", "[UserAccess]\r\nBob=7\r\nEmpty=\r\nBanned=-1\r\nZeroBan=-01\r\nSign=\xC2\xA7\r\n"
                          "[Commands]\r\nscore=0\r\n");
    EXPECT_TRUE(files.isListed("bob"));
    EXPECT_EQ(files.accessValue("BOB", "n/a"), "7");
    EXPECT_TRUE(files.isListed("Empty"));
    EXPECT_TRUE(files.isBanned("Banned"));
    // A ban goes by the stored text "-1", not by its number: "-01" is no ban, although ParseInt16
    // reads it as -1.
    EXPECT_FALSE(files.isBanned("ZeroBan"));
    EXPECT_FALSE(files.isListed("Sign"));
    EXPECT_EQ(files.commandLevel("score"), "0");

    // Names added by setAccess are seen by the next read, again without regard to letter case.
    files.setAccess("New", "-1");
    EXPECT_TRUE(files.isListed("New"));
    EXPECT_TRUE(files.isBanned("new"));
    files.setScore("Bob", "5");
    EXPECT_EQ(files.score("BOB"), "5");
}

TEST_F(DataFilesTest, DelaysFallBackUnlessAWholeNumberFrom1To65535)
{
    // Values outside the range are not cut to its edge but replaced by the default: 65536 gives
    // 7000, not 65535. A plus sign, a fraction or a hex prefix also makes the text invalid.
    const struct { const char *stored; int ms; } cases[] = {
        {"1", 1}, {"3000", 3000}, {"65535", 65535}, {"0", 7000}, {"65536", 7000}, {"-5", 7000},
        {"n/a", 7000}, {"", 7000}, {"12.5", 7000}, {"+50", 7000}, {"0x10", 7000},
    };
    for (const auto &c : cases) {
        WriteINI("BotSettings", "HintDelay", c.stored, files.configFile());
        EXPECT_EQ(files.hintDelayMs(), c.ms) << c.stored;
    }
    // The same invalid text gives 15000 here, since each delay has its own default.
    WriteINI("BotSettings", "QuestionDelay", "n/a", files.configFile());
    EXPECT_EQ(files.questionDelayMs(), 15000);
}

TEST(ParseInt16Test, SignedSixteenBitDecimalOnly)
{
    // Both edges are tried with their neighbours: 32767 parses and 32768 does not, -32768 parses
    // and -32769 does not. The twenty-digit number is beyond 64 bits too, so an overflow on the
    // way must end in nullopt.
    const struct { const char *text; std::optional<qint16> value; } cases[] = {
        {"0", 0}, {"5", 5}, {"-1", -1}, {"-01", -1}, {"32767", 32767}, {"-32768", -32768},
        {"32768", std::nullopt}, {"-32769", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt},
        {"+5", std::nullopt}, {" 5", std::nullopt}, {"5 ", std::nullopt}, {"1.0", std::nullopt},
        {"n/a", std::nullopt}, {"0x1F", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseInt16(c.text), c.value) << c.text;
}

TEST_F(DataFilesTest, TemplatesFollowTheOneRule)
{
    // Long holds 140 letters before its placeholder, which puts *user* wholly beyond the cut at
    // 127. Start is present but empty, and Connect is left out.
    write("config.ini", "[Strings]\r\nScore=*user* has *score* (*user*) *USER* *access*\r\n"
                        "Start=\r\nLong=" + QByteArray(140, 'a') + "*user*\r\n");
    // Both *user* marks are filled, but *USER* stays because placeholders match by exact letter
    // case, and *access* stays because no value was given for it.
    EXPECT_EQ(files.fillTemplate("Score", {{"*user*", "Bob"}, {"*score*", "3"}}),
              "Bob has 3 (Bob) *USER* *access*");
    // Each replacement works on the result of the previous one.
    EXPECT_EQ(files.fillTemplate("Score", {{"*user*", "*score*"}, {"*score*", "9"}}),
              "9 has 9 (9) *USER* *access*");
    // A key stored empty and, on the next line, a key that is missing both come out as empty text.
    EXPECT_EQ(files.fillTemplate("Start"), "");
    EXPECT_EQ(files.fillTemplate("Connect"), "");
    // Templates newer than most config files speak without their key.
    EXPECT_EQ(files.templateText("Skip"), "*votes* of *needed* votes to skip");
    EXPECT_EQ(files.templateText("Stats"),
              "*user*: *score* points, rank *rank*, *answers* answers, best run *row*, fastest *fastest* s");
    EXPECT_EQ(files.templateText("TopWeek"), "Top this week: *list*");
    EXPECT_EQ(files.templateText("TopMonth"), "Top this month: *list*");
    EXPECT_EQ(files.templateText("Report"), "Thanks *user*, noted.");
    // The cut comes first: a placeholder past 127 characters is gone.
    EXPECT_EQ(files.fillTemplate("Long", {{"*user*", "Bob"}}), QString(127, u'a'));
}

} // namespace
