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

    // A reply's part in a line that answers several askers at once, encoded
    // as it goes out: the part itself and its line's template around it.
    struct ListPart
    {
        QByteArray part;  // empty: the reply has a line of its own
        QByteArray before, after;
        bool mayCommand = false;  // the template was written as a command

        bool listed() const { return !part.isEmpty(); }
        bool sameList(const ListPart &other) const
        {
            return before == other.before && after == other.after && mayCommand == other.mayCommand;
        }
    };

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
        // Further tickets the line answers: asks it replaced, and other
        // askers whose reply said the same.
        std::vector<quint64> alsoFor = {};
        // Replies go round by round: an asker's next reply comes a round
        // after the one before it.
        qint64 round = 0;
        ListPart list = {};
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
        std::vector<quint64> alsoFor = {};  // tickets that end with it as well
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
        std::vector<quint64> linesLeft;  // the tickets whose last word that was
    };

    void add(Class cls, Waiting line) { m_waiting[cls].push_back(std::move(line)); }
    const std::deque<Waiting> &waitingIn(Class cls) const { return m_waiting[cls]; }
    // Takes the next piece of the line at `index` of `cls`, of at most
    // `units`; the line leaves the queue with its last piece.
    Piece take(Class cls, size_t index, int units);
    // Takes the replies at `index` and `others` whole, as one line of
    // `bytes` that lists their parts; it ends all of their tickets.
    Piece takeListed(size_t index, const std::vector<int> &others, const QByteArray &bytes);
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
    // Units the waiting lines cost, cut as long as a line may be; replies
    // that may share a line count by their parts.
    qint64 waitingUnits() const;

    // The reply to `user`'s `ask` that has not begun to leave, or none.
    Waiting *replyTo(const QString &user, const QString &ask);
    // A reply that has not begun to leave and says exactly `bytes`.
    Waiting *replySaying(const QByteArray &bytes, bool mayCommand);
    int repliesWaitingFor(const QString &user) const;
    // Drops the replies asked for before `moment`; how many went.
    int dropRepliesAskedBefore(qint64 moment);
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
    static void addTickets(const Flight &f, std::vector<quint64> &left)
    {
        if (!endsTicket(f))
            return;
        left.push_back(f.piece.ticket);
        left.insert(left.end(), f.piece.alsoFor.begin(), f.piece.alsoFor.end());
    }

    std::array<std::deque<Waiting>, kClasses> m_waiting;
    std::deque<Flight> m_flight;
    bool m_settling = false;
};
