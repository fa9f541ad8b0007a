/*
 * Keeps the points of one match and settles its winner. add() is the one place that changes them:
 * it enters a player on the first points, stamps each gain with a rising number and closes the
 * match when the target is reached. top() ranks by points and then by those stamps.
 */
#include "Match.h"

#include "DataFiles.h"

#include <algorithm>

std::optional<int> Match::parseTarget(const QString &text)
{
    // ParseInt16 takes ASCII digits alone, never another script's.
    const std::optional<qint16> n = ParseInt16(text);
    if (!n || text.startsWith(u'-') || *n < kLeastTarget || *n > kMostTarget)
        return std::nullopt;
    return *n;
}

qsizetype Match::find(const QString &name) const
{
    const auto it = std::find_if(m_players.begin(), m_players.end(), [&name](const Player &p) {
        return p.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    return it == m_players.end() ? -1 : it - m_players.begin();
}

bool Match::add(const QString &name, int points)
{
    if (won() || points <= 0)
        return false;
    qsizetype i = find(name);
    if (i < 0) {
        m_players.append({name, 0, 0});
        i = m_players.size() - 1;
    }
    Player &player = m_players[i];
    player.points += points;
    // Renewed at each gain, so it dates the present total and not the first points.
    player.reached = m_nextReached++;
    if (player.points < m_target)
        return false;
    // The index stays valid because players are only ever appended. Passing the target wins too:
    // 18 + 5 against 20.
    m_winner = i;
    return true;
}

int Match::pointsOf(const QString &name) const
{
    const qsizetype i = find(name);
    return i < 0 ? 0 : m_players.at(i).points;
}

QList<ScoreEntry> Match::top(int count) const
{
    QList<Player> ranked = m_players;
    std::stable_sort(ranked.begin(), ranked.end(), [](const Player &a, const Player &b) {
        return a.points != b.points ? a.points > b.points : a.reached < b.reached;
    });
    QList<ScoreEntry> entries;
    // The cap keeps a larger total from wrapping to a negative number in the cast to qint16.
    for (qsizetype i = 0; i < ranked.size() && i < count; ++i)
        entries.append({ranked.at(i).name, qint16(std::min(ranked.at(i).points, 32767))});
    return entries;
}
