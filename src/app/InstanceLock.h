#pragma once
// One running instance per program directory: every instance started from
// the same folder works on the same data files.
#include <QLockFile>
#include <QString>

class InstanceLock
{
public:
    explicit InstanceLock(const QString &programDir);

    // False only when another live instance holds the lock. A lock left by
    // an instance that crashed is taken over; a folder where no lock can be
    // written does not keep the program from running.
    bool tryAcquire();

    static QString lockPath(const QString &programDir);

private:
    QLockFile m_lock;
};
