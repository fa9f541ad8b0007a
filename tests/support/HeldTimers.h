#pragma once
// Timers of a window that tick only when the test says so. Their own timer
// events are held back while they keep running as the window set them, so
// the code under test sees them active with its intervals; fireNext() gives
// the one due first its tick, through the timer itself, as Qt would.
#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>

class HeldTimers : public QObject
{
public:
    explicit HeldTimers(const QList<QTimer *> &timers)
    {
        for (QTimer *timer : timers) {
            m_timers << timer;
            timer->installEventFilter(this);
        }
    }

    // False when none of them runs.
    bool fireNext()
    {
        QTimer *next = nullptr;
        for (const QPointer<QTimer> &timer : std::as_const(m_timers))
            if (timer && timer->isActive() && (!next || timer->remainingTime() < next->remainingTime()))
                next = timer;
        if (!next)
            return false;
        QTimerEvent tick(next->timerId());
        m_firing = next;
        QCoreApplication::sendEvent(next, &tick);
        m_firing = nullptr;
        return true;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return event->type() == QEvent::Timer && watched != m_firing
            && std::any_of(m_timers.begin(), m_timers.end(), [watched](const QPointer<QTimer> &t) { return t == watched; });
    }

private:
    QList<QPointer<QTimer>> m_timers;
    QTimer *m_firing = nullptr;
};
