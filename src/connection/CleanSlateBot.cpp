#include "CleanSlateBot.h"

#include "CleanSlateBot_p.h"
#include "DeadLink.h"
#include "ServerAddress.h"

#include <utility>

using namespace bnet;

namespace {

constexpr int kDefaultPort = 6112;
// Lines wait for the home channel; should its join never be answered
// (PvPGN reports some refusals only as a plain error text), they go out
// after this anyway.
constexpr int kHoldFallbackMs = 10000;

// The channel a line of the bot's own asks to move to: "/join NAME" and the
// server's other spellings of it.
QString joinTarget(const QString &line)
{
    // The server takes a command only from the line's first byte on.
    if (!line.startsWith(QLatin1Char('/')))
        return {};
    const QString trimmed = line.trimmed();
    const QString command = trimmed.section(QLatin1Char(' '), 0, 0).toLower();
    if (command != QLatin1String("/join") && command != QLatin1String("/j") && command != QLatin1String("/channel"))
        return {};
    return trimmed.section(QLatin1Char(' '), 1).trimmed();
}
} // namespace

bool CleanSlateBot::ParseServer(const QString &server, QString *host, quint16 *port)
{
    return ParseServerAddress(server, kDefaultPort, host, port);
}

void CleanSlateBot::Private::connectTo()
{
    close();
    if (!handshake.knowsProduct()) {
        emit q->ErrorText(QStringLiteral("Cannot connect: unknown product code \"%1\".").arg(product), 0);
        return;
    }
    QString host;
    quint16 port = 0;
    const bool parsed = ParseServer(server, &host, &port);
    phase = Phase::Connecting;
    ++generation;
    reader.reset(nullptr);
    queue.clear();
    queue.setHeld(true);
    queue.setLimits(floodLimits());
    queue.setEncoding(settings.encoding);
    decoder.clear();
    liveness.stop();
    handshake.reset();

    if (!told([&] { emit q->ServerConnecting(); }))
        return;
    if (!parsed)
        return fail(qint16(QAbstractSocket::HostNotFoundError),
                    QStringLiteral("Not a server address: \"%1\"").arg(server));
    socket = new QTcpSocket(q);
    QObject::connect(socket, &QTcpSocket::connected, q, [this] { onConnected(); });
    QObject::connect(socket, &QTcpSocket::readyRead, q, [this] {
        liveness.heard();
        reader.readyRead();
    });
    reader.reset(socket);
    QObject::connect(socket, &QTcpSocket::errorOccurred, q,
                     [this](QAbstractSocket::SocketError e) { onSocketError(e); });
    QObject::connect(socket, &QTcpSocket::disconnected, q, [this] { onRemoteClosed(); });
    // Never under a second of real time, however fast a test runs the clock:
    // a slow machine must not turn a sound logon into a timeout.
    logonTimeout.start(kLogonTimeoutMs, int(qMax(1000.0, kLogonTimeoutMs / timeScale)));
    socket->connectToHost(host, port);
}

void CleanSlateBot::Private::close()
{
    if (phase == Phase::Idle)
        return;
    phase = Phase::Idle;
    ++generation;
    keepAlive.stop();
    holdFallback.stop();
    logonTimeout.stop();
    liveness.stop();
    // Held first: what the lines in flight now count as gone sets off
    // waits here, not on a connection that is closing.
    queue.setHeld(true);
    queue.setAwaitsAcknowledgement(false);
    queue.clear();
    reader.reset(nullptr);
    const ChannelState::Effects left = channels.closed();
    if (socket) {
        QTcpSocket *s = socket;
        socket = nullptr;
        s->disconnect(q);
        // What was written before the close still goes out (the last line
        // to the channel, say); only then is the connection cut.
        s->flush();
        s->abort();
        s->deleteLater();
    }
    if (apply(left))
        emit q->ServerDisconnected();
}

// Reports a failure of the connection, then closes it (unless a receiver
// did already).
void CleanSlateBot::Private::fail(qint16 number, const QString &text)
{
    if (told([&] { emit q->ServerError(number, text); }))
        close();
}

