#pragma once
// The queue that decides when each piece of an outgoing line leaves, so the
// server's flood quota never trips, the game keeps the channel's time, and
// replies to users still come in time. What the quota has seen is kept by
// a QuotaLedger, where each piece of each line is in its life by LineLives,
// and which reply may go when is ReplyPolicy's answer; this class ties them
// to the clock, the timer and the connection.
#include "LineCutter.h"
#include "LineLives.h"
#include "LineOrigin.h"
#include "QuotaLedger.h"
#include "ReplyPolicy.h"
#include "Scheduler.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

class SendQueue : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds, monotonic

    // New replies are dropped while more than this much quota time waits,
    // and while their asker has this many waiting already; a reply is never
    // said once it has waited kOldestReplyMs since its first ask.
    static constexpr qint64 kReplyBacklogMs = 30000;
    static constexpr int kRepliesPerAsker = 3;
    static constexpr qint64 kOldestReplyMs = 60000;
    // Dropped replies are told at most this often.
    static constexpr qint64 kDropNoticeMs = 60000;
    // The bounds the replies keep to, as the queue's users read them.
    static constexpr qint64 kStopWithinMs = ReplyPolicy::kStopWithinMs;
    static constexpr qint64 kReplyPatienceMs = ReplyPolicy::kReplyPatienceMs;
    static constexpr qint64 kMostLateGameLineMs = ReplyPolicy::kMostLateGameLineMs;
    static constexpr int kWholeReplyUnits = ReplyPolicy::kWholeReplyUnits;
    // A moderation line the same as one that left this recently, or that
    // still waits, is not queued again: a marked user who rejoins in a loop
    // gets one ban, not one per join.
    static constexpr qint64 kModerationRepeatMs = 10000;
    // Moderation lines that may wait at once; further ones are dropped.
    static constexpr int kMaxModerationWaiting = 10;
    // nextDue() of a line that waits until something changes (a game line
    // arrives, the game says when its next one comes), not for the clock.
    static constexpr qint64 kNever = ReplyPolicy::kNever;

    // Its wait for the next line runs on `scheduler` when one is given (not
    // owned; on the same clock as setClock's), else on an event loop timer.
    explicit SendQueue(QObject *parent = nullptr, Scheduler *scheduler = nullptr);

    // `timeScale` is how many clock milliseconds pass per real millisecond;
    // tests run the quota fast with a scaled clock.
    void setClock(Clock clock, double timeScale = 1.0);
    void setLimits(const FloodLimits &limits);
    const FloodLimits &limits() const { return m_ledger.limits(); }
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
    // dropped: its user has kRepliesPerAsker waiting, or the queue is too far
    // behind; a repeated or surplus moderation line). A reply to an ask
    // whose reply has not begun to leave yet takes that one's place with its
    // newer text, and one that says what a waiting reply says goes with it:
    // either way its ticket is named when that line has gone. A reply whose
    // origin gives it a list part may leave as part of a line that lists
    // several. The first piece may leave before this returns.
    quint64 enqueue(const QList<QByteArray> &lines, const LineOrigin &origin);
    quint64 enqueue(const QByteArray &line, const LineOrigin &origin = {});
    // True while a piece of that line still waits, or has not been read by
    // the server yet (when acknowledgements are awaited); false once it is
    // withdrawn.
    bool waiting(quint64 ticket) const;
    // Drops the pieces of that line that have not left yet. Those on their
    // way keep their turn for the server's answers and count in the quota
    // as written, but one the server refuses is not said again. The line is
    // over for the caller: lineLeft never names its ticket. (A line the
    // queue drops itself, one that would reach the server as a command, is
    // named by lineLeft: nothing of it is left to wait for.)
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
    // piece in flight; refused kMostResends times over, or withdrawn, it is
    // dropped. False when no piece was in flight.
    bool refuseInFlight();
    static constexpr int kMostResends = LineLives::kMostResends;
    int inFlight() const { return m_lives.inFlight(); }
    // Pieces the server has not read yet, or refused and still owed; not
    // those of withdrawn lines, which nobody waits for (the program's end
    // waits for its Stop line, never for a line the game took back).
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
    // Replies were dropped because the queue is far behind; at most once in
    // kDropNoticeMs.
    void repliesDropped(qint64 waitingMs);
    // Moderation lines were dropped because too many wait; once per backlog.
    void moderationDropped(int waiting);
    // A line was dropped whole, and why; for the operator's log.
    void lineRefused(const QString &why);

private:
    struct Next
    {
        LineLives::Class cls;
        bool any;    // false: nothing waits
        qint64 due;  // clock time, or kNever
        // A reply overdue before game lines that wait already.
        bool overGame = false;
    };

    ReplyPolicy::Inputs replyInputs() const { return {m_lives.waitingIn(LineLives::kReplies), m_ledger, m_game}; }
    Next next() const;
    // What the first piece of the dearest of `lines` costs, 0 when none
    // would go out.
    int dearestFirstPiece(const QStringList &lines) const;
    bool moderationRepeat(const QByteArray &line, qint64 now);
    // Queues the reply in the place of a waiting one it answers as well:
    // its ticket, or 0 when there is none.
    quint64 answerWaiting(const LineCutter &line, const LineOrigin &origin);
    LineLives::ListPart listPartOf(const LineOrigin &origin) const;
    qint64 nextRound(const QString &user);
    void replyRoundServed(qint64 round);
    void tellRepliesDropped(qint64 now);
    // Nothing when no reply may leave now.
    std::optional<LineLives::Piece> takeReply(qint64 now, bool overGame);
    void emitLeft(const LineLives::Piece &piece);
    void schedule();

    Clock m_clock;
    double m_timeScale = 1.0;
    ChatEncoding m_encoding;
    QuotaLedger m_ledger;
    LineLives m_lives;
    bool m_awaitsAcks = false;
    // Whole moderation lines that left, for kModerationRepeatMs.
    std::deque<std::pair<qint64, QByteArray>> m_recentModeration;
    quint64 m_nextTicket = 1;
    bool m_held = false;
    ReplyPolicy::GameReservation m_game;
    // The game's next line as it told it; the reservation keeps the units
    // of the dearest of them. A step that says nothing still keeps one: the
    // stop line's, should it come then.
    QStringList m_gameLines;
    qint64 m_dropToldAt = -1;
    // The round of the latest reply that left, and each asker's latest
    // round while it is ahead of that (folded names).
    qint64 m_replyRound = 0;
    QHash<QString, qint64> m_askerRounds;
    bool m_moderationReported = false;
    ClockWait m_timer;
};
