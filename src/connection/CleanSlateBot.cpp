#include "CleanSlateBot.h"

#include "BnetCodec.h"
#include "BnetHash.h"
#include "ChannelState.h"
#include "DeadLink.h"
#include "LineReads.h"
#include "Products.h"
#include "SendQueue.h"
#include "OneLine.h"
#include "modINI.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

using namespace bnet;

namespace {

constexpr int kDefaultPort = 6112;
// PvPGN's answer to a line over its flood quota (also to a command, before
// it says the commands came too quickly).
constexpr char kQuotaRefusal[] = "Your message quota has been exceeded!";
// Longest stretch of frame handling before the window gets a turn.
constexpr qint64 kFrameSliceMs = 20;
// Lines wait for the home channel; should its join never be answered
// (PvPGN reports some refusals only as a plain error text), they go out
// after this anyway.
constexpr int kHoldFallbackMs = 10000;

// Servers pass on what each client sent, unmarked: UTF-8 from some,
// Windows-1252 from the Windows clients of the others, the same two a
// profile file may hold.
QString decodeText(const QByteArray &bytes)
{
    return modINI::decodeText(bytes);
}

// Text that ends up in the chat log on one line: a control or line-breaking
// character from another user would let them start a forged log line.
QString chatText(const QByteArray &bytes)
{
    return OneLine(decodeText(bytes));
}

// A reason the server gave, as sent but fit for one line of the log: no
// control characters, at most kMaxReasonChars, ending as a sentence.
QString serverReason(const QByteArray &bytes)
{
    QString text = chatText(bytes).trimmed();
    if (text.size() > CleanSlateBot::kMaxReasonChars)
        text = text.left(CleanSlateBot::kMaxReasonChars).trimmed() + QStringLiteral("...");
    return text;
}

QString asSentence(const QString &text)
{
    if (text.isEmpty() || text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('!'))
        || text.endsWith(QLatin1Char('?')))
        return text;
    return text + QLatin1Char('.');
}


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

bool CleanSlateBot::ParseServer(const QString &server, QString *hostOut, quint16 *portOut)
{
    QString host;
    quint16 port = 0;
    QString s = server.trimmed();
    port = kDefaultPort;
    QString portText;
    if (s.startsWith(QLatin1Char('['))) {
        const int close = int(s.indexOf(QLatin1Char(']')));
        if (close < 0)
            return false;
        host = s.mid(1, close - 1);
        const QString rest = s.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            portText = rest.mid(1);
        }
    } else if (s.count(QLatin1Char(':')) == 1) {
        host = s.section(QLatin1Char(':'), 0, 0);
        portText = s.section(QLatin1Char(':'), 1);
    } else {
        host = s; // a name, IPv4, or a bare IPv6 address
    }
    if (!portText.isEmpty()) {
        bool ok = false;
        const uint p = portText.toUInt(&ok);
        if (!ok || p == 0 || p > 65535)
            return false;
        port = quint16(p);
    }
    if (host.isEmpty())
        return false;
    if (hostOut)
        *hostOut = host;
    if (portOut)
        *portOut = port;
    return true;
}

namespace {

QString authCheckText(quint32 result, const QString &info)
{
    const QString detail = info.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(info);
    const bool second = (result & 0xFF0) == 0x210;
    const QString key = second ? QStringLiteral("The expansion CD key") : QStringLiteral("The CD key");
    switch (second ? result - 0x10 : result) {
    case 0x100: return QStringLiteral("Logon failed: the server wants a newer game version") + detail + QLatin1Char('.');
    case 0x101: return QStringLiteral("Logon failed: the server refused the game version.");
    case 0x102: return QStringLiteral("Logon failed: the server wants an older game version") + detail + QLatin1Char('.');
    case 0x200: return QStringLiteral("Logon failed: %1 is not valid.").arg(key);
    case 0x201: return QStringLiteral("Logon failed: %1 is in use").arg(key) + detail + QLatin1Char('.');
    case 0x202: return QStringLiteral("Logon failed: %1 is banned.").arg(key);
    case 0x203: return QStringLiteral("Logon failed: %1 is for another product.").arg(key);
    default: break;
    }
    if (result < 0x100)
        return QStringLiteral("Logon failed: the server refused version byte 0x%1.").arg(result, 2, 16, QLatin1Char('0'));
    return QStringLiteral("Logon failed: the server refused the version or key check (code 0x%1).")
        .arg(result, 0, 16);
}

QString createAccountText(quint32 status)
{
    switch (status) {
    case 1: return QStringLiteral("the name is too short");
    case 2: return QStringLiteral("the name is too short, too long or has characters that are not allowed");
    case 3: return QStringLiteral("the name contains a banned word");
    case 4: return QStringLiteral("the account exists already or creation is disabled");
    case 5: return QStringLiteral("an earlier creation is still in progress");
    case 6: return QStringLiteral("the name has too few letters or digits");
    case 7: return QStringLiteral("the name has adjacent punctuation");
    case 8: return QStringLiteral("the name has too much punctuation");
    default: return QStringLiteral("code %1").arg(status);
    }
}

} // namespace

