/*
 * Tests how the bot's password is read, saved and moved out of config.ini, first against an
 * in-memory store and then against a keychain with set delays. The fixture tests switch the store
 * between reachable, unreachable and held, and look at both the store's entries and the bytes of
 * the file. The keychain tests run on real timers: they set a limit for the wait and a time for
 * the answer, then check the result, the notice and the late report.
 */
#include "Eventually.h"
#include "DataFiles.h"
#include "FileBytes.h"
#include "SecretStore.h"
#include "SlowKeychain.h"
#include "modINI.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

class PasswordTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Takes its path from `dir`, which therefore has to be declared first.
    DataFiles files{dir.path()};
    MemorySecretStore store;
};

TEST_F(PasswordTest, ReadPrefersTheStoreThenTheOldKeyThenNone)
{
    // Reads afresh at each call, so every step below sees the store and the file as they stand
    // then.
    auto read = [&] { return ReadPasswordAndWait(store, files); };
    EXPECT_EQ(read().password, std::nullopt);
    EXPECT_TRUE(read().storeError.isEmpty());
    WriteINI("BotSettings", "Password", "fromfile", files.configFile());
    EXPECT_EQ(read().password, "fromfile");
    EXPECT_TRUE(read().fromOldKey);
    // The old key is still in the file, so this shows that the store wins when both hold a
    // password.
    store.entries.insert(PasswordEntryName(dir.path()), "fromstore");
    EXPECT_EQ(read().password, "fromstore");
    EXPECT_FALSE(read().fromOldKey);
    store.reachable = false;
    // The fallback still delivers a password, so only `storeError` tells the caller that the store
    // could not be asked.
    EXPECT_EQ(read().password, "fromfile");
    EXPECT_FALSE(read().storeError.isEmpty());
}

// What an older save stored for a field it showed as "n/a", or an empty
// field, is no password to log on with.
TEST_F(PasswordTest, NotSetAndEmptyAreNoPassword)
{
    // Each value goes into both places, so a rejected store entry cannot be covered up by a usable
    // old key.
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
    // Held by pointer so that the reader can be destroyed while its read is still waiting.
    auto gone = std::make_unique<QObject>();
    QObject stays;
    ReadPassword(store, files, gone.get(), [&](const PasswordRead &r) { answers << "gone:" + r.password.value_or(""); });
    ReadPassword(store, files, &stays, [&](const PasswordRead &r) { answers << "stays:" + r.password.value_or(""); });
    EXPECT_TRUE(answers.isEmpty());
    gone.reset();
    // Two reads were held, but only the one whose reader still lives is counted and answered.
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
    // Only the Password line goes; the lines around it and their CRLF endings must stay byte for
    // byte.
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
    // The old password must survive a failed save, or the bot would be left with none at all.
    EXPECT_EQ(readBytes(files.configFile()), QByteArray("[BotSettings]\r\nPassword=old\r\n"));
}

TEST(PasswordEntryNameTest, OnePerProgramDirectory)
{
    QTemporaryDir a, b;
    EXPECT_NE(PasswordEntryName(a.path()), PasswordEntryName(b.path()));
    // A trailing slash must not change the name, or the same directory would lose sight of its
    // stored password.
    EXPECT_EQ(PasswordEntryName(a.path()), PasswordEntryName(a.path() + "/"));
}

} // namespace

