#pragma once
// The match the running game is, if it is one: its points by find, the
// line of its win, its standing for the players who ask.
#include "CommandInterpreter.h"
#include "Match.h"
#include "QuestionKind.h"

#include <optional>

class MatchPlay
{
public:
    // A game begins: a match to `target` points, or none.
    void begin(std::optional<int> target);
    void end() { m_match.reset(); }
    const std::optional<Match> &match() const { return m_match; }

    // A find paid `points` to `name`: true when it won the match.
    bool credit(const QString &name, int points) { return m_match && m_match->add(name, points); }
    // The line that tells `name` won: "MatchWon" with its *points*, its
    // *target* and the *top* three, after the *user* the game fills.
    KindLine wonLine(const QString &name) const;
    std::optional<MatchStanding> standing(const QString &user) const;
    // A resumed match: the points it had, in the order they were reached,
    // so that they rank as they did.
    void resume(const QList<QPair<QString, int>> &points);
    int players() const { return m_match ? int(m_match->players().size()) : 0; }

private:
    std::optional<Match> m_match;
};