void CleanSlateBot::Private::onConnected()
{
    phase = Phase::LoggingOn;
    if (socket)
        DetectDeadLinks(*socket);
    if (!told([&] { emit q->ServerConnected(); }))
        return;
    startKeepAlive();
    handshake.begin();
}

void CleanSlateBot::Private::onSocketError(QAbstractSocket::SocketError error)
{
    // A close by the server is reported by onRemoteClosed.
    if (error == QAbstractSocket::RemoteHostClosedError || !socket)
        return;
    fail(qint16(error), socket->errorString());
}

void CleanSlateBot::Private::onRemoteClosed()
{
    // What the server said before it hung up comes first.
    if (!reader.drain())
        return;
    if (phase != Phase::LoggingOn
        || told([&] {
               emit q->ErrorText(QStringLiteral("The server closed the connection before the logon was complete."), 0);
           }))
        close();
}

void CleanSlateBot::Private::handleFrame(const Frame &f)
{
    const char *broken = nullptr;
    auto malformed = [&] {
        fail(kBrokenMessageError,
             QStringLiteral("Broken message from the server: malformed %1").arg(QLatin1String(broken)));
    };
    if (phase == Phase::LoggingOn && handshake.take(f, &broken)) {
        if (broken)
            malformed();
        return;
    }
#define BNET_DISPATCH(Type, name, handler)           \
    {                                                \
        const auto m = decode<Type>(f.payload);      \
        if (!m) {                                    \
            broken = name;                           \
            return malformed();                      \
        }                                            \
        handler;                                     \
        return;                                      \
    }
    switch (f.id) {
    case SID_PING:
        BNET_DISPATCH(Ping, "SID_PING", write(encode(*m)))
    case SID_CHATEVENT:
        BNET_DISPATCH(ChatEvent, "SID_CHATEVENT", decoder.chatEvent(*m))
    case SID_MESSAGEBOX:
        BNET_DISPATCH(MessageBox, "SID_MESSAGEBOX", decoder.messageBox(*m))
    case SID_FLOODDETECTED:
        emit q->ErrorText(QStringLiteral("The server says the bot flooded; it will be disconnected."), 0);
        return;
    case SID_READUSERDATA:
        BNET_DISPATCH(ReadUserDataReply, "SID_READUSERDATA", onUserData(*m))
    default:
        return; // SID_NULL, and messages this client has no use for
    }
#undef BNET_DISPATCH
}

// ---- the logon's host ------------------------------------------------------

bool CleanSlateBot::Private::info(const QString &text)
{
    return told([&] { emit q->InfoText(text, 0); });
}

bool CleanSlateBot::Private::loggedOn()
{
    return told([&] { emit q->LoggedOn(username, product); });
}

// A logon step the server refused: tell the operator, then hang up cleanly.
void CleanSlateBot::Private::refused(const QString &text, Refusal kind)
{
    if (told([&] { emit q->ErrorText(text, 0); }) && told([&] { emit q->LogonRefused(text, kind); }))
        close();
}

void CleanSlateBot::Private::chatEntered()
{
    phase = Phase::Chat;
    logonTimeout.stop();
    liveness.start();
    queue.setAwaitsAcknowledgement(true);
    // After the product's own channel, which the logon joined.
    const bool home = !homeChannel.trimmed().isEmpty();
    if (home)
        writeHomeJoin(homeChannel);
    channels.setHome(homeChannel);
    channels.loggedOn(home ? 2 : 1);
    holdFallback.start(kHoldFallbackMs, int(qMax(1.0, kHoldFallbackMs / timeScale)));
}

// ---- the chat's sink -------------------------------------------------------

void CleanSlateBot::Private::channelEntered(const QString &channel, qint32 flags)
{
    if (told([&] { emit q->ChannelJoined(channel, flags, 0); }))
        apply(channels.entered(channel, clock()));
}

void CleanSlateBot::Private::joinRefused(const QString &what)
{
    if (told([&] { emit q->ErrorText(what, 0); }))
        apply(channels.joinRefused(what));
}

