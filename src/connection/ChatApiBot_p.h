#pragma once
// The state behind ChatApiBot's interface, for its own source files only.
#include "ChatApiBot.h"
#include "ChatApiCodec.h"
#include "ChatApiOutgoing.h"
#include "ChatApiRoster.h"
#include "SendQueue.h"
#include "WebSocketLink.h"

#include <QHash>
#include <QSslCertificate>

#include <deque>

class ChatApiBot::Private
{
public:
    enum class Phase {
        Idle,
        Opening,        // the WebSocket is being opened
        Authenticating, // the key is sent
        Entering,       // the chat is asked for, the bot's own update awaited
        Listing,        // in the channel: the users already there are told
        Chat,
    };
    // What each request the bot sent is waiting for.
    struct Request
    {
        // The goodbye is sent as the link closes: nothing waits for its answer.
        enum Kind { Authenticate, Connect, Line };
        Kind kind = Line;
        QString whisperTo; // a whisper's toon name, told as sent once taken
        QString text;
    };

    Private(ChatApiBot *owner, Scheduler *scheduler);

    ChatApiBot *q;
    Scheduler *scheduler;
    QString username, password, homeChannel, product = QStringLiteral("RATS"), server;
    ConnectionSettings settings;
    QList<QSslCertificate> cas;
    std::function<qint64()> clock;
    double timeScale = 1.0;

    Phase phase = Phase::Idle;
    quint64 generation = 0;
    WebSocketLink *link = nullptr;
    SendQueue queue;
    ClockWait logonTimeout;
    // A service that says nothing this long is pinged; without an answer
    // within kProbeAnswerMs the connection counts as dropped.
    ClockWait silence;
    ClockWait probe;
    qint64 nextRequestId = 1;
    QHash<qint64, Request> requests;
    // The pieces in flight, oldest first: the request each waits for, or 0
    // for one that went nowhere and settles in its turn.
    std::deque<qint64> flight;
    ChatApiRoster roster;
    qint64 selfId = 0;
    QString toonName;
    QString channel;
    bool inChannel = false;
    // The home channel already told as not the key's, with the key's one.
    QString toldHomeMismatch;
    // The log's account of what the service sent that was of no use.
    qint64 junkWindowStart = -1;
    int junkInWindow = 0;
    int junkUntold = 0;

    template<typename Tell>
    bool told(Tell tell)
    {
        const quint64 gen = generation;
        tell();
        return gen == generation;
    }
    qint64 realMs(qint64 clockMs, qint64 least) const { return qMax<qint64>(least, qint64(clockMs / timeScale)); }
    void connectTo();
    void close();
    void fail(qint16 number, const QString &text);
    void refused(const QString &text, Refusal kind);
    void note(const QString &text) { emit q->SendBacklog(QStringLiteral("CAPI: ") + text); }
    void junk(const QString &what);
    quint64 send(const QString &text, const LineOrigin &origin);
    qint64 request(const capi::Payload &payload, Request r);
    FloodLimits floodLimits() const;

    // The link's events.
    void onOpened();
    void onMessage(const QByteArray &bytes);
    void onFailed(WebSocketLink::Failure failure, const QString &text);
    void onClosed(quint16 code, const QString &reason);
    void heard();

    // What came, by kind.
    void onResponse(const capi::Message &m);
    void keyBusy(const capi::Status &status);
    void onLineAnswered(qint64 id, const Request &r, const std::optional<capi::Status> &status);
    void onUserUpdate(const capi::UserUpdateEvent &e);
    void onConnectEvent(const capi::ConnectEvent &e);
    void onMessageEvent(const capi::MessageEvent &e);
    void onUserLeave(const capi::UserLeaveEvent &e);
    void onDisconnectEvent();
    void listed();

    // A piece the queue let go, as its request (or its reason for none).
    void lineLeft(const QByteArray &bytes, const LineOrigin &origin);
    void settleLocally();
    void settleFront();
};
