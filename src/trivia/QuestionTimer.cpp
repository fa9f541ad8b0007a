#include "QuestionTimer.h"

QTimerQuestionTimer::QTimerQuestionTimer(QTimer *timer) : m_timer(timer)
{
    if (m_timer) {
        m_timer->setSingleShot(false);
        // A coarse timer may tick 5 % early or late: a second either way
        // at the question delay, which players would notice.
        m_timer->setTimerType(Qt::PreciseTimer);
    }
}

void QTimerQuestionTimer::setInterval(int ms)
{
    // QTimer restarts a running timer itself when its interval changes.
    if (m_timer)
        m_timer->setInterval(ms);
}

int QTimerQuestionTimer::interval() const
{
    return m_timer ? m_timer->interval() : 0;
}

void QTimerQuestionTimer::setEnabled(bool enabled)
{
    if (!m_timer)
        return;
    if (enabled)
        m_timer->start();  // restarts the wait when already running
    else
        m_timer->stop();
}

bool QTimerQuestionTimer::isEnabled() const
{
    return m_timer && m_timer->isActive();
}

int QTimerQuestionTimer::remainingMs() const
{
    return m_timer ? m_timer->remainingTime() : -1;
}
