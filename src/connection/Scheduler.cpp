#include "Scheduler.h"

#include <QTimer>

#include <limits>
#include <utility>

Scheduler::Handle TimerScheduler::start(int ms, Callback callback)
{
    const Handle handle = m_next++;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    // Waits of minutes: a coarse timer could be off by seconds.
    timer->setTimerType(Qt::PreciseTimer);
    m_timers.insert(handle, timer);
    connect(timer, &QTimer::timeout, this, [this, handle, callback = std::move(callback)] {
        // Gone from the table before the callback runs, which may well
        // start the next wait.
        if (QTimer *t = m_timers.take(handle))
            t->deleteLater();
        callback();
    });
    timer->start(qMax(0, ms));
    return handle;
}

void TimerScheduler::cancel(Handle handle)
{
    if (QTimer *t = m_timers.take(handle)) {
        t->stop();
        t->deleteLater();
    }
}

qint64 TimerScheduler::remaining(Handle handle) const
{
    const QTimer *t = m_timers.value(handle);
    return t ? qMax(0, t->remainingTime()) : -1;
}

int DoublingWaitMs(int firstMs, int longestMs, int tryNumber)
{
    qint64 ms = firstMs;
    for (int i = 1; i < tryNumber && ms < longestMs; ++i)
        ms *= 2;
    return int(qMin<qint64>(ms, longestMs));
}

ClockWait::ClockWait(QObject *owner, Scheduler *scheduler, Qt::TimerType type) : m_scheduler(scheduler)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(type);
    QObject::connect(&m_timer, &QTimer::timeout, owner, [this] {
        if (m_due)
            m_due();
    });
}

void ClockWait::start(qint64 clockMs, int realMs)
{
    if (!m_scheduler) {
        m_timer.start(qMax(0, realMs));
        return;
    }
    m_scheduler->cancel(std::exchange(m_handle, 0));
    m_handle = m_scheduler->start(int(qBound<qint64>(0, clockMs, qint64(std::numeric_limits<int>::max()))), [this] {
        m_handle = 0;
        if (m_due)
            m_due();
    });
}

void ClockWait::stop()
{
    m_timer.stop();
    if (m_scheduler)
        m_scheduler->cancel(std::exchange(m_handle, 0));
}
