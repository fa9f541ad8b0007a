#pragma once
// Where the bot is in the chat, where it asked to go, and what the server's
// answers mean for the channel the game plays in. The connection feeds it
// the server's events and its own joins as they leave; it answers with what
// the rest of the program must hear, in order. No timers and no sockets: a
// test drives it event by event.
//
// Which answer belongs to which join is the whole difficulty. The server
// answers in order but names no request, and error lines of earlier
// requests (a whisper to someone offline, a ban without op) arrive while a
// join waits. So:
// - a /join of the bot's own waits from the moment it leaves until its
//   channel is entered (then that channel is home from now on), until a
//   join is refused in so many words, or until kJoinAnswerMs pass; no other
//   error line ends it;
// - a join of the home channel asked after a move out is refused by any
//   error line while it waits, and the server's move that follows that
//   refusal (PvPGN puts the bot in The Void) is no new move out;
// - with no home channel set, the first channel the logon leaves the bot in
//   is home for the connection, so a kick leads back there.
#include <QList>
#include <QString>
#include <functional>

class ChannelState
{
public:
    // A join the server leaves unanswered this long counts as answered.
    static constexpr qint64 kJoinAnswerMs = 30000;
    // Own joins remembered at once; older ones are taken as answered.
    static constexpr int kOwnJoinsKept = 8;

    enum class State {
        Offline,   // not in chat
        Entering,  // the logon's joins wait for their answers
        Home,      // in the home channel
        Away,      // anywhere else
    };

    struct Effect
    {
        enum Kind {
            LeftHome,         // the game's channel is left
            EnteredHome,      // ... and entered again (also a new home)
            HomeChanged,      // `channel` is home from now on: a move of the bot's own
            MovedFromHome,    // the server put the bot in `channel`; `reason` is its word on it
            HomeJoinRefused,  // `reason`: the server's refusal of the home join
            JoinsSettled,     // the logon's joins are answered: lines may go out
        };
        Kind kind;
        QString channel = {};
        QString reason = {};
        bool operator==(const Effect &other) const
        {
            return kind == other.kind && channel == other.channel && reason == other.reason;
        }
    };
    using Effects = QList<Effect>;
    // How the server tells channel names apart (letter case, its length
    // limit, the encoding of the names).
    using Key = std::function<QString(const QString &)>;

    explicit ChannelState(Key key = {});

    State state() const { return m_state; }
    bool inHome() const { return m_state == State::Home; }
    // Where the server last put the bot; empty offline.
    QString channel() const { return m_channel; }
    // The channel the game plays in: the one set, the last one the bot
    // moved to on its own, or with neither the logon's landing channel.
    QString home() const { return m_home; }
    // The home channel the operator set; empty for none. Counts from the
    // next logon while online.
    void setHome(const QString &channel);
    bool ownJoinWaits() const { return !m_ownJoins.isEmpty(); }
    bool homeJoinWaits() const { return m_homeJoinWaits; }

    // The logon has reached the chat and sent `joins` joins (the product's
    // channel, and the home channel when one is set).
    void loggedOn(int joins);
    // The server put the bot in `channel` (its channel event), at `nowMs`.
    Effects entered(const QString &channel, qint64 nowMs);
    // The server said it is moving the bot out ("x has been kicked by y.").
    void movingOut(const QString &reason);
    // A line of the bot's own that asks to join `target` has left, at `nowMs`.
    void ownJoinLeft(const QString &target, qint64 nowMs);
    // Whether a join of the home channel may go out now; if so, it counts
    // as sent.
    bool homeJoinSent();
    // The server refused a join in so many words (a full, restricted or
    // missing channel): the answer to the oldest join waiting.
    Effects joinRefused(const QString &reason);
    // Any other error line of the server's.
    Effects errorLine(const QString &text);
    // The logon's joins went unanswered too long: lines go out wherever the
    // bot is.
    Effects joinsGivenUp();
    // The connection is gone.
    Effects closed();

private:
    struct OwnJoin
    {
        QString key;
        qint64 leftAt;
    };
    bool isHome(const QString &channel) const;
    QString keyOf(const QString &channel) const;
    Effects settle();
    void setWhere(bool home, Effects &effects);

    Key m_key;
    State m_state = State::Offline;
    QString m_setHome;   // as the operator set it
    QString m_home;      // in force for this connection
    QString m_channel;
    int m_logonJoins = 0;
    QList<OwnJoin> m_ownJoins;  // oldest first
    bool m_homeJoinWaits = false;
    // The home join was refused: the server's next move is part of that.
    bool m_homeJoinRefused = false;
    QString m_moveReason;
};
