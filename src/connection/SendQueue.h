#pragma once
// The queue that decides when each piece of an outgoing line leaves, so the
// server's flood quota never trips, the game keeps the channel's time, and
// replies to users still come in time.
#include "LineCutter.h"
#include "LineOrigin.h"
#include "Scheduler.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <deque>
#include <functional>
#include <limits>

class SendQueue : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds, monotonic

    // Replies are dropped while more than this much quota time waits.
    static constexpr qint64 kReplyBacklogMs = 30000;
    // While a game runs, replies keep the quota so that its stop line could
    // leave within this long at any moment, and leave room for the game's
    // coming lines at the moments they are due.
    static constexpr qint64 kStopWithinMs = 2000;
    // A reply that has waited this long goes before the game's next line,
    // which is then late by at most kMostLateGameLineMs.
    static constexpr qint64 kReplyPatienceMs = 20000;
    static constexpr qint64 kMostLateGameLineMs = 1000;
    // A reply of at most this many units goes out whole while a game
    // speaks: it waits for room rather than being cut in mid-phrase.
    // Longer ones go in pieces, cut at clauses.
    static constexpr int kWholeReplyUnits = 2;
    // A moderation line the same as one that left this recently, or that
    // still waits, is not queued again: a marked user who rejoins in a loop
    // gets one ban, not one per join.
    static constexpr qint64 kModerationRepeatMs = 10000;
    // Moderation lines that may wait at once; further ones are dropped.
    static constexpr int kMaxModerationWaiting = 10;
    // nextDue() of a line that waits until something changes (a game line
    // arrives, the game says when its next one comes), not for the clock.
    static constexpr qint64 kNever = std::numeric_limits<qint64>::max();

    // Its wait for the next line runs on `scheduler` when one is given (not
    // owned; on the same clock as setClock's), else on an event loop timer.
    explicit SendQueue(QObject *parent = nullptr, Scheduler *scheduler = nullptr);

    // `timeScale` is how many clock milliseconds pass per real millisecond;
    // tests run the quota fast with a scaled clock.
    void setClock(Clock clock, double timeScale = 1.0);
    void setLimits(const FloodLimits &limits);
    const FloodLimits &limits() const { return m_limits; }
    // How lines given as text are written on the wire.
    void setEncoding(const ChatEncoding &encoding);
    const ChatEncoding &encoding() const { return m_encoding; }

    // Queues one line of text: control characters dropped, encoded, cut as
    // it leaves. Returns its ticket as enqueue does; 0 with `error` set when
    // the line cannot go out at all.
    quint64 enqueueText(const QString &text, const LineOrigin &origin, QString *error = nullptr);
    // Queues the lines of one ticket, already encoded; each is cut further
    // when longer than a line may be. Returns the ticket, which lineLeft
    // names once its last piece has gone (read by the server, when
    // acknowledgements are awaited); 0 when nothing was queued (a reply
    // dropped: its user has one that has not begun to leave, or the queue is
    // too far behind; a repeated or surplus moderation line). The first
    // piece may leave before this returns.
    quint64 enqueue(const QList<QByteArray> &lines, const LineOrigin &origin);
    quint64 enqueue(const QByteArray &line, const LineOrigin &origin = {});
    // True while a piece of that line still waits, or has not been read by
    // the server yet (when acknowledgements are awaited).
    bool waiting(quint64 ticket) const;
    // Drops the pieces of that line that have not left yet.
    void withdraw(quint64 ticket);
    void clear();              // pending lines and the sending history
    // While held, lines wait (not in a channel yet).
    void setHeld(bool held);
    bool held() const { return m_held; }
    // Whether a game runs, in how many milliseconds its next line comes (0:
    // any moment; negative: none is coming, the game waits for its channel),
    // every how many the ones after it follow (0: unknown), and that next
    // line as text: the line itself, or every line it may be when the game
    // draws it only then; none when that step says nothing. Replies leave
    // room for the dearest first piece among them at that moment, and as much
    // at each moment after it. While a game runs, moderation lines take at
    // most half of the quota.
    void setGameRunning(bool running, int nextLineInMs, int cadenceMs, const QStringList &nextLines);
    int pending() const;

    // With acknowledgements awaited, a piece that has left stays in flight
    // until acknowledge() says the server has read it, and counts as sent
    // at every moment until then. A server that stops reading (a hang, a
    // stalled link) holds at most the quota's worth of lines, and when it
    // reads them all at once they are no flood.
    void setAwaitsAcknowledgement(bool awaits);
    bool awaitsAcknowledgement() const { return m_awaitsAcks; }
    // The server has read the oldest piece in flight; it counts as sent now.
    void acknowledge();
    // The server refused, for its quota, the oldest piece in flight it had
    // not refused yet. That piece goes again, first of its class and after
    // the pieces refused before it, when the server has answered for every
    // piece in flight; refused kMostResends times over, it is dropped.
    // False when no piece was in flight.
    bool refuseInFlight();
    static constexpr int kMostResends = 3;
    int inFlight() const { return int(m_flight.size()); }
    // Pieces the server has not read yet, or refused and still owed.
    bool unsettled() const;
    // Quota time the waiting lines need, at the sustained rate.
    qint64 waitingMs() const;

    // Clock time at which the next line may leave; -1 when nothing waits,
    // kNever when it waits for a change rather than for the clock.
    qint64 nextDue() const;
    // Releases every line that may leave now and arms the timer for the rest.
    void pump();

