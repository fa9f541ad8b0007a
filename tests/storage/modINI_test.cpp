/*
 * Checks how INI files are read, changed and cached by running the modINI functions on real files
 * in a temporary folder that is new for each test. A test typically writes known bytes or copies a
 * fixture, makes its calls, then compares the result through ReadINI or byte for byte. The
 * ProfileFile tests run once with the cache off and once with it on, and the same expectations
 * must hold both times. The EditOnDisk tests change the file without going through modINI and
 * expect the next read to notice. The cache switch outlives a single test, so ProfileFile sets it
 * before each test and turns it back on afterwards.
 */
#include "FileBytes.h"
#include "modINI.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The folder and "/ini/" are joined by the compiler as adjacent literals, so the build must define
// BRAINWICK_FIXTURES as a quoted string.
QString fixture(const char *name)
{
    return QStringLiteral(BRAINWICK_FIXTURES "/ini/") + QLatin1String(name);
}

// Every rule holds the same with the parsed-file cache on and off.
class ProfileFile : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { modINI::setCacheEnabled(GetParam()); }
    // The switch is not part of the test object. Left off, it would carry over into the EditOnDisk
    // tests, which do not set it themselves and would then pass without exercising the cache.
    void TearDown() override { modINI::setCacheEnabled(true); }

    QTemporaryDir dir;
    // Two calls without a name give the same file, so a loop that uses it has to rewrite the
    // contents on each pass.
    QString path(const char *name = "file.ini") const { return dir.filePath(QLatin1String(name)); }
    // Tests write to this copy, which keeps the fixture's name, so the fixture itself stays as it
    // is for the next case and for the second run with the other cache setting.
    QString copyFixture(const char *name)
    {
        const QString p = path(name);
        writeBytes(p, readBytes(fixture(name)));
        return p;
    }
};

// The section and key are turned into strings as Latin-1 but the default as UTF-8, so only the
// default may hold characters outside ASCII here. The name serves only to tell which row failed.
struct ReadCase
{
    const char *name;
    const char *section;
    const char *key;
    const char *defaultValue;
    QString expected;
};

