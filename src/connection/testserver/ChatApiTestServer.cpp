/*
 * Runs a WebSocket server that speaks the chat API and keeps one channel of scripted users in
 * memory. Each accepted socket gets a Session, whose frames pass through onFrame() for decoding,
 * handle() for authenticating, connecting and leaving, and onChannelRequest() for what acts on the
 * channel. Answers leave by respond() under the request's id, while events leave by send() and
 * toChat() under the session's own numbering. A client must authenticate before it connects, and
 * connect before it acts. Bots and scripted users draw their ids from one counter, so an id never
 * means both.
 */
#include "ChatApiTestServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <deque>

using namespace capi;

namespace {

const QString kPath = QStringLiteral("/v1/rpc/chat");
const QString kModerator = QStringLiteral("Moderator");

// Only the name is lowered, not the prefix: "MyBot" becomes "[B]mybot".
QString toonOf(const QString &botName) { return QStringLiteral("[B]") + botName.toLower(); }

} // namespace

// One accepted socket and how far its client has come: a key once authenticated, a user id once in
// chat. m_sessions holds it by raw pointer, and dropSession() or the destructor deletes it, so the
// socket's signals and the ping that capture it must be cut off first.
struct ChatApiTestServer::Session
{
    QWebSocket *socket = nullptr;
    QString apiKey;       // once authenticated
    bool inChat = false;
    qint64 userId = 0;    // once in chat
    QString toon;
    qint64 nextEventId = 1;
    Scheduler::Handle pingWait = 0;
    bool awaitingPong = false;
    std::deque<qint64> charged; // server ms of the requests in the rate window
    // Who came and went while the server was silent, told once it wakes:
    // the ids of what is said later must be known by then.
    QList<capi::Payload> held;
};

// A given scheduler is borrowed and must outlive the server, because the destructor still cancels
// pings on it. Without one, the server makes and owns its own.
ChatApiTestServer::ChatApiTestServer(Scheduler *scheduler, QObject *parent)
    : QObject(parent), m_scheduler(scheduler)
{
    // Queued connections and QSignalSpy need these types registered to copy the signals'
    // arguments.
    qRegisterMetaType<ChatApiTestServer::ReceivedLine>();
    qRegisterMetaType<ChatApiTestServer::Moderation>();
    if (!m_scheduler) {
        m_ownScheduler = std::make_unique<TimerScheduler>();
        m_scheduler = m_ownScheduler.get();
    }
    // The closure shares ownership of the timer, which therefore lives as long as m_clock holds
    // the closure.
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    m_clock = [elapsed] { return elapsed->elapsed(); };
}

ChatApiTestServer::~ChatApiTestServer()
{
    // Sessions are freed here without dropSession(), so no leave events or signals go out during
    // destruction. Disconnecting comes before abort(), whose disconnected signal would otherwise
    // call back into dropSession().
    for (Session *s : std::as_const(m_sessions)) {
        m_scheduler->cancel(s->pingWait);
        s->socket->disconnect(this);
        s->socket->abort();
        s->socket->deleteLater();
        delete s;
    }
}

// Port 0 lets the system pick a free port, which port() and url() then report.
bool ChatApiTestServer::listen(const QHostAddress &address, quint16 port)
{
    delete m_server;
    m_secure = false;
    m_server = new QWebSocketServer(QStringLiteral("brainwick-test"), QWebSocketServer::NonSecureMode, this);
    connect(m_server, &QWebSocketServer::newConnection, this, &ChatApiTestServer::onNewConnection);
    return m_server->listen(address, port);
}

bool ChatApiTestServer::listenSecure(const QString &certificateFile, const QString &keyFile,
                                     const QHostAddress &address, quint16 port)
{
    // Both files are read and checked before the old server is deleted, so a bad path or an
    // unreadable certificate returns false and leaves the current listener as it was.
    QFile certificate(certificateFile);
    QFile key(keyFile);
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(QSslCertificate::fromData(certificate.readAll(), QSsl::Pem));
    // The key must be RSA in PEM. Anything that does not parse gives a null key, which the check
    // below turns into false.
    tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients show no certificate
    if (tls.localCertificate().isNull() || tls.privateKey().isNull())
        return false;

    delete m_server;
    m_secure = true;
    m_server = new QWebSocketServer(QStringLiteral("brainwick-test"), QWebSocketServer::SecureMode, this);
    // The configuration has to be set before listen(), since accepted connections start their
    // handshake with it.
    m_server->setSslConfiguration(tls);
    connect(m_server, &QWebSocketServer::newConnection, this, &ChatApiTestServer::onNewConnection);
    return m_server->listen(address, port);
}

