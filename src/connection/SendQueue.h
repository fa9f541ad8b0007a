#pragma once
// Outgoing chat lines: how a line is cut to what the server takes, and the
// queue that decides when each line leaves, so the server's flood quota
// never trips and the lines that matter most to the channel go first.
#include "FloodRule.h"
#include "LineOrigin.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <deque>
#include <functional>
#include <limits>

class QTimer;

// What the queue allows itself: at most `units` inside `windowMs +
// marginMs`. One unit below the server's refusal, and a margin because the
// server counts whole seconds of its own clock (a set of lines it sees in one
// window can span nearly a second more of ours) and lines meet network jitter
// on the way.
struct FloodLimits
{
    int units = FloodRule{}.quotaLines - 1;
    int windowMs = FloodRule{}.quotaSeconds * 1000;
    int marginMs = 1100;
    int wrapLength = FloodRule{}.wrapBytes;

    qint64 spanMs() const { return qint64(windowMs) + marginMs; }
    // How long one unit keeps the quota busy when lines leave back to back.
    qint64 msPerUnit() const { return spanMs() / qMax(1, units); }
    int cost(const QByteArray &utf8Line) const;
    // Longest line the bot sends: one that costs every unit the queue allows
    // itself, and never over the server's own length limit. Longer lines are
    // cut to this, so no piece ever costs more than the queue may spend.
    int longestLine() const { return qMin(qMax(1, units) * qMax(1, wrapLength), FloodRule{}.maxLineBytes); }
};

// Longest line the bot sends under the stock limits: one more byte would
// cost as many units as the server refuses on their own.
constexpr int kMaxLineBytes = FloodRule{}.longestLine();

struct SplitResult
{
    QStringList lines;  // what goes out, in order
    QString error;      // why nothing goes out, when lines is empty
};

// Turns control characters into nothing, and cuts a long line to
// limits.longestLine(): plain text at blanks, whispers and emotes with their
// command prefix repeated; other commands longer than the limit, and lines
// that cannot be cut to fit, are refused.
SplitResult splitOutgoing(const QString &text, const FloodLimits &limits = {});

// The pieces `text` goes out as, each of which goes out unchanged when sent
// on its own; a line that cannot go out at all comes back whole, so that
// sending it says why.
QStringList PiecesOf(const QString &text, const FloodLimits &limits = {});

class SendQueue : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds, monotonic

    // Replies are dropped while more than this much quota time waits.
    static constexpr qint64 kReplyBacklogMs = 30000;
    // While a game runs, replies leave only when this many units stay free,
    // so the stop line never waits behind them for long; and only when the
    // game's next line, when it comes, still finds room.
    static constexpr int kStopReserveUnits = 1;
    // A moderation line the same as one that left this recently, or that
    // still waits, is not queued again: a marked user who rejoins in a loop
    // gets one ban, not one per join.
    static constexpr qint64 kModerationRepeatMs = 10000;
    // Moderation lines that may wait at once; further ones are dropped.
    static constexpr int kMaxModerationWaiting = 10;
    // nextDue() of a line that waits until something changes (a game line
    // arrives, the game says when its next one comes), not for the clock.
    static constexpr qint64 kNever = std::numeric_limits<qint64>::max();

    explicit SendQueue(QObject *parent = nullptr);

    // `timeScale` is how many clock milliseconds pass per real millisecond;
    // tests run the quota fast with a scaled clock.
    void setClock(Clock clock, double timeScale = 1.0);
    void setLimits(const FloodLimits &limits);
    const FloodLimits &limits() const { return m_limits; }

    // Queues the pieces of one line. Returns the line's ticket, which
    // lineLeft names once its last piece has gone; 0 when nothing was queued
    // (a reply dropped: its user has one waiting already, or the queue is
    // too far behind). The first piece may leave before this returns.
    // Moderation lines are dropped too: a repeat of one that waits or has
    // just left, or one more than kMaxModerationWaiting.
    quint64 enqueue(const QList<QByteArray> &pieces, const LineOrigin &origin);
    quint64 enqueue(const QByteArray &line, const LineOrigin &origin = {});
    // True while a piece of that line still waits.
    bool waiting(quint64 ticket) const;
    // Drops the pieces of that line that have not left yet.
    void withdraw(quint64 ticket);
    void clear();              // pending lines and the sending history
    // While held, lines wait (not in a channel yet).
    void setHeld(bool held);
    bool held() const { return m_held; }
    // Whether a game runs, in how many milliseconds its next line comes (0:
    // any moment; negative: none is coming, the game waits for its channel),
    // and every how many the ones after it follow (0: unknown). While a game
    // runs, moderation lines take at most half of the quota.
    void setGameRunning(bool running, int nextLineInMs, int cadenceMs);
    int pending() const;
    // Quota time the waiting lines need, at the sustained rate.
    qint64 waitingMs() const;

    // Clock time at which the next line may leave; -1 when nothing waits,
    // kNever when it waits for a change rather than for the clock.
    qint64 nextDue() const;
    // Releases every line that may leave now and arms the timer for the rest.
    void pump();

signals:
    void lineReady(const QByteArray &utf8Line, const LineOrigin &origin);
    void lineLeft(quint64 ticket);
    // Replies were dropped because the queue is far behind; once per backlog.
    void repliesDropped(qint64 waitingMs);
    // Moderation lines were dropped because too many wait; once per backlog.
    void moderationDropped(int waiting);

private:
    struct Piece
    {
        QByteArray line;
        int cost;
        quint64 ticket;
        bool last;
        LineOrigin origin;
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

    static int classOf(LineOrigin::Kind kind);
    Next next() const;
    // When a line of `cost` fits `allowed` units of the window (of the
    // moderation lines in it only, with `moderationOnly`).
    qint64 quotaDue(qint64 now, int cost, int allowed, bool moderationOnly) const;
    qint64 replyDue(qint64 now, const Piece &reply) const;
    void expire(qint64 now);
    int unitsInWindow(qint64 now, bool moderationOnly = false) const;
    bool crowdsGame(qint64 at, int cost) const;
    bool replyWaitingFor(const QString &user) const;
    bool moderationRepeat(const QByteArray &line, qint64 now);
    int moderationWaiting() const;
    void schedule();

    struct Sent
    {
        qint64 at;
        int cost;
        bool moderation;
    };
    Clock m_clock;
    double m_timeScale = 1.0;
    FloodLimits m_limits;
    std::array<std::deque<Piece>, kClasses> m_pending;
    std::deque<Sent> m_history;
    // Whole moderation lines that left, for kModerationRepeatMs.
    std::deque<std::pair<qint64, QByteArray>> m_recentModeration;
    quint64 m_nextTicket = 1;
    bool m_held = false;
    bool m_gameRunning = false;
    bool m_gameLineExpected = false;
    qint64 m_gameLineDue = 0; // clock time
    // What the game's next line will likely cost: what its last one did.
    int m_lastGameCost = 1;
    qint64 m_gameCadenceMs = 0;
    bool m_backlogReported = false;
    bool m_moderationReported = false;
    QTimer *m_timer;
};