void CleanSlateBot::Private::errorText(const QString &text, ErrorKind kind, const QString &reason)
{
    if (!told([&] { emit q->ErrorText(text, 0); }))
        return;
    switch (kind) {
    case ErrorKind::QuotaRefused:
        // A line the server refused for its quota answers no join.
        return quotaRefused();
    case ErrorKind::CommandsTooQuick:
        return;
    case ErrorKind::Other:
        apply(channels.errorLine(reason));
        return;
    }
}

bool CleanSlateBot::Private::profileData(const QString &key, const QString &value)
{
    return told([&] { emit q->ProfileData(key, value); });
}

void CleanSlateBot::Private::onUserData(const ReadUserDataReply &m)
{
    if (decoder.userData(m))
        return;
    const quint64 gen = generation;
    for (int lines = liveness.answered(m.requestId); lines > 0 && gen == generation; --lines)
        queue.acknowledge();
}

bool CleanSlateBot::Private::apply(const ChannelState::Effects &effects)
{
    const quint64 gen = generation;
    for (const ChannelState::Effect &effect : effects) {
        switch (effect.kind) {
        case ChannelState::Effect::LeftHome:
            emit q->HomeChannelLeft();
            break;
        case ChannelState::Effect::EnteredHome:
            emit q->HomeChannelEntered();
            break;
        case ChannelState::Effect::HomeChanged:
            homeChannel = effect.channel;
            emit q->HomeChannelChanged(effect.channel);
            break;
        case ChannelState::Effect::MovedFromHome:
            emit q->MovedFromHome(effect.channel, effect.reason);
            break;
        case ChannelState::Effect::HomeJoinRefused:
            emit q->HomeJoinRefused(effect.reason);
            break;
        case ChannelState::Effect::JoinsSettled:
            holdFallback.stop();
            queue.setHeld(false);
            break;
        }
        if (gen != generation)
            return false;
    }
    return true;
}

// A channel name goes out as the bot's lines do, so that the classic
// clients show it as the channel they know.
QByteArray CleanSlateBot::Private::channelBytes(const QString &channel) const
{
    return settings.encoding.encode(channel.trimmed());
}

// Names compare as the server does: without regard to case, as far as the
// 31 bytes it keeps of a channel name, and as sent.
QString CleanSlateBot::Private::channelKey(const QString &name) const
{
    return settings.encoding.decode(channelBytes(name).left(31)).toLower();
}

FloodLimits CleanSlateBot::Private::floodLimits() const
{
    FloodLimits limits = settings.flood;
    if (wideMargin)
        limits.marginMs = qMax(limits.marginMs, FloodLimits::kWideMarginMs);
    return limits;
}

// The queue kept the server's window and the server still refused a line:
// the way there holds lines up. From now on the queue leaves room for that.
void CleanSlateBot::Private::quotaRefused()
{
    // Unheard by the channel: it goes again once the quota allows.
    queue.refuseInFlight();
    FloodLimits limits = queue.limits();
    if (limits.marginMs >= FloodLimits::kWideMarginMs)
        return;
    wideMargin = true;
    limits.marginMs = FloodLimits::kWideMarginMs;
    queue.setLimits(limits);
    emit q->SendBacklog(QStringLiteral("BNET: The server refused a line of the bot's for its flood quota, although "
                                       "the bot kept it; from now on the bot leaves %1 s more between its lines.")
                            .arg(FloodLimits::kWideMarginMs / 1000.0, 0, 'f', 1));
}

// ---- liveness --------------------------------------------------------------

// A read of the bot's own profile: every server answers it outside the chat
// quota, unless it reads no profiles at all.
QByteArray CleanSlateBot::Private::ownProfileRead(quint32 requestId) const
{
    ReadUserDataRequest probe;
    probe.requestId = requestId;
    probe.accounts << username.toUtf8();
    probe.keys << QByteArrayLiteral("profile\\location");
    return encode(probe);
}

void CleanSlateBot::Private::writeLineRead()
{
    liveness.lineReadSent(nextRequestId);
    write(ownProfileRead(nextRequestId++));
}

// PvPGN answers a client's SID_NULL with one of its own, in any state and
// outside the chat quota, also when it answers no profile reads; the read
// is for servers that answer only that.
quint32 CleanSlateBot::Private::probe()
{
    const quint32 requestId = nextRequestId++;
    write(encode(NullMessage{}));
    write(ownProfileRead(requestId));
    return requestId;
}