TEST_P(ProfileFile, ReadsValuesByTheFormatRules)
{
    const QString p = path();
    // One file serves all the rows below. "Bob" and "BOB" test repeated keys, "[Strings]" and
    // "[strings]" repeated sections, and "[AoA]Clan=5" looks like a header at its start but counts
    // as a key of the section around it.
    writeBytes(p, QByteArray("junk=before any section\r\n"
                             "[Strings]\r\n"
                             "Empty=\r\n"
                             "Padded=   spaced out   \r\n"
                             "Double=\"quoted value\"\r\n"
                             "Single='single'\r\n"
                             "Half=\"not closed\r\n"
                             "Bob=first\r\n"
                             "BOB=second\r\n"
                             "Long=") + QByteArray(200, 'x') + "\r\n"
                             "; Comment=not a key\r\n"
                             "[AoA]Clan=5\r\n"
                             "Eq=a=b\r\n"
                             "[strings]\r\n"
                             "Later=from the second copy\r\n"
                             "[Other]\r\n"
                             "Bob=other section\r\n");

    // The expected values show the order of the rules: "Empty=" is a key that exists, so its row
    // expects an empty string and not "n/a", while the 200 x's of "Long" come back as 127.
    const ReadCase cases[] = {
        {"empty value is not the default", "Strings", "Empty", "n/a", QString()},
        {"blanks trimmed", "Strings", "Padded", "", QStringLiteral("spaced out")},
        {"double quotes removed", "Strings", "Double", "", QStringLiteral("quoted value")},
        {"single quotes removed", "Strings", "Single", "", QStringLiteral("single")},
        {"unbalanced quote kept", "Strings", "Half", "", QStringLiteral("\"not closed")},
        {"key case ignored, first occurrence wins", "Strings", "bob", "", QStringLiteral("first")},
        {"section case ignored", "STRINGS", "Bob", "", QStringLiteral("first")},
        {"cut to 127 characters", "Strings", "Long", "", QString(127, u'x')},
        {"comment line is no key", "Strings", "; Comment", "d", QStringLiteral("d")},
        {"bracketed name is a key", "Strings", "[AoA]Clan", "", QStringLiteral("5")},
        {"value after the first equals sign", "Strings", "Eq", "", QStringLiteral("a=b")},
        {"second copy of a section is not read", "Strings", "Later", "none", QStringLiteral("none")},
        {"sections are separate", "Other", "Bob", "", QStringLiteral("other section")},
        {"key before any section is not read", "Strings", "junk", "d", QStringLiteral("d")},
        {"missing key gives default", "Strings", "Nope", "n/a", QStringLiteral("n/a")},
        {"missing section gives default", "Nope", "Bob", "\u00A7", QStringLiteral("\u00A7")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReadINI(QLatin1String(c.section), QLatin1String(c.key), QString::fromUtf8(c.defaultValue), p),
                  c.expected)
            << c.name;
}

TEST_P(ProfileFile, MissingOrUnreadableFileReadsAsEmpty)
{
    EXPECT_EQ(ReadINI("S", "K", "dflt", path("absent.ini")), "dflt");
    EXPECT_EQ(ReadINI("S", "K", "dflt", dir.path()), "dflt");  // a folder, not a file
    // The default is cut by the same limit as a stored value: 300 characters go in and 127 come
    // out, even though no file was read.
    EXPECT_EQ(ReadINI("S", "K", QString(300, u'd'), path("absent.ini")), QString(127, u'd'));
}

// Here the expected text is the name of a fixture holding the whole file after the write, not a
// value, so a change to any other line fails the case as well.
struct WriteCase
{
    const char *name;
    const char *section;
    const char *key;
    const char *value;
    const char *expected;
};

TEST_P(ProfileFile, WritesChangeOnlyTheirOwnLine)
{
    const WriteCase cases[] = {
        {"replace in place, other lines byte for byte", "UserScores", "bob", "8", "scores_replaced.ini"},
        {"append a key at the end of its section", "userscores", "[AoA]Carl", "3", "scores_appended_key.ini"},
        {"append a missing section at the end", "Awards", "10", "Ten!", "scores_appended_section.ini"},
    };
    for (const auto &c : cases) {
        // Each case starts from a new copy, so an earlier write cannot show up in the bytes
        // compared for a later one.
        const QString p = copyFixture("scores.ini");
        WriteINI(QLatin1String(c.section), QString::fromUtf8(c.key), QString::fromUtf8(c.value), p);
        EXPECT_EQ(readBytes(p), readBytes(fixture(c.expected))) << c.name;
    }
}

// A file keeps the line ends it has: the lines the program adds end as the
// file's own lines do, so a file with LF line ends never gets a CR LF line.
TEST_P(ProfileFile, WriteEndsItsOwnLinesAsTheFileEndsItsLines)
{
    const QString p = copyFixture("lf_noeol.ini");
    WriteINI("a", "n", "5", p);
    EXPECT_EQ(readBytes(p), readBytes(fixture("lf_noeol_written.ini")));

    // Each case writes k=v into section S. In the first, the last line "k=1" has no end, so it
    // must get an LF before "[S]" is added, and the k of section a stays untouched. In the second,
    // the new key goes above the blank line that separates S from T. With no line end to copy, the
    // last case falls back to CR LF.
    const struct
    {
        const char *name;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"LF, a new section after a last line without its end", "[a]\nk=1", "[a]\nk=1\n[S]\nk=v\n"},
        {"LF, a new key", "[S]\nx=1\n\n[T]\n", "[S]\nx=1\nk=v\n\n[T]\n"},
        {"CR LF, a new key", "[S]\r\nx=1\r\n", "[S]\r\nx=1\r\nk=v\r\n"},
        {"no line end at all yet: CR LF", "; one line", "; one line\r\n[S]\r\nk=v\r\n"},
    };
    for (const auto &c : cases) {
        const QString file = path("ends.ini");
        writeBytes(file, c.before);
        WriteINI("S", "k", "v", file);
        EXPECT_EQ(readBytes(file), c.after) << c.name;
    }
}

