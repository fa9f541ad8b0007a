#pragma once
// Our own client of the classic binary Battle.net chat protocol, behind the
// operations and events of every connection.
#include "ChatConnection.h"
#include "Liveness.h"
#include "ServerText.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class Scheduler;

class CleanSlateBot : public ChatConnection
{
    Q_OBJECT
public:
    // Its waits (keep-alive, logon timeout, silence, the flood queue) run on
    // `scheduler` when one is given (not owned; on the clock of setClock),
    // else on the event loop's timers.
    explicit CleanSlateBot(QObject *parent = nullptr, Scheduler *scheduler = nullptr);
    ~CleanSlateBot() override;

    // "host", "host:port", "[v6]:port" or a bare IPv6 address; the port is
    // 6112 unless given. False for a text that names no server at all.
    static bool ParseServer(const QString &server, QString *host, quint16 *port);

    // The connection's operations and properties.
    void Connect() override;
    void Disconnect() override;
    void Send(const QString &text) override;
    void SendOwn(const QString &text) override;
    quint64 SendFrom(const QString &text, const LineOrigin &origin) override;
    bool Waiting(quint64 ticket) const override;
    bool Unsettled() const override;
    void Withdraw(quint64 ticket) override;
    QStringList Pieces(const QString &text, const LineOrigin &origin) const override;
    ChatEncoding Encoding() const override;
    void ReserveForGame(bool running, int nextLineInMs, int cadenceMs, const QStringList &nextLines) override;
    void RequestProfile(qint32 count, const QString &account, const QStringList &keys) override;
    void JoinHomeChannel() override;
    bool Connected() const override;
    bool InHomeChannel() const override;
    QString Username() const override;
    void setUsername(const QString &username) override;
    void setPassword(const QString &password) override;
    QString HomeChannel() const override;
    void setHomeChannel(const QString &channel) override;
    QString HomeChannelInForce() const override;
    QString Product() const override;       // "RATS" until set
    void setProduct(const QString &product) override;
    QString Server() const override;
    void setServer(const QString &server) override;
    void setConnectionSettings(const ConnectionSettings &settings) override;
    ConnectionSettings connectionSettings() const override;
    bool Can(Ability ability) const override;
    void setClock(std::function<qint64()> clock, double timeScale = 1.0) override;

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

private:
    // The protocol state lives in a private implementation so the header
    // stays the interface the window sees.
    class Private;
    Private *d;
};