namespace {

// The answer that comes after the wait gave up reaches a living job, and is
// told; with nobody left to tell, it is dropped without harm.
TEST(KeychainWrite, ALateAnswerIsToldAndNeverReachesAGoneWaiter)
{
    QObject window;
    QStringList told;
    {
        // The write gives up after 50 ms and the answer comes at 200 ms. The store is destroyed at
        // the end of this block, before that answer, so the report must not depend on the store
        // object.
        SlowKeychain store(50, 200);
        store.setLateReport(&window, [&](const QString &text) { told << text; });
        QString error;
        EXPECT_FALSE(store.write("password:/x", "secret", &error));
        EXPECT_EQ(error, "The secret store did not answer in time.");
    }
    // Runs the event loop, without which the late answer could not be delivered.
    ASSERT_EVENTUALLY_EQ(told.size(), 1, 5000);
    EXPECT_EQ(told.first(), "The secret store answered late: the password is stored now.");

    SlowKeychain refusing(50, 200, "the keyring is locked");
    refusing.setLateReport(&window, [&](const QString &text) { told << text; });
    EXPECT_FALSE(refusing.write("password:/x", "secret", nullptr));
    ASSERT_EVENTUALLY_EQ(told.size(), 2, 5000);
    // A late refusal is reported too, with the keychain's own reason, so the user does not take
    // the password for stored.
    EXPECT_TRUE(told.last().contains("was not stored (the keyring is locked)"));

    auto gone = std::make_unique<QObject>();
    SlowKeychain orphan(50, 200);
    orphan.setLateReport(gone.get(), [&](const QString &text) { told << text; });
    EXPECT_FALSE(orphan.write("password:/x", "secret", nullptr));
    // Destroyed after the write gave up but before the answer at 200 ms, which is the gap under
    // test.
    gone.reset();
    // Nothing will arrive to wait for, so this waits a fixed time, twice the 200 ms the answer
    // takes.
    QTest::qWait(400);
    EXPECT_EQ(told.size(), 2);

    SlowKeychain quick(1000, 10);
    QString error;
    EXPECT_TRUE(quick.write("password:/x", "secret", &error)) << qPrintable(error);
}

// A store that keeps the bot waiting (its prompt open on the desktop) is
// waited for, and said once to be waited for; one that answers at once is
// not mentioned.
TEST(KeychainWrite, AStoreThatAsksOnTheDesktopIsWaitedForAndSaidOnce)
{
    QObject window;
    QStringList notices, late;
    // The notice is due after 20 ms, the answer after 300 ms and the limit is 5000 ms, so the
    // write is announced and still succeeds.
    SlowKeychain asking(5000, 300, {}, 20);
    asking.setWaitNotice(&window, [&](const QString &text) { notices << text; });
    asking.setLateReport(&window, [&](const QString &text) { late << text; });
    QString error;
    EXPECT_TRUE(asking.write("password:/x", "secret", &error)) << qPrintable(error);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().startsWith("Waiting for the secret store")) << qPrintable(notices.first());
    // The answer came within the limit, so it is the write's own result and not a late report.
    EXPECT_TRUE(late.isEmpty());

    SlowKeychain quick(5000, 5, {}, 200);
    quick.setWaitNotice(&window, [&](const QString &text) { notices << text; });
    EXPECT_TRUE(quick.write("password:/x", "secret", &error)) << qPrintable(error);
    // Waits past the 200 ms at which the notice would have been due, to catch one left pending
    // after the 5 ms answer.
    QTest::qWait(300);
    EXPECT_EQ(notices.size(), 1);
}

TEST(KeychainRead, AReadKeptWaitingIsSaidOnceAndStillAnswered)
{
    QObject window;
    QStringList notices;
    SlowKeychain asking(5000, 300, {}, 20);
    asking.readResult = SecretRead{QStringLiteral("secret"), QString()};
    asking.setWaitNotice(&window, [&](const QString &text) { notices << text; });
    std::optional<SecretRead> answer;
    asking.read("password:/x", &window, [&](const SecretRead &r) { answer = r; });
    ASSERT_EVENTUALLY(answer.has_value(), 5000);
    EXPECT_EQ(answer->secret, QStringLiteral("secret"));
    EXPECT_TRUE(answer->error.isEmpty());
    ASSERT_EQ(notices.size(), 1);
    // Five times the 20 ms notice delay, so a notice that repeated itself would show up.
    QTest::qWait(100);
    EXPECT_EQ(notices.size(), 1);

    // Past the limit it still counts as unreadable, as before.
    SlowKeychain silent(50, 400);
    // Clears the first answer; otherwise the wait below would end at once on the old value.
    answer.reset();
    silent.read("password:/x", &window, [&](const SecretRead &r) { answer = r; });
    ASSERT_EVENTUALLY(answer.has_value(), 5000);
    EXPECT_EQ(answer->error, kSecretStoreNoAnswer);
}

} // namespace
