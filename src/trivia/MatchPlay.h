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
    // The target of [Game] MatchTo: nothing for no match, with `why` saying
    // for the log that a value is set that is no target.
    static std::optional<int> targetOfSetting(const QString &setting, QString *why);
    // The N the operator typed in the Start Trivia dialog, empty for no
    // match; a bad one sets `why`, and no game starts.
    static std::optional<int> targetOfPrompt(const QString &typed, QString *why);

    // A game begins: a match to `target` points, or none.
    void begin(std::optional<int> target);
    void end() { m_match.reset(); }
    const std::optional<Match> &match() const { return m_match; }

    // The line that tells the game is a match: "MatchStart" with its
    // *target*; nothing when it is none.
    std::optional<KindLine> startLine() const;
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
