// Runs against a real Secret Service: tests/storage/with_keyring starts a
// private D-Bus session and gnome-keyring with a throwaway HOME around it.
#include "DataFiles.h"
#include "SecretStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(KeychainSecretStoreTest, PasswordRoundTripsThroughTheRealStore)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    QTemporaryDir dir;
    DataFiles files(dir.path());
    KeychainSecretStore store;

    QString error;
    EXPECT_FALSE(store.read(PasswordEntryName(dir.path()), &error).has_value());
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);

    ASSERT_TRUE(SavePassword(store, files, QStringLiteral("s3cr\u00E9t pass"), &error)) << qPrintable(error);
    EXPECT_EQ(ReadPassword(store, files), QStringLiteral("s3cr\u00E9t pass"));
    EXPECT_FALSE(QFile::exists(files.configFile()) && QFile(files.configFile()).size() > 0
                 && ReadPassword(store, files).isEmpty());

    // A second install keeps its own entry.
    QTemporaryDir other;
    DataFiles otherFiles(other.path());
    EXPECT_EQ(ReadPassword(store, otherFiles), "n/a");
    ASSERT_TRUE(SavePassword(store, otherFiles, "other", &error)) << qPrintable(error);
    EXPECT_EQ(ReadPassword(store, files), QStringLiteral("s3cr\u00E9t pass"));
}
