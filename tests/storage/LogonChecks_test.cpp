/*
 * Runs LogonChecks on a temporary copy of the shipped samples that each test alters, and compares
 * the complete list of log lines, wording and order included. SetUp makes the copy, write replaces
 * single files in it, and checks reads the folder afresh on each call. A change to a message, to
 * the samples or to the set of built-in templates can therefore fail tests here.
 */
#include "LogonChecks.h"

#include "FileBytes.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The samples as the build ships them.
const QString kSamples = QStringLiteral(BRAINWICK_BINARY_DIR "/samples");
// Passed to LogonChecks and expected back inside its messages; the files themselves are copied
// from kSamples.
const QString kShown = QStringLiteral("/usr/share/brainwick/samples");

// Expected both when config.ini is missing and when it has no [Strings] section: an absent key
// counts as empty for these templates.
const QString kTemplatesLine = QStringLiteral(
    "The game's templates Start, Question, Hint, TimeUp, UserAnswer and Stop in [Strings] of config.ini are "
    "empty, so the channel never hears them; copy them from the sample config.ini in /usr/share/brainwick/samples.");
// These templates have a text to fall back on, so the bot still speaks without them. The names are
// compared as one string, so their order matters too.
const QString kBuiltInLine = QStringLiteral(
    "[Strings] of config.ini lacks the templates Top, TopWeek, TopMonth, TopDay, TopYear, Stats, Skip, Report, "
    "NoSet, NoQuestions, StartUsage, NoHintLeft, Target, TargetLeader, KaosQuestion, KaosFound, KaosMissed, "
    "Scramble, MatchStart, MatchWon, MatchScore, MatchUsage and ScoreList, so the bot says their built-in texts; copy the "
    "lines from the sample config.ini in /usr/share/brainwick/samples to word them your own way.");
const QString kNoSetLine = QStringLiteral(
    "The folder questions/ holds no question set, so no game can start; copy questions/trivia.dat from the "
    "samples in /usr/share/brainwick/samples.");

class LogonChecksTest : public ::testing::Test
{
protected:
    // googletest calls this before each test, and EachProblemAlone calls it again by hand to
    // restore the samples between cases.
    void SetUp() override
    {
        // Lists files only, but descends into folders, so the sets under questions/ are copied as
        // well.
        QDirIterator it(kSamples, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            // Cuts off the samples folder and the slash after it, so kSamples/questions/trivia.dat
            // becomes questions/trivia.dat.
            writeBytes(dir.filePath(source.mid(kSamples.size() + 1)), readBytes(source));
        }
        // A missing or empty samples folder would make the loop copy nothing without complaint;
        // this stops the test there.
        ASSERT_TRUE(QFile::exists(dir.filePath("questions/trivia.dat")));
    }
    void write(const char *name, const QByteArray &bytes) { writeBytes(dir.filePath(name), bytes); }
    // Builds a new DataFiles each time, so no state held in an earlier object can affect the
    // result.
    QStringList checks() const { return LogonChecks(DataFiles(dir.path()), kShown); }

    QTemporaryDir dir;
};

// The samples as they come, and once the operator has filled them in, keep
// the log quiet: the lines are for what is really missing.
TEST_F(LogonChecksTest, TheSamplesGiveNoLine)
{
    EXPECT_EQ(checks(), QStringList());
    write("config.ini", readBytes(dir.filePath("config.ini")).replace("Owner=\n", "Owner=Alice\n"));
    // The owner is written Alice and the entry alice: the quiet result shows that the check
    // ignores letter case. An owner without an entry would bring a line of its own.
    write("commands.ini", readBytes(dir.filePath("commands.ini")).replace("[UserAccess]\n", "[UserAccess]\nalice=10\n"));
    EXPECT_EQ(checks(), QStringList());
}

// What the README's old shortest path made: a config.ini with
// [BotSettings] alone, and no other file.
TEST_F(LogonChecksTest, ABotSettingsOnlyFolderGetsOneLinePerProblemEachNamingItsFix)
{
    // This deletes the temporary folder itself along with its contents; the write that follows has
    // to bring it back.
    QDir(dir.path()).removeRecursively();
    write("config.ini", "[BotSettings]\nUsername=TriviaBot\nOwner=Alice\n");
    // With commands.ini gone, its line already tells how to add Alice, so no second line about an
    // unlisted owner is expected.
    EXPECT_EQ(checks(), (QStringList{
                            kTemplatesLine,
                            kBuiltInLine,
                            "There is no commands.ini, so the bot takes no command from anyone; copy it from the "
                            "samples in /usr/share/brainwick/samples and add the line Alice=10 under [UserAccess].",
                            kNoSetLine,
                        }));
}

