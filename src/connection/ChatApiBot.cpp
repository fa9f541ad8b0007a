#include "ChatApiBot.h"

#include "ChatApiBot_p.h"
#include "ServerAddress.h"

#include <QAbstractSocket>
#include <QElapsedTimer>

#include <memory>
#include <utility>

using namespace capi;

ChatApiBot::Private::Private(ChatApiBot *owner, Scheduler *scheduler_)
    : q(owner), scheduler(scheduler_), queue(owner, scheduler_), logonTimeout(owner, scheduler_),
      silence(owner, scheduler_), probe(owner, scheduler_)
{
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    clock = [elapsed] { return elapsed->elapsed(); };
    queue.setClock(clock, timeScale);
    queue.setHeld(true);
    queue.setLimits(floodLimits());
    queue.setEncoding(ChatEncoding::Utf8);
}

// One request per line, whatever its length: the API counts requests, not
// bytes. The longest line stays the one the servers of the binary protocol
// take, which the service passes on to their clients.
FloodLimits ChatApiBot::Private::floodLimits() const
{
    const ChatApiRule rule;
    FloodLimits limits;
    limits.units = rule.requests;
    limits.windowMs = rule.windowMs;
    limits.marginMs = settings.flood.marginMs;
    limits.wrapLength = FloodRule{}.maxLineBytes;
    return limits;
}

void ChatApiBot::Private::connectTo()
{
    close();
    phase = Phase::Opening;
    ++generation;
    queue.clear();
    queue.setHeld(true);
    queue.setLimits(floodLimits());
    // Never transliterated: the API carries every character.
    queue.setEncoding(ChatEncoding::Utf8);
    requests.clear();
    flight.clear();
    roster.clear();
    selfId = 0;
    channel.clear();
    inChannel = false;

    if (!told([&] { emit q->ServerConnecting(); }))
        return;
    const QUrl url = ChatApiUrl(server);
    if (!IsChatApiUrl(server) || !url.isValid())
        return fail(qint16(QAbstractSocket::HostNotFoundError),
                    QStringLiteral("Not a chat API URL: \"%1\"").arg(server));
    // The connection policy refuses this before it gets here; anything else
    // that connects must not send the key in the clear either.
    if (KeyWouldTravelInTheClear(url, settings.allowPlainChatApi))
        return refused(QStringLiteral("The chat API key is not sent over plain ws:// to another machine. Use "
                                      "wss://, or set AllowPlainChatApi=yes in [Connection] of config.ini."),
                       Refusal::Certificate);

    link = new WebSocketLink(q, scheduler);
    link->setMaxMessageBytes(kMaxFrameBytes);
    if (!cas.isEmpty())
        link->setCaCertificates(cas);
    QObject::connect(link, &WebSocketLink::opened, q, [this] { onOpened(); });
    QObject::connect(link, &WebSocketLink::heard, q, [this] { heard(); });
    QObject::connect(link, &WebSocketLink::messageReceived, q,
                     [this](const QByteArray &bytes, bool) { onMessage(bytes); });
    QObject::connect(link, &WebSocketLink::failed, q,
                     [this](WebSocketLink::Failure failure, const QString &text) { onFailed(failure, text); });
    QObject::connect(link, &WebSocketLink::closed, q,
                     [this](quint16 code, const QString &reason) { onClosed(code, reason); });
    // Never under a second of real time, however fast a test runs the clock.
    logonTimeout.start(kLogonTimeoutMs, int(realMs(kLogonTimeoutMs, 1000)));
    link->open(url);
}

void ChatApiBot::Private::close()
{
    if (phase == Phase::Idle)
        return;
    phase = Phase::Idle;
    ++generation;
    logonTimeout.stop();
    silence.stop();
    probe.stop();
    // Held first: what the lines in flight now count as gone sets off
    // waits here, not on a connection that is closing.
    queue.setHeld(true);
    queue.setAwaitsAcknowledgement(false);
    queue.clear();
    requests.clear();
    flight.clear();
    const bool wasHome = std::exchange(inChannel, false);
    if (link) {
        WebSocketLink *l = std::exchange(link, nullptr);
        l->disconnect(q);
        QObject::connect(l, &WebSocketLink::closed, l, &QObject::deleteLater);
        if (l->isOpen()) {
            // The service ends the bot's chat at once, rather than when it
            // misses the bot's pongs.
            l->sendText(encode(Message{nextRequestId++, DisconnectRequest{}, {}}));
            l->close();
        } else {
            l->abort();
        }
    }
    if (wasHome && !told([&] { emit q->HomeChannelLeft(); }))
        return;
    emit q->ServerDisconnected();
}

