// Seeding a program folder with the samples: file by file, at every start,
// never touching a file that is there.
#include "DataFiles.h"
#include "FileBytes.h"
#include "ProgramFolder.h"
#include "QtPrinters.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QStringList kSampleNames = {"awards.ini",         "commands.ini",         "config.ini",
                                   "questions/mixed.dat", "questions/trivia.dat", "readme.txt"};

class SeedTest : public ::testing::Test
{
protected:
    QString samples = SampleFolder();
    QTemporaryDir dir;
    QString at(const QString &name) const { return dir.filePath(name); }
};

// The folder the build puts beside the program, with LF line ends here.
TEST_F(SeedTest, TheSamplesComeFromTheBuildWithTheSystemsLineEnds)
{
    EXPECT_EQ(samples, QStringLiteral(BRAINWICK_BINARY_DIR "/samples"));
    QStringList found;
    QDirIterator it(samples, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        found << file.mid(samples.size() + 1);
        EXPECT_FALSE(readBytes(file).contains('\r')) << qPrintable(file);
    }
    found.sort();
    EXPECT_EQ(found, kSampleNames);
}

// A sample set asked at random would repeat a question minutes apart.
TEST_F(SeedTest, EverySampleSetIsAskedInShuffledRounds)
{
    const DataFiles files(samples);
    ASSERT_EQ(files.questionSetNames(), (QStringList{"mixed", "trivia"}));
    for (const QString &set : files.questionSetNames())
        EXPECT_TRUE(files.shuffled(set)) << qPrintable(set);
}

TEST_F(SeedTest, AFolderWithItsOwnConfigGetsEveryOtherSampleAndKeepsItsConfig)
{
    const QByteArray mine("[BotSettings]\r\nUsername=Mine\r\n");
    writeBytes(at("config.ini"), mine);

    SeedResult result = SeedProgramFolder(dir.path(), samples);
    result.placed.sort();
    EXPECT_EQ(result.placed,
              (QStringList{"awards.ini", "commands.ini", "questions/mixed.dat", "questions/trivia.dat", "readme.txt"}));
    EXPECT_EQ(result.failed, QStringList());
    EXPECT_EQ(readBytes(at("config.ini")), mine);
    for (const QString &name : result.placed)
        EXPECT_EQ(readBytes(at(name)), readBytes(samples + u'/' + name)) << qPrintable(name);

    // The next start finds everything in place.
    result = SeedProgramFolder(dir.path(), samples);
    EXPECT_EQ(result.placed, QStringList());
    EXPECT_EQ(result.failed, QStringList());
}

// A sample the operator deleted comes back; one emptied on purpose stays
// empty, which is how to keep a sample out.
TEST_F(SeedTest, ADeletedSampleComesBackAndAnEmptiedOneStaysEmpty)
{
    SeedProgramFolder(dir.path(), samples);
    ASSERT_TRUE(QFile::remove(at("questions/trivia.dat")));
    writeBytes(at("awards.ini"), QByteArray());

    EXPECT_EQ(SeedProgramFolder(dir.path(), samples).placed, QStringList{"questions/trivia.dat"});
    EXPECT_EQ(readBytes(at("questions/trivia.dat")), readBytes(samples + "/questions/trivia.dat"));
    EXPECT_EQ(QFileInfo(at("awards.ini")).size(), 0);
}

// What cannot be copied is named in one line each; the rest is placed.
TEST_F(SeedTest, ASampleThatCannotBeCopiedGetsOneLineAndTheRestArePlaced)
{
    const struct
    {
        const char *name;
        bool needsPermissions;  // root writes into a read-only folder
        void (*block)(const QString &questions);
    } cases[] = {
        {"a read-only folder", true,
         [](const QString &questions) {
             ASSERT_TRUE(QDir().mkpath(questions));
             ASSERT_TRUE(QFile::setPermissions(questions, QFile::ReadOwner | QFile::ExeOwner));
         }},
        {"a file where its folder should be", false,
         [](const QString &questions) { writeBytes(questions, "not a folder"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsPermissions && geteuid() == 0)
            continue;
        QTemporaryDir folder;
        const QString questions = folder.filePath("questions");
        c.block(questions);

        SeedResult result = SeedProgramFolder(folder.path(), samples);
        QFile::setPermissions(questions, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        result.placed.sort();
        EXPECT_EQ(result.placed, (QStringList{"awards.ini", "commands.ini", "config.ini", "readme.txt"}));
        // One line for each sample set.
        ASSERT_EQ(result.failed.size(), 2);
        result.failed.sort();
        EXPECT_TRUE(result.failed.first().startsWith(
            "Cannot copy the sample questions/mixed.dat into " + folder.path() + " ("))
            << qPrintable(result.failed.first());
        EXPECT_TRUE(result.failed.last().startsWith(
            "Cannot copy the sample questions/trivia.dat into " + folder.path() + " ("))
            << qPrintable(result.failed.last());
        for (const QString &line : std::as_const(result.failed))
            EXPECT_TRUE(line.endsWith("); the bot goes on without it.")) << qPrintable(line);
    }
}

} // namespace
