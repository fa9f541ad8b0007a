// The import as the operator runs it: the real program, no display at all.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Starts the built program as a child process in a temporary folder and judges it by its exit
// code, its two output streams and the files it leaves. SetUp() puts a small collection there,
// run() starts the program and returns this struct, and the tests then look into the folder. The
// code stays -1 when the program crashed or did not finish, which matches no exit code expected
// here. Each test has its own folder, but runs within one test see what earlier runs wrote.
struct Result
{
    int code = -1;
    QString out;
    QString err;
};

class ImportCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile collection(dir.filePath("collection.csv"));
        ASSERT_TRUE(collection.open(QIODevice::WriteOnly));
        collection.write("question,answer\r\nCapital of France?,Paris\r\nno second column\r\n");
    }

    Result run(const QStringList &arguments)
    {
        QProcess program;
        // Starts from the inherited environment, so that whatever else the program needs to start
        // is kept, and takes out only the variables that name a display or a Qt platform.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        program.setProcessEnvironment(env);
        // Relative names such as "collection.csv" and "--dir program" resolve inside the temporary
        // folder.
        program.setWorkingDirectory(dir.path());
        program.start(QStringLiteral(BRAINWICK_BINARY_DIR "/brainwick"), arguments);
        Result r;
        // This is also false when the program could not be started. ADD_FAILURE is used because
        // the ASSERT macros cannot return from a function that has a result.
        if (!program.waitForFinished(30000)) {
            program.kill();
            program.waitForFinished();
            ADD_FAILURE() << "the import did not end";
            return r;
        }
        // The exit code means something only after a normal exit.
        r.code = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        r.out = QString::fromUtf8(program.readAllStandardOutput());
        r.err = QString::fromUtf8(program.readAllStandardError());
        return r;
    }

    QTemporaryDir dir;
};

TEST_F(ImportCommand, WritesTheSetWithoutADisplay)
{
    QDir(dir.path()).mkdir("program");
    const Result r = run({"--import", "collection.csv", "--set", "quiz", "--dir", "program"});
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out, "1 questions imported into questions/quiz.dat, 1 skipped\n");
    EXPECT_EQ(r.err, "line 3: skipped, one column, a question and an answer are needed\n");
    EXPECT_TRUE(QFile::exists(dir.filePath("program/questions/quiz.dat")));

    // The first run left quiz.dat behind, so the same import is refused until --replace is given.
    // These two runs also cover the --name=value form.
    EXPECT_EQ(run({"--import=collection.csv", "--set=quiz", "--dir=program"}).code, 2);  // exists
    EXPECT_EQ(run({"--import=collection.csv", "--set=quiz", "--dir=program", "--replace"}).code, 0);
}

TEST_F(ImportCommand, MakesAScrambleSetFromAWordList)
{
    QDir(dir.path()).mkdir("program");
    QFile words(dir.filePath("words"));
    ASSERT_TRUE(words.open(QIODevice::WriteOnly));
    words.write("Aachen\napple\napple's\nbanana\n");
    // Closing flushes the words to disk before the program reads them.
    words.close();
    const Result r = run({"--import", "words", "--as", "scramble", "--set", "words", "--dir", "program"});
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out, "2 questions imported into questions/words.dat, 2 skipped\n");
    QFile set(dir.filePath("program/questions/words.dat"));
    ASSERT_TRUE(set.open(QIODevice::ReadOnly));
    const QByteArray written = set.readAll();
    // Four words give two questions, and banana is the second, so just one of the three words
    // before it was taken.
    EXPECT_TRUE(written.contains("Answer2=banana")) << written.constData();
    EXPECT_TRUE(written.contains("Kind2=scramble")) << written.constData();
#ifndef Q_OS_WIN
    EXPECT_FALSE(written.contains('\r')) << "the system's line ends";
#endif
}

TEST_F(ImportCommand, BadCommandLinesEndWithTwoAndWriteNothing)
{
    // Where a folder is given it is mostly ".", the one listed at the end, so a file written there
    // by mistake would show up.
    const QStringList bad[] = {
        {"--import", "collection.csv", "--dir", "."},
        {"--set", "quiz", "--dir", "."},
        {"--replace"},
        {"--import", "collection.csv", "--set", "quiz", "--dir", ".", "--colour"},
        {"--import", "collection.csv", "--set", "quiz", "--dir", ".", "stray"},
        {"--import", "collection.csv", "--set", "../quiz", "--dir", "."},
        {"--import", "absent.csv", "--set", "quiz", "--dir", "."},
        {"--import", "collection.csv", "--set", "quiz", "--dir", "no-such-folder"},
        {"--import", "collection.csv", "--set"},
        {"--import", "collection.csv", "--set", "quiz", "--dir", ".", "--as", "anagram"},
        {"--as", "scramble", "--dir", "."},
    };
    for (const QStringList &arguments : bad) {
        const Result r = run(arguments);
        EXPECT_EQ(r.code, 2) << qPrintable(arguments.join(' '));
        EXPECT_FALSE(r.err.isEmpty()) << qPrintable(arguments.join(' '));
        EXPECT_EQ(r.out, "") << qPrintable(arguments.join(' '));
    }
    // Checked once after all the runs: the collection from SetUp() must still be the only entry,
    // with no questions folder beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"collection.csv"});
}

} // namespace
