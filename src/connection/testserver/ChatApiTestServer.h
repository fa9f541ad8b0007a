#pragma once
// A small Battle.net chat API server for loopback tests and demos: the
// API's sequence (authenticate with a key, connect, the bot's own update,
// the channel, one update per user, the bot made a moderator), chat in and
// out, kicks and bans by user id, WebSocket pings, a request rate limit and
// the connection limit per key, over ws:// or wss://. Not the real service:
// one channel, which every key's bot is put in.
#include "ChatApiCodec.h"
#include "FloodRule.h"
#include "Scheduler.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <functional>
#include <memory>

class QAbstractSocket;
class QWebSocket;
class QWebSocketServer;

class ChatApiTestServer : public QObject
{
    Q_OBJECT
public:
    struct ReceivedLine
    {
        enum Kind { Message, Emote, Whisper };
        qint64 ms = 0;       // server clock when the request arrived
        QString bot;         // the sender's toon name, "[B]name"
        Kind kind = Message;
        QString text;
        QString to;          // a whisper's target
        bool refused = false; // answered with a status, not heard
        QByteArray frame;     // as it came on the wire
    };
    struct Moderation
    {
        enum Kind { Kick, Ban, Unban, Designate };
        Kind kind = Kick;
        QString name; // toon name of whom it was done to
        QString by;
    };

    // The server's pings fall due by `scheduler` (an event loop timer when
    // none is given), so a test on a virtual clock decides when.
    explicit ChatApiTestServer(Scheduler *scheduler = nullptr, QObject *parent = nullptr);
    ~ChatApiTestServer() override;