TEST_P(ProfileFile, WriteCreatesTheFile)
{
    const QString p = path("new.ini");
    WriteINI("UserScores", "Bob", "1", p);
    EXPECT_EQ(readBytes(p), QByteArray("[UserScores]\r\nBob=1\r\n"));
    // A key stored with an empty value differs from a missing key: reading it back must give the
    // empty string and not the default "n/a".
    WriteINI("UserScores", "Empty", "", p);
    EXPECT_EQ(ReadINI("UserScores", "Empty", "n/a", p), "");
    // Blanks around a value do not survive the round trip. Only the value read back is checked,
    // not whether the blanks reach the file.
    WriteINI("UserScores", "Lead", "   padded", p);
    EXPECT_EQ(ReadINI("UserScores", "Lead", "", p), "padded");
}

TEST_P(ProfileFile, ValueNeverSpansLines)
{
    const QString p = path();
    // Each line-break character turns into one blank, so CR LF leaves two and a lone LF leaves
    // one: "one", two blanks, "[Evil]", one blank, "x=1". All of it stays on the line of k, so no
    // section Evil comes into being.
    WriteINI("S", "k", "one\r\n[Evil]\nx=1", p);
    // A second write shows that the file still has a single section: the new key must land
    // directly below k.
    WriteINI("S", "after", "2", p);
    EXPECT_EQ(readBytes(p), QByteArray("[S]\r\nk=one  [Evil] x=1\r\nafter=2\r\n"));
    EXPECT_EQ(ReadINI("Evil", "x", "none", p), "none");
}

TEST_P(ProfileFile, Windows1252FilesAreReadAndWrittenInTheirEncoding)
{
    const QString p = copyFixture("cp1252.ini");
    EXPECT_EQ(ReadINI("BotSettings", "Username", "", p), QStringLiteral("J\u00E4ger"));
    EXPECT_EQ(ReadINI("BotSettings", "Trigger", "", p), QStringLiteral("\u00A7"));
    WriteINI("BotSettings", "Owner", QStringLiteral("M\u00FCller"), p);
    // Comparing bytes catches what reading back could miss: a file converted to UTF-8 as a whole
    // would still give the right names through ReadINI.
    EXPECT_EQ(readBytes(p), readBytes(fixture("cp1252_written.ini")));
}

TEST_P(ProfileFile, LimitCountsCharactersNotBytes)
{
    const QString p = path();
    // The 150 characters take 300 bytes in UTF-8. A limit of 127 bytes would leave 63 whole
    // characters and half of another, while the 127 characters expected below take 254 bytes.
    const QString longText = QString(150, QChar(0x00E9));  // two bytes each in UTF-8
    WriteINI("S", "k", longText, p);
    EXPECT_EQ(ReadINI("S", "k", "", p), QString(127, QChar(0x00E9)));
}

