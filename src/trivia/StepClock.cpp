/*
 * Holds one pending step and starts its timer once nothing stands in the way. arm() stores the
 * step, and lineDone() or channelEntered() may start it later. The channel is told the whole
 * interval at the start, 0 while a line is awaited, and -1 when no game line is coming.
 */
#include "StepClock.h"

void StepClock::arm(quint64 after, int intervalMs, const QStringList &nextLines)
{
    m_timer.setEnabled(false);
    m_nextLines = nextLines;
    m_interval = intervalMs;
    m_waits = true;
    m_after = after;
    if (m_after == 0 && m_channel.inHomeChannel())
        start();
    else
        m_channel.setGameRunning(true, m_channel.inHomeChannel() ? 0 : -1, intervalMs, m_nextLines);
}

void StepClock::start()
{
    // Cleared so that a repeated lineDone() cannot restart the running timer.
    m_waits = false;
    m_after = 0;
    m_timer.setInterval(m_interval);
    m_timer.setEnabled(true);
    m_channel.setGameRunning(true, m_interval, m_interval, m_nextLines);
}

void StepClock::lineDone(quint64 serial)
{
    if (m_waits && serial != 0 && serial == m_after)
        start();
}

void StepClock::lineDropped(quint64 serial)
{
    if (serial == m_after)
        m_after = 0;
}

void StepClock::channelLeft()
{
    // A wait for an unheard line keeps its m_after, so lineDone() can still end it.
    if (m_timer.isEnabled()) {
        m_timer.setEnabled(false);
        m_waits = true;
        m_after = 0;
    }
    // Replies need not wait for a line that is not coming.
    m_channel.setGameRunning(true, -1, m_interval, m_nextLines);
}

void StepClock::channelEntered(bool afterUnheard)
{
    if (!m_waits)
        return;
    if (afterUnheard)
        m_channel.setGameRunning(true, 0, m_interval, m_nextLines);
    else
        start();
}

void StepClock::waitForPlayer()
{
    m_timer.setEnabled(false);
    m_waits = false;
    m_channel.setGameRunning(true, -1, m_interval, m_nextLines);
}

void StepClock::halt()
{
    m_timer.setEnabled(false);
    m_waits = false;
}
