#include "FloodRule.h"

#include <QtGlobal>

bool isEmoteLine(const QByteArray &line)
{
    const QByteArray lower = line.left(7).toLower();
    return lower.startsWith("/me ") || lower.startsWith("/emote ");
}

int FloodRule::cost(const QByteArray &line) const
{
    const int wrap = qMax(1, wrapBytes);
    const int units = qMax(1, int((line.size() + wrap - 1) / wrap));
    return isEmoteLine(line) ? 2 * units : units;
}

FloodLedger::Verdict FloodLedger::charge(qint64 serverMs, const QByteArray &line)
{
    // The length limit counts bytes, and a line refused for its length is
    // not charged.
    if (line.size() > m_rule.maxLineBytes)
        return Verdict::LineTooLong;
    const qint64 second = serverMs / 1000;
    while (!m_units.empty() && second - m_units.front().first >= m_rule.quotaSeconds)
        m_units.pop_front();
    m_units.emplace_back(second, m_rule.cost(line));
    int total = 0;
    for (const auto &u : m_units)
        total += u.second;
    if (total >= m_rule.disconnectUnits)
        return Verdict::Disconnect;
    if (total >= m_rule.quotaLines)
        return Verdict::Refused;
    return Verdict::Accepted;
}