// Names from chat become keys; none of them may change the file's structure.
TEST_P(ProfileFile, HostileKeysNeverChangeOtherEntries)
{
    struct Hostile
    {
        const char *why;
        QString key;
        // True means the key can be written and read back exactly as given. False means the write
        // must be refused and leave the file's bytes unchanged.
        bool storable;
    };
    // The refused names would come back as something else. "Bob=99" with the value -1 would make
    // the line "Bob=99=-1", which reads as Bob with the value "99=-1"; " Bob" would be trimmed to
    // Bob; ";Bob" would be a comment. "[Commands]" can be stored because an equals sign follows it
    // on its line, which makes it a key and not a header. The 400-character name shows that the
    // limit of 127 applies to values and not to keys.
    const Hostile names[] = {
        {"clan tag", QStringLiteral("[AoA]Bob"), true},
        {"brackets alone", QStringLiteral("[Commands]"), true},
        {"section sign", QStringLiteral("\u00A7"), true},
        {"unicode", QStringLiteral("J\u00E4ger\u4E2D"), true},
        {"long", QString(400, u'n'), true},
        {"equals sign", QStringLiteral("Bob=99"), false},
        {"line break", QStringLiteral("Bob\r\n[Commands]\r\nsay=0"), false},
        {"lone LF", QStringLiteral("x\nBob"), false},
        {"NUL", QStringLiteral("Bob") + QChar(0) + QStringLiteral("x"), false},
        {"comment", QStringLiteral(";Bob"), false},
        {"leading blank", QStringLiteral(" Bob"), false},
        {"trailing blank", QStringLiteral("Bob "), false},
        {"empty", QString(), false},
    };
    const QByteArray base("[UserAccess]\r\nBob=5\r\nAlice=1\r\n[Commands]\r\nsay=9\r\n");
    for (const auto &h : names) {
        const QString p = path();
        // Every name starts from the same bytes; otherwise an entry stored for one name would
        // still be there when the next is checked.
        writeBytes(p, base);
        WriteINI("UserAccess", h.key, "-1", p);
        EXPECT_EQ(ReadINI("UserAccess", "Bob", "", p), "5") << h.why;
        EXPECT_EQ(ReadINI("UserAccess", "Alice", "", p), "1") << h.why;
        EXPECT_EQ(ReadINI("Commands", "say", "", p), "9") << h.why;
        // For the refused names this also tests the lookup: asking for " Bob" must give "dflt" and
        // not the 5 stored under Bob, so the requested key is not trimmed to fit.
        EXPECT_EQ(ReadINI("UserAccess", h.key, "dflt", p), h.storable ? "-1" : "dflt") << h.why;
        if (!h.storable) {
            EXPECT_EQ(readBytes(p), base) << h.why;
        }
    }
}

TEST_P(ProfileFile, InterruptedWriteLeavesTheOldFile)
{
    const QString p = copyFixture("scores.ini");
    const QByteArray before = readBytes(p);
    // A file-size limit cuts the write off half way, as a full disk would,
    // and binds even a process running as root.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored,
    // the write fails with an error that the code under test can report.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, which lets the process raise
    // the soft one again without special rights.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The 500-character value alone takes the new contents past 64 bytes. The result is kept in a
    // variable and checked only after the limit and the signal handler are restored, so that test
    // output written to a file is not cut off by the limit too.
    const bool written = modINI::writeChecked("UserScores", "Bob", QString(500, u'9'), p);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(readBytes(p), before);
    // Besides the old contents, the folder's listing has to be unchanged: a half-written temporary
    // file left behind would appear here as a second name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"scores.ini"});
}

TEST_P(ProfileFile, WriteIntoMissingFolderFailsQuietly)
{
    const QString p = dir.filePath("no/such/folder/x.ini");
    EXPECT_FALSE(modINI::writeChecked("S", "k", "v", p));
    WriteINI("S", "k", "v", p);
    EXPECT_FALSE(QFile::exists(p));
}

TEST_P(ProfileFile, RemoveKeyDeletesEveryCopyAndNothingElse)
{
    const QString p = path();
    // The two copies of the key differ in case and both must go, while the key of the same name in
    // [Other] stays.
    writeBytes(p, "[BotSettings]\r\nUsername=a\r\nPassword=secret\r\npassword=again\r\n"
                  "[Other]\r\nPassword=keep\r\n");
    EXPECT_TRUE(modINI::removeKey("BotSettings", "Password", p));
    EXPECT_EQ(readBytes(p), QByteArray("[BotSettings]\r\nUsername=a\r\n[Other]\r\nPassword=keep\r\n"));
}

