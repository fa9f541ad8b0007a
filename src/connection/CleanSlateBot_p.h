#pragma once
// The state behind CleanSlateBot's interface, for its own source files only.
#include "BnetCodec.h"
#include "ChannelState.h"
#include "ChatEventDecoder.h"
#include "CleanSlateBot.h"
#include "FrameReader.h"
#include "Liveness.h"
#include "LogonHandshake.h"
#include "SendQueue.h"

#include <QElapsedTimer>
#include <QTcpSocket>

#include <memory>

// The connection's own state: the socket and its phases, the send queue,
// and the hosts of the logon, the liveness rules and the chat's decoding.
class CleanSlateBot::Private : public LogonHandshake::Host, public Liveness::Host, public ChatEventSink
{
public:
    enum class Phase { Idle, Connecting, LoggingOn, Chat };

    Private(CleanSlateBot *owner, Scheduler *scheduler)
        : q(owner), queue(owner, scheduler), keepAlive(owner, scheduler), holdFallback(owner, scheduler),
          logonTimeout(owner, scheduler),
          reader(
              owner,
              [this](const bnet::Frame &f) { return told([&] { handleFrame(f); }); },
              [this](const QString &error) {
                  fail(kBrokenMessageError, QStringLiteral("Broken message from the server: %1").arg(error));
              }),
          handshake(*this, username, password, product, settings),
          liveness(owner, scheduler, *this), decoder(*this, username)
    {
        auto elapsed = std::make_shared<QElapsedTimer>();
        elapsed->start();
        clock = [elapsed] { return elapsed->elapsed(); };
        liveness.setClock(clock, timeScale);
        queue.setHeld(true);
    }

    CleanSlateBot *q;
    QString username, password, homeChannel, product = QStringLiteral("RATS"), server;
    ConnectionSettings settings;
    std::function<qint64()> clock;
    double timeScale = 1.0;

    Phase phase = Phase::Idle;
    quint64 generation = 0;
    QTcpSocket *socket = nullptr;
    SendQueue queue;
    ClockWait keepAlive;
    ClockWait holdFallback;
    // A server that accepts the connection but never finishes the logon
    // would otherwise keep an unattended bot waiting for good.
    ClockWait logonTimeout;
    // The server refused a line the queue had kept within its window: the
    // queue keeps a wide margin for the rest of the run.
    bool wideMargin = false;
    FrameReader reader;
    // Where the bot is, where it asked to go, and whether that is where
    // the game plays.
    ChannelState channels{[this](const QString &name) { return channelKey(name); }};
    quint32 nextRequestId = 1;
    LogonHandshake handshake;
    // The silence rule, and the reads of the bot's own profile that go out
    // behind every chat line: each answer says one more line has been read,
    // and a refusal that comes before it names that line.
    Liveness liveness;
    ChatEventDecoder decoder;

    // Runs `tell`, which tells the rest of the program something; false
    // when a receiver closed the connection meanwhile.
    template<typename Tell>
    bool told(Tell tell)
    {
        const quint64 gen = generation;
        tell();
        return gen == generation;
    }
    void startKeepAlive() { keepAlive.start(kKeepAliveMs, int(qMax(1.0, kKeepAliveMs / timeScale))); }
    void connectTo();
    void close();
    void onConnected();
    quint64 send(const QString &text, const LineOrigin &origin);
    void onSocketError(QAbstractSocket::SocketError error);
    void onRemoteClosed();
    void handleFrame(const bnet::Frame &f);
    void fail(qint16 number, const QString &text);
    void onUserData(const bnet::ReadUserDataReply &m);
    // Tells the rest of the program what an event meant for the channel;
    // false when a receiver closed the connection meanwhile.
    bool apply(const ChannelState::Effects &effects);
    QByteArray channelBytes(const QString &channel) const;
    void writeHomeJoin(const QString &channel);
    QString channelKey(const QString &channel) const;
    void quotaRefused();
    QByteArray ownProfileRead(quint32 requestId) const;
    void writeLineRead();
    FloodLimits floodLimits() const;

    // LogonHandshake::Host
    void write(const QByteArray &bytes) override
    {
        if (socket)
            socket->write(bytes);
    }
    bool info(const QString &text) override;
    bool loggedOn() override;
    void refused(const QString &text, Refusal kind) override;
    void chatEntered() override;

    // Liveness::Host
    quint32 probe() override;
    void catchUp() override;
    void readsUnanswered() override;
    void silent() override;

    // ChatEventSink
    void userInChannel(const QString &name, qint32 flags, const QString &statstring, qint32 ping,
                       const QString &code) override
    {
        emit q->UserInChannel(name, flags, statstring, ping, code, 0, 0);
    }
    void userJoined(const QString &name, qint32 flags, const QString &joinText, qint32 ping,
                    const QString &code) override
    {
        emit q->UserJoined(name, flags, joinText, ping, code, 0);
    }
    void userLeft(const QString &name, qint32 flags, qint32 ping) override { emit q->UserLeft(name, flags, ping); }
    void userTalk(const QString &name, qint32 flags, const QString &text, qint32 ping) override
    {
        emit q->UserTalk(name, flags, text, ping, 0);
    }
    void userEmote(const QString &name, qint32 flags, const QString &text, qint32 ping) override
    {
        emit q->UserEmote(name, flags, text, ping);
    }
    void whisperReceived(const QString &sender, qint32 flags, const QString &text, qint32 ping) override
    {
        emit q->WhisperReceived(sender, flags, text, ping);
    }
    void whisperSent(const QString &recipient, qint32 flags, const QString &text, qint32 ping) override
    {
        emit q->WhisperSent(recipient, flags, text, ping, 0);
    }
    void infoText(const QString &text) override { emit q->InfoText(text, 0); }
    void noticeText(const QString &text) override { emit q->NoticeText(text); }
    void channelEntered(const QString &channel, qint32 flags) override;
    void movingOut(const QString &reason) override { channels.movingOut(reason); }
    void joinRefused(const QString &what) override;
    void errorText(const QString &text, ErrorKind kind, const QString &reason) override;
    bool profileData(const QString &key, const QString &value) override;
};