    // ws:// on `address`.
    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    // wss:// with this certificate and key (PEM files), the chain's CA
    // being the client's business.
    bool listenSecure(const QString &certificateFile, const QString &keyFile,
                      const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    // Where a client connects: ws:// or wss:// with the service's path. The
    // secure one names "localhost", the name the test certificate is for.
    QUrl url() const;
    quint16 port() const;
    // Takes no more connections (they are refused) until listen() again;
    // the clients already in stay.
    void stopListening();

    // ---- behaviour ----
    // A key the server knows; its bot is "[B]" and the name in lower case.
    void addKey(const QString &apiKey, const QString &botName);
    void revokeKey(const QString &apiKey);
    void setChannel(const QString &channel) { m_channel = channel; }
    QString channel() const { return m_channel; }
    void setRule(const ChatApiRule &rule) { m_rule = rule; }
    // The next `count` requests that act on the channel, or the next
    // `count` connect requests, get `status` instead of their effect.
    void refuseNextRequests(int count, capi::Status status) { m_refuseRequests = {count, status}; }
    void refuseNextConnects(int count, capi::Status status) { m_refuseConnects = {count, status}; }
    // Milliseconds between the server's pings; a client whose pong has
    // not come by the next one is dropped.
    void setPingIntervalMs(int ms) { m_pingIntervalMs = ms; }
    // A service whose process stopped: it reads nothing, answers nothing
    // (pings included) and pings nobody; its connections stay up, and what
    // its users say meanwhile is lost. Woken, it tells who came and went,
    // reads what waited, and forgets the clients that hung up meanwhile.
    void setSilent(bool silent);
    bool silent() const { return m_silent; }
    // Milliseconds, for the rate limit.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    qint64 now() const { return m_clock(); }

    // ---- the channel's scripted users; events go to every bot in chat ----
    // Present without an event; the bots in chat hear of it at their next
    // connect. `programId` is the user's product, as "W2BN"; empty sends no
    // ProgramId, as the service does for most products. Returns the user id.
    qint64 addUser(const QString &name, const QString &programId = {}, const QStringList &flags = {});
    qint64 userJoin(const QString &name, const QString &programId = {}, const QStringList &flags = {});
    void userLeave(const QString &name);
    void setUserFlags(const QString &name, const QStringList &flags);
    void userTalk(const QString &name, const QString &text);
    void userEmote(const QString &name, const QString &text);
    void userWhisper(const QString &name, const QString &text); // to every bot
    // Talk as a client of the code page sends it: bytes that need not be
    // UTF-8. A WebSocket text frame must be UTF-8, so these go in a binary
    // frame.
    void userTalkBytes(const QString &name, const QByteArray &message);
    void info(const QString &text);
    void error(const QString &text);
    // A frame of anything, to every client: a text frame when it is UTF-8,
    // else a binary one.
    void sendRaw(const QByteArray &frame);
    // The service ends a bot's chat (after a kick or ban of it): a
    // DisconnectEventRequest, then the connection closes.
    void endChat(const QString &apiKey);
    void closeClients();
    qint64 userId(const QString &name) const; // 0 for nobody in the channel

    // ---- what happened ----
    QList<ReceivedLine> lines() const { return m_lines; }
    QList<Moderation> moderations() const { return m_moderations; }
    QStringList users() const; // toon names in the channel, bots in chat included
    bool isBanned(const QString &name) const { return m_banned.contains(name.toLower()); }
    int clientCount() const { return int(m_sessions.size()); }
    int chatClientCount() const;
    int pingsSent() const { return m_pingsSent; }
    int pongsReceived() const { return m_pongsReceived; }
    int unansweredPingDrops() const { return m_pingDrops; }
    // Clients whose pong to the last ping has not come yet.
    int pingsAwaitingPong() const;
    int badFrames() const { return m_badFrames; }
    QString lastBadFrameError() const { return m_lastBadFrameError; }

signals:
    void clientConnected();
    void clientDisconnected();
    void authenticated(const QString &apiKey);
    void chatEntered(const QString &bot);
    void lineReceived(const ChatApiTestServer::ReceivedLine &line);
    // A kick, ban, unban or designation the server carried out.
    void moderated(const ChatApiTestServer::Moderation &moderation);
    void pongReceived();
    void frameRefused(const QString &error);

private:
    struct Session;
    struct User
    {
        qint64 id = 0;
        QString name;
        QStringList flags;
        QString programId;
    };
    struct Refusal
    {
        int count = 0;
        capi::Status status;
    };

    void onNewConnection();
    void onFrame(Session *s, const QByteArray &frame);
    void handle(Session *s, const capi::Message &m, const QByteArray &frame);
    void enterChat(Session *s, qint64 requestId);
    void onChannelRequest(Session *s, const capi::Message &m, const QByteArray &frame);
    void respond(Session *s, qint64 requestId, capi::Answer answer, std::optional<capi::Status> status = {});
    void send(Session *s, const capi::Payload &payload);
    void toChat(const capi::Payload &payload, const Session *except = nullptr);
    bool charge(Session *s);
    void schedulePing(Session *s);
    void dropSession(Session *s);
    void endSession(Session *s);
    void recordModeration(Moderation::Kind kind, const QString &name, const QString &by);
    int findUser(const QString &name) const;
    int findUser(qint64 id) const;
    capi::UserUpdateEvent update(const User &u) const;
    QList<Session *> sessionsOf(const QString &apiKey) const;
    QAbstractSocket *wire(const QWebSocket *socket) const;

    Scheduler *m_scheduler;
    std::unique_ptr<TimerScheduler> m_ownScheduler;
    QWebSocketServer *m_server = nullptr;
    bool m_secure = false;
    QList<Session *> m_sessions;
    QHash<QString, QString> m_keys; // key -> bot name as registered
    QString m_channel = QStringLiteral("Op Brainwick");
    QList<User> m_users;
    QSet<QString> m_banned; // lower-case toon names
    qint64 m_nextUserId = 1;
    ChatApiRule m_rule;
    Refusal m_refuseRequests;
    Refusal m_refuseConnects;
    int m_pingIntervalMs = 12000;
    bool m_silent = false;
    std::function<qint64()> m_clock;
    QList<ReceivedLine> m_lines;
    QList<Moderation> m_moderations;
    int m_pingsSent = 0;
    int m_pongsReceived = 0;
    int m_pingDrops = 0;
    int m_badFrames = 0;
    QString m_lastBadFrameError;
};

Q_DECLARE_METATYPE(ChatApiTestServer::ReceivedLine)
Q_DECLARE_METATYPE(ChatApiTestServer::Moderation)