void ChatApiTestServer::stopListening()
{
    if (m_server)
        m_server->close();
}

quint16 ChatApiTestServer::port() const { return m_server ? m_server->serverPort() : 0; }

QUrl ChatApiTestServer::url() const
{
    QUrl url;
    url.setScheme(m_secure ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setHost(m_secure ? QStringLiteral("localhost") : m_server->serverAddress().toString());
    url.setPort(port());
    url.setPath(kPath);
    return url;
}

// Adding a known key again replaces its bot name, but a session that has already authenticated
// keeps the toon it was given then.
void ChatApiTestServer::addKey(const QString &apiKey, const QString &botName) { m_keys.insert(apiKey, botName); }

// Only later authentications are refused. A session that already holds the key keeps it and can
// still enter chat.
void ChatApiTestServer::revokeKey(const QString &apiKey) { m_keys.remove(apiKey); }

// ---- connections ----

void ChatApiTestServer::onNewConnection()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        auto *s = new Session;
        s->socket = socket;
        // Qt makes the socket a child of the listening server, so without a new parent it would be
        // deleted together with m_server while a Session still points to it.
        socket->setParent(this);
        // Small frames go at once, as a test's clock expects of a loopback.
        if (QAbstractSocket *tcp = wire(socket))
            tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_sessions.append(s);
        // Text is turned back into UTF-8 bytes, so text and binary frames take the same path
        // through onFrame().
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, s](const QString &text) { onFrame(s, text.toUtf8()); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, s](const QByteArray &bytes) { onFrame(s, bytes); });
        connect(socket, &QWebSocket::pong, this, [this, s] {
            s->awaitingPong = false;
            ++m_pongsReceived;
            emit pongReceived();
        });
        connect(socket, &QWebSocket::disconnected, this, [this, s] { dropSession(s); });
        // Pings begin with the connection, not with authentication; the first is due one full
        // interval from now.
        schedulePing(s);
        emit clientConnected();
    }
}

// The connection under a WebSocket the server accepted, which the server's
// listening side keeps: with its signals held, it reads nothing, so not even
// a ping is answered.
QAbstractSocket *ChatApiTestServer::wire(const QWebSocket *socket) const
{
    if (!m_server)
        return nullptr;
    // The peer's address and port together tell one connection from another. Null means that no
    // such socket is left, which setSilent() treats as a client that hung up.
    for (QTcpSocket *tcp : m_server->findChildren<QTcpSocket *>())
        if (tcp->peerPort() == socket->peerPort() && tcp->peerAddress() == socket->peerAddress())
            return tcp;
    return nullptr;
}

void ChatApiTestServer::setSilent(bool silent)
{
    if (m_silent == silent)
        return;
    // On waking, the flag has to change before the loop below, or send() would put the held events
    // back instead of writing them. The early return above keeps a repeated call from scheduling a
    // second ping per session.
    m_silent = silent;
    if (m_server) {
        if (silent)
            m_server->pauseAccepting();
        else
            m_server->resumeAccepting();
    }
    // The loop walks a copy because dropSession() takes entries out of m_sessions.
    const QList<Session *> all = m_sessions;
    for (Session *s : all) {
        QAbstractSocket *tcp = wire(s->socket);
        if (silent) {
            m_scheduler->cancel(s->pingWait);
            s->pingWait = 0;
            if (tcp)
                tcp->blockSignals(true);
            continue;
        }
        if (tcp)
            tcp->blockSignals(false);
        // A client that hung up during the silence did so with its signals blocked, so no
        // disconnected signal ended its session; the state is looked at here instead.
        if (!tcp || tcp->state() != QAbstractSocket::ConnectedState) {
            dropSession(s);
            continue;
        }
        for (const Payload &payload : std::exchange(s->held, {}))
            send(s, payload);
        // Pinging starts afresh: a flag left over from before the silence could get the client
        // dropped when the next ping falls due.
        s->awaitingPong = false;
        schedulePing(s);
        // What came while it slept is read now, all at once.
        if (tcp->bytesAvailable() > 0)
            emit tcp->readyRead();
    }
}

