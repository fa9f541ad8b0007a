// Runs against a real Secret Service: tests/storage/with_keyring starts a
// private D-Bus session and gnome-keyring with a throwaway HOME around it.
#include "DataFiles.h"
#include "SecretStore.h"

#include <QFile>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(KeychainSecretStoreTest, PasswordRoundTripsThroughTheRealStore)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    QTemporaryDir dir;
    DataFiles files(dir.path());
    KeychainSecretStore store;

    QString error;
    const PasswordRead none = ReadPasswordAndWait(store, files);
    EXPECT_FALSE(none.password.has_value());
    EXPECT_TRUE(none.storeError.isEmpty()) << qPrintable(none.storeError);

    ASSERT_TRUE(SavePassword(store, files, QStringLiteral("s3cr\u00E9t pass"), &error)) << qPrintable(error);
    EXPECT_EQ(ReadPasswordAndWait(store, files).password, QStringLiteral("s3cr\u00E9t pass"));

    // A second install keeps its own entry.
    QTemporaryDir other;
    DataFiles otherFiles(other.path());
    EXPECT_EQ(ReadPasswordAndWait(store, otherFiles).password, std::nullopt);
    ASSERT_TRUE(SavePassword(store, otherFiles, "other", &error)) << qPrintable(error);
    EXPECT_EQ(ReadPasswordAndWait(store, files).password, QStringLiteral("s3cr\u00E9t pass"));
}

// The read does not wait: the caller goes on at once and the answer comes
// from the event loop.
TEST(KeychainSecretStoreTest, ReadAnswersFromTheEventLoop)
{
    QTemporaryDir dir;
    DataFiles files(dir.path());
    KeychainSecretStore store;
    QString error;
    ASSERT_TRUE(SavePassword(store, files, "async", &error)) << qPrintable(error);

    std::optional<PasswordRead> answer;
    QObject context;
    ReadPassword(store, files, &context, [&](const PasswordRead &r) { answer = r; });
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    EXPECT_EQ(answer->password, "async");
}
