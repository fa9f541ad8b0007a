#include "DataFiles.h"
#include "FileBytes.h"
#include "SecretStore.h"
#include "modINI.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PasswordTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    DataFiles files{dir.path()};
    MemorySecretStore store;
};

TEST_F(PasswordTest, ReadPrefersTheStoreThenTheOldKeyThenNotSet)
{
    EXPECT_EQ(ReadPassword(store, files), "n/a");
    WriteINI("BotSettings", "Password", "fromfile", files.configFile());
    EXPECT_EQ(ReadPassword(store, files), "fromfile");
    store.entries.insert(PasswordEntryName(dir.path()), "fromstore");
    EXPECT_EQ(ReadPassword(store, files), "fromstore");
    store.reachable = false;
    EXPECT_EQ(ReadPassword(store, files), "fromfile");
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
    EXPECT_EQ(ReadPassword(store, files), "hunter3");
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