void ChatApiTestServer::schedulePing(Session *s)
{
    // Each firing either pings and schedules the next one, or drops the client if the last pong is
    // still owed. With 12000 ms, a client that never answers is pinged 12 s after connecting and
    // dropped at 24 s. A changed interval counts from the next scheduling on.
    s->pingWait = m_scheduler->start(m_pingIntervalMs, [this, s] {
        // The handle is spent once the wait has fired, so it is cleared before anything can cancel
        // it.
        s->pingWait = 0;
        if (s->awaitingPong) {
            ++m_pingDrops;
            dropSession(s);
            // The session is deleted by now, so nothing may touch it after this point.
            return;
        }
        s->awaitingPong = true;
        ++m_pingsSent;
        s->socket->ping(QByteArray::number(m_pingsSent));
        schedulePing(s);
    });
}

void ChatApiTestServer::dropSession(Session *s)
{
    // Being in the list is what marks a session as live, so a second call for the same pointer
    // stops here, before anything is read through it.
    if (!m_sessions.removeOne(s))
        return;
    m_scheduler->cancel(s->pingWait);
    // The leave event needs the user id, so it goes out before the delete. Clients that never
    // entered chat leave unannounced.
    if (s->inChat)
        toChat(UserLeaveEvent{s->userId}, s);
    s->socket->disconnect(this);
    s->socket->abort();
    // This may run inside one of the socket's own signals, so the socket is deleted later, from
    // the event loop.
    s->socket->deleteLater();
    delete s;
    emit clientDisconnected();
}

void ChatApiTestServer::closeClients()
{
    const QList<Session *> all = m_sessions;
    for (Session *s : all)
        dropSession(s);
}

void ChatApiTestServer::endChat(const QString &apiKey)
{
    for (Session *s : sessionsOf(apiKey))
        endSession(s);
}

void ChatApiTestServer::endSession(Session *s)
{
    send(s, DisconnectEvent{});
    // dropSession() aborts the socket, which discards unsent data, so the event is pushed out
    // first.
    s->socket->flush();
    dropSession(s);
}

QList<ChatApiTestServer::Session *> ChatApiTestServer::sessionsOf(const QString &apiKey) const
{
    QList<Session *> found;
    // Sessions that have not authenticated are left out, whatever key is asked for.
    for (Session *s : m_sessions)
        if (!s->apiKey.isEmpty() && s->apiKey == apiKey)
            found << s;
    return found;
}

int ChatApiTestServer::pingsAwaitingPong() const
{
    return int(std::count_if(m_sessions.begin(), m_sessions.end(), [](const Session *s) { return s->awaitingPong; }));
}

int ChatApiTestServer::chatClientCount() const
{
    return int(std::count_if(m_sessions.begin(), m_sessions.end(), [](const Session *s) { return s->inChat; }));
}

// ---- requests ----

void ChatApiTestServer::onFrame(Session *s, const QByteArray &frame)
{
    const Decoded d = decode(frame);
    // A frame that cannot be decoded is counted and signalled but gets no answer, and the
    // connection stays open.
    if (!d.message) {
        ++m_badFrames;
        m_lastBadFrameError = d.error;
        emit frameRefused(d.error);
        return;
    }
    handle(s, *d.message, frame);
}

void ChatApiTestServer::handle(Session *s, const Message &m, const QByteArray &frame)
{
    if (const auto *auth = std::get_if<AuthenticateRequest>(&m.payload)) {
        // A connection authenticates once; a second try is refused before its key is looked at.
        if (!s->apiKey.isEmpty())
            return respond(s, m.requestId, Answer::Authenticate, kBadRequest);
        if (!m_keys.contains(auth->apiKey))
            return respond(s, m.requestId, Answer::Authenticate, kNotConnected);
        // The session asking has no key yet and is not counted. With a limit of 1, the first
        // connection finds 0 and passes, the second finds 1 and is refused.
        if (sessionsOf(auth->apiKey).size() >= m_rule.connectionsPerKey)
            return respond(s, m.requestId, Answer::Authenticate, kTooManyConnections);
        s->apiKey = auth->apiKey;
        s->toon = toonOf(m_keys.value(auth->apiKey));
        respond(s, m.requestId, Answer::Authenticate);
        emit authenticated(auth->apiKey);
        return;
    }
    if (std::holds_alternative<ConnectRequest>(m.payload)) {
        if (s->apiKey.isEmpty())
            return respond(s, m.requestId, Answer::Connect, kNotConnected);
        if (s->inChat)
            return respond(s, m.requestId, Answer::Connect, kBadRequest);
        // Only connects that would otherwise succeed use up a scripted refusal, since the checks
        // above return first.
        if (m_refuseConnects.count > 0) {
            --m_refuseConnects.count;
            return respond(s, m.requestId, Answer::Connect, m_refuseConnects.status);
        }
        enterChat(s, m.requestId);
        return;
    }
    if (std::holds_alternative<DisconnectRequest>(m.payload)) {
        // This is answered in whatever state the client is. The session itself ends later, when
        // the socket's disconnected signal reaches dropSession(), which also tells the channel.
        respond(s, m.requestId, Answer::Disconnect);
        s->socket->flush();
        s->socket->close();
        return;
    }
    onChannelRequest(s, m, frame);
}

