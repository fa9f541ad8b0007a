#pragma once
// Waits of the program's own policy (when to connect again, how long a
// logon must last to count as settled). Whoever owns the time decides how
// they run: the window's event loop in the program, a virtual clock in
// tests.
#include <QObject>
#include <QHash>
#include <QTimer>
#include <functional>

class Scheduler
{
public:
    using Callback = std::function<void()>;
    using Handle = quint64;

    virtual ~Scheduler() = default;
    // Runs `callback` once, `ms` from now. The handle is never 0.
    virtual Handle start(int ms, Callback callback) = 0;
    // Harmless for a handle that has run or was cancelled already, and for 0.
    virtual void cancel(Handle handle) = 0;
    // Milliseconds until that callback runs; -1 when it no longer waits.
    virtual qint64 remaining(Handle handle) const = 0;
};

// A wait that doubles with each try: `firstMs` for try 1, never more than
// `longestMs`.
int DoublingWaitMs(int firstMs, int longestMs, int tryNumber);

// The event loop's timers.
class TimerScheduler : public QObject, public Scheduler
{
public:
    explicit TimerScheduler(QObject *parent = nullptr) : QObject(parent) {}
    Handle start(int ms, Callback callback) override;
    void cancel(Handle handle) override;
    qint64 remaining(Handle handle) const override;

private:
    QHash<Handle, QTimer *> m_timers;
    Handle m_next = 1;
};

// A one-shot wait of the connection component on its clock. Given a
// scheduler, the wait runs there, in the scheduler's milliseconds, so the
// whole program can follow one virtual clock; without one it is an event
// loop timer of the real milliseconds the caller works out (the clock may
// run scaled).
class ClockWait
{
public:
    ClockWait(QObject *owner, Scheduler *scheduler, Qt::TimerType type = Qt::CoarseTimer);
    ~ClockWait() { stop(); }
    ClockWait(const ClockWait &) = delete;
    ClockWait &operator=(const ClockWait &) = delete;

    void onDue(std::function<void()> due) { m_due = std::move(due); }
    // `clockMs` on the scheduler's clock; `realMs` on the event loop's.
    void start(qint64 clockMs, int realMs);
    void stop();
    bool isActive() const { return m_scheduler ? m_handle != 0 : m_timer.isActive(); }

private:
    Scheduler *m_scheduler;
    QTimer m_timer;
    Scheduler::Handle m_handle = 0;
    std::function<void()> m_due;
};