TEST_P(ProfileFile, ForEachKeySeesWhatReadIniSees)
{
    const QString p = path();
    writeBytes(p, "[Scores]\r\nBob=1\r\nbob=2\r\n  Ann  =  \"3\"  \r\n=9\r\nLong=" + QByteArray(200, 'x')
                      + "\r\n[Other]\r\nCarl=4\r\n[scores]\r\nDan=5\r\n");
    // The map tells upper from lower case. An exact repeat is caught inside the callback, and a
    // "bob" reported next to "Bob" would be an extra entry that fails the comparison with the
    // expected map.
    QMap<QString, QString> seen;
    modINI::forEachKey("SCORES", p, [&](const QString &key, const QString &value) {
        EXPECT_FALSE(seen.contains(key)) << qPrintable(key);
        seen.insert(key, value);
    });
    // First occurrence of each key, of the first section of that name only;
    // a line without a key name is nothing ReadINI could be asked for.
    const QMap<QString, QString> expected{{"Bob", "1"}, {"Ann", "3"}, {"Long", QString(127, u'x')}};
    EXPECT_EQ(seen, expected);
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        EXPECT_EQ(ReadINI("Scores", it.key(), "", p), it.value());
    // For a missing file the callback must not run at all, and the returned count is 0.
    EXPECT_EQ(modINI::forEachKey("S", path("absent.ini"), [](const QString &, const QString &) { ADD_FAILURE(); }),
              0u);
}

TEST_P(ProfileFile, RevisionChangesWithEveryChangeOfContent)
{
    const QString p = path();
    // Zero stands for a file that is not there, so a file that exists must give some other number.
    EXPECT_EQ(modINI::revision(p), 0u);
    WriteINI("S", "k", "1", p);
    const quint64 first = modINI::revision(p);
    EXPECT_NE(first, 0u);
    WriteINI("S", "k", "2", p);
    const quint64 second = modINI::revision(p);
    EXPECT_NE(second, first);
    // The contents go from k=2 to k=3 with the length unchanged and without modINI being told, so
    // neither the size nor a count of its own writes is enough to tell the revisions apart.
    writeBytes(p, "[S]\r\nk=3\r\n");  // by someone else, same size
    EXPECT_NE(modINI::revision(p), second);
    EXPECT_EQ(ReadINI("S", "k", "", p), "3");
    QFile::remove(p);
    EXPECT_EQ(modINI::revision(p), 0u);
}

TEST_P(ProfileFile, WholeFileWriteReplacesTheFileInOnePiece)
{
    const QString p = copyFixture("cp1252.ini");
    EXPECT_EQ(ReadINI("BotSettings", "Username", "", p), QStringLiteral("J\u00E4ger"));  // now cached
    // These sections cover three rules: a section without entries still gets its header, the CR LF
    // inside "a\r\nb" becomes two blanks, and the accented letter is written in UTF-8 although the
    // file being replaced was not.
    const QList<modINI::Section> sections{
        {"Questions", {{"Questions", "2"}, {"Question1", QStringLiteral("Caf\u00E9?")}, {"Answer1", "a\r\nb"}}},
        {"Empty", {}},
    };
    ASSERT_TRUE(modINI::writeFile(sections, p));
    EXPECT_EQ(readBytes(p), QByteArray("[Questions]\r\nQuestions=2\r\nQuestion1=Caf\xC3\xA9?\r\nAnswer1=a  b\r\n"
                                       "[Empty]\r\n"));
    // The read before the write put the old contents in the cache. The old user name coming back
    // here would mean that the write had not replaced them.
    EXPECT_EQ(ReadINI("BotSettings", "Username", "gone", p), "gone");
    EXPECT_EQ(ReadINI("Questions", "Question1", "", p), QStringLiteral("Caf\u00E9?"));

    // A name that cannot be stored writes nothing at all.
    const QByteArray before = readBytes(p);
    // The first entry is valid and only the second is refused, so the write must not stop halfway
    // with Question1 already replaced.
    EXPECT_FALSE(modINI::writeFile({{"Questions", {{"Question1", "x"}, {"Bad=Key", "y"}}}}, p));
    EXPECT_FALSE(modINI::writeFile({{"[Bad]", {}}}, p));
    EXPECT_EQ(readBytes(p), before);
    EXPECT_FALSE(modINI::writeFile(sections, dir.filePath("no/such/folder/x.ini")));
}