void ChatApiTestServer::enterChat(Session *s, qint64 requestId)
{
    respond(s, requestId, Answer::Connect);
    s->inChat = true;
    // A bot gets a new id each time it enters chat, so ids from an earlier stay find nobody.
    s->userId = m_nextUserId++;
    UserUpdateEvent self{s->userId, s->toon, QStringList{}, QList<Attribute>{}};
    send(s, self);
    send(s, ConnectEvent{m_channel});
    for (const User &u : std::as_const(m_users))
        send(s, update(u));
    for (const Session *other : std::as_const(m_sessions))
        if (other->inChat)
            send(s, UserUpdateEvent{other->userId, other->toon, QStringList{kModerator}, QList<Attribute>{}});
    // The service makes the key's bot a moderator of its channel last, in
    // an update of its own.
    send(s, UserUpdateEvent{s->userId, {}, QStringList{kModerator}, {}});
    // The bots already in chat learn the newcomer's name and moderator flag in a single update.
    toChat(UserUpdateEvent{s->userId, s->toon, QStringList{kModerator}, QList<Attribute>{}}, s);
    emit chatEntered(s->toon);
}

bool ChatApiTestServer::charge(Session *s)
{
    const qint64 now = m_clock();
    // A sliding window, oldest time first. Say 3 requests are allowed per 1000 ms: those at 0, 200
    // and 400 pass, one at 900 is refused, and one at 1000 passes because the time 0 is now a full
    // window old.
    while (!s->charged.empty() && s->charged.front() <= now - m_rule.windowMs)
        s->charged.pop_front();
    if (int(s->charged.size()) >= m_rule.requests)
        return false;
    // Only granted requests are recorded, so retrying while refused does not lengthen the wait.
    s->charged.push_back(now);
    return true;
}

