#pragma once
// A match: the first player to reach its target of points in one game wins
// it. The points are the game's alone (the score table keeps the totals)
// and are kept by name regardless of letter case, as the score table keys
// them. Plain values, so that a match can be written down and taken up
// again.
#include "ScoreTable.h"

#include <QList>
#include <QString>

#include <optional>

class Match
{
public:
    static constexpr int kLeastTarget = 1;
    static constexpr int kMostTarget = 1000;

    struct Player
    {
        QString name;        // as first spelled in the match
        int points = 0;
        quint64 reached = 0; // when the player reached these points: earlier ranks first
    };

    explicit Match(int target) : m_target(target) {}

    // The N of "!start SET N" and of [Game] MatchTo: a whole number from 1
    // to 1000 in ASCII digits; nothing for anything else.
    static std::optional<int> parseTarget(const QString &text);

    int target() const { return m_target; }
    // Adds `points` to `name`'s; true when this makes them the winner. Once
    // won, the match takes no more points.
    bool add(const QString &name, int points);
    int pointsOf(const QString &name) const;
    bool won() const { return m_winner >= 0; }

    // The `count` best, most points first, equal points in the order they
    // were reached.
    QList<ScoreEntry> top(int count) const;

    const QList<Player> &players() const { return m_players; }

private:
    qsizetype find(const QString &name) const;

    int m_target;
    QList<Player> m_players;
    quint64 m_nextReached = 1;
    qsizetype m_winner = -1;
};
