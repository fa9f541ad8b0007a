/*
 * Reads and saves the bot's password through a secret store, with the settings file's old key as a
 * fallback for reading. Most tests use a store in memory that can be made unreachable or told to
 * hold its reads. The last test uses the keychain store with a job that answers after a set delay,
 * to cover writes whose answer comes after the caller stopped waiting. Those tests need a running
 * event loop, since answers arrive by timer.
 */
#include "Eventually.h"
#include "DataFiles.h"
#include "FileBytes.h"
#include "SecretStore.h"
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
    DataFiles files{dir.path()};
    MemorySecretStore store;
};

TEST_F(PasswordTest, ReadPrefersTheStoreThenTheOldKeyThenNone)
{
    // Asks afresh at every call, so each check sees the store and the file as they are at that
    // moment.
    auto read = [&] { return ReadPasswordAndWait(store, files); };
    EXPECT_EQ(read().password, std::nullopt);
    EXPECT_TRUE(read().storeError.isEmpty());
    WriteINI("BotSettings", "Password", "fromfile", files.configFile());
    EXPECT_EQ(read().password, "fromfile");
    EXPECT_TRUE(read().fromOldKey);
    store.entries.insert(PasswordEntryName(dir.path()), "fromstore");
    EXPECT_EQ(read().password, "fromstore");
    EXPECT_FALSE(read().fromOldKey);
    // With the store out of reach the old key is used, but the error is passed along too, so a
    // caller can tell this from a store that merely has no entry.
    store.reachable = false;
    EXPECT_EQ(read().password, "fromfile");
    EXPECT_FALSE(read().storeError.isEmpty());
}

// What an older save stored for a field it showed as "n/a", or an empty
// field, is no password to log on with.
TEST_F(PasswordTest, NotSetAndEmptyAreNoPassword)
{
    // Both places get the same value, so neither the store nor the fallback can supply a password.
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
    // The reader is destroyed while its read is still held; releasing first would answer it and
    // test nothing.
    gone.reset();
    // Two reads were held, but only the one whose reader still exists is counted and answered.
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
    // Only the Password line is gone; the other keys keep their order and bytes.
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
    // The old key is still there: it is removed only once the store has taken the new password,
    // otherwise a failed save would lose both.
    EXPECT_EQ(readBytes(files.configFile()), QByteArray("[BotSettings]\r\nPassword=old\r\n"));
}

TEST(PasswordEntryNameTest, OnePerProgramDirectory)
{
    QTemporaryDir a, b;
    EXPECT_NE(PasswordEntryName(a.path()), PasswordEntryName(b.path()));
    // A trailing slash must not change the entry name, or the password would seem lost when the
    // same folder is given in another form.
    EXPECT_EQ(PasswordEntryName(a.path()), PasswordEntryName(a.path() + "/"));
}

} // namespace

namespace {

// A write that the store answers only `afterMs` later, as a keyring does
// that first asks the operator to create or unlock it.
class SlowWrite : public PendingWrite
{
public:
    SlowWrite(int afterMs, QString error) : m_afterMs(afterMs), m_error(std::move(error)) {}
    void start() override
    {
        // With the job as its context the timer is dropped if the job is destroyed first, so the
        // callback cannot use a dead object.
        QTimer::singleShot(m_afterMs, this, [this] { emit finished(m_error); });
    }

private:
    int m_afterMs;
    QString m_error;
};

class SlowKeychain : public KeychainSecretStore
{
public:
    SlowKeychain(int timeoutMs, int answerMs, QString error = {})
        : KeychainSecretStore(timeoutMs), m_answerMs(answerMs), m_error(std::move(error))
    {
    }

protected:
    // Puts the delayed job in place of the real keychain write, so waiting, timing out and late
    // reporting run as they are in the base class.
    PendingWrite *newWrite(const QString &, const QString &) override { return new SlowWrite(m_answerMs, m_error); }

private:
    int m_answerMs;
    QString m_error;
};

// The answer that comes after the wait gave up reaches a living job, and is
// told; with nobody left to tell, it is dropped without harm.
TEST(KeychainWrite, ALateAnswerIsToldAndNeverReachesAGoneWaiter)
{
    QObject window;
    QStringList told;
    {
        // The write gives up after 50 ms and the answer comes at 200 ms. By then the store has
        // left this block, so the job and its report must not depend on it.
        SlowKeychain store(50, 200);
        store.setLateReport(&window, [&](const QString &text) { told << text; });
        QString error;
        EXPECT_FALSE(store.write("password:/x", "secret", &error));
        EXPECT_EQ(error, "The secret store did not answer in time.");
    }
    // Waits for up to 5 seconds while events run; without them the timer would not fire.
    ASSERT_EVENTUALLY_EQ(told.size(), 1, 5000);
    EXPECT_EQ(told.first(), "The secret store answered late: the password is stored now.");

    // A late refusal is reported as well, with its reason. The list keeps the first message, hence
    // the expected size of 2.
    SlowKeychain refusing(50, 200, "the keyring is locked");
    refusing.setLateReport(&window, [&](const QString &text) { told << text; });
    EXPECT_FALSE(refusing.write("password:/x", "secret", nullptr));
    ASSERT_EVENTUALLY_EQ(told.size(), 2, 5000);
    EXPECT_TRUE(told.last().contains("was not stored (the keyring is locked)"));

    auto gone = std::make_unique<QObject>();
    SlowKeychain orphan(50, 200);
    orphan.setLateReport(gone.get(), [&](const QString &text) { told << text; });
    EXPECT_FALSE(orphan.write("password:/x", "secret", nullptr));
    // The receiver goes after the write gave up but before the answer at 200 ms.
    gone.reset();
    // The wait of 400 ms goes well beyond the answer, so a report that was still delivered would
    // have raised the count above 2.
    QTest::qWait(400);
    EXPECT_EQ(told.size(), 2);

    // Here the answer after 10 ms falls inside the limit of 1000 ms, so write itself returns the
    // result.
    SlowKeychain quick(1000, 10);
    QString error;
    EXPECT_TRUE(quick.write("password:/x", "secret", &error)) << qPrintable(error);
}

} // namespace