void CleanSlateBot::Private::catchUp()
{
    if (!reader.busy() && phase == Phase::Chat)
        reader.drain();
}

void CleanSlateBot::Private::readsUnanswered()
{
    queue.setAwaitsAcknowledgement(false);
    emit q->SendBacklog(QStringLiteral("BNET: The server does not answer the bot's reads of its own profile, "
                                       "so the bot cannot tell which lines it has read; the lines now "
                                       "leave by the bot's own count of the flood quota alone."));
}

void CleanSlateBot::Private::silent()
{
    fail(kSilentServerError, QStringLiteral("The server has not answered for %1 min; the connection counts as dropped.")
                                 .arg((kSilenceMs + kProbeAnswerMs) / 60000));
}

// ---------------------------------------------------------------------------

CleanSlateBot::CleanSlateBot(QObject *parent, Scheduler *scheduler)
    : ChatConnection(parent), d(new Private(this, scheduler))
{
    connect(&d->queue, &SendQueue::lineReady, this, [this](const QByteArray &line, const LineOrigin &origin) {
        ChatCommand command;
        command.text = line;
        d->write(encode(command));
        if (d->queue.awaitsAcknowledgement())
            d->writeLineRead();
        const QString text = d->queue.encoding().decode(line);
        // A move of the bot's own counts from the moment it leaves: what the
        // server said before that answers something else.
        d->channels.ownJoinLeft(joinTarget(text), d->clock());
        emit LineSent(text, origin.own());
    });
    connect(&d->queue, &SendQueue::lineLeft, this, &CleanSlateBot::LineLeft);
    connect(&d->queue, &SendQueue::lineRefused, this,
            [this](const QString &why) { emit SendBacklog(QStringLiteral("BNET: ") + why); });
    connect(&d->queue, &SendQueue::repliesDropped, this, [this](qint64 waitingMs) {
        emit SendBacklog(QStringLiteral("BNET: The channel is busy: %1 s of lines wait for the server's flood "
                                        "quota, so replies to commands are dropped until it clears.")
                             .arg((waitingMs + 999) / 1000));
    });
    connect(&d->queue, &SendQueue::moderationDropped, this, [this](int waiting) {
        emit SendBacklog(QStringLiteral("BNET: %1 bans and kicks wait for the server's flood quota, so further "
                                        "ones are dropped until they have gone.")
                             .arg(waiting));
    });
    d->keepAlive.onDue([this] {
        d->write(encode(NullMessage{}));
        d->startKeepAlive();
    });
    d->logonTimeout.onDue([this] {
        d->fail(kLogonTimeoutError,
                QStringLiteral("The server did not finish the logon within %1 s.").arg(kLogonTimeoutMs / 1000));
    });
    d->holdFallback.onDue([this] { d->apply(d->channels.joinsGivenUp()); });
}

CleanSlateBot::~CleanSlateBot()
{
    if (d->socket) {
        d->socket->disconnect(this);
        d->socket->abort();
    }
    delete d;
}

void CleanSlateBot::receiveForTest(int step, const QByteArray &bytes)
{
    using Step = LogonHandshake::Step;
    static constexpr Step kSteps[] = {Step::AuthInfo, Step::AuthCheck, Step::CreateAccount,
                                      Step::Logon,    Step::EnterChat, Step::Done};
    if (d->phase == Private::Phase::Idle) {
        const Step at = kSteps[qBound(0, step, 5)];
        d->phase = at == Step::Done ? Private::Phase::Chat : Private::Phase::LoggingOn;
        d->handshake.reset(at);
        ++d->generation;
        d->reader.reset(nullptr);
        d->queue.setLimits(d->settings.flood);
        d->queue.setEncoding(d->settings.encoding);
    }
    d->liveness.heard();
    d->reader.feed(bytes);
}

void CleanSlateBot::Connect() { d->connectTo(); }
void CleanSlateBot::Disconnect() { d->close(); }

