/*
 * Runs the server end of a Battle.net chat connection in-process and lets a test script what the
 * client meets. Bytes from each socket pass through onReadyRead and the session's FrameSplitter to
 * handle, which lets a message act only in the phase it belongs to; chat lines go on to
 * onChatCommand, are charged to the quota and recorded, then answered. Accounts, bans, scripted
 * users and counters are shared by the sessions, while phase, tokens, channel and quota belong to
 * one. Ending a session deletes it, so code that may have ended one must look it up in m_sessions
 * before touching it again.
 */
#include "BnetTestServer.h"

#include "BnetHash.h"
#include "FloodRule.h"
#include "Products.h"
#include "modINI.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <deque>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

using namespace bnet;

namespace {

// The name and formula are only handed out: the answer to SID_AUTH_CHECK comes from
// m_authCheckResult, so no client result is ever computed or compared here.
const QByteArray kMpqName = "ver-IX86-1.mpq";
const QByteArray kFormula = "A=42 B=42 C=42 4 A=A^S B=B^B C=C^C A=A^S";

// Takes the four bytes in wire order, such as "RATS". A product that is found but may not log on
// counts as unknown too.
bool knownProduct(const QByteArray &wire)
{
    const Product *p = FindProduct(QString::fromLatin1(wire));
    return p && p->canLogOn();
}

// Every account, ban and profile key goes through this, so lookups ignore case. The inline
// openAccount in the header lowers the name itself and must keep doing it the same way.
QString lower(const QString &s) { return s.toLower(); }

// Where PvPGN puts users it kicks, bans, or refuses a channel: a silent
// channel (flag 0x08) in which nobody hears anybody.
const QString kVoid = QStringLiteral("The Void");
constexpr quint32 kVoidFlags = 0x08;

bool isVoid(const QString &channel) { return channel.compare(kVoid, Qt::CaseInsensitive) == 0; }

} // namespace

// One client connection. m_sessions holds the owning pointer; dropSession or the destructor
// deletes it.
struct BnetTestServer::Session
{
    // The order matters: handle tests "phase < LoggedOn" to turn away early requests. Untrusted
    // sorts after LoggedOn and would pass that test, but handle returns for it before looking at
    // the message.
    enum class Phase { Selector, AuthInfo, AuthCheck, Logon, LoggedOn, InChat, Untrusted };
    // Not owned by the session: the socket is a child of the QTcpServer, and dropSession hands it
    // to deleteLater.
    QTcpSocket *socket = nullptr;
    FrameSplitter splitter;
    Phase phase = Phase::Selector;
    QByteArray product; // wire order, "RATS"
    quint32 serverToken = 0;
    // Empty until a logon succeeds; findSession skips sessions whose account is empty.
    QString account;
    // Empty means not in chat, so channel events pass the session by and its chat lines are
    // ignored. The Void is a real value here, not an empty one.
    QString channel;
    bool greeted = false;
    FloodLedger quota;
};

BnetTestServer::BnetTestServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    // Lets lineReceived carry its argument through queued connections and signal spies.
    qRegisterMetaType<BnetTestServer::ReceivedLine>();
    // The lambda shares ownership of the timer, so it lives as long as the clock function or a
    // copy of it. Time starts at 0 when the server is constructed, until setClock puts another
    // clock in place.
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    m_clock = [elapsed] { return elapsed->elapsed(); };
    connect(m_server, &QTcpServer::newConnection, this, &BnetTestServer::onNewConnection);
}

BnetTestServer::~BnetTestServer()
{
    // Signals are cut before abort(), because abort() emits disconnected at once and dropSession
    // would then change the list under this loop and delete the session a second time. The sockets
    // themselves go with m_server, their parent.
    for (Session *s : std::as_const(m_sessions)) {
        s->socket->disconnect(this);
        s->socket->abort();
        delete s;
    }
}

bool BnetTestServer::listen(const QHostAddress &address, quint16 port)
{
    // With port 0 the system picks a free port, which port() then reports.
    return m_server->listen(address, port);
}

