#include "DataFiles.h"
#include "FileBytes.h"
#include "SecretStore.h"
#include "modINI.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class PasswordTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    DataFiles files{dir.path()};
    MemorySecretStore store;
};

TEST_F(PasswordTest, ReadPrefersTheStoreThenTheOldKeyThenNone)
{
    auto read = [&] { return ReadPasswordAndWait(store, files); };
    EXPECT_EQ(read().password, std::nullopt);
    EXPECT_TRUE(read().storeError.isEmpty());
    WriteINI("BotSettings", "Password", "fromfile", files.configFile());
    EXPECT_EQ(read().password, "fromfile");
    EXPECT_TRUE(read().fromOldKey);
    store.entries.insert(PasswordEntryName(dir.path()), "fromstore");
    EXPECT_EQ(read().password, "fromstore");
    EXPECT_FALSE(read().fromOldKey);
    store.reachable = false;
    EXPECT_EQ(read().password, "fromfile");
    EXPECT_FALSE(read().storeError.isEmpty());
}

// What an older save stored for a field it showed as "n/a", or an empty
// field, is no password to log on with.
TEST_F(PasswordTest, NotSetAndEmptyAreNoPassword)
{
    for (const QString &stored : {QStringLiteral("n/a"), QString()}) {
        store.entries.insert(PasswordEntryName(dir.path()), stored);
        WriteINI("BotSettings", "Password", stored, files.configFile());
        EXPECT_EQ(ReadPasswordAndWait(store, files).password, std::nullopt) << qPrintable(stored);
    }
}

// A read that waits: answered only when released, and never to a reader
// that has gone away.
TEST_F(PasswordTest, HeldReadAnswersLaterAndNotToAGoneReader)
{
    store.holdReads = true;
    store.entries.insert(PasswordEntryName(dir.path()), "later");
    QStringList answers;
    auto gone = std::make_unique<QObject>();
    QObject stays;
    ReadPassword(store, files, gone.get(), [&](const PasswordRead &r) { answers << "gone:" + r.password.value_or(""); });
    ReadPassword(store, files, &stays, [&](const PasswordRead &r) { answers << "stays:" + r.password.value_or(""); });
    EXPECT_TRUE(answers.isEmpty());
    gone.reset();
    EXPECT_EQ(store.releaseReads(), 1);
    EXPECT_EQ(answers, QStringList{"stays:later"});
}

TEST_F(PasswordTest, SaveMovesTheOldKeyIntoTheStore)
{
    QFile f(files.configFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[BotSettings]\r\nUsername=bot\r\nPassword=hunter2\r\nOwner=me\r\n");
    f.close();

    QString error;
    ASSERT_TRUE(SavePassword(store, files, "hunter3", &error)) << qPrintable(error);
    EXPECT_EQ(store.entries.value(PasswordEntryName(dir.path())), "hunter3");
    EXPECT_EQ(readBytes(files.configFile()), QByteArray("[BotSettings]\r\nUsername=bot\r\nOwner=me\r\n"));
    EXPECT_EQ(ReadPasswordAndWait(store, files).password, "hunter3");
}

TEST_F(PasswordTest, UnreachableStoreFailsAndWritesNothingInTheClear)
{
    QFile f(files.configFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[BotSettings]\r\nPassword=old\r\n");
    f.close();
    store.reachable = false;
    QString error;
    EXPECT_FALSE(SavePassword(store, files, "brandnew", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains("brandnew"));
    EXPECT_FALSE(readBytes(files.configFile()).contains("brandnew"));
    EXPECT_EQ(readBytes(files.configFile()), QByteArray("[BotSettings]\r\nPassword=old\r\n"));
}

TEST(PasswordEntryNameTest, OnePerProgramDirectory)
{
    QTemporaryDir a, b;
    EXPECT_NE(PasswordEntryName(a.path()), PasswordEntryName(b.path()));
    EXPECT_EQ(PasswordEntryName(a.path()), PasswordEntryName(a.path() + "/"));
}

} // namespace
