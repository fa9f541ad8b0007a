// The password file: used only when its owner alone can read it, its first
// line only, and its text never in a message.
#include "PasswordFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The mode reaches the disk for rows that write a file; for the missing file and the folder it has
// no effect. An accepted row leaves why empty, since the test looks at it just when password is
// nullopt.
struct FileCase
{
    const char *name;
    const char *content;  // nullptr: no such file; "<dir>": a folder
    QFile::Permissions mode;
    std::optional<QString> password;
    const char *why;  // in the refusal
};

// googletest finds this through the namespace of its argument, so it has to stay beside FileCase;
// without it a failing row would print as raw bytes.
void PrintTo(const FileCase &c, std::ostream *os) { *os << c.name; }

class PasswordFileTest : public ::testing::TestWithParam<FileCase>
{
};

constexpr auto kOwner = QFile::ReadOwner | QFile::WriteOwner;

TEST_P(PasswordFileTest, ReadsOrRefuses)
{
    const FileCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("password");
    // The wrapping in QByteArray makes this compare text; on two bare char pointers == would
    // compare addresses.
    if (c.content && QByteArray(c.content) == "<dir>") {
        ASSERT_TRUE(QDir().mkdir(path));
    } else if (c.content) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        // Set after the write, because an ordinary user could not open a file for writing that is
        // already limited to ReadOwner, and set explicitly so that the umask does not decide the
        // outcome.
        ASSERT_TRUE(f.setPermissions(c.mode));
    }
    QString error;
    EXPECT_EQ(ReadPasswordFile(path, &error), c.password);
    if (c.password) {
        EXPECT_TRUE(error.isEmpty());
    } else {
        EXPECT_TRUE(error.contains(QLatin1String(c.why))) << qPrintable(error);
        EXPECT_TRUE(error.contains(path)) << qPrintable(error);
        // The refused rows that hold text hold hunter2, in EmptyFirstLine on the second line, so
        // this stem would show up if file text got into the message.
        EXPECT_FALSE(error.contains(QLatin1String("hunter"))) << qPrintable(error);
        EXPECT_FALSE(error.contains(QLatin1Char('\n')));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordFileTest,
    ::testing::Values(
        FileCase{"OwnerReadWrite", "hunter2\n", kOwner, QStringLiteral("hunter2"), ""},
        FileCase{"OwnerReadOnlyNoLineEnd", "hunter2", QFile::ReadOwner, QStringLiteral("hunter2"), ""},
        FileCase{"FirstLineOnly", "hunter2\r\nsecond line\n", kOwner, QStringLiteral("hunter2"), ""},
        FileCase{"BlanksArePartOfIt", " hunter 2 \n", kOwner, QStringLiteral(" hunter 2 "), ""},
        FileCase{"Utf8", "h\xC3\xBCnter\n", kOwner, QStringLiteral("h\u00FCnter"), ""},
        FileCase{"GroupCanRead", "hunter2\n", kOwner | QFile::ReadGroup, std::nullopt, "readable by other users"},
        FileCase{"WorldCanRead", "hunter2\n", kOwner | QFile::ReadGroup | QFile::ReadOther, std::nullopt,
                 "readable by other users"},
        FileCase{"Empty", "", kOwner, std::nullopt, "empty"},
        FileCase{"EmptyFirstLine", "\nhunter2\n", kOwner, std::nullopt, "empty"},
        FileCase{"Missing", nullptr, kOwner, std::nullopt, "no such file"},
        FileCase{"Folder", "<dir>", kOwner, std::nullopt, "not a regular file"}),
    [](const auto &info) { return info.param.name; });

// A copy, as systemd hands a credential over, is named after the file the
// operator wrote, and then as itself.
TEST(PasswordFileOrigin, ARefusedCopyNamesItsOriginFirst)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath("password");
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Readable by its owner alone, the file passes the permission check, so the refusal comes from
    // its being empty.
    ASSERT_TRUE(f.setPermissions(QFile::ReadOwner));
    QString error;
    EXPECT_EQ(ReadPasswordFile(copy, &error, "/home/op/.config/brainwick-password"), std::nullopt);
    EXPECT_EQ(error, "password file /home/op/.config/brainwick-password (read as its copy " + copy + "): empty");
}

} // namespace