quint16 BnetTestServer::port() const { return m_server->serverPort(); }

void BnetTestServer::stopListening()
{
    m_server->close();
}

void BnetTestServer::addAccount(const QString &name, const QString &password)
{
    // Only the hash is kept, the same form SID_CREATEACCOUNT2 delivers, so both kinds of account
    // log on alike. Adding a name again replaces its password.
    m_accounts.insert(lower(name), passwordHash(password));
}

bool BnetTestServer::hasAccount(const QString &name) const { return m_accounts.contains(lower(name)); }

void BnetTestServer::closeAccount(const QString &name, const QString &reason)
{
    // Takes effect at the next logon; a session already logged on stays. The account must also
    // exist, since handle answers an unknown name before it looks here.
    m_closed.insert(lower(name), reason);
}

void BnetTestServer::setProfile(const QString &account, const QString &key, const QString &value)
{
    // SID_READUSERDATA builds the same key, account, newline, key name, so the two must change
    // together.
    m_profiles.insert(lower(account) + QLatin1Char('\n') + lower(key), value);
}

// ---- connections -----------------------------------------------------------

void BnetTestServer::onNewConnection()
{
    // One newConnection signal may stand for several waiting sockets, so all of them are taken.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Such a connection never becomes a session, so neither clientConnected nor
        // clientDisconnected is emitted for it.
        if (m_closeOn == kCloseOnAccept) {
            socket->disconnectFromHost();
            socket->deleteLater();
            continue;
        }
        // Events go out as they happen, as from a real server's many
        // clients, not held back for the client's acknowledgement.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto *s = new Session;
        s->socket = socket;
        // The ledger is built from the rule as it stands now, which is why a later setFloodRule
        // leaves existing connections with their old quota.
        s->quota = FloodLedger(m_rule);
        m_sessions.append(s);
        // Both lambdas hold the bare session pointer. That holds up only because dropSession and
        // the destructor disconnect the socket from this object before deleting the session.
        connect(socket, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        connect(socket, &QTcpSocket::disconnected, this, [this, s] { dropSession(s); });
        emit clientConnected();
    }
}

void BnetTestServer::dropSession(Session *s)
{
    // A session already dropped is not in the list, so a second call does nothing; only the
    // pointer's value is compared.
    if (!m_sessions.removeOne(s))
        return;
    // Disconnected first, so that the socket's own disconnected signal cannot lead back here. The
    // socket is deleted later because this often runs inside its readyRead.
    s->socket->disconnect(this);
    s->socket->disconnectFromHost();
    s->socket->deleteLater();
    delete s;
    emit clientDisconnected();
}

void BnetTestServer::setSilent(bool silent)
{
    m_silent = silent;
    // The socket gives no new readyRead for bytes it already announced, so what piled up during
    // the silence is read by a queued call. The session may be gone by the time that call runs,
    // hence the lookup in it.
    if (!silent)
        for (Session *s : std::as_const(m_sessions))
            if (s->socket->bytesAvailable() > 0)
                QMetaObject::invokeMethod(this, [this, s] { if (m_sessions.contains(s)) onReadyRead(s); }, Qt::QueuedConnection);
}