// Reports a failure of the connection, then closes it (unless a receiver
// did already).
void ChatApiBot::Private::fail(qint16 number, const QString &text)
{
    if (told([&] { emit q->ServerError(number, text); }))
        close();
}

void ChatApiBot::Private::refused(const QString &text, Refusal kind)
{
    if (told([&] { emit q->ErrorText(text, 0); }) && told([&] { emit q->LogonRefused(text, kind); }))
        close();
}

void ChatApiBot::Private::junk(const QString &what)
{
    const qint64 now = clock();
    if (junkWindowStart < 0 || now - junkWindowStart >= kJunkWindowMs) {
        if (junkUntold > 0)
            note(QStringLiteral("%1 more messages of the chat API's that the bot could not use were ignored.")
                     .arg(junkUntold));
        junkWindowStart = now;
        junkInWindow = 0;
        junkUntold = 0;
    }
    if (junkInWindow >= kJunkLinesPerWindow) {
        ++junkUntold;
        return;
    }
    ++junkInWindow;
    note(QStringLiteral("Ignored a message of the chat API's: ") + what);
}

qint64 ChatApiBot::Private::request(const Payload &payload, Request r)
{
    const qint64 id = nextRequestId++;
    const bool line = r.kind == Request::Line;
    requests.insert(id, std::move(r));
    if (line)
        flight.push_back(id);
    link->sendText(encode(Message{id, payload, {}}));
    return id;
}

// ---- the link --------------------------------------------------------------

void ChatApiBot::Private::onOpened()
{
    // Each request and pong is a small frame of its own: behind one the
    // service has not acknowledged yet it would wait for that
    // acknowledgement (a delayed one, 40 ms even on a loopback), and a
    // burst of lines or a ping's answer would crawl.
    for (QAbstractSocket *socket : link->findChildren<QAbstractSocket *>())
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    phase = Phase::Authenticating;
    heard();
    if (!told([&] { emit q->ServerConnected(); }))
        return;
    // Pasted keys come with blanks around them.
    request(AuthenticateRequest{password.trimmed()}, Request{Request::Authenticate, {}, {}});
}

void ChatApiBot::Private::heard()
{
    probe.stop();
    silence.start(kSilenceMs, int(realMs(kSilenceMs, 1)));
}

void ChatApiBot::Private::onFailed(WebSocketLink::Failure failure, const QString &text)
{
    using F = WebSocketLink::Failure;
    switch (failure) {
    case F::Certificate:
        // Final: a key sent to a service that cannot show who it is may be
        // a key given away.
        return refused(QStringLiteral("The chat API's TLS certificate did not check out, so the key was not sent: ")
                           + text,
                       Refusal::Certificate);
    case F::Network:
        return fail(qint16(QAbstractSocket::NetworkError), text);
    case F::Tls:
        return fail(qint16(QAbstractSocket::SslHandshakeFailedError), text);
    case F::Timeout:
        return fail(qint16(QAbstractSocket::SocketTimeoutError), text);
    case F::Handshake:
    case F::Protocol:
    case F::TooLarge:
        return fail(kBrokenMessageError, QStringLiteral("Broken stream from the chat API: %1").arg(text));
    }
}

void ChatApiBot::Private::onClosed(quint16 code, const QString &reason)
{
    const QString why = reason.isEmpty() ? QString() : QStringLiteral(": ") + reason;
    fail(kClosedError, QStringLiteral("The chat API closed the connection (code %1%2).").arg(code).arg(why));
}

// ---------------------------------------------------------------------------

ChatApiBot::ChatApiBot(QObject *parent, Scheduler *scheduler) : ChatConnection(parent), d(new Private(this, scheduler))
{
    connect(&d->queue, &SendQueue::lineReady, this,
            [this](const QByteArray &line, const LineOrigin &origin) { d->lineLeft(line, origin); });
    connect(&d->queue, &SendQueue::lineLeft, this, &ChatApiBot::LineLeft);
    connect(&d->queue, &SendQueue::lineRefused, this, [this](const QString &why) { d->note(why); });
    connect(&d->queue, &SendQueue::repliesDropped, this, [this](qint64 waitingMs) {
        d->note(QStringLiteral("The channel is busy: %1 s of lines wait for the chat API's rate limit, so replies "
                               "to commands are dropped until it clears.")
                    .arg((waitingMs + 999) / 1000));
    });
    connect(&d->queue, &SendQueue::moderationDropped, this, [this](int waiting) {
        d->note(QStringLiteral("%1 bans and kicks wait for the chat API's rate limit, so further ones are dropped "
                               "until they have gone.")
                    .arg(waiting));
    });
    d->logonTimeout.onDue([this] {
        d->fail(kLogonTimeoutError,
                QStringLiteral("The chat API did not finish the logon within %1 s.").arg(kLogonTimeoutMs / 1000));
    });
    d->silence.onDue([this] {
        if (d->link)
            d->link->ping();
        d->probe.start(kProbeAnswerMs, int(d->realMs(kProbeAnswerMs, 1)));
    });
    d->probe.onDue([this] {
        d->fail(kSilentServerError, QStringLiteral("The chat API has not answered for %1 s; the connection counts "
                                                   "as dropped.")
                                        .arg((kSilenceMs + kProbeAnswerMs) / 1000));
    });
}