void CleanSlateBot::Send(const QString &text)
{
    d->send(text, LineOrigin::operatorLine());
}

void CleanSlateBot::SendOwn(const QString &text)
{
    d->send(text, LineOrigin::game());
}

quint64 CleanSlateBot::SendFrom(const QString &text, const LineOrigin &origin)
{
    return d->send(text, origin);
}

bool CleanSlateBot::Unsettled() const
{
    return d->queue.unsettled();
}

bool CleanSlateBot::Waiting(quint64 ticket) const
{
    return ticket != 0 && d->queue.waiting(ticket);
}

void CleanSlateBot::Withdraw(quint64 ticket)
{
    d->queue.withdraw(ticket);
}

void CleanSlateBot::ReserveForGame(bool running, int nextLineInMs, int cadenceMs, const QStringList &nextLines)
{
    d->queue.setGameRunning(running, nextLineInMs, cadenceMs, nextLines);
}

bool CleanSlateBot::InHomeChannel() const
{
    return d->channels.inHome();
}

quint64 CleanSlateBot::Private::send(const QString &text, const LineOrigin &origin)
{
    if (phase == Phase::Idle || phase == Phase::Connecting)
        return 0;
    QString error;
    const quint64 ticket = queue.enqueueText(text, origin, &error);
    if (!error.isEmpty()) {
        emit q->ErrorText(error, 0);
        return ticket;
    }
    return ticket;
}

QStringList CleanSlateBot::Pieces(const QString &text, const LineOrigin &origin) const
{
    return PiecesOf(text, d->queue.limits(), d->queue.encoding(), origin.mayCommand);
}

ChatEncoding CleanSlateBot::Encoding() const
{
    return d->queue.encoding();
}

void CleanSlateBot::RequestProfile(qint32, const QString &account, const QStringList &keys)
{
    if (d->phase != Private::Phase::Chat || keys.isEmpty())
        return;
    ReadUserDataRequest request;
    request.requestId = d->nextRequestId++;
    request.accounts << account.toUtf8();
    for (const QString &k : keys)
        request.keys << k.toUtf8();
    d->decoder.profileRequested(request.requestId, keys);
    d->write(encode(request));
}

void CleanSlateBot::JoinHomeChannel()
{
    if (d->phase == Private::Phase::Chat && d->channels.homeJoinSent())
        d->writeHomeJoin(d->channels.home());
}

void CleanSlateBot::Private::writeHomeJoin(const QString &channel)
{
    JoinChannel home;
    home.flags = 2; // make it if it is not there
    home.channel = channelBytes(channel);
    write(encode(home));
}

bool CleanSlateBot::Connected() const
{
    return d->phase != Private::Phase::Idle && d->phase != Private::Phase::Connecting;
}

QString CleanSlateBot::Username() const { return d->username; }
void CleanSlateBot::setUsername(const QString &v) { d->username = v; }
void CleanSlateBot::setPassword(const QString &v) { d->password = v; }
QString CleanSlateBot::HomeChannel() const { return d->homeChannel; }
QString CleanSlateBot::HomeChannelInForce() const { return d->channels.home(); }
void CleanSlateBot::setHomeChannel(const QString &v)
{
    d->homeChannel = v;
    d->channels.setHome(v);
}
QString CleanSlateBot::Product() const { return d->product; }
void CleanSlateBot::setProduct(const QString &v) { d->product = v; }
QString CleanSlateBot::Server() const { return d->server; }
void CleanSlateBot::setServer(const QString &v) { d->server = v; }

void CleanSlateBot::setConnectionSettings(const ConnectionSettings &settings)
{
    d->settings = settings;
}

ConnectionSettings CleanSlateBot::connectionSettings() const { return d->settings; }

void CleanSlateBot::setClock(std::function<qint64()> clock, double timeScale)
{
    d->clock = std::move(clock);
    d->timeScale = timeScale > 0 ? timeScale : 1.0;
    d->queue.setClock(d->clock, d->timeScale);
    d->liveness.setClock(d->clock, d->timeScale);
}

bool CleanSlateBot::Can(Ability) const
{
    // The binary protocol reaches every command of the server's.
    return true;
}