void BnetTestServer::onReadyRead(Session *s)
{
    if (m_silent)
        return; // what the client sends waits, unread
    QByteArray data = s->socket->readAll();
#ifdef Q_OS_LINUX
    // Acknowledged at once: a client's next small write waits for that
    // acknowledgement, and a delayed one would hold every line 40 ms.
    const int quick = 1;
    setsockopt(int(s->socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &quick, sizeof quick);
#endif
    // The first byte of a connection selects the protocol, and only 0x01 is accepted. It is
    // stripped, and whatever followed in the same read goes on to the splitter.
    if (s->phase == Session::Phase::Selector && !data.isEmpty()) {
        if (data.at(0) != '\x01')
            return dropSession(s);
        data.remove(0, 1);
        s->phase = Session::Phase::AuthInfo;
    }
    s->splitter.feed(data);
    // One read may hold several frames or part of one; an unfinished frame waits in the splitter
    // for the next read.
    while (const std::optional<Frame> f = s->splitter.next()) {
        // Tested before handle, so the chosen message neither gets an answer nor changes any
        // state.
        if (m_closeOn == f->id)
            return dropSession(s);
        handle(s, *f);
        // Handling a frame can drop the session, for flooding or an unknown product, and the
        // splitter this loop reads from would be deleted with it.
        if (!m_sessions.contains(s))
            return;
    }
    // Looked at last, so the good frames ahead of the broken bytes still take effect.
    if (s->splitter.broken())
        dropSession(s);
}

void BnetTestServer::send(Session *s, const QByteArray &bytes)
{
    // What is sent during silence is lost, not held back: setSilent(false) brings replies to the
    // client's waiting input, but no missed events.
    if (!m_silent)
        s->socket->write(bytes);
}

void BnetTestServer::event(Session *s, quint32 id, const QString &name, const QString &text, quint32 flags)
{
    ChatEvent e;
    e.eventId = id;
    e.flags = flags;
    e.ping = 12;
    e.accountNumber = 0xBAADF00D;
    e.authority = 0xBAADF00D;
    e.username = name.toUtf8();
    e.text = text.toUtf8();
    send(s, encode(e));
}

void BnetTestServer::toChat(quint32 id, const QString &name, const QString &text, quint32 flags)
{
    // Users in The Void are passed over, as are sessions that have joined no channel.
    for (Session *s : std::as_const(m_sessions))
        if (!s->channel.isEmpty() && !isVoid(s->channel))
            event(s, id, name, text, flags);
}

// ---- protocol --------------------------------------------------------------

void BnetTestServer::handle(Session *s, const Frame &f)
{
    using Phase = Session::Phase;
    if (s->phase == Phase::Untrusted)
        return; // as PvPGN after a refused version: ignore everything
    // A message that does not decode, or comes in the wrong phase, is dropped without an answer
    // and the connection stays up. The normal path is SID_AUTH_INFO, SID_AUTH_CHECK,
    // SID_LOGONRESPONSE2, SID_ENTERCHAT, then SID_JOINCHANNEL.
    switch (f.id) {
    case SID_NULL:
        // As PvPGN, whose handler of it answers in any state, whether or
        // not the server reads profiles.
        ++m_keepAlives;
        send(s, encode(NullMessage{}));
        return;
    case SID_PING:
        if (const auto m = decode<Ping>(f.payload))
            m_lastPingEcho = m->cookie;
        return;
    case SID_AUTH_INFO: {
        const auto m = decode<AuthInfoRequest>(f.payload);
        if (!m || s->phase != Phase::AuthInfo)
            return;
        s->product = wireBytes(m->product);
        if (!knownProduct(s->product))
            return dropSession(s);
        // Fresh for each connection. The logon hash is computed over it, so a hash made for one
        // connection does not fit another.
        s->serverToken = QRandomGenerator::global()->generate();
        // Real servers ping right before the answer; clients must cope.
        m_lastPingSent = QRandomGenerator::global()->generate() | 1;
        // The low bit is forced on, so the cookie is never 0 and cannot be mistaken for the
        // initial m_lastPingEcho of a client that has not answered.
        send(s, encode(Ping{m_lastPingSent}));
        AuthInfoReply reply;
        reply.serverToken = s->serverToken;
        reply.mpqName = kMpqName;
        reply.formula = kFormula;
        send(s, encode(reply));
        s->phase = Phase::AuthCheck;
        return;
    }
    case SID_AUTH_CHECK: {
        const auto m = decode<AuthCheckRequest>(f.payload);
        if (!m || s->phase != Phase::AuthCheck)
            return;
        // Kept before the verdict, so a refused client's request can be inspected too.
        m_lastAuthCheck = *m;
        AuthCheckReply reply;
        if (m_authCheckResult != 0) {
            reply.result = m_authCheckResult;
            reply.info = m_authCheckInfo.toUtf8();
            s->phase = Phase::Untrusted;
        } else {
            s->phase = Phase::Logon;
        }
        send(s, encode(reply));
        return;
    }
    case SID_CREATEACCOUNT2: {
        const auto m = decode<CreateAccountRequest>(f.payload);
        if (!m || s->phase != Phase::Logon)
            return;
        // The length is counted in UTF-16 units after decoding, not in bytes: 2 to 15 pass, 16
        // gets status 2. Creating an account does not log it on; the phase stays Logon and the
        // client must still send SID_LOGONRESPONSE2.
        const QString name = QString::fromUtf8(m->account);
        CreateAccountReply reply;
        if (name.size() < 2 || name.size() > 15)
            reply.status = 2;
        else if (!m_allowCreate || hasAccount(name))
            reply.status = 4;
        else
            m_accounts.insert(lower(name), m->passwordHash);
        send(s, encode(reply));
        return;
    }
    case SID_LOGONRESPONSE2: {
        const auto m = decode<LogonRequest>(f.payload);
        if (!m || s->phase != Phase::Logon)
            return;
        const QString name = QString::fromUtf8(m->account);
        LogonReply reply;
        // The order decides which answer wins: an unknown account gives 1, a wrong token or
        // password 2, and only the right password learns that the account is closed, 6 with the
        // reason. After each of these the phase is still Logon, so the client may try again on the
        // same connection.
        if (!hasAccount(name)) {
            reply.status = 1;
        } else if (m->serverToken != s->serverToken
                   || m->passwordHash != doubleHash(m->clientToken, s->serverToken, m_accounts.value(lower(name)))) {
            reply.status = 2;
        } else if (m_closed.contains(lower(name))) {
            reply.status = 6;
            reply.info = m_closed.value(lower(name)).toUtf8();
        } else {
            s->account = name;
            s->phase = Phase::LoggedOn;
        }
        // The reply is written before loggedOn is emitted, so whatever a slot sends reaches the
        // client after it.
        send(s, encode(reply));
        if (reply.status == 0)
            emit loggedOn(name, QString::fromLatin1(s->product));
        return;
    }
    case SID_ENTERCHAT: {
        if (s->phase != Phase::LoggedOn && s->phase != Phase::InChat)
            return;
        // May be asked again while in chat. The unique name is simply the account name, even if
        // two sessions share an account.
        EnterChatReply reply;
        reply.uniqueName = s->account.toUtf8();
        reply.statstring = s->product;
        reply.account = s->account.toUtf8();
        s->phase = Phase::InChat;
        send(s, encode(reply));
        return;
    }
    case SID_GETCHANNELLIST: {
        if (s->phase < Phase::LoggedOn)
            return;
        ChannelList list;
        list.channels = {"Starcraft-1", "Brood War-1", "Diablo II-1", "War2BNE-1"};
        send(s, encode(list));
        return;
    }
    case SID_JOINCHANNEL: {
        const auto m = decode<JoinChannel>(f.payload);
        if (!m || s->phase != Phase::InChat)
            return;
        // Counted before joinChannel decides, so refused joins and joins of the current channel
        // count as well.
        ++m_joinRequests;
        m_lastJoin = m->channel;
        joinChannel(s, modINI::decodeText(m->channel));
        return;
    }
    case SID_LEAVECHAT:
        // The phase stays InChat, so the client can join again without a new SID_ENTERCHAT.
        s->channel.clear();
        return;
    case SID_CHATCOMMAND: {
        const auto m = decode<ChatCommand>(f.payload);
        if (!m || s->channel.isEmpty())
            return;
        onChatCommand(s, m->text);
        return;
    }
    case SID_READUSERDATA: {
        const auto m = decode<ReadUserDataRequest>(f.payload);
        if (!m || s->phase < Phase::LoggedOn || !m_answersProfileReads)
            return;
        // Values run account by account: with 2 accounts and 3 keys there are 6, and the second
        // account's first key is the fourth. A value never set is sent as an empty string, which
        // keeps the others in their places.
        ReadUserDataReply reply;
        reply.accountCount = quint32(m->accounts.size());
        reply.keyCount = quint32(m->keys.size());
        reply.requestId = m->requestId;
        for (const QByteArray &account : m->accounts)
            for (const QByteArray &key : m->keys)
                reply.values << m_profiles
                                    .value(lower(QString::fromUtf8(account)) + QLatin1Char('\n')
                                           + lower(QString::fromUtf8(key)))
                                    .toUtf8();
        send(s, encode(reply));
        return;
    }
    default:
        return;
    }
}

void BnetTestServer::joinChannel(Session *s, const QString &channel)
{
    // Cut before the comparison, so a 40-character name and its first 31 characters mean the same
    // channel.
    const QString name = channel.left(31);
    if (name.compare(s->channel, Qt::CaseInsensitive) == 0)
        return; // there already: PvPGN answers nothing
    // As PvPGN: the user leaves the channel first, and a refused join ends
    // in The Void.
    if (!isVoid(name) && m_banned.contains(lower(s->account))) {
        event(s, EID_ERROR, QString(), QStringLiteral("You are banned from that channel."));
        return moveToVoid(s);
    }
    if (isVoid(name))
        return moveToVoid(s);
    // Set before any event goes out. The client then gets the channel, itself, the scripted users
    // in list order and, once per connection, the greeting. Other connected clients are neither
    // listed nor told of the join.
    s->channel = name;
    event(s, EID_CHANNEL, s->account, s->channel, 0);
    event(s, EID_SHOWUSER, s->account, QString::fromLatin1(s->product), 0x10);
    for (const User &u : std::as_const(m_users))
        event(s, EID_SHOWUSER, u.name, QString::fromUtf8(u.statstring), u.flags);
    if (!s->greeted) {
        s->greeted = true;
        event(s, EID_INFO, QString(), QStringLiteral("Welcome to the loopback test server."));
    }
}

void BnetTestServer::moveToVoid(Session *s)
{
    s->channel = kVoid;
    event(s, EID_CHANNEL, s->account, kVoid, kVoidFlags);
    event(s, EID_SHOWUSER, s->account, QString::fromLatin1(s->product), 0x10);
}

BnetTestServer::Session *BnetTestServer::findSession(const QString &account) const
{
    // With two sessions on one account, the one that connected first is found.
    for (Session *s : m_sessions)
        if (!s->account.isEmpty() && s->account.compare(account, Qt::CaseInsensitive) == 0)
            return s;
    return nullptr;
}

QString BnetTestServer::channelOf(const QString &account) const
{
    const Session *s = findSession(account);
    return s ? s->channel : QString();
}

void BnetTestServer::kickClient(const QString &account, const QString &by)
{
    Session *s = findSession(account);
    if (!s || s->channel.isEmpty() || isVoid(s->channel))
        return;
    // Announced before the move, while the client is still in the channel, so it sees the notice
    // of its own kick.
    toChat(EID_INFO, QString(), QStringLiteral("%1 has been kicked by %2.").arg(s->account, by));
    moveToVoid(s);
}

void BnetTestServer::banClient(const QString &account, const QString &by)
{
    // Recorded even when nobody is logged on under that name; the ban then meets the client at its
    // first join. For the same reason the notice uses the name as given, not the session's
    // spelling.
    m_banned.insert(lower(account));
    toChat(EID_INFO, QString(), QStringLiteral("%1 has been banned by %2.").arg(account, by));
    Session *s = findSession(account);
    if (s && !s->channel.isEmpty() && !isVoid(s->channel))
        moveToVoid(s);
}

void BnetTestServer::unbanClient(const QString &account)
{
    // The client is not moved back; it has to join again itself.
    m_banned.remove(lower(account));
}

// A server passes chat bytes through as they came and counts them for its
// quota; only its commands need reading.
void BnetTestServer::onChatCommand(Session *s, const QByteArray &bytes)
{
    const QString text = modINI::decodeText(bytes);
    // The clock is read once, so the time recorded is the very time the quota is charged at.
    ReceivedLine line{m_clock(), s->account, text, false, bytes};
    FloodLedger::Verdict verdict = m_floodRule ? s->quota.charge(line.ms, bytes) : FloodLedger::Verdict::Accepted;
    // Only a line the quota would accept uses up a forced refusal. After refuseNextLines(2), a
    // line already over the quota leaves the count at 2.
    if (m_refuseNext > 0 && verdict == FloodLedger::Verdict::Accepted) {
        --m_refuseNext;
        verdict = FloodLedger::Verdict::Refused;
    }
    line.refused = verdict != FloodLedger::Verdict::Accepted;
    // Recorded whatever the verdict, so lines() also holds refused lines and the one that got a
    // client disconnected.
    m_lines.append(line);
    if (line.refused)
        ++m_refusedLines;
    emit lineReceived(line);
    const QString account = s->account;
    switch (verdict) {
    case FloodLedger::Verdict::Accepted:
        break;
    case FloodLedger::Verdict::LineTooLong:
        event(s, EID_ERROR, QString(), QStringLiteral("Your line length quota has been exceeded!"));
        return;
    case FloodLedger::Verdict::Refused:
        event(s, EID_ERROR, QString(), QStringLiteral("Your message quota has been exceeded!"));
        return;
    case FloodLedger::Verdict::Disconnect:
        // The client gets no error text, only the hang-up. floodDisconnected is emitted before the
        // clientDisconnected that comes from dropSession.
        ++m_floodDisconnects;
        emit floodDisconnected(account);
        dropSession(s);
        return;
    }

    if (!text.startsWith(QLatin1Char('/'))) {
        if (m_users.isEmpty())
            event(s, EID_INFO, QString(), QStringLiteral("No one hears you."));
        // The speaker gets no echo of plain talk, unlike an emote, which toChat also returns to
        // its sender.
        for (Session *other : std::as_const(m_sessions))
            if (other != s && !other->channel.isEmpty())
                event(other, EID_TALK, account, text, 0);
        return;
    }
    // "/w Bob hi there" gives "/w", "Bob" and "hi there". Empty sections count, so two spaces
    // after the command leave arg empty.
    const QString command = text.section(QLatin1Char(' '), 0, 0).toLower();
    const QString arg = text.section(QLatin1Char(' '), 1, 1);
    const QString rest = text.section(QLatin1Char(' '), 2);
    if (command == QLatin1String("/w") || command == QLatin1String("/whisper") || command == QLatin1String("/m")
        || command == QLatin1String("/msg")) {
        // Whispers are looked up among the scripted users only. The confirmation shows the name as
        // stored, not as typed.
        const int i = findUser(arg);
        if (i < 0)
            event(s, EID_ERROR, QString(), QStringLiteral("That user is not logged on."));
        else
            event(s, EID_WHISPERSENT, m_users.at(i).name, rest, m_users.at(i).flags);
    } else if (command == QLatin1String("/me") || command == QLatin1String("/emote")) {
        toChat(EID_EMOTE, account, text.section(QLatin1Char(' '), 1));
    } else if (command == QLatin1String("/join") || command == QLatin1String("/j")
               || command == QLatin1String("/channel")) {
        // Counted even when no channel is named. The join takes everything after the command, so
        // "/join Brood War-1" keeps its space, where arg holds only "Brood".
        ++m_joinRequests;
        if (arg.isEmpty())
            event(s, EID_ERROR, QString(), QStringLiteral("Please specify a channel."));
        else
            joinChannel(s, text.section(QLatin1Char(' '), 1));
    } else if (command == QLatin1String("/ban") || command == QLatin1String("/kick")) {
        const int i = findUser(arg);
        if (i < 0) {
            event(s, EID_ERROR, QString(), QStringLiteral("That user is not in this channel."));
        } else {
            // Copied out because removeAt destroys the entry and the notices still need the name.
            const QString name = m_users.at(i).name;
            m_users.removeAt(i);
            toChat(EID_INFO, QString(),
                   QStringLiteral("%1 has been %2 by %3.")
                       .arg(name, command == QLatin1String("/ban") ? QStringLiteral("banned") : QStringLiteral("kicked"),
                            account));
            toChat(EID_LEAVE, name, QString());
        }
    } else if (command == QLatin1String("/unban")) {
        if (arg.isEmpty())
            event(s, EID_ERROR, QString(), QStringLiteral("Please specify a user."));
        else
            event(s, EID_INFO, QString(), QStringLiteral("%1 is no longer banned from this channel.").arg(arg));
    } else {
        event(s, EID_INFO, QString(), QStringLiteral("Command %1 is not available on this server.").arg(command));
    }
}

// Returns the first match ignoring case, or -1. The index holds only until m_users next changes.
int BnetTestServer::findUser(const QString &name) const
{
    for (int i = 0; i < m_users.size(); ++i)
        if (m_users.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ---- scripted channel ------------------------------------------------------

void BnetTestServer::addUser(const QString &name, const QByteArray &statstring, quint32 flags)
{
    // Clients already in the channel hear nothing and see the user only at their next join. Names
    // are not checked for duplicates: one added twice is listed twice, and leaving removes one
    // entry.
    m_users.append({name, statstring, flags});
}

void BnetTestServer::userJoin(const QString &name, const QByteArray &statstring, quint32 flags)
{
    m_users.append({name, statstring, flags});
    toChat(EID_JOIN, name, QString::fromUtf8(statstring), flags);
}

void BnetTestServer::userLeave(const QString &name)
{
    // The flags are read before the entry goes. A name not in the list still produces the leave
    // event, with flags 0.
    const int i = findUser(name);
    const quint32 flags = i >= 0 ? m_users.at(i).flags : 0;
    if (i >= 0)
        m_users.removeAt(i);
    toChat(EID_LEAVE, name, QString(), flags);
}

void BnetTestServer::userTalk(const QString &name, const QString &text)
{
    // The speaker need not be in the channel: an unknown name talks with flags 0. Emotes and
    // whispers work the same way.
    const int i = findUser(name);
    toChat(EID_TALK, name, text, i >= 0 ? m_users.at(i).flags : 0);
}

void BnetTestServer::userEmote(const QString &name, const QString &text)
{
    const int i = findUser(name);
    toChat(EID_EMOTE, name, text, i >= 0 ? m_users.at(i).flags : 0);
}

void BnetTestServer::userWhisper(const QString &name, const QString &text)
{
    const int i = findUser(name);
    toChat(EID_WHISPER, name, text, i >= 0 ? m_users.at(i).flags : 0);
}

void BnetTestServer::info(const QString &text) { toChat(EID_INFO, QString(), text); }
void BnetTestServer::error(const QString &text) { toChat(EID_ERROR, QString(), text); }
void BnetTestServer::broadcast(const QString &text) { toChat(EID_BROADCAST, QStringLiteral("Battle.net"), text); }

void BnetTestServer::messageBox(const QString &text, const QString &caption)
{
    MessageBox m;
    m.style = 0x40;
    m.text = text.toUtf8();
    m.caption = caption.toUtf8();
    // Goes to every connection, even one that has not logged on, unlike the chat events.
    sendRaw(encode(m));
}

void BnetTestServer::sendChatEvent(const ChatEvent &e)
{
    // Sends the event exactly as filled in, and reaches clients in The Void as well, which toChat
    // does not.
    for (Session *s : std::as_const(m_sessions))
        if (!s->channel.isEmpty())
            send(s, encode(e));
}

void BnetTestServer::sendRaw(const QByteArray &bytes)
{
    // The bytes go out unframed and unchecked, in any phase, so malformed input can be tried on a
    // client; a silent server still sends nothing.
    for (Session *s : std::as_const(m_sessions))
        send(s, bytes);
}

void BnetTestServer::closeClients()
{
    // Iterates over a copy, because dropSession takes each session out of m_sessions.
    const QList<Session *> all = m_sessions;
    for (Session *s : all)
        dropSession(s);
}

QStringList BnetTestServer::users() const
{
    // Scripted users only, in the order they were added; connected clients are not among them.
    QStringList names;
    for (const User &u : m_users)
        names << u.name;
    return names;
}
