#pragma once
// What the window, the connection policy and the game see of a connection
// to a chat server, whichever protocol it speaks: the operations and the
// events. Everything runs on the UI thread. The operations are virtual so
// tests can put a recording stand-in in their place.
#include "ConnectionSettings.h"
#include "LineOrigin.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class ChatConnection : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ChatConnection() override = default;

    // What the server refused at logon. The component only tells what it
    // was; whether trying again can help is the connection policy's call.
    enum class Refusal {
        WrongPassword,
        NoSuchAccount,  // also an account that could not be created
        VersionOrKey,   // the version or CD key check, or a logon type we lack
        KeyRefused,     // the chat API refused its key (unknown, revoked)
        KeyBusy,        // the chat API key has all the connections it may
        Certificate,    // the server's TLS certificate did not check out
        KeyInUse,       // the CD key is logged on already (maybe our own dropped session)
        Other,          // anything else: locked, logged on already, server full...
    };
    Q_ENUM(Refusal)

    // Operations
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    // The operator's line.
    virtual void Send(const QString &text) = 0;
    // A game line (LineSent tells the bot's own lines apart when they leave).
    virtual void SendOwn(const QString &text) = 0;
    // A line from `origin`, which decides its place in the queue. Returns its
    // ticket, which LineLeft names once the line's last piece has gone to the
    // server (possibly before this returns); 0 when nothing will go out
    // (offline, refused, or a reply dropped by the queue).
    virtual quint64 SendFrom(const QString &text, const LineOrigin &origin) = 0;
    // True while a piece of that line waits in the queue, or is on its way
    // and not yet read by the server; false once it is withdrawn.
    virtual bool Waiting(quint64 ticket) const = 0;
    // Lines the server has not shown it has read yet, or refused and that
    // are to go again: the channel may not have heard all that was said.
    // Withdrawn lines are nobody's concern and do not count.
    virtual bool Unsettled() const = 0;
    // Drops what is left of a line: its waiting pieces, and those on their
    // way should the server refuse them. LineLeft never names it.
    virtual void Withdraw(quint64 ticket) = 0;
    // The pieces SendFrom would send `text` from `origin` as, under the
    // flood limits of the connection (or the stock ones before any). Each
    // goes out as it is when sent on its own from the same origin.
    virtual QStringList Pieces(const QString &text, const LineOrigin &origin) const = 0;
    // What SendFrom writes lines in on this connection (the stock encoding
    // before any; a new setting counts from the next Connect).
    virtual ChatEncoding Encoding() const = 0;
    // While a game runs, replies leave room in the quota for the game's
    // lines: its next one comes in `nextLineInMs` (0: any moment), the ones
    // after it every `cadenceMs`. `nextLines` is that next line as the game
    // will say it, or every line it may be; none when the step says nothing.
    virtual void ReserveForGame(bool running, int nextLineInMs, int cadenceMs, const QStringList &nextLines) = 0;
    // count is always 1: one account, then the keys to read.
    virtual void RequestProfile(qint32 count, const QString &account, const QStringList &keys) = 0;
    // Asks to enter the home channel again (after a kick, say). The answer
    // comes as ChannelJoined, or as HomeJoinRefused.
    virtual void JoinHomeChannel() = 0;

    // Properties
    virtual bool Connected() const = 0;
    // In the home channel (or, with none set, where the logon left the bot).
    virtual bool InHomeChannel() const = 0;
    virtual QString Username() const = 0;
    virtual void setUsername(const QString &username) = 0;
    virtual void setPassword(const QString &password) = 0;
    // The channel the game plays in. Set before Connect; a channel the bot
    // moves to on purpose (a /join of its own) becomes the home channel of
    // the connection, and HomeChannelChanged says so.
    virtual QString HomeChannel() const = 0;
    virtual void setHomeChannel(const QString &channel) = 0;
    // The channel the game plays in on this connection: HomeChannel, or
    // with none set the channel the logon left the bot in.
    virtual QString HomeChannelInForce() const = 0;
    virtual QString Product() const = 0;  // "RATS" until set
    virtual void setProduct(const QString &product) = 0;
    virtual QString Server() const = 0;
    virtual void setServer(const QString &server) = 0;

    // Further settings (CD key, version values, flood limits...), read by
    // the caller with ConnectionSettings::load; they count from the next
    // Connect.
    virtual void setConnectionSettings(const ConnectionSettings &settings) = 0;
    virtual ConnectionSettings connectionSettings() const = 0;

    // What the protocol of the server now set lets the bot do at all. The
    // window disables what it cannot, rather than send what would fail.
    enum class Ability {
        ReadProfiles,     // RequestProfile
        ChangeChannel,    // a /join of the bot's own; the home channel is the bot's choice
        BanAbsentUsers,   // a ban of somebody not in the channel
        ServerCommands,   // "/" lines reach the server as they are
    };
    virtual bool Can(Ability ability) const = 0;

    // Time source of the flood queue and the keep-alive, in milliseconds;
    // `timeScale` clock milliseconds pass per real millisecond. Tests run
    // the flood quota fast with this; the default is the real clock.
    virtual void setClock(std::function<qint64()> clock, double timeScale = 1.0) = 0;

signals:
    void ServerConnecting();
    void ServerConnected();
    void ServerDisconnected();
    void ServerError(qint16 number, const QString &text);
    void LoggedOn(const QString &account, const QString &product);
    void ChannelJoined(const QString &channel, qint32 flags, qint32 reserved);
    void UserInChannel(const QString &name, qint32 flags, const QString &statstring, qint32 ping,
                       const QString &product, qint32 reserved1, qint32 reserved2);
    void UserJoined(const QString &name, qint32 flags, const QString &joinText, qint32 ping,
                    const QString &product, qint32 reserved);
    void UserLeft(const QString &name, qint32 flags, qint32 ping);
    void UserTalk(const QString &name, qint32 flags, const QString &text, qint32 ping, qint32 reserved);
    void UserEmote(const QString &name, qint32 flags, const QString &text, qint32 ping);
    void WhisperReceived(const QString &sender, qint32 flags, const QString &text, qint32 ping);
    void WhisperSent(const QString &recipient, qint32 flags, const QString &text, qint32 ping, qint32 reserved);
    void ProfileData(const QString &key, const QString &value);
    void InfoText(const QString &text, qint32 reserved);
    void ErrorText(const QString &text, qint32 reserved);
    void NoticeText(const QString &text);
    // One line as it is written to the server, after splitting and flood
    // spacing; `own` for lines that came through SendOwn.
    void LineSent(const QString &text, bool own);
    // The last piece of a line queued with SendFrom has gone to the server.
    void LineLeft(quint64 ticket);
    // The queue has started dropping replies; for the operator's log.
    void SendBacklog(const QString &text);
    // The server refused the logon (version, key, account, password): the
    // reason went out as ErrorText, and trying again as it is would not help.
    void LogonRefused(const QString &reason, ChatConnection::Refusal kind);
    void HomeChannelEntered();
    // Also when the connection closes while in the home channel.
    void HomeChannelLeft();
    // A /join of the bot's own (the operator's line, the join command) took
    // it to `channel`, which is its home channel from now on.
    void HomeChannelChanged(const QString &channel);
    // The server put the bot in `channel` without being asked (a kick, a
    // ban), or the logon's joins ended outside the home channel. `reason`
    // is the server's word on it when it gave one ("X has been kicked by Y.").
    void MovedFromHome(const QString &channel, const QString &reason);
    // An error answered the bot's join of its home channel ("You are banned
    // from that channel.", a full or restricted channel).
    void HomeJoinRefused(const QString &reason);
};