void ChatApiTestServer::onChannelRequest(Session *s, const Message &m, const QByteArray &frame)
{
    const Payload &p = m.payload;
    std::optional<Answer> answer;
    // Ids start at 1, so 0 means no target and finds nobody below.
    qint64 target = 0;
    // Filled in before any check, so that a refused line can be recorded with its text and frame
    // too.
    ReceivedLine line{m_clock(), s->toon, ReceivedLine::Message, {}, {}, false, frame};
    if (const auto *r = std::get_if<SendMessageRequest>(&p))
        answer = Answer::SendMessage, line.text = r->message;
    else if (const auto *r = std::get_if<SendEmoteRequest>(&p))
        answer = Answer::SendEmote, line.kind = ReceivedLine::Emote, line.text = r->message;
    else if (const auto *r = std::get_if<SendWhisperRequest>(&p))
        answer = Answer::SendWhisper, line.kind = ReceivedLine::Whisper, line.text = r->message, target = r->userId;
    else if (const auto *r = std::get_if<KickUserRequest>(&p))
        answer = Answer::KickUser, target = r->userId;
    else if (const auto *r = std::get_if<BanUserRequest>(&p))
        answer = Answer::BanUser, target = r->userId;
    else if (std::holds_alternative<UnbanUserRequest>(p))
        answer = Answer::UnbanUser;
    else if (const auto *r = std::get_if<SendSetModeratorRequest>(&p))
        answer = Answer::SendSetModerator, target = r->userId;
    if (!answer) {
        // A response or an event from a client: nothing a server acts on.
        ++m_badFrames;
        m_lastBadFrameError = commandName(p) + QStringLiteral(" sent by a client");
        emit frameRefused(m_lastBadFrameError);
        return;
    }
    const bool isLine = *answer == Answer::SendMessage || *answer == Answer::SendEmote || *answer == Answer::SendWhisper;
    // Refused chat lines are kept and signalled as well as answered; refused moderation requests
    // only get the status.
    auto refuse = [&](Status status) {
        if (isLine) {
            line.refused = true;
            m_lines.append(line);
            emit lineReceived(line);
        }
        respond(s, m.requestId, *answer, status);
    };
    if (!s->inChat)
        return refuse(kNotConnected);
    // A scripted refusal comes before the target and rate checks, so it costs the client nothing
    // from its rate window.
    if (m_refuseRequests.count > 0) {
        --m_refuseRequests.count;
        return refuse(m_refuseRequests.status);
    }
    // Whom it is done to must be in the channel: a scripted user, or
    // another bot in chat.
    const int user = findUser(target);
    Session *bot = nullptr;
    for (Session *other : std::as_const(m_sessions))
        if (other->inChat && other->userId == target)
            bot = other;
    const bool needsTarget = *answer != Answer::SendMessage && *answer != Answer::SendEmote && *answer != Answer::UnbanUser;
    if (needsTarget && user < 0 && !bot)
        return refuse(kBadRequest);
    // Charged last, so a request refused for any earlier reason leaves the window alone.
    if (!charge(s))
        return refuse(kRateLimited);
    const QString name = user >= 0 ? m_users.at(user).name : bot ? bot->toon : QString();

    switch (*answer) {
    // The sender is left out, so a bot does not hear its own line as an event.
    case Answer::SendMessage:
    case Answer::SendEmote:
        toChat(MessageEvent{s->userId, line.text,
                            line.kind == ReceivedLine::Emote ? MessageType::Emote : MessageType::Channel},
               s);
        break;
    case Answer::SendWhisper:
        // Set only here, so a refused whisper is recorded without a target name. A scripted user
        // has no socket, and a whisper to one is just recorded.
        line.to = name;
        if (bot)
            send(bot, MessageEvent{s->userId, line.text, MessageType::Whisper});
        break;
    case Answer::KickUser:
    case Answer::BanUser: {
        const bool ban = *answer == Answer::BanUser;
        recordModeration(ban ? Moderation::Ban : Moderation::Kick, name, s->toon);
        if (ban)
            m_banned.insert(name.toLower());
        // The answer goes out before the target is removed, because a bot may name itself, and
        // then endSession() deletes the session being answered. Both paths below return, which
        // skips the common answer at the end.
        respond(s, m.requestId, *answer);
        if (bot)
            return endSession(bot);
        // With no bot found, the target check above guarantees a valid index here. A bot's leave
        // event comes from dropSession() instead.
        m_users.removeAt(user);
        toChat(UserLeaveEvent{target});
        return;
    }
    case Answer::UnbanUser: {
        // An unban goes by name, not id, since the banned user is no longer in the channel. It is
        // recorded even if the name was not banned.
        const QString unbanned = std::get<UnbanUserRequest>(p).toonName;
        m_banned.remove(unbanned.toLower());
        recordModeration(Moderation::Unban, unbanned, s->toon);
        break;
    }
    case Answer::SendSetModerator:
        recordModeration(Moderation::Designate, name, s->toon);
        break;
    default:
        break;
    }
    if (isLine) {
        m_lines.append(line);
        emit lineReceived(line);
    }
    respond(s, m.requestId, *answer);
}

void ChatApiTestServer::recordModeration(Moderation::Kind kind, const QString &name, const QString &by)
{
    m_moderations.append({kind, name, by});
    emit moderated(m_moderations.constLast());
}

void ChatApiTestServer::respond(Session *s, qint64 requestId, Answer answer, std::optional<Status> status)
{
    // The reply carries the request's id so that the client can match the two, and uses up no
    // event number. An empty status means success.
    s->socket->sendTextMessage(QString::fromUtf8(encode(Message{requestId, Response{answer}, status})));
}

void ChatApiTestServer::send(Session *s, const Payload &payload)
{
    if (m_silent) {
        if (std::holds_alternative<UserUpdateEvent>(payload) || std::holds_alternative<UserLeaveEvent>(payload))
            s->held.append(payload);
        return;
    }
    // The number is taken only when an event is really written, so a silence leaves no gap: after
    // event 7, the first one sent on waking is 8.
    s->socket->sendTextMessage(QString::fromUtf8(encode(Message{s->nextEventId++, payload, {}})));
}

void ChatApiTestServer::toChat(const Payload &payload, const Session *except)
{
    for (Session *s : std::as_const(m_sessions))
        if (s->inChat && s != except)
            send(s, payload);
}

// ---- the scripted channel ----