TEST_P(ProfileFile, EditChangesSeveralEntriesInOneWrite)
{
    // The sync setting must make no difference to the result. The file is removed at the end of
    // each pass, so the second one starts from a newly created file.
    for (const modINI::Sync sync : {modINI::Sync::Synced, modINI::Sync::Unsynced}) {
        const QString p = path();
        writeBytes(p, "; kept\r\n[A]\r\nBob=1\r\n\r\n[Old 1]\r\nx=1\r\n[B]\r\nBob=7\r\n[old 1]\r\ny=2\r\n");
        // The file is limited to its owner before the edit. If the edit replaced it with a new
        // file of default permissions, the check on group and others below would fail.
        QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_EQ(ReadINI("A", "Bob", "", p), "1");  // cached before the pass when the cache is on
        const bool written = modINI::edit(
            p,
            [](modINI::Edit &file) {
                // A name that occurs twice is listed once, in its first spelling: "[Old 1]" and
                // "[old 1]" give only "Old 1".
                EXPECT_EQ(file.sectionNames(), (QStringList{"A", "Old 1", "B"}));
                EXPECT_TRUE(file.set("A", "bob", "2"));
                EXPECT_EQ(file.value("a", "BOB", ""), "2");  // the pass sees its own changes
                EXPECT_TRUE(file.set("A", "Ann", "5"));
                EXPECT_FALSE(file.set("A", "Bad=Key", "1"));
                EXPECT_FALSE(file.set("[C]", "k", "1"));
                file.removeSection("OLD 1");  // every section of the name
                EXPECT_TRUE(file.set("C", "Bob", "line\r\nbreak"));
                EXPECT_EQ(file.value("Old 1", "x", "gone"), "gone");
                EXPECT_EQ(file.value("B", "Bob", ""), "7");
            },
            sync);
        EXPECT_TRUE(written);
        // Ann goes below Bob but above the blank line, which belongs to section A and therefore
        // outlives the removal of the section after it. The new section C comes last, and the two
        // refused calls leave no trace.
        EXPECT_EQ(readBytes(p), QByteArray("; kept\r\n[A]\r\nBob=2\r\nAnn=5\r\n\r\n[B]\r\nBob=7\r\n"
                                           "[C]\r\nBob=line  break\r\n"));
        EXPECT_EQ(ReadINI("A", "Ann", "", p), "5");
        EXPECT_EQ(ReadINI("Old 1", "x", "gone", p), "gone");
        // Owner, group and others; the "user" flags repeat whichever applies to us.
        EXPECT_EQ(QFileInfo(p).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"file.ini"});
        QFile::remove(p);
    }
}

TEST_P(ProfileFile, EditThatChangesNothingOrCannotWriteLeavesTheFile)
{
    const QString p = path();
    writeBytes(p, "[A]\r\nBob=1\r\n");
    // Moving the file's time back an hour makes any rewrite visible. With a fresh timestamp, a
    // rewrite within the same clock step could leave the time looking unchanged.
    const struct timespec hourAgo{time(nullptr) - 3600, 0};
    const struct timespec times[2] = {hourAgo, hourAgo};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(p).constData(), times, 0), 0);
    const QDateTime before = QFileInfo(p).lastModified();
    // Having nothing to write counts as success: removing an absent section and being refused a
    // key leave no change, so edit returns true and must not touch the file.
    EXPECT_TRUE(modINI::edit(p, [](modINI::Edit &file) {
        file.removeSection("Absent");
        EXPECT_FALSE(file.set("A", " padded", "1"));
        EXPECT_EQ(file.value("A", "Bob", ""), "1");
    }));
    EXPECT_EQ(QFileInfo(p).lastModified(), before);

    EXPECT_FALSE(modINI::edit(dir.filePath("no/such/folder/x.ini"),
                              [](modINI::Edit &file) { file.set("S", "k", "v"); }, modINI::Sync::Unsynced));
    // A missing file in an existing folder is no error: the pass starts with no contents and the
    // file is created, with CR LF line ends.
    EXPECT_TRUE(modINI::edit(path("new.ini"), [](modINI::Edit &file) { file.set("S", "k", "v"); },
                             modINI::Sync::Unsynced));
    EXPECT_EQ(readBytes(path("new.ini")), QByteArray("[S]\r\nk=v\r\n"));
}

