/*
 * Runs the real program twice from one folder and checks that a single instance holds it. The lock
 * file is the link between test and program: the pid in it tells which process owns the folder.
 * Each test waits for that pid before its next step, because a started process has not necessarily
 * taken the lock yet.
 */
#include "InstanceLock.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The real program, copied into a folder of its own so that the folder is
// its program directory and no other run of the tests shares it.
class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        program = dir.filePath(QStringLiteral("brainwick"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(BRAINWICK_BINARY_DIR "/brainwick"), program));
        QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    }

    void TearDown() override
    {
        // Also reached when an ASSERT ends a test early, so no instance outlives its test or keeps
        // running in a folder about to be deleted.
        for (QProcess *p : {&first, &second}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    void start(QProcess &process)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Lets the windowed program start on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(program, {});
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Pid written into the lock file, 0 when there is none.
    qint64 lockOwner() const
    {
        QFile lock(InstanceLock::lockPath(dir.path()));
        if (!lock.open(QIODevice::ReadOnly))
            return 0;
        return lock.readLine().trimmed().toLongLong();
    }

    bool waitForLockOwner(const QProcess &process) const
    {
        // Reads the file afresh on each round and keeps Qt events running in between, for up to 20
        // s.
        return QTest::qWaitFor([&] { return lockOwner() == process.processId(); }, 20000);
    }

    // Declared before the processes and therefore destroyed after them.
    QTemporaryDir dir;
    QString program;
    QProcess first, second;
};

} // namespace

TEST_F(SingleInstanceTest, SecondStartEndsAtOnceAndLeavesTheFirstRunning)
{
    start(first);
    // Without this wait the two starts would race, and the second could win the lock.
    ASSERT_TRUE(waitForLockOwner(first));

    start(second);
    ASSERT_TRUE(second.waitForFinished(20000)) << "the second instance must not stay";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(lockOwner(), first.processId());
}

TEST_F(SingleInstanceTest, LockOfACrashedInstanceDoesNotBlock)
{
    start(first);
    ASSERT_TRUE(waitForLockOwner(first));
    first.kill();  // no chance to remove its lock
    ASSERT_TRUE(first.waitForFinished(10000));
    // Makes sure the case is real: without a left-over lock file the second start would prove
    // nothing.
    ASSERT_TRUE(QFile::exists(InstanceLock::lockPath(dir.path())));

    start(second);
    // The new pid in the file shows that the stale lock was taken over, not merely ignored.
    EXPECT_TRUE(waitForLockOwner(second));
    EXPECT_EQ(second.state(), QProcess::Running);
}
