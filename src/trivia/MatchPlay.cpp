#include "MatchPlay.h"

void MatchPlay::begin(std::optional<int> target)
{
    m_match.reset();
    if (target)
        m_match.emplace(*target);
}

KindLine MatchPlay::wonLine(const QString &name) const
{
    if (!m_match)
        return {};
    return {QStringLiteral("MatchWon"),
            {{QStringLiteral("*points*"), QString::number(m_match->pointsOf(name))},
             {QStringLiteral("*target*"), QString::number(m_match->target())},
             {QStringLiteral("*top*"), TopScoresList(m_match->top(3))}}};
}

std::optional<MatchStanding> MatchPlay::standing(const QString &user) const
{
    if (!m_match)
        return std::nullopt;
    return MatchStanding{m_match->pointsOf(user), m_match->target()};
}

void MatchPlay::resume(const QList<QPair<QString, int>> &points)
{
    if (m_match)
        for (const auto &[name, value] : points)
            m_match->add(name, value);
}
