/*
 * Holds the running game's optional match and builds the lines told about it. A target parsed from
 * the config or the operator's prompt goes to begin(), which sets up a match or none. Without a
 * match the queries give empty results and added points are dropped.
 */
#include "MatchPlay.h"

#include "OneLine.h"

std::optional<int> MatchPlay::targetOfSetting(const QString &setting, QString *why)
{
    const std::optional<int> target = Match::parseTarget(setting);
    // An empty setting is no error: it leaves `why` untouched and means no match.
    if (!setting.isEmpty() && !target)
        *why = QStringLiteral("[Game] MatchTo=%1 in config.ini is not a whole number from %2 to %3: the game is no "
                              "match.")
                   .arg(OneLine(setting))
                   .arg(Match::kLeastTarget)
                   .arg(Match::kMostTarget);
    return target;
}

std::optional<int> MatchPlay::targetOfPrompt(const QString &typed, QString *why)
{
    const QString n = typed.trimmed();
    // Blanks alone count as empty. A bad entry returns nothing as well, so only `why` tells the
    // two apart.
    if (n.isEmpty())
        return std::nullopt;
    const std::optional<int> target = Match::parseTarget(n);
    if (!target)
        *why = QStringLiteral("No game started: a match is played to a whole number of points from %1 to %2, not %3.")
                   .arg(Match::kLeastTarget)
                   .arg(Match::kMostTarget)
                   .arg(OneLine(typed));
    return target;
}

void MatchPlay::begin(std::optional<int> target)
{
    m_match.reset();
    if (target)
        m_match.emplace(*target);
}

std::optional<KindLine> MatchPlay::startLine() const
{
    if (!m_match)
        return std::nullopt;
    return KindLine{QStringLiteral("MatchStart"), {{QStringLiteral("*target*"), QString::number(m_match->target())}}};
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
    // Needs begin() first, or the points are lost. What add() returns is ignored, so a win is not
    // reported from here.
    if (m_match)
        for (const auto &[name, value] : points)
            m_match->add(name, value);
}