// Runs every ProfileFile test with false and then with true, and gives each run a readable ending
// in place of a number.
INSTANTIATE_TEST_SUITE_P(Cache, ProfileFile, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "cached" : "reparsed"; });

// The cache must never hide an edit made on disk by someone else.
class EditOnDisk : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // This initializer uses the folder, so dir must stay declared above it: members are set up in
    // the order of their declaration.
    QString p = dir.filePath("scores.ini");

    // Sets the access and modification times but cannot set the change time, which the system
    // moves to the present on this very call. That leaves a trace of an edit even when the
    // modification time is put back.
    static void setMtime(const QString &path, const struct timespec &t)
    {
        const struct timespec times[2] = {t, t};
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }
    static struct timespec mtimeOf(const QString &path)
    {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mtim;
    }
    // Overwrites the file in place (same inode), as an editor saving over it would.
    static void overwriteInPlace(const QString &path, const QByteArray &bytes)
    {
        // Opening with truncation keeps the inode, unlike putting a new file in its place, so a
        // check for a different inode would not notice this edit. The file is closed on return,
        // which means the bytes can be read by then.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
};

TEST_F(EditOnDisk, EqualSizeEditWithinTheSameTimestampIsSeen)
{
    writeBytes(p, "[UserScores]\r\nBob=1\r\n");
    EXPECT_EQ(ReadINI("UserScores", "Bob", "", p), "1");
    const struct timespec before = mtimeOf(p);
    overwriteInPlace(p, "[UserScores]\r\nBob=2\r\n");
    // Path, inode, size and modification time now all match what the first read saw, and only the
    // digit differs.
    setMtime(p, before);  // a coarse clock would have given the same stamp
    EXPECT_EQ(ReadINI("UserScores", "Bob", "", p), "2");
}

TEST_F(EditOnDisk, EditOfAnOldFileByAnotherProcessIsSeen)
{
    writeBytes(p, "[UserScores]\r\nBob=1\r\n");
    const struct timespec hourAgo{time(nullptr) - 3600, 0};
    setMtime(p, hourAgo);
    EXPECT_EQ(ReadINI("UserScores", "Bob", "", p), "1");
    EXPECT_EQ(ReadINI("UserScores", "Bob", "", p), "1");  // served from the index now

    QProcess editor;
    // The path is passed as the argument $0 and not pasted into the command, so characters in it
    // that mean something to the shell do no harm. The doubled backslashes leave it to printf to
    // produce CR and LF.
    editor.start("/bin/sh", {"-c", "printf '[UserScores]\\r\\nBob=7\\r\\n' > \"$0\"", p});
    ASSERT_TRUE(editor.waitForFinished(10000));
    EXPECT_EQ(ReadINI("UserScores", "Bob", "", p), "7");

    // Same size, and the old timestamp put back: the change time still tells.
    overwriteInPlace(p, "[UserScores]\r\nBob=8\r\n");
    setMtime(p, hourAgo);
    EXPECT_EQ(ReadINI("UserScores", "Bob", "", p), "8");
}

TEST_F(EditOnDisk, OwnWritesAndForeignEditsInterleave)
{
    WriteINI("UserScores", "Bob", "1", p);
    WriteINI("UserScores", "Alice", "2", p);
    overwriteInPlace(p, "[UserScores]\r\nBob=5\r\nCarl=3\r\n");
    EXPECT_EQ(ReadINI("UserScores", "Alice", "none", p), "none");
    // The write has to start from what is on disk now. Working from the contents left by the two
    // earlier writes, it would bring back Alice=2 and Bob=1 and lose the Bob=5 of the foreign
    // edit.
    WriteINI("UserScores", "Carl", "4", p);
    EXPECT_EQ(readBytes(p), QByteArray("[UserScores]\r\nBob=5\r\nCarl=4\r\n"));
    QFile::remove(p);
    EXPECT_EQ(ReadINI("UserScores", "Bob", "gone", p), "gone");
}

} // namespace
