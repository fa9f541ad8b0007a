#pragma once
// Which waiting reply may leave at a given moment, and how much of it: a
// function of the replies, what the quota has seen, and the room the game
// keeps for its coming lines, nothing else. No clock is read here; the
// moment is given.
#include "LineLives.h"
#include "QuotaLedger.h"

#include <QByteArray>
#include <QList>
#include <deque>
#include <limits>
#include <vector>

namespace ReplyPolicy {

// While a game runs, replies keep the quota so that its stop line could
// leave within this long at any moment, and leave room for the game's
// coming lines at the moments they are due.
inline constexpr qint64 kStopWithinMs = 2000;
// A reply that has waited this long goes before the game's next line,
// which is then late by at most kMostLateGameLineMs.
inline constexpr qint64 kReplyPatienceMs = 15000;
inline constexpr qint64 kMostLateGameLineMs = 1000;
// A reply of at most this many units goes out whole while a game speaks:
// it waits for room rather than being cut in mid-phrase. Longer ones go in
// pieces, cut at clauses.
inline constexpr int kWholeReplyUnits = 2;
// A line that lists the replies of several askers waits for room of this
// many units while it has the parts to fill them, and when that room comes
// within kListedWaitMs: a line of one unit spends a fifth of it on
// "Scores: ".
inline constexpr int kListedLineUnits = 2;
inline constexpr qint64 kListedWaitMs = 1000;
// A moment that does not come by the clock: it waits until something
// changes (a game line arrives, the game says when its next one comes).
inline constexpr qint64 kNever = std::numeric_limits<qint64>::max();

// What the game has said of its coming lines.
struct GameReservation
{
    bool running = false;
    bool lineExpected = false;  // false: none comes until the bot is back in its channel
    qint64 lineDue = 0;         // clock time of the next one
    qint64 cadenceMs = 0;       // between the ones after it; 0: unknown
    // Units kept for its next line and each one after it; at least the
    // stop line's one.
    int lineCost = 1;
    // A waiting reply has gone before the game's next line: the next one
    // waits for that line.
    bool urgentSpent = false;

    bool speaking() const { return running && lineExpected; }
    // When the game's coming lines are due, those that fall before `until`,
    // the first taken as coming at `from` when it is overdue.
    QList<qint64> linesBefore(qint64 from, qint64 until) const;
};

struct Inputs
{
    // In the order asked, each with its round.
    const std::deque<LineLives::Waiting> &replies;
    const QuotaLedger &ledger;
    const GameReservation &game;
};

// The reply that may leave at some moment, and the most its piece may cost.
struct Choice
{
    int index = -1;  // in Inputs::replies; -1: none
    int units = 0;
    bool urgent = false;  // goes before the game's next line
    // Replies listed with it in one line, which is `line` as it leaves;
    // none: it goes on a line of its own.
    std::vector<int> listedWith = {};
    QByteArray line = {};
};

// The most a reply piece leaving at `at` may cost: the quota, the stop
// line's chance, and the room of the game's coming lines.
int room(const Inputs &in, qint64 at);
// The most a reply piece leaving at `at` may cost when it goes before the
// game's next line, keeping that line's delay within bounds.
int urgentRoom(const Inputs &in, qint64 at);
// Replies go round by round: none before one of an earlier round, though
// within a round a short one passes a longer one that does not fit yet. A
// reply that may share a line takes along the others of its list that have
// their turn, in their order, as far as they fit the room whole.
Choice choose(const Inputs &in, qint64 at);
// The first moment from `now` on at which a reply may leave; kNever when
// none will until the game speaks or says more.
qint64 due(const Inputs &in, qint64 now);
// While game lines wait in the queue already, more than the one the game
// has just said (a burst, such as the credits of a question's finds), the
// reply whose turn came after kReplyPatienceMs
// of waiting goes before them, once per game line that leaves, in what the
// quota has room for now and at most kWholeReplyUnits: the burst is late by
// one short line, and no asker waits for the whole of it.
Choice overdue(const Inputs &in, qint64 at);
// The first moment from `now` on at which such a reply may go; kNever when
// none will before something changes.
qint64 overdueDue(const Inputs &in, qint64 now);

} // namespace ReplyPolicy