class CleanSlateBot::Private
{
public:
    enum class Phase { Idle, Connecting, AuthInfo, AuthCheck, CreateAccount, Logon, EnterChat, Chat };

    Private(CleanSlateBot *owner, Scheduler *scheduler)
        : q(owner), queue(owner, scheduler), keepAlive(owner, scheduler), holdFallback(owner, scheduler),
          logonTimeout(owner, scheduler), silence(owner, scheduler), moreFrames(owner)
    {
        auto elapsed = std::make_shared<QElapsedTimer>();
        elapsed->start();
        clock = [elapsed] { return elapsed->elapsed(); };
        moreFrames.setSingleShot(true);
        moreFrames.setInterval(0);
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
    FrameSplitter splitter;
    SendQueue queue;
    ClockWait keepAlive;
    ClockWait holdFallback;
    // A server that accepts the connection but never finishes the logon
    // would otherwise keep an unattended bot waiting for good.
    ClockWait logonTimeout;
    // Runs from the last bytes the server sent, once in chat: see kSilenceMs.
    ClockWait silence;
    // The server refused a line the queue had kept within its window: the
    // queue keeps a wide margin for the rest of the run.
    bool wideMargin = false;
    qint64 lastHeardMs = 0;  // on `clock`
    bool probing = false;
    // The shortest real wait between two looks at the silence.
    static constexpr int kSilenceCheckMs = 10;
    // Frames left over when a slice of handling ran out of time.
    QTimer moreFrames;
    quint32 clientToken = 0;
    quint32 serverToken = 0;
    bool triedCreate = false;
    // Where the bot is, where it asked to go, and whether that is where
    // the game plays.
    ChannelState channels{[this](const QString &name) { return channelKey(name); }};
    quint32 nextRequestId = 1;
    QHash<quint32, QStringList> profileRequests;
    // Every chat line goes out with a read of the bot's own profile behind
    // it: each answer says one more line has been read, and a refusal that
    // comes before it names that line.
    LineReads lineReads;

    const ::Product *info() const
    {
        const ::Product *p = FindProduct(product);
        return p && p->canLogOn() ? p : nullptr;
    }

    void write(const QByteArray &bytes)
    {
        if (socket)
            socket->write(bytes);
    }

    void startKeepAlive() { keepAlive.start(kKeepAliveMs, int(qMax(1.0, kKeepAliveMs / timeScale))); }
    void connectTo();
    void close();
    void refuse(const QString &text, Refusal kind = Refusal::Other);
    void onConnected();
    quint64 send(const QString &text, const LineOrigin &origin);
    void onReadyRead();
    void readSocket();
    // Handles buffered frames for up to budgetMs (all of them when negative).
    void handleFrames(qint64 budgetMs);
    void received(const QByteArray &bytes);
    void onSocketError(QAbstractSocket::SocketError error);
    void onRemoteClosed();
    void handleFrame(const Frame &f);
    void onAuthInfo(const AuthInfoReply &m);
    void onAuthCheck(const AuthCheckReply &m);
    void onLogon(const LogonReply &m);
    void onCreateAccount(const CreateAccountReply &m);
    void onEnterChat();
    void onChatEvent(const ChatEvent &m);
    void onUserData(const ReadUserDataReply &m);
    void sendLogon();
    // Tells the rest of the program what an event meant for the channel;
    // false when a receiver closed the connection meanwhile.
    bool apply(const ChannelState::Effects &effects);
    QByteArray channelBytes(const QString &channel) const;
    QString channelKey(const QString &channel) const;
    void quotaRefused();
    // Something every server answers, outside the chat quota.
    QByteArray ownProfileRead(quint32 requestId) const;
    void writeLineProbe();
    void lineProbeAnswered(quint32 requestId);
    void stopAwaitingLineProbes(const QString &why);
    FloodLimits floodLimits() const;
    void serverAlive();
    void checkSilenceIn(qint64 clockMs);
    void silenceTimedOut();
    bool versionValues(const AuthInfoReply &m, quint32 &version, quint32 &hash, QString &exeInfoText);
};

void CleanSlateBot::Private::connectTo()
{
    close();
    if (!info()) {
        emit q->ErrorText(QStringLiteral("Cannot connect: unknown product code \"%1\".").arg(product), 0);
        return;
    }
    QString host;
    quint16 port = 0;
    const bool parsed = ParseServer(server, &host, &port);
    phase = Phase::Connecting;
    const quint64 gen = ++generation;
    splitter.reset();
    queue.clear();
    queue.setHeld(true);
    queue.setLimits(floodLimits());
    queue.setEncoding(settings.encoding);
    triedCreate = false;
    profileRequests.clear();
    lineReads.clear();
    clientToken = QRandomGenerator::global()->generate();
    serverToken = 0;

    emit q->ServerConnecting();
    if (gen != generation)
        return;
    if (!parsed) {
        emit q->ServerError(qint16(QAbstractSocket::HostNotFoundError),
                            QStringLiteral("Not a server address: \"%1\"").arg(server));
        if (gen == generation)
            close();
        return;
    }
    socket = new QTcpSocket(q);
    QObject::connect(socket, &QTcpSocket::connected, q, [this] { onConnected(); });
    QObject::connect(socket, &QTcpSocket::readyRead, q, [this] { onReadyRead(); });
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
    silence.stop();
    probing = false;
    moreFrames.stop();
    lineReads.clear();
    // Held first: what the lines in flight now count as gone sets off
    // waits here, not on a connection that is closing.
    queue.setHeld(true);
    queue.setAwaitsAcknowledgement(false);
    queue.clear();
    splitter.reset();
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

// A logon step the server refused: tell the operator, then hang up cleanly.
void CleanSlateBot::Private::refuse(const QString &text, Refusal kind)
{
    const quint64 gen = generation;
    emit q->ErrorText(text, 0);
    if (gen == generation)
        emit q->LogonRefused(text, kind);
    if (gen == generation)
        close();
}

void CleanSlateBot::Private::onConnected()
{
    phase = Phase::AuthInfo;
    if (socket)
        DetectDeadLinks(*socket);
    const quint64 gen = generation;
    emit q->ServerConnected();
    if (gen != generation)
        return;
    startKeepAlive();

    const ::Product *p = info();
    AuthInfoRequest m;
    m.platform = fourCC("IX86");
    m.product = wireCode(QByteArray(p->wire));
    m.versionByte = settings.versionByte.value_or(p->versionByte);
    m.timeZoneBias = -QDateTime::currentDateTime().offsetFromUtc() / 60;
    m.localeId = 1033;
    m.languageId = 1033;
    m.countryAbbreviation = "USA";
    m.country = "United States";
    write(QByteArray(1, '\x01') + encode(m));
}

void CleanSlateBot::Private::onReadyRead()
{
    serverAlive();
    // While a slice is pending, it reads on by itself.
    if (moreFrames.isActive())
        return;
    readSocket();
    handleFrames(kFrameSliceMs);
}

// Takes no more from the socket than the splitter may hold; the rest waits
// in the socket (and, once that is full, at the server) until the frames
// already here have been handled.
void CleanSlateBot::Private::readSocket()
{
    if (!socket)
        return;
    const qint64 room = FrameSplitter::kMaxBuffered - splitter.buffered();
    if (room > 0 && socket->bytesAvailable() > 0)
        splitter.feed(socket->read(room));
}

void CleanSlateBot::Private::received(const QByteArray &bytes)
{
    serverAlive();
    splitter.feed(bytes);
    handleFrames(kFrameSliceMs);
}

// A burst from the server (a busy channel, a long user list) is handled in
// slices, so the window keeps painting and taking input in between.
void CleanSlateBot::Private::handleFrames(qint64 budgetMs)
{
    const quint64 gen = generation;
    QElapsedTimer slice;
    slice.start();
    while (const std::optional<Frame> f = splitter.next()) {
        handleFrame(*f);
        if (gen != generation)
            return;
        if (budgetMs >= 0 && slice.elapsed() >= budgetMs) {
            moreFrames.start();
            return;
        }
    }
    if (budgetMs >= 0 && socket && socket->bytesAvailable() > 0 && !splitter.broken()) {
        // What the socket still holds, now that there is room for it.
        moreFrames.start();
        return;
    }
    if (splitter.broken()) {
        emit q->ServerError(kBrokenMessageError,
                            QStringLiteral("Broken message from the server: %1").arg(splitter.error()));
        if (gen == generation)
            close();
    }
}

void CleanSlateBot::Private::onSocketError(QAbstractSocket::SocketError error)
{
    // A close by the server is reported by onRemoteClosed.
    if (error == QAbstractSocket::RemoteHostClosedError || !socket)
        return;
    const quint64 gen = generation;
    emit q->ServerError(qint16(error), socket->errorString());
    if (gen == generation)
        close();
}

void CleanSlateBot::Private::onRemoteClosed()
{
    // What the server said before it hung up comes first.
    const quint64 before = generation;
    moreFrames.stop();
    do {
        readSocket();
        handleFrames(-1);
        if (before != generation)
            return;
    } while (socket && socket->bytesAvailable() > 0 && !splitter.broken());
    if (phase != Phase::Chat && phase != Phase::Idle && phase != Phase::Connecting) {
        const quint64 gen = generation;
        emit q->ErrorText(QStringLiteral("The server closed the connection before the logon was complete."), 0);
        if (gen != generation)
            return;
    }
    close();
}

void CleanSlateBot::Private::handleFrame(const Frame &f)
{
    auto broken = [&](const char *name) {
        const quint64 gen = generation;
        emit q->ServerError(kBrokenMessageError,
                            QStringLiteral("Broken message from the server: malformed %1").arg(QLatin1String(name)));
        if (gen == generation)
            close();
    };
#define BNET_DISPATCH(Type, name, handler)           \
    {                                                \
        const auto m = decode<Type>(f.payload);      \
        if (!m)                                      \
            return broken(name);                     \
        handler;                                     \
        return;                                      \
    }
    switch (f.id) {
    case SID_NULL:
        return;
    case SID_PING:
        BNET_DISPATCH(Ping, "SID_PING", write(encode(*m)))
    case SID_AUTH_INFO:
        if (phase != Phase::AuthInfo)
            return;
        BNET_DISPATCH(AuthInfoReply, "SID_AUTH_INFO", onAuthInfo(*m))
    case SID_AUTH_CHECK:
        if (phase != Phase::AuthCheck)
            return;
        BNET_DISPATCH(AuthCheckReply, "SID_AUTH_CHECK", onAuthCheck(*m))
    case SID_CREATEACCOUNT2:
        if (phase != Phase::CreateAccount)
            return;
        BNET_DISPATCH(CreateAccountReply, "SID_CREATEACCOUNT2", onCreateAccount(*m))
    case SID_LOGONRESPONSE2:
        if (phase != Phase::Logon)
            return;
        BNET_DISPATCH(LogonReply, "SID_LOGONRESPONSE2", onLogon(*m))
    case SID_ENTERCHAT:
        // Its names are not needed: the bot knows who it logged on as.
        if (phase == Phase::EnterChat)
            onEnterChat();
        return;
    case SID_CHATEVENT:
        BNET_DISPATCH(ChatEvent, "SID_CHATEVENT", onChatEvent(*m))
    case SID_MESSAGEBOX:
        BNET_DISPATCH(MessageBox, "SID_MESSAGEBOX", {
            const QString text = chatText(m->text);
            const QString caption = chatText(m->caption);
            emit q->NoticeText(caption.isEmpty() ? text : caption + QStringLiteral(": ") + text);
        })
    case SID_FLOODDETECTED:
        emit q->ErrorText(QStringLiteral("The server says the bot flooded; it will be disconnected."), 0);
        return;
    case SID_READUSERDATA:
        BNET_DISPATCH(ReadUserDataReply, "SID_READUSERDATA", onUserData(*m))
    default:
        return; // messages this client has no use for
    }
#undef BNET_DISPATCH
}

bool CleanSlateBot::Private::versionValues(const AuthInfoReply &m, quint32 &version, quint32 &hash,
                                           QString &exeInfoText)
{
    const ::Product *p = info();
    version = p->exeVersion;
    hash = p->exeHash;
    exeInfoText = QString::fromLatin1(p->exeInfo);
    if (!settings.gameFiles.isEmpty()) {
        const QDir dir(settings.gameFiles);
        const QStringList present = dir.entryList(QDir::Files);
        QList<QByteArray> images;
        QString firstPath;
        for (const QString &wanted : p->hashFiles) {
            for (const QString &name : present) {
                if (name.compare(wanted, Qt::CaseInsensitive) != 0)
                    continue;
                QFile file(dir.filePath(name));
                if (file.open(QIODevice::ReadOnly)) {
                    images << file.readAll();
                    if (firstPath.isEmpty())
                        firstPath = file.fileName();
                }
                break;
            }
        }
        const MpqInfo mpq = classicMpq(QString::fromLatin1(m.mpqName));
        const std::optional<quint32> sum = (mpq.supported() && !images.isEmpty() && !firstPath.isEmpty())
            ? checkRevision(m.formula, mpq.number, images, mpq.padded)
            : std::nullopt;
        if (sum) {
            hash = *sum;
            version = exeVersion(images.first()).value_or(version);
            exeInfoText = exeInfo(firstPath);
        } else {
            const quint64 gen = generation;
            emit q->InfoText(QStringLiteral("Could not compute the version check for %1 from the game files in %2; "
                                            "sending the stored values.")
                                 .arg(QString::fromLatin1(m.mpqName), settings.gameFiles),
                             0);
            if (gen != generation)
                return false;
        }
    }
    if (settings.exeVersion)
        version = *settings.exeVersion;
    if (settings.exeHash)
        hash = *settings.exeHash;
    if (!settings.exeInfo.isEmpty())
        exeInfoText = settings.exeInfo;
    return true;
}

void CleanSlateBot::Private::onAuthInfo(const AuthInfoReply &m)
{
    if (m.logonType != 0)
        return refuse(QStringLiteral("Logon failed: the server wants logon type %1, which this client does not speak.")
                          .arg(m.logonType),
                      Refusal::VersionOrKey);
    serverToken = m.serverToken;
    AuthCheckRequest check;
    check.clientToken = clientToken;
    QString exeInfoText;
    if (!versionValues(m, check.exeVersion, check.exeHash, exeInfoText))
        return;
    check.exeInfo = exeInfoText.toLatin1();

    const ::Product *p = info();
    if (!settings.cdKey.isEmpty()) {
        const std::optional<CdKey> key = decodeCdKey(settings.cdKey);
        if (!key || key->length != p->keyLength)
            return refuse(QStringLiteral("Logon failed: the CD key in the settings is not a valid key for %1.")
                              .arg(ProductName(product)),
                          Refusal::VersionOrKey);
        KeyBlock block;
        block.keyLength = quint32(key->length);
        block.product = key->product;
        block.publicValue = key->publicValue;
        block.hash = cdKeyHash(*key, clientToken, serverToken);
        check.keys << block;
    }
    check.keyOwner = (settings.keyOwner.isEmpty() ? username : settings.keyOwner).toUtf8();
    phase = Phase::AuthCheck;
    write(encode(check));
}

void CleanSlateBot::Private::onAuthCheck(const AuthCheckReply &m)
{
    if (m.result != 0) {
        const bool inUse = m.result == 0x201 || m.result == 0x211;
        return refuse(authCheckText(m.result, serverReason(m.info)), inUse ? Refusal::KeyInUse : Refusal::VersionOrKey);
    }
    sendLogon();
}

void CleanSlateBot::Private::sendLogon()
{
    LogonRequest logon;
    logon.clientToken = clientToken;
    logon.serverToken = serverToken;
    logon.passwordHash = doubleHash(clientToken, serverToken, passwordHash(password));
    logon.account = username.toUtf8();
    phase = Phase::Logon;
    write(encode(logon));
}

void CleanSlateBot::Private::onLogon(const LogonReply &m)
{
    switch (m.status) {
    case 0: {
        phase = Phase::EnterChat;
        const quint64 gen = generation;
        emit q->LoggedOn(username, product);
        if (gen != generation)
            return;
        EnterChatRequest enter;
        enter.username = username.toUtf8();
        write(encode(enter));
        return;
    }
    case 1:
        if (settings.createAccount && !triedCreate) {
            triedCreate = true;
            CreateAccountRequest create;
            create.passwordHash = passwordHash(password);
            create.account = username.toUtf8();
            phase = Phase::CreateAccount;
            write(encode(create));
            return;
        }
        return refuse(QStringLiteral("Logon failed: the account \"%1\" does not exist.").arg(username),
                      Refusal::NoSuchAccount);
    case 2:
        return refuse(QStringLiteral("Logon failed: wrong password for the account \"%1\".").arg(username),
                      Refusal::WrongPassword);
    case 3:
        return refuse(QStringLiteral("Logon failed: the account \"%1\" is corrupted.").arg(username));
    case 6: {
        // Locked, logged on already, no access, the server full: the server
        // says which, and only it knows.
        const QString reason = serverReason(m.info);
        return refuse(reason.isEmpty()
                          ? QStringLiteral("Logon refused for the account \"%1\" (status 6).").arg(username)
                          : QStringLiteral("Logon refused for the account \"%1\": %2").arg(username, asSentence(reason)));
    }
    default:
        return refuse(QStringLiteral("Logon failed: the server refused the account \"%1\" (code %2).")
                          .arg(username)
                          .arg(m.status));
    }
}

void CleanSlateBot::Private::onCreateAccount(const CreateAccountReply &m)
{
    if (m.status != 0)
        return refuse(QStringLiteral("Could not create the account \"%1\": %2.").arg(username, createAccountText(m.status)),
                      Refusal::NoSuchAccount);
    const quint64 gen = generation;
    emit q->InfoText(QStringLiteral("Created the account \"%1\".").arg(username), 0);
    if (gen == generation)
        sendLogon();
}

void CleanSlateBot::Private::onEnterChat()
{
    phase = Phase::Chat;
    logonTimeout.stop();
    serverAlive();
    queue.setAwaitsAcknowledgement(true);
    const ::Product *p = info();
    GetChannelListRequest list;
    list.product = wireCode(QByteArray(p->wire));
    write(encode(list));

    JoinChannel first;
    first.flags = p->firstJoinFlags;
    first.channel = p->firstJoin;
    write(encode(first));
    int joins = 1;
    if (!homeChannel.trimmed().isEmpty()) {
        JoinChannel home;
        home.flags = 2;
        home.channel = channelBytes(homeChannel);
        write(encode(home));
        joins = 2;
    }
    channels.setHome(homeChannel);
    channels.loggedOn(joins);
    holdFallback.start(kHoldFallbackMs, int(qMax(1.0, kHoldFallbackMs / timeScale)));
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

QByteArray CleanSlateBot::Private::ownProfileRead(quint32 requestId) const
{
    ReadUserDataRequest probe;
    probe.requestId = requestId;
    probe.accounts << username.toUtf8();
    probe.keys << QByteArrayLiteral("profile\\location");
    return encode(probe);
}

void CleanSlateBot::Private::writeLineProbe()
{
    lineReads.sent(nextRequestId);
    write(ownProfileRead(nextRequestId++));
}

void CleanSlateBot::Private::lineProbeAnswered(quint32 requestId)
{
    const quint64 gen = generation;
    for (int lines = lineReads.answered(requestId); lines > 0 && gen == generation; --lines)
        queue.acknowledge();
}

void CleanSlateBot::Private::stopAwaitingLineProbes(const QString &why)
{
    lineReads.clear();
    queue.setAwaitsAcknowledgement(false);
    emit q->SendBacklog(QStringLiteral("BNET: ") + why);
}

// Silence is measured on the connection's clock, so a test that runs it
// fast, or stands it still, sees the same rule.
void CleanSlateBot::Private::serverAlive()
{
    probing = false;
    lastHeardMs = clock();
    if (lineReads.heard(lastHeardMs))
        stopAwaitingLineProbes(QStringLiteral("The server does not answer the bot's reads of its own profile, "
                                              "so the bot cannot tell which lines it has read; the lines now "
                                              "leave by the bot's own count of the flood quota alone."));
    if (phase == Phase::Chat)
        checkSilenceIn(kSilenceMs);
}

void CleanSlateBot::Private::checkSilenceIn(qint64 clockMs)
{
    // Never a spin of the event loop, however the clock is scaled.
    silence.start(clockMs, int(qMax<double>(kSilenceCheckMs, double(clockMs) / timeScale)));
}

void CleanSlateBot::Private::silenceTimedOut()
{
    if (phase != Phase::Chat)
        return;
    const qint64 quiet = clock() - lastHeardMs;
    if (!probing) {
        if (quiet < kSilenceMs)
            return checkSilenceIn(kSilenceMs - quiet);
        // Something every server answers, outside the chat quota: a read of
        // the bot's own profile. Any bytes at all count as the answer.
        probing = true;
        write(ownProfileRead(nextRequestId++));
        return checkSilenceIn(kProbeAnswerMs);
    }
    if (quiet < kSilenceMs + kProbeAnswerMs)
        return checkSilenceIn(kSilenceMs + kProbeAnswerMs - quiet);
    const quint64 gen = generation;
    emit q->ServerError(kSilentServerError,
                        QStringLiteral("The server has not answered for %1 min; the connection counts as dropped.")
                            .arg((kSilenceMs + kProbeAnswerMs) / 60000));
    if (gen == generation)
        close();
}

void CleanSlateBot::Private::onChatEvent(const ChatEvent &m)
{
    const QString name = chatText(m.username);
    const QString text = chatText(m.text);
    const qint32 flags = qint32(m.flags);
    const qint32 ping = qint32(m.ping);
    switch (m.eventId) {
    case EID_SHOWUSER:
        emit q->UserInChannel(name, flags, text, ping, text.left(4), 0, 0);
        return;
    case EID_JOIN: {
        const QString code = text.left(4);
        const QString product = ProductName(code);
        const QString joinText = product.isEmpty() ? (text.isEmpty() ? QString() : QStringLiteral("(%1)").arg(text))
                                                   : QStringLiteral("(%1)").arg(product);
        emit q->UserJoined(name, flags, joinText, ping, code, 0);
        return;
    }
    case EID_LEAVE:
        emit q->UserLeft(name, flags, ping);
        return;
    case EID_WHISPER:
        emit q->WhisperReceived(name, flags, text, ping);
        return;
    case EID_TALK:
        emit q->UserTalk(name, flags, text, ping, 0);
        return;
    case EID_BROADCAST:
        emit q->InfoText(name.isEmpty() ? QStringLiteral("Broadcast: %1").arg(text)
                                        : QStringLiteral("Broadcast from %1: %2").arg(name, text),
                         0);
        return;
    case EID_CHANNEL: {
        const quint64 gen = generation;
        emit q->ChannelJoined(text, flags, 0);
        if (gen != generation)
            return;
        apply(channels.entered(text, clock()));
        return;
    }
    case EID_WHISPERSENT:
        emit q->WhisperSent(name, flags, text, ping, 0);
        return;
    case EID_CHANNELFULL:
    case EID_CHANNELDOESNOTEXIST:
    case EID_CHANNELRESTRICTED: {
        QString what = text;
        if (what.isEmpty()) {
            what = m.eventId == EID_CHANNELFULL ? QStringLiteral("The channel is full.")
                : m.eventId == EID_CHANNELDOESNOTEXIST ? QStringLiteral("The channel does not exist.")
                                                       : QStringLiteral("The channel is restricted.");
        } else {
            what = m.eventId == EID_CHANNELFULL ? QStringLiteral("The channel %1 is full.").arg(text)
                : m.eventId == EID_CHANNELDOESNOTEXIST ? QStringLiteral("The channel %1 does not exist.").arg(text)
                                                       : QStringLiteral("The channel %1 is restricted.").arg(text);
        }
        const quint64 gen = generation;
        emit q->ErrorText(what, 0);
        if (gen == generation)
            apply(channels.joinRefused(what));
        return;
    }
    case EID_INFO: {
        // PvPGN tells the channel, the bot included, before it moves a
        // kicked or banned user to The Void.
        const QString me = username.trimmed();
        if (!me.isEmpty()
            && (text.startsWith(me + QStringLiteral(" has been kicked by "), Qt::CaseInsensitive)
                || text.startsWith(me + QStringLiteral(" has been banned by "), Qt::CaseInsensitive)))
            channels.movingOut(serverReason(m.text));
        emit q->InfoText(text, 0);
        return;
    }
    case EID_ERROR: {
        const quint64 gen = generation;
        emit q->ErrorText(text, 0);
        if (gen != generation)
            return;
        // A line the server refused for its quota answers no join.
        if (text == QLatin1String(kQuotaRefusal))
            return quotaRefused();
        // PvPGN's word on a command the quota refused, after the refusal
        // itself.
        if (text.startsWith(QLatin1String("You are sending commands to ")) && text.contains(QLatin1String("too quickly")))
            return;
        apply(channels.errorLine(serverReason(m.text)));
        return;
    }
    case EID_EMOTE:
        emit q->UserEmote(name, flags, text, ping);
        return;
    default:
        return; // flag updates and defunct events
    }
}

void CleanSlateBot::Private::onUserData(const ReadUserDataReply &m)
{
    if (!profileRequests.contains(m.requestId))
        return lineProbeAnswered(m.requestId);
    const QStringList keys = profileRequests.take(m.requestId);
    if (keys.isEmpty() || m.keyCount == 0)
        return;
    const quint64 gen = generation;
    for (int i = 0; i < m.values.size(); ++i) {
        if (i / int(m.keyCount) >= 1)
            break; // one account per request
        const int k = i % int(m.keyCount);
        if (k >= keys.size())
            continue;
        emit q->ProfileData(keys.at(k), decodeText(m.values.at(i)));
        if (gen != generation)
            return;
    }
}

// ---------------------------------------------------------------------------

CleanSlateBot::CleanSlateBot(QObject *parent, Scheduler *scheduler)
    : QObject(parent), d(new Private(this, scheduler))
{
    connect(&d->queue, &SendQueue::lineReady, this, [this](const QByteArray &line, const LineOrigin &origin) {
        ChatCommand command;
        command.text = line;
        d->write(encode(command));
        if (d->queue.awaitsAcknowledgement())
            d->writeLineProbe();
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
    connect(&d->moreFrames, &QTimer::timeout, this, [this] {
        d->readSocket();
        d->handleFrames(kFrameSliceMs);
    });
    d->logonTimeout.onDue([this] {
        const quint64 gen = d->generation;
        emit ServerError(kLogonTimeoutError,
                         QStringLiteral("The server did not finish the logon within %1 s.").arg(kLogonTimeoutMs / 1000));
        if (gen == d->generation)
            d->close();
    });
    d->holdFallback.onDue([this] { d->apply(d->channels.joinsGivenUp()); });
    d->silence.onDue([this] { d->silenceTimedOut(); });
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
    using Phase = Private::Phase;
    static constexpr Phase kSteps[] = {Phase::AuthInfo, Phase::AuthCheck, Phase::CreateAccount,
                                       Phase::Logon,    Phase::EnterChat, Phase::Chat};
    if (d->phase == Phase::Idle) {
        d->phase = kSteps[qBound(0, step, 5)];
        ++d->generation;
        d->splitter.reset();
        d->queue.setLimits(d->settings.flood);
        d->queue.setEncoding(d->settings.encoding);
    }
    d->received(bytes);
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
    d->profileRequests.insert(request.requestId, keys);
    d->write(encode(request));
}

void CleanSlateBot::JoinHomeChannel()
{
    if (d->phase != Private::Phase::Chat || !d->channels.homeJoinSent())
        return;
    JoinChannel home;
    home.flags = 2;
    home.channel = d->channelBytes(d->channels.home());
    d->write(encode(home));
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
}