int ChatApiTestServer::findUser(const QString &name) const
{
    // The result is an index into m_users, not a user id, and holds only until the list changes.
    // Case is ignored, so "Bob" and "bob" are the same user.
    for (int i = 0; i < m_users.size(); ++i)
        if (m_users.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int ChatApiTestServer::findUser(qint64 id) const
{
    for (int i = 0; i < m_users.size(); ++i)
        if (m_users.at(i).id == id)
            return i;
    return -1;
}

qint64 ChatApiTestServer::userId(const QString &name) const
{
    // Scripted users are searched first, then bots in chat by their "[B]" name. The talk methods
    // send the id as it comes, so the name should be in the channel before it speaks.
    const int i = findUser(name);
    if (i >= 0)
        return m_users.at(i).id;
    for (const Session *s : m_sessions)
        if (s->inChat && s->toon.compare(name, Qt::CaseInsensitive) == 0)
            return s->userId;
    return 0;
}

UserUpdateEvent ChatApiTestServer::update(const User &u) const
{
    QList<Attribute> attributes;
    if (!u.programId.isEmpty())
        attributes.append({QStringLiteral("ProgramId"), u.programId});
    return UserUpdateEvent{u.id, u.name, u.flags, attributes};
}

qint64 ChatApiTestServer::addUser(const QString &name, const QString &programId, const QStringList &flags)
{
    // A name already scripted gives 0 and uses up no id.
    if (findUser(name) >= 0)
        return 0;
    m_users.append({m_nextUserId++, name, flags, programId});
    return m_users.constLast().id;
}

qint64 ChatApiTestServer::userJoin(const QString &name, const QString &programId, const QStringList &flags)
{
    const qint64 id = addUser(name, programId, flags);
    // Only a nonzero id means that the last entry is the user just added.
    if (id)
        toChat(update(m_users.constLast()));
    return id;
}

void ChatApiTestServer::userLeave(const QString &name)
{
    const int i = findUser(name);
    if (i < 0)
        return;
    // The id is read before the removal, after which the index points to someone else or past the
    // end.
    const qint64 id = m_users.at(i).id;
    m_users.removeAt(i);
    toChat(UserLeaveEvent{id});
}

void ChatApiTestServer::setUserFlags(const QString &name, const QStringList &flags)
{
    const int i = findUser(name);
    if (i < 0)
        return;
    m_users[i].flags = flags;
    // Name and attributes are left empty because only the flags changed; the id says whose they
    // are.
    toChat(UserUpdateEvent{m_users.at(i).id, {}, flags, {}});
}

void ChatApiTestServer::userTalk(const QString &name, const QString &text)
{
    toChat(MessageEvent{userId(name), text, MessageType::Channel});
}

void ChatApiTestServer::userEmote(const QString &name, const QString &text)
{
    toChat(MessageEvent{userId(name), text, MessageType::Emote});
}

void ChatApiTestServer::userWhisper(const QString &name, const QString &text)
{
    toChat(MessageEvent{userId(name), text, MessageType::Whisper});
}

void ChatApiTestServer::userTalkBytes(const QString &name, const QByteArray &message)
{
    // The frame is written around the bytes, so they reach the client as
    // they are, whatever the codec would make of them.
    const QByteArray head = encode(Message{0, MessageEvent{userId(name), QStringLiteral("\x01"), MessageType::Channel}, {}});
    const qsizetype at = head.indexOf("\\u0001");
    sendRaw(head.left(at) + message + head.mid(at + 6));
}

// The service's own lines come from user 0, whom no update announces.
void ChatApiTestServer::info(const QString &text) { toChat(MessageEvent{0, text, MessageType::ServerInfo}); }

void ChatApiTestServer::error(const QString &text) { toChat(MessageEvent{0, text, MessageType::ServerError}); }

void ChatApiTestServer::sendRaw(const QByteArray &frame)
{
    // Raw frames are lost during a silence, not held for later.
    if (m_silent)
        return;
    // Every connected client gets the frame, even one that has not authenticated.
    for (Session *s : std::as_const(m_sessions)) {
        if (isUtf8(frame))
            s->socket->sendTextMessage(QString::fromUtf8(frame));
        else
            s->socket->sendBinaryMessage(frame);
    }
}

QStringList ChatApiTestServer::users() const
{
    // Scripted users come first, in the order they were added, then the bots in the order they
    // connected.
    QStringList names;
    for (const User &u : m_users)
        names << u.name;
    for (const Session *s : m_sessions)
        if (s->inChat)
            names << s->toon;
    return names;
}
