#pragma once
// Our own client of the classic binary Battle.net chat protocol, behind the
// operations and events the main window drives. Everything runs on the UI
// thread. The operations are virtual so tests can put a recording stand-in
// in its place.
#include "ConnectionSettings.h"
#include "LineOrigin.h"
#include "Liveness.h"
#include "ServerText.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class Scheduler;

class CleanSlateBot : public QObject
{
    Q_OBJECT
public:
    // Its waits (keep-alive, logon timeout, silence, the flood queue) run on
    // `scheduler` when one is given (not owned; on the clock of setClock),
    // else on the event loop's timers.
    explicit CleanSlateBot(QObject *parent = nullptr, Scheduler *scheduler = nullptr);
    ~CleanSlateBot() override;

    // What the server refused at logon. The component only tells what it
    // was; whether trying again can help is the connection policy's call.
    enum class Refusal {
        WrongPassword,
        NoSuchAccount,  // also an account that could not be created
        VersionOrKey,   // the version or CD key check, or a logon type we lack
        KeyInUse,       // the CD key is logged on already (maybe our own dropped session)
        Other,          // anything else: locked, logged on already, server full...
    };
    Q_ENUM(Refusal)

    // "host", "host:port", "[v6]:port" or a bare IPv6 address; the port is
    // 6112 unless given. False for a text that names no server at all.
    static bool ParseServer(const QString &server, QString *host, quint16 *port);

    // Operations
    virtual void Connect();
    virtual void Disconnect();
    // The operator's line.
    virtual void Send(const QString &text);
    // A game line (LineSent tells the bot's own lines apart when they leave).
    virtual void SendOwn(const QString &text);
    // A line from `origin`, which decides its place in the queue. Returns its
    // ticket, which LineLeft names once the line's last piece has gone to the
    // server (possibly before this returns); 0 when nothing will go out
    // (offline, refused, or a reply dropped by the queue).
    virtual quint64 SendFrom(const QString &text, const LineOrigin &origin);
    // True while a piece of that line waits in the queue, or is on its way
    // and not yet read by the server; false once it is withdrawn.
    virtual bool Waiting(quint64 ticket) const;
    // Lines the server has not shown it has read yet, or refused and that
    // are to go again: the channel may not have heard all that was said.
    // Withdrawn lines are nobody's concern and do not count.
    virtual bool Unsettled() const;
    // Drops what is left of a line: its waiting pieces, and those on their
    // way should the server refuse them. LineLeft never names it.
    virtual void Withdraw(quint64 ticket);
    // The pieces SendFrom would send `text` from `origin` as, under the
    // flood limits of the connection (or the stock ones before any). Each
    // goes out as it is when sent on its own from the same origin.
    virtual QStringList Pieces(const QString &text, const LineOrigin &origin) const;
    // What SendFrom writes lines in on this connection (the stock encoding
    // before any; a new setting counts from the next Connect).
    virtual ChatEncoding Encoding() const;
    // While a game runs, replies leave room in the quota for the game's
    // lines: its next one comes in `nextLineInMs` (0: any moment), the ones
    // after it every `cadenceMs`. `nextLines` is that next line as the game
    // will say it, or every line it may be; none when the step says nothing.
    virtual void ReserveForGame(bool running, int nextLineInMs, int cadenceMs, const QStringList &nextLines);
    // count is always 1: one account, then the keys to read.
    virtual void RequestProfile(qint32 count, const QString &account, const QStringList &keys);
    // Asks to enter the home channel again (after a kick, say). The answer
    // comes as ChannelJoined, or as HomeJoinRefused.
    virtual void JoinHomeChannel();

    // Properties
    virtual bool Connected() const;
    // In the home channel (or, with none set, where the logon left the bot).
    virtual bool InHomeChannel() const;
    virtual QString Username() const;
    virtual void setUsername(const QString &username);
    virtual void setPassword(const QString &password);
    // The channel the game plays in. Set before Connect; a channel the bot
    // moves to on purpose (a /join of its own) becomes the home channel of
    // the connection, and HomeChannelChanged says so.
    virtual QString HomeChannel() const;
    virtual void setHomeChannel(const QString &channel);
    // The channel the game plays in on this connection: HomeChannel, or
    // with none set the channel the logon left the bot in.
    virtual QString HomeChannelInForce() const;
    virtual QString Product() const;       // "RATS" until set
    virtual void setProduct(const QString &product);
    virtual QString Server() const;
    virtual void setServer(const QString &server);

    // Further settings (CD key, version values, flood limits...), read by
    // the caller with ConnectionSettings::load; they count from the next
    // Connect.
    virtual void setConnectionSettings(const ConnectionSettings &settings);
    ConnectionSettings connectionSettings() const;

    // Time source of the flood queue and the keep-alive, in milliseconds;
    // `timeScale` clock milliseconds pass per real millisecond. Tests run
    // the flood quota fast with this; the default is the real clock.
    void setClock(std::function<qint64()> clock, double timeScale = 1.0);

    // ServerError number for a broken message from the server (Qt's socket
    // error numbers are all >= -1).
    static constexpr qint16 kBrokenMessageError = -100;
    // ServerError number for a server that stops answering during the logon.
    static constexpr qint16 kLogonTimeoutError = -101;
    // How long a logon may take, from the connection to the chat.
    static constexpr int kLogonTimeoutMs = 60000;
    // The longest the bot stays quiet on a connection: then it sends a
    // keep-alive, which also tells a dead link from a live one.
    static constexpr int kKeepAliveMs = 60000;
    // A server that says nothing for this long (its process stopped or
    // stuck, the TCP connection still up) is asked something it must
    // answer; without an answer within kProbeAnswerMs the connection counts
    // as dropped.
    static constexpr int kSilenceMs = Liveness::kSilenceMs;
    static constexpr int kProbeAnswerMs = Liveness::kProbeAnswerMs;
    // ServerError number for a server that stopped answering.
    static constexpr qint16 kSilentServerError = -102;
    // Longest reason text of the server's that reaches the log.
    static constexpr int kMaxReasonChars = kMaxServerReasonChars;

    // Fuzzing and fault tests: from the idle state, act as if the logon had
    // reached `step` (0 waiting for the server's first reply, 1 key check,
    // 2 account creation, 3 logon, 4 chat entry, 5 in chat) and `bytes` had
    // just arrived from the server. No socket: what the bot would write is
    // dropped, as on a connection that is going away.
    void receiveForTest(int step, const QByteArray &bytes);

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
    void LogonRefused(const QString &reason, CleanSlateBot::Refusal kind);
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

private:
    // The protocol state lives in a private implementation so the header
    // stays the interface the window sees.
    class Private;
    Private *d;
};
