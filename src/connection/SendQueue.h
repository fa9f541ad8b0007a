#pragma once
// Outgoing chat lines: how a line is cut to what the server takes, and the
// queue that spaces lines so the server's flood quota never trips.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

class QTimer;

// The server's own quota (PvPGN defaults): a line costs
// max(1, ceil(bytes / wrap)) units, /me twice that; 5 units inside its
// window drop lines, 10 close the connection. The queue keeps at most
// `units` inside `windowMs + marginMs`: the server counts whole seconds, so
// a set of lines it sees inside one 5 s window can span nearly 6 s of real
// time.
struct FloodLimits
{
    int units = 4;
    int windowMs = 5000;
    int marginMs = 1100;
    int wrapLength = 40;
};

// Longest line the bot sends: 161 bytes already cost 5 units, which the
// server refuses even on its own.
constexpr int kMaxLineBytes = 160;

struct SplitResult
{
    QStringList lines;  // what goes out, in order
    QString error;      // why nothing goes out, when lines is empty
};

// Strips control characters and cuts a long line: plain text at blanks,
// whispers and emotes with their command prefix repeated; other commands
// longer than the limit are refused.
SplitResult splitOutgoing(const QString &text);

// Cost of one line in the server's units.
int lineCost(const QByteArray &utf8Line, int wrapLength);

class SendQueue : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds, monotonic

    explicit SendQueue(QObject *parent = nullptr);

    // `timeScale` is how many clock milliseconds pass per real millisecond;
    // tests run the quota fast with a scaled clock.
    void setClock(Clock clock, double timeScale = 1.0);
    void setLimits(const FloodLimits &limits);
    const FloodLimits &limits() const { return m_limits; }

    // `own` travels with the line to lineReady: the bot's own voice, as
    // opposed to the operator's.
    void enqueue(const QByteArray &utf8Line, bool own = false);
    void clear();              // pending lines and the sending history
    // While held, lines wait (not in a channel yet).
    void setHeld(bool held);
    bool held() const { return m_held; }
    int pending() const { return int(m_pending.size()); }

    // Clock time at which the next line may leave; -1 when nothing waits.
    qint64 nextDue() const;
    // Releases every line that may leave now and arms the timer for the rest.
    void pump();

signals:
    void lineReady(const QByteArray &utf8Line, bool own);

private:
    int costOf(const QByteArray &line) const;
    void expire(qint64 now);
    void schedule();

    struct Sent
    {
        qint64 at;
        int cost;
    };
    Clock m_clock;
    double m_timeScale = 1.0;
    FloodLimits m_limits;
    struct Pending
    {
        QByteArray line;
        bool own;
    };
    std::deque<Pending> m_pending;
    std::deque<Sent> m_history;
    bool m_held = false;
    QTimer *m_timer;
};