signals:
    void lineReady(const QByteArray &line, const LineOrigin &origin);
    void lineLeft(quint64 ticket);
    // Replies were dropped because the queue is far behind; once per backlog.
    void repliesDropped(qint64 waitingMs);
    // Moderation lines were dropped because too many wait; once per backlog.
    void moderationDropped(int waiting);
    // A line was dropped whole, and why; for the operator's log.
    void lineRefused(const QString &why);

private:
    struct Entry
    {
        LineCutter line;
        quint64 ticket;
        bool last;  // of its ticket
        LineOrigin origin;
        qint64 queuedAt;
        bool started;
        int resends = 0;  // times the server refused it
    };
    // In the order they go: the operator's own lines first, then moderation
    // and the game's (moderation first, unless it has had its share of a
    // running game's quota), then replies.
    enum { kOperator, kModeration, kGame, kReplies, kClasses };
    struct Next
    {
        int cls;     // -1: nothing waits
        qint64 due;  // clock time, or kNever
    };
    // The reply that may leave at some moment, and the most its piece may cost.
    struct ReplyChoice
    {
        int index = -1;  // in m_pending[kReplies]; -1: none
        int units = 0;
        bool urgent = false;  // goes before the game's next line
    };
    struct Sent
    {
        qint64 at;
        int cost;
        bool moderation;
        bool flying = false;  // not yet acknowledged: counts as sent now
    };
    struct Flight
    {
        QByteArray piece;
        LineOrigin origin;
        int cls;
        quint64 ticket;
        int resends;
        bool last;  // of its ticket
        bool refused = false;
    };
    // Whether the landing of `f` is the last word of its ticket.
    static bool endsTicket(const Flight &f) { return f.last && (!f.refused || f.resends >= kMostResends); }

    static int classOf(LineOrigin::Kind kind);
    Next next() const;
    // When a line of `cost` fits `allowed` units of the window (of the
    // moderation lines in it only, with `moderationOnly`).
    qint64 quotaDue(qint64 now, int cost, int allowed, bool moderationOnly) const;
    void expire(qint64 now);
    // Pieces in flight count as sent at `now`.
    void keepFlightCurrent(qint64 now);
    int unitsInWindow(qint64 now, bool moderationOnly = false) const;
    // Units sent in (at - spanMs, at], with `extra` counted as sent too.
    int unitsIn(qint64 at, qint64 spanMs, const Sent *extra = nullptr) const;
    // The earliest moment from `from` on at which a line of `cost` fits the
    // quota, with `extra` counted as sent.
    qint64 fitsFrom(qint64 from, int cost, const Sent *extra) const;
    // When the game's coming lines are due, those that fall before `until`,
    // the first taken as coming at `from` when it is overdue.
    QList<qint64> gameLines(qint64 from, qint64 until) const;
    // What the first piece of the dearest of `lines` costs, 0 when none
    // would go out.
    int dearestFirstPiece(const QStringList &lines) const;
    // The most a reply piece leaving at `at` may cost: the quota, the stop
    // line's chance, and the room of the game's coming lines.
    int replyRoom(qint64 at) const;
    // The most a reply piece leaving at `at` may cost when it goes before
    // the game's next line, keeping that line's delay within bounds.
    int urgentRoom(qint64 at) const;
    ReplyChoice chooseReply(qint64 at) const;
    qint64 replyDue(qint64 now) const;
    bool notStartedReplyOf(const QString &user) const;
    bool moderationRepeat(const QByteArray &line, qint64 now);
    int moderationWaiting() const;
    void schedule();

    Clock m_clock;
    double m_timeScale = 1.0;
    FloodLimits m_limits;
    ChatEncoding m_encoding;
    std::array<std::deque<Entry>, kClasses> m_pending;
    std::deque<Sent> m_history;  // by time; the pieces in flight last
    std::deque<Flight> m_flight;
    bool m_awaitsAcks = false;
    // A refusal came: nothing leaves until the flight has landed.
    bool m_settling = false;
    // Whole moderation lines that left, for kModerationRepeatMs.
    std::deque<std::pair<qint64, QByteArray>> m_recentModeration;
    quint64 m_nextTicket = 1;
    bool m_held = false;
    bool m_gameRunning = false;
    bool m_gameLineExpected = false;
    qint64 m_gameLineDue = 0; // clock time
    qint64 m_gameCadenceMs = 0;
    // The game's next line as it told it, and the units kept for it and for
    // each line after it. A step that says nothing still keeps one: the stop
    // line's, should it come then.
    QStringList m_gameLines;
    int m_gameLineCost = 1;
    // A waiting reply has gone before the game's next line: the next one
    // waits for that line.
    bool m_urgentSpent = false;
    bool m_backlogReported = false;
    bool m_moderationReported = false;
    ClockWait m_timer;
};
