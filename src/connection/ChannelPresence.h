#pragma once
// Keeps the bot in its home channel while it is online. A server can put it
// elsewhere without being asked (a kick sends it to The Void) and can refuse
// its way back (a ban, a full or restricted channel); each of these is met
// with another join after a wait, so the game goes on once the channel lets
// the bot in again, without anyone stepping in.
//
// Moves out: the waits grow with each move, 5 s, 30 s, 2 min, then 10 min,
// so a channel that kicks the bot at every return gets a join every 10 min
// at most; ten minutes in the channel start them over. Refused joins: 1 min,
// doubling up to 30 min, until one is let in.
#include "ChannelState.h"
#include "ChatConnection.h"
#include "Scheduler.h"

#include <QObject>
#include <QString>

class ChannelPresence : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMoveWaitsMs[] = {5000, 30000, 2 * 60000, 10 * 60000};
    static constexpr int kFirstRefusalWaitMs = 60000;
    static constexpr int kLongestRefusalWaitMs = 30 * 60000;
    // So long in the channel, and the next move out is a new trouble.
    static constexpr int kSettledMs = 10 * 60000;
    // A join the server leaves unanswered this long counts as refused.
    static constexpr int kJoinAnswerMs = int(ChannelState::kJoinAnswerMs);

    enum class State {
        Offline,  // not in chat
        Home,     // in the home channel, or on the way there at logon
        Moved,    // put elsewhere by the server; joins again after the wait
        Refused,  // the last join was refused; joins again after the wait
    };

    ChannelPresence(ChatConnection &bot, Scheduler &scheduler, QObject *parent = nullptr);
    ~ChannelPresence() override;

    State state() const { return m_state; }
    // Until the next join, while Moved or Refused; -1 otherwise, and while
    // a join waits for its answer.
    qint64 nextTryMs() const;
    // The server's word on the last move or refusal, as sent; may be empty.
    QString reason() const { return m_reason; }
    // The channel the bot is kept in.
    QString homeChannel() const { return m_bot.HomeChannelInForce(); }

    // The wait before the join that follows move number `moves` (from 1),
    // and the one after refusal number `refusals` (from 1).
    static int moveWait(int moves);
    static int refusalWait(int refusals);

    // A Connect of the operator's: the counts start over.
    void reset();

signals:
    // For the operator's log (orange).
    void note(const QString &text);
    void stateChanged();

private:
    void onLoggedOn();
    void onEntered();
    void onMoved(const QString &channel, const QString &reason);
    void onRefused(const QString &reason);
    void onOffline();
    void tryLater(int ms);
    void setState(State state);

    ChatConnection &m_bot;
    Scheduler &m_scheduler;
    State m_state = State::Offline;
    QString m_reason;
    int m_moves = 0;
    int m_refusals = 0;
    Scheduler::Handle m_try = 0;
    bool m_joining = false;  // m_try waits for the answer to a join
    Scheduler::Handle m_settling = 0;
};

// "5 s", "63 s", "4 min": a wait as the operator reads it; seconds (counted
// up) under two minutes, whole minutes from there.
QString WaitText(qint64 ms);