TEST_F(LogonChecksTest, EachProblemAlone)
{
    const struct
    {
        const char *name;
        const char *file;
        QByteArray bytes;  // empty: the file is removed
        QStringList lines;
        // The default lets the other cases leave this field out; only the unlisted owner case sets
        // it.
        QByteArray commands = {};  // commands.ini in place of the sample's, when not empty
    } cases[] = {
        {"one template empty", "config.ini", "[BotSettings]\nOwner=\n[Strings]\nStart=a\nQuestion=b\nHint=\n"
                                             "TimeUp=d\nUserAnswer=e\nStop=f\n",
         {"The game's template Hint in [Strings] of config.ini is empty, so the channel never hears it; copy it "
         "from the sample config.ini in /usr/share/brainwick/samples.",
         kBuiltInLine}},
        {"no config.ini", "config.ini", "", {kTemplatesLine, kBuiltInLine}},
        {"owner not listed", "config.ini", "[BotSettings]\nOwner=Alice\n[Strings]\nStart=a\nQuestion=b\nHint=c\n"
                                           "TimeUp=d\nUserAnswer=e\nStop=f\n",
         {kBuiltInLine, "The owner Alice is not in [UserAccess] of commands.ini, so the bot takes no command from Alice; add "
         "the line Alice=10 under [UserAccess] there."},
         "[UserAccess]\n[Commands]\nstart=5\n"},
        {"Unlisted no level", "commands.ini", "[UserAccess]\nalice=10\n[Defaults]\nUnlisted=-1\n",
         {"Unlisted=-1 in [Defaults] of commands.ini is no level from 0 to 32767, so users not in [UserAccess] "
         "give no commands; write a level such as Unlisted=0."}},
        {"a set without questions", "questions/empty.dat", "[Questions]\nQuestions=2\n",
         {"The question set empty has no questions; no game of it can start."}},
        {"no commands.ini, no owner", "commands.ini", "",
         {"There is no commands.ini, so the bot takes no command from anyone; copy it from the samples in "
          "/usr/share/brainwick/samples and add a line NAME=10 for yourself under [UserAccess]."}},
        {"no set", "questions/", "", {kNoSetLine}},  // every sample set removed
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Wiping and refilling the folder keeps the damage of one case out of the next, so each
        // expected list belongs to its own change.
        QDir(dir.path()).removeRecursively();
        SetUp();
        // A trailing slash marks a folder: its .dat files are removed one by one and the folder
        // itself stays.
        if (QString(c.file).endsWith(u'/')) {
            const QDir folder(dir.filePath(c.file));
            for (const QString &set : folder.entryList({QStringLiteral("*.dat")}, QDir::Files))
                ASSERT_TRUE(QFile::remove(folder.filePath(set)));
        } else if (c.bytes.isEmpty()) {
            ASSERT_TRUE(QFile::remove(dir.filePath(c.file)));
        } else {
            write(c.file, c.bytes);
        }
        // Runs after the main change, so a case can alter config.ini and the access list together.
        if (!c.commands.isEmpty())
            write("commands.ini", c.commands);
        // The whole list is compared, so an unexpected extra line fails the case just as a missing
        // one does.
        EXPECT_EQ(checks(), c.lines);
    }
}

// An older config.ini lacks a newer template: the log names it, once; a
// template the operator left empty is his choice and goes unnamed.
TEST_F(LogonChecksTest, ANewerTemplateMissingIsNamedAndOneLeftEmptyIsNot)
{
    const QByteArray sample = readBytes(dir.filePath("config.ini"));
    const QByteArray kaosMissed = "KaosMissed=Time is up! Nobody found *answer*.\n";
    // Replacing text that is not there changes nothing, so without this check a reworded sample
    // would let the empty-template part below pass without testing anything.
    ASSERT_TRUE(sample.contains(kaosMissed));
    // replace edits its array in place, so it works on a copy and the sample stays whole for the
    // second change.
    write("config.ini", QByteArray(sample).replace(kaosMissed, ""));
    EXPECT_EQ(checks(), QStringList{"[Strings] of config.ini lacks the template KaosMissed, so the bot says its "
                                    "built-in text; copy the line from the sample config.ini in "
                                    "/usr/share/brainwick/samples to word it your own way."});
    write("config.ini", QByteArray(sample).replace(kaosMissed, "KaosMissed=\n"));
    EXPECT_EQ(checks(), QStringList());
    // The key is present, so its empty value wins over the built-in text.
    EXPECT_EQ(DataFiles(dir.path()).templateText("KaosMissed"), QString());
}

} // namespace
