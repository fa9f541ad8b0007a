#include "Reconnector.h"

#include <algorithm>
#include <cmath>

int Reconnector::waitFor(int attempt, double r)
{
    double base = kFirstWaitMs;
    for (int i = 1; i < attempt && base < kLongestWaitMs; ++i)
        base *= 2;
    base = std::min<double>(base, kLongestWaitMs);
    const double shaken = base * (1.0 - kJitter + 2 * kJitter * std::clamp(r, 0.0, 1.0));
    return int(std::min<double>(std::lround(shaken), kLongestWaitMs));
}

void Reconnector::loggedOn()
{
    m_loggedOn = true;
    m_retrying = false;
    m_attempt = 0;
}

void Reconnector::disconnected()
{
    if (m_waiting || !(m_loggedOn || m_retrying))
        return;
    m_loggedOn = false;
    if (m_hooks.enabled && !m_hooks.enabled()) {
        m_retrying = false;
        return;
    }
    m_retrying = true;
    ++m_attempt;
    const int ms = waitFor(m_attempt, m_hooks.random ? m_hooks.random() : 0.5);
    m_waiting = true;
    if (m_hooks.waiting)
        m_hooks.waiting(ms, m_attempt);
    if (m_hooks.startWait)
        m_hooks.startWait(ms);
}

void Reconnector::logonRefused()
{
    stop();
}

void Reconnector::waitOver()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    if (m_hooks.connect)
        m_hooks.connect(m_attempt);
}

void Reconnector::stop()
{
    if (m_waiting && m_hooks.stopWait)
        m_hooks.stopWait();
    m_waiting = false;
    m_retrying = false;
    m_loggedOn = false;
    m_attempt = 0;
}
