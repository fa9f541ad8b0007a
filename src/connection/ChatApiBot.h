#pragma once
// Our client of the Battle.net chat API for bots: JSON over a WebSocket, an
// API key for the password, one channel per key, behind the operations and
// events of every connection. What the window sees is what the binary
// protocol's client gives it, as far as the API tells it.
//
// Where the two differ:
// - The channel is the key's: the API puts the bot there and moves it
//   nowhere else. HomeChannelInForce() is that channel; a HomeChannel()
//   that names another one is told once, and JoinHomeChannel() and /join
//   have nothing to do.
// - Only the commands with an API equivalent reach the channel: /me and
//   /emote, /w /m /msg /whisper, /kick, /ban, /unban and /designate. Their
//   NAME is a toon name of the channel, in any letter case, with or without
//   its "[B]"-style tag in front ("quizzer" finds "[B]quizzer" unless the
//   channel has a "quizzer" of its own). Any other "/" line, and a name not in
//   the channel, is told in the log and never said as chat.
// - The API echoes none of the bot's own lines: LineSent tells each as it
//   leaves, and WhisperSent a whisper once the API took it.
// - A user's flags changing is no event of its own (the binary protocol's
//   flag updates reach none either); the events after it carry them.
// - Products are the binary protocol's codes, read from a user's ProgramId
//   ("W2BN" as "NB2W"); users without one are chat clients, "TAHC".
#include "ChatConnection.h"
#include "CleanSlateBot.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <functional>

class Scheduler;

class ChatApiBot : public ChatConnection
{
    Q_OBJECT
public:
    // Its waits (logon timeout, silence, the flood queue, the link's own)
    // run on `scheduler` when one is given (not owned; on the clock of
    // setClock), else on the event loop's timers.
    explicit ChatApiBot(QObject *parent = nullptr, Scheduler *scheduler = nullptr);
    ~ChatApiBot() override;

    // wss:// checks the service's certificate against these CAs alone once
    // set, else against the system's store.
    void setCaCertificates(const QList<QSslCertificate> &cas);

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
    // The toon name the API gave the bot ("[B]name") once it has; the name
    // set before that.
    QString Username() const override;
    void setUsername(const QString &username) override;
    void setPassword(const QString &password) override;
    QString HomeChannel() const override;
    void setHomeChannel(const QString &channel) override;
    QString HomeChannelInForce() const override;
    QString Product() const override;
    void setProduct(const QString &product) override;
    QString Server() const override;
    void setServer(const QString &server) override;
    void setConnectionSettings(const ConnectionSettings &settings) override;
    ConnectionSettings connectionSettings() const override;
    bool Can(Ability ability) const override;
    void setClock(std::function<qint64()> clock, double timeScale = 1.0) override;

    // The numbers and waits of the binary protocol's client mean the same
    // here.
    static constexpr qint16 kBrokenMessageError = CleanSlateBot::kBrokenMessageError;
    static constexpr qint16 kLogonTimeoutError = CleanSlateBot::kLogonTimeoutError;
    static constexpr qint16 kSilentServerError = CleanSlateBot::kSilentServerError;
    static constexpr int kLogonTimeoutMs = CleanSlateBot::kLogonTimeoutMs;
    static constexpr int kSilenceMs = CleanSlateBot::kSilenceMs;
    static constexpr int kProbeAnswerMs = CleanSlateBot::kProbeAnswerMs;
    // ServerError number for the API closing the connection, or a link
    // that failed on its way.
    static constexpr qint16 kClosedError = -103;
    // What the service sends that the bot cannot use is told at most this
    // many times in kJunkWindowMs; the rest is counted and told after.
    static constexpr int kJunkLinesPerWindow = 3;
    static constexpr qint64 kJunkWindowMs = 60000;
    // How the binary protocol names a chat client's product.
    static constexpr const char *kChatClientCode = "TAHC";

private:
    class Private;
    Private *d;
};
