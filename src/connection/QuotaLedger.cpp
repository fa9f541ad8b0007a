/*
 * Keeps a time-ordered record of sent pieces and works out from it how many units a sliding window
 * holds and when another piece fits. Landed pieces stand in front and those in flight at the back,
 * an order that landing, refusal and pruning rely on. The queries change nothing, so advance()
 * must run first with the current time for pieces in flight to count as sent now.
 */
#include "QuotaLedger.h"

#include <algorithm>

void QuotaLedger::setLimits(const FloodLimits &limits)
{
    m_limits = limits;
    m_limits.units = qMax(1, m_limits.units);
    m_limits.windowMs = qMax(0, m_limits.windowMs);
    m_limits.marginMs = qMax(0, m_limits.marginMs);
    m_limits.wrapLength = qMax(1, m_limits.wrapLength);
}

void QuotaLedger::sent(qint64 at, int cost, bool moderation, bool flying)
{
    m_history.push_back({at, cost, moderation, flying});
}

void QuotaLedger::landed(qint64 now)
{
    for (Sent &s : m_history)
        if (s.flying) {
            s.flying = false;
            s.at = qMax(s.at, now);
            return;
        }
}

void QuotaLedger::allLanded()
{
    for (Sent &s : m_history)
        s.flying = false;
}

void QuotaLedger::refused(qint64 now)
{
    const auto flying = std::find_if(m_history.begin(), m_history.end(), [](const Sent &s) { return s.flying; });
    // Goes in ahead of the pieces in flight, or at the end when there are none, so that those stay
    // last. Its cost is the whole allowance, so it fills the window alone.
    m_history.insert(flying, Sent{now, m_limits.units, false});
}

void QuotaLedger::advance(qint64 now)
{
    while (!m_history.empty() && !m_history.front().flying && now - m_history.front().at >= m_limits.spanMs())
        m_history.pop_front();
    // The walk from the back stops at the first landed piece, whose time must stay put or it would
    // never expire.
    for (auto it = m_history.rbegin(); it != m_history.rend() && it->flying; ++it)
        it->at = qMax(it->at, now);
}

int QuotaLedger::unitsInWindow(qint64 now, bool moderationOnly) const
{
    int units = 0;
    for (const Sent &s : m_history)
        if (now - s.at < m_limits.spanMs() && (!moderationOnly || s.moderation))
            units += s.cost;
    return units;
}

int QuotaLedger::unitsIn(qint64 at, qint64 spanMs, const Sent *extra) const
{
    int units = 0;
    for (const Sent &s : m_history)
        if (s.at <= at && at - s.at < spanMs)
            units += s.cost;
    if (extra && extra->at <= at && at - extra->at < spanMs)
        units += extra->cost;
    return units;
}

// A piece dearer than the whole allowance can still go, alone in the window.
qint64 QuotaLedger::quotaDue(qint64 now, int cost, int allowed, bool moderationOnly) const
{
    allowed = qMax(allowed, cost);
    int inWindow = unitsInWindow(now, moderationOnly);
    if (inWindow + cost <= allowed)
        return now;
    for (const Sent &s : m_history) {
        if (now - s.at >= m_limits.spanMs() || (moderationOnly && !s.moderation))
            continue;
        // With 5 units allowed, a cost of 2 and pieces of 2 units sent at 0 and 1000, 4 + 2 is too
        // many; without the first, 2 + 2 fits, so the answer is 0 plus the span.
        inWindow -= s.cost;
        if (inWindow + cost <= allowed)
            return s.at + m_limits.spanMs();
    }
    return now;
}

qint64 QuotaLedger::fitsFrom(qint64 from, int cost, const Sent *extra) const
{
    const qint64 span = m_limits.spanMs();
    const int allowed = qMax(m_limits.units, cost);
    std::vector<Sent> inWindow;
    for (const Sent &s : m_history)
        if (s.at <= from && from - s.at < span)
            inWindow.push_back(s);
    if (extra && extra->at <= from && from - extra->at < span)
        inWindow.push_back(*extra);
    // The extra piece was appended last whatever its time, and the loop below must release units
    // oldest first.
    std::sort(inWindow.begin(), inWindow.end(), [](const Sent &a, const Sent &b) { return a.at < b.at; });
    int units = 0;
    for (const Sent &s : inWindow)
        units += s.cost;
    if (units + cost <= allowed)
        return from;
    for (const Sent &s : inWindow) {
        units -= s.cost;
        if (units + cost <= allowed)
            return s.at + span;
    }
    return from;
}

std::vector<qint64> QuotaLedger::windowEnds() const
{
    std::vector<qint64> ends;
    ends.reserve(m_history.size());
    for (const Sent &s : m_history)
        ends.push_back(s.at + m_limits.spanMs());
    return ends;
}
