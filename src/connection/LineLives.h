#pragma once
// Where each piece of an outgoing line is in its life: waiting to leave, on
// its way (written, the server's answer not come yet), then read, refused
// for the quota (and owed again), or withdrawn.
//
// A line withdrawn is over for whoever withdrew it at once: it no longer
// waits, and its ticket is never named as gone. Its pieces on their way
// cannot be called back, so they keep their places: each still takes the
// server's next answer in its turn, so that the answers after it land on
// the pieces they are for; refused, such a piece is dropped, never said
// again.
#include "LineCutter.h"
#include "LineOrigin.h"

#include <QByteArray>
#include <array>
#include <deque>
#include <vector>

class LineLives
{
public:
    // In the order they go: the operator's own lines first, then moderation
    // and the game's, then replies.
    enum Class { kOperator, kModeration, kGame, kReplies, kClasses };
    static Class classOf(LineOrigin::Kind kind);

    // A refused piece goes again this many times at most.
    static constexpr int kMostResends = 3;

    // A line, or what is left of it, waiting to leave.
    struct Waiting
    {
        LineCutter line;
        quint64 ticket;
        bool last;  // of its ticket
        LineOrigin origin;
        qint64 queuedAt;
        bool started = false;
        int resends = 0;  // times the server refused it
    };
    // A piece that has just left the queue.
    struct Piece
    {
        QByteArray bytes;  // empty: the line could not be cut, and is gone
        LineOrigin origin;
        Class cls;
        quint64 ticket;
        int resends;
        bool last;  // the last piece of its ticket
    };
    enum class Refusal {
        NoneInFlight,
        Again,      // it waits again, first of its class after those refused before it
        Withdrawn,  // dropped: nobody wants it any more
        GivenUp,    // dropped: refused kMostResends times over
    };
    // The server has answered for the oldest piece on its way.
    struct Landing
    {
        bool landed = false;  // false: nothing was on its way
        quint64 lineLeft = 0; // the ticket whose last word that was, or 0
    };

    void add(Class cls, Waiting line) { m_waiting[cls].push_back(std::move(line)); }
    const std::deque<Waiting> &waitingIn(Class cls) const { return m_waiting[cls]; }
    // Takes the next piece of the line at `index` of `cls`, of at most
    // `units`; the line leaves the queue with its last piece.
    Piece take(Class cls, size_t index, int units);
    // The piece has been written; it is on its way until the server answers.
    void launch(const Piece &piece);

    // True while a piece of that line waits, or is on its way, and it has
    // not been withdrawn.
    bool waiting(quint64 ticket) const;
    void withdraw(quint64 ticket);
    // Refuses the oldest piece on its way that was not refused yet.
    Refusal refuse(const FloodLimits &limits, const ChatEncoding &encoding, qint64 now);
    Landing land();
    // Every piece on its way counts as read: the tickets that have gone.
    std::vector<quint64> landAll();
    void clear();

    int pending() const;
    int inFlight() const { return int(m_flight.size()); }
    // A refusal came: nothing more should leave until every piece on its
    // way has been answered for.
    bool settling() const { return m_settling; }
    // Pieces not withdrawn that the server has not read yet, or refused
    // and still owed.
    bool unsettled() const;
    // Units the waiting lines cost, cut as long as a line may be.
    qint64 waitingUnits() const;

    bool notStartedReplyOf(const QString &user) const;
    bool moderationWaits(const QByteArray &line) const;
    int moderationWaiting() const;

private:
    struct Flight
    {
        Piece piece;
        bool refused = false;
        bool withdrawn = false;
    };
    // Whether the answer for `f` is the last word of its ticket.
    static bool endsTicket(const Flight &f)
    {
        return !f.withdrawn && f.piece.last && (!f.refused || f.piece.resends >= kMostResends);
    }

    std::array<std::deque<Waiting>, kClasses> m_waiting;
    std::deque<Flight> m_flight;
    bool m_settling = false;
};