ChatApiBot::~ChatApiBot()
{
    if (d->link) {
        d->link->disconnect(this);
        d->link->abort();
    }
    delete d;
}

void ChatApiBot::setCaCertificates(const QList<QSslCertificate> &cas) { d->cas = cas; }

void ChatApiBot::Connect() { d->connectTo(); }
void ChatApiBot::Disconnect() { d->close(); }

void ChatApiBot::Send(const QString &text) { d->send(text, LineOrigin::operatorLine()); }
void ChatApiBot::SendOwn(const QString &text) { d->send(text, LineOrigin::game()); }
quint64 ChatApiBot::SendFrom(const QString &text, const LineOrigin &origin) { return d->send(text, origin); }

quint64 ChatApiBot::Private::send(const QString &text, const LineOrigin &origin)
{
    if (phase == Phase::Idle || phase == Phase::Opening)
        return 0;
    QString error;
    const quint64 ticket = queue.enqueueText(text, origin, &error);
    if (!error.isEmpty())
        emit q->ErrorText(error, 0);
    return ticket;
}

bool ChatApiBot::Waiting(quint64 ticket) const { return ticket != 0 && d->queue.waiting(ticket); }
bool ChatApiBot::Unsettled() const { return d->queue.unsettled(); }
void ChatApiBot::Withdraw(quint64 ticket) { d->queue.withdraw(ticket); }

QStringList ChatApiBot::Pieces(const QString &text, const LineOrigin &origin) const
{
    return PiecesOf(text, d->queue.limits(), d->queue.encoding(), origin.mayCommand);
}

ChatEncoding ChatApiBot::Encoding() const { return d->queue.encoding(); }

void ChatApiBot::ReserveForGame(bool running, int nextLineInMs, int cadenceMs, const QStringList &nextLines)
{
    d->queue.setGameRunning(running, nextLineInMs, cadenceMs, nextLines);
}

void ChatApiBot::RequestProfile(qint32, const QString &account, const QStringList &)
{
    d->note(QStringLiteral("The chat API reads no profiles; %1's was not asked for.").arg(account));
}

// The API's channel is the only one there is: nothing to join.
void ChatApiBot::JoinHomeChannel() {}

bool ChatApiBot::Connected() const
{
    return d->phase != Private::Phase::Idle && d->phase != Private::Phase::Opening;
}

bool ChatApiBot::InHomeChannel() const { return d->inChannel; }

QString ChatApiBot::Username() const { return d->toonName.isEmpty() ? d->username : d->toonName; }
void ChatApiBot::setUsername(const QString &v) { d->username = v; }
void ChatApiBot::setPassword(const QString &v) { d->password = v; }
QString ChatApiBot::HomeChannel() const { return d->homeChannel; }
void ChatApiBot::setHomeChannel(const QString &v) { d->homeChannel = v; }
QString ChatApiBot::HomeChannelInForce() const { return d->channel.isEmpty() ? d->homeChannel : d->channel; }
QString ChatApiBot::Product() const { return d->product; }
void ChatApiBot::setProduct(const QString &v) { d->product = v; }
QString ChatApiBot::Server() const { return d->server; }
void ChatApiBot::setServer(const QString &v) { d->server = v; }
void ChatApiBot::setConnectionSettings(const ConnectionSettings &settings) { d->settings = settings; }
ConnectionSettings ChatApiBot::connectionSettings() const { return d->settings; }

bool ChatApiBot::Can(Ability) const
{
    // No profiles, one channel, bans by id of those present, and no "/"
    // line reaches the service as it is.
    return false;
}

void ChatApiBot::setClock(std::function<qint64()> clock, double timeScale)
{
    d->clock = std::move(clock);
    d->timeScale = timeScale > 0 ? timeScale : 1.0;
    d->queue.setClock(d->clock, d->timeScale);
}
