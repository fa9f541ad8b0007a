#include "FloodRule.h"

#include <QtGlobal>

bool isEmoteLine(const QByteArray &utf8Line)
{
    const QByteArray lower = utf8Line.left(7).toLower();
    return lower.startsWith("/me ") || lower.startsWith("/emote ");
}

int FloodRule::cost(const QByteArray &utf8Line) const
{
    const int wrap = qMax(1, wrapBytes);
    const int units = qMax(1, int((utf8Line.size() + wrap - 1) / wrap));
    return isEmoteLine(utf8Line) ? 2 * units : units;
}

FloodLedger::Verdict FloodLedger::charge(qint64 serverMs, const QByteArray &utf8Line)
{
    // The length limit counts bytes, and a line refused for its length is
    // not charged.
    if (utf8Line.size() > m_rule.maxLineBytes)
        return Verdict::LineTooLong;
    const qint64 second = serverMs / 1000;
    while (!m_units.empty() && second - m_units.front().first >= m_rule.quotaSeconds)
        m_units.pop_front();
    m_units.emplace_back(second, m_rule.cost(utf8Line));
    int total = 0;
    for (const auto &u : m_units)
        total += u.second;
    if (total >= m_rule.disconnectUnits)
        return Verdict::Disconnect;
    if (total >= m_rule.quotaLines)
        return Verdict::Refused;
    return Verdict::Accepted;
}
