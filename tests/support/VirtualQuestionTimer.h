#pragma once
// A question timer on a virtual clock: advanceTo() runs every tick that
// falls due up to a moment, each at its own virtual time.
#include "QuestionTimer.h"

#include <QList>
#include <functional>

class VirtualQuestionTimer : public QuestionTimer
{
public:
    std::function<void()> onTick;
    // A game that enables the timer with no interval would tick forever.
    std::function<void(int interval)> onBadInterval;

    void setInterval(int ms) override
    {
        m_interval = ms;
        if (m_enabled)
            m_due = m_now + ms;
    }
    int interval() const override { return m_interval; }
    void setEnabled(bool enabled) override
    {
        m_enabled = enabled;
        if (enabled)
            m_due = m_now + m_interval;
    }
    bool isEnabled() const override { return m_enabled; }
    int remainingMs() const override { return m_enabled ? int(qMax<qint64>(0, m_due - m_now)) : -1; }

    qint64 now() const { return m_now; }
    // When the next tick falls due; -1 while disabled.
    qint64 due() const { return m_enabled ? m_due : -1; }
    const QList<qint64> &ticks() const { return m_ticks; }

    void advanceTo(qint64 time)
    {
        while (m_enabled && m_due <= time) {
            if (m_interval <= 0) {
                if (onBadInterval)
                    onBadInterval(m_interval);
                m_enabled = false;
                break;
            }
            m_now = m_due;
            m_due = m_now + m_interval;
            m_ticks << m_now;
            if (onTick)
                onTick();
        }
        m_now = qMax(m_now, time);
    }

private:
    qint64 m_now = 0;
    qint64 m_due = 0;
    int m_interval = 0;
    bool m_enabled = false;
    QList<qint64> m_ticks;
};
