#include "InstanceLock.h"

InstanceLock::InstanceLock(const QString &programDir) : m_lock(lockPath(programDir))
{
    // The default would call a lock older than 30 seconds stale even while
    // its owner still runs; only a dead owner should free it.
    m_lock.setStaleLockTime(0);
}

QString InstanceLock::lockPath(const QString &programDir)
{
    return programDir + QStringLiteral("/brainwick.lock");
}

bool InstanceLock::tryAcquire()
{
    if (m_lock.tryLock(0))
        return true;
    return m_lock.error() != QLockFile::LockFailedError;
}
