#include "ReplayPeer.h"

#include "BnetCodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QtEndian>

#include <algorithm>

namespace {

// Values of the peer's own pings. PvPGN's are its millisecond tick, which
// stays far below these for the first weeks of a server's run.
constexpr quint32 kBarrierBase = 0xFEED0000;

constexpr quint8 kPingId = 0x25;
constexpr quint8 kNullId = 0x00;
constexpr quint8 kUserDataId = 0x26;

// What PvPGN answers a read of profile keys nobody has set: an empty value
// for each account and key, under the request's own id.
QByteArray emptyProfile(const QByteArray &request)
{
    using namespace bnet;
    const std::optional<ReadUserDataRequest> m = decode<ReadUserDataRequest>(request.mid(4));
    if (!m)
        return {};
    ReadUserDataReply reply;
    reply.accountCount = quint32(m->accounts.size());
    reply.keyCount = quint32(m->keys.size());
    reply.requestId = m->requestId;
    for (qsizetype i = 0; i < m->accounts.size() * m->keys.size(); ++i)
        reply.values << QByteArray();
    return encode(reply);
}

QByteArray ping(quint32 value)
{
    // The size is given because the header ends in a zero byte, where a plain C string would stop.
    // 08 00 is the little-endian length of the whole frame, header included.
    QByteArray frame("\xFF\x25\x08\x00", 4);
    frame.resize(8);
    qToLittleEndian<quint32>(value, frame.data() + 4);
    return frame;
}

} // namespace

ReplayPeer::ReplayPeer(const Transcript &transcript, PacketRules &rules, BotClock clock)
    : m_transcript(transcript), m_rules(rules), m_clock(std::move(clock))
{
    connect(&m_server, &QTcpServer::newConnection, this, &ReplayPeer::accept);
    // Waits return at the latest this often to look at the clock.
    m_wake.setInterval(5);
}

ReplayPeer::~ReplayPeer()
{
    // Done while the members still exist: abort() can emit disconnected, and the lambda connected
    // to it writes m_closed.
    if (m_socket)
        m_socket->abort();
}

bool ReplayPeer::listen()
{
    // Port 0 lets the system pick a free one, which port() then reports.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void ReplayPeer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // A connection of the recording's own, and only once the one before
        // it was closed as recorded.
        if (m_socket || m_closed || m_connectionsAccepted >= m_connectionsAllowed) {
            // Stays set for the rest of the run. The refusal itself ends nothing here;
            // nextFromBot() and awaitReconnection() turn the flag into a reason when they next
            // look.
            m_secondConnection = true;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_socket = socket;
        socket->setParent(this);
        m_opened = false;
        // Half a packet left from the connection before would otherwise be glued to the front of
        // this one and shift every frame after it.
        m_input.clear();
        if (m_connectionsAccepted++ == 0) {
            const QList<RecordedPacket> &packets = m_transcript.packets;
            const auto first =
                std::find_if(packets.begin(), packets.end(), [](const RecordedPacket &p) { return p.fromClient; });
            // Taken from the recording: "C 01" gives 1, so one byte is cut off before framing
            // starts; a recording whose first client packet is a frame gives 0.
            m_unframedFirst = first != packets.end() && !first->isFrame() ? int(first->bytes.size()) : 0;
        } else {
            m_unframedFirst = 1; // a later connection opens with the protocol byte
        }
        connect(socket, &QTcpSocket::readyRead, this, &ReplayPeer::readBot);
        connect(socket, &QTcpSocket::disconnected, this, [this] { m_closed = true; });
        readBot(); // what came with the connection
    }
}

void ReplayPeer::readBot()
{
    if (!m_socket)
        return;
    m_input += m_socket->readAll();
    for (;;) {
        QByteArray packet;
        if (m_unframedFirst > 0) {
            if (m_input.size() < m_unframedFirst)
                return;
            packet = m_input.left(m_unframedFirst);
            m_unframedFirst = 0;
        } else {
            if (m_input.size() < 4)
                return;
            const int length = qFromLittleEndian<quint16>(m_input.constData() + 2);
            if (quint8(m_input.at(0)) != 0xFF || length < 4) {
                // Not a frame: the rest can only be shown as it is.
                packet = m_input;
            } else if (m_input.size() < length) {
                return;
            } else {
                packet = m_input.left(length);
            }
        }
        m_input.remove(0, packet.size());
        m_opened = true;
        const bool framed = packet.size() >= 4 && quint8(packet.at(0)) == 0xFF;
        if (framed && quint8(packet.at(1)) == kNullId)
            continue; // keep-alives come when they come
        // The bot reads its own profile behind each line to learn when the
        // server has read it; the recordings were made before it did, and
        // the peer answers as the server would, at once.
        if (framed && quint8(packet.at(1)) == kUserDataId) {
            m_socket->write(emptyProfile(packet));
            continue;
        }
        if (framed && quint8(packet.at(1)) == kPingId && packet.size() == 8) {
            const quint32 value = qFromLittleEndian<quint32>(packet.constData() + 4);
            if (value > kBarrierBase && value <= kBarrierBase + m_barriersSent) {
                m_barriersEchoed = value - kBarrierBase;
                continue;
            }
        }
        m_received.push_back(packet);
    }
}

bool ReplayPeer::waitFor(const std::function<bool()> &done)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // The condition is tried before the time, so one that already holds returns without handling
    // events. Waiting for more events could block for good on a silent connection; the ticks of
    // m_wake end it, so m_wake must be running.
    while (!done()) {
        if (elapsed.elapsed() > kStepTimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool ReplayPeer::barrier()
{
    // Numbers start at 1 and run on across connections, so an echo tells which barrier it answers.
    // A closed connection ends the wait at once but still counts as failure. The caller must have
    // an open m_socket.
    const quint32 n = ++m_barriersSent;
    m_socket->write(ping(kBarrierBase + n));
    return waitFor([this, n] { return m_barriersEchoed >= n || m_closed; }) && !m_closed;
}

bool ReplayPeer::settle()
{
    // The echo of the first ping: every packet sent before it is handled.
    if (!barrier())
        return false;
    if (m_clock.linesWaiting && !waitFor([this] { return m_clock.linesWaiting() == 0 || m_closed; }))
        return false;
    // The echo of the second: what left the queue meanwhile has arrived.
    return barrier();
}

QString ReplayPeer::closeAsServer(const RecordedPacket &close)
{
    if (!m_socket || m_closed)
        return DescribeDifference(close, {}, QStringLiteral("the bot closed the connection before the server did"));
    // Gives the bot the chance to finish what it is saying; whatever is then in m_received has no
    // recorded counterpart before the close.
    settle();
    if (!m_received.empty())
        return DescribeDifference(close, m_received.front(),
                                  QStringLiteral("the bot sent %1 before the server closed the connection")
                                      .arg(PacketName(m_received.front())));
    // The order matters. With the socket forgotten and its signals cut first, this close does not
    // set m_closed, which means the bot hung up and would make accept() refuse the next
    // connection. The raised allowance is what lets that one in.
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->disconnectFromHost();
    socket->deleteLater();
    ++m_connectionsAllowed;
    return {};
}

bool ReplayPeer::awaitReconnection(QString &why)
{
    for (int ticks = 0;; ++ticks) {
        // Ends on a connection or as soon as the bot says it is waiting; only then is its timer
        // moved on, at most kMaxSilentTicks times. Without a waitsToReconnect callback only the
        // connection itself can end the wait.
        const bool waiting = waitFor(
            [this] { return m_socket || m_secondConnection || (m_clock.waitsToReconnect && m_clock.waitsToReconnect()); });
        if (m_secondConnection) {
            why = QStringLiteral("the bot opened a connection the recording does not have");
            return false;
        }
        if (m_socket)
            return true;
        if (!waiting) {
            why = QStringLiteral("the bot did not set out to connect again within %1 s").arg(kStepTimeoutMs / 1000);
            return false;
        }
        if (ticks >= kMaxSilentTicks || !m_clock.advance || !m_clock.advance()) {
            why = QStringLiteral("the bot waits to connect again, and none of its waits brings it back");
            return false;
        }
    }
}

QString ReplayPeer::stuck() const
{
    if (m_closed)
        return QStringLiteral("the bot closed the connection");
    if (m_clock.linesWaiting && m_clock.linesWaiting() > 0)
        return QStringLiteral("the bot kept %1 lines in its queue for %2 s").arg(m_clock.linesWaiting()).arg(kStepTimeoutMs / 1000);
    return QStringLiteral("the bot did not answer within %1 s").arg(kStepTimeoutMs / 1000);
}

bool ReplayPeer::nextFromBot(QByteArray &packet, QString &why)
{
    int silentTicks = 0;
    for (;;) {
        // Looked at before any failure, so packets that arrived ahead of a close or a refused
        // connection are still compared.
        if (!m_received.empty()) {
            packet = m_received.front();
            m_received.pop_front();
            return true;
        }
        if (m_secondConnection) {
            why = QStringLiteral("the bot opened a connection the recording does not have");
            return false;
        }
        // True only between a recorded close and the connection that follows it; the very first
        // connection is waited for below instead.
        if (!m_socket && m_connectionsAccepted > 0 && m_connectionsAccepted < m_connectionsAllowed
            && !awaitReconnection(why))
            return false;
        if (!m_socket || !m_opened) {
            // Nothing may reach the bot before it has picked the protocol.
            if (!waitFor([this] { return !m_received.empty() || m_closed || m_secondConnection; })) {
                why = m_socket ? QStringLiteral("the bot sent nothing") : QStringLiteral("the bot never connected");
                return false;
            }
            if (m_received.empty() && m_closed) {
                why = stuck();
                return false;
            }
            continue;
        }
        if (m_closed && m_received.empty()) {
            why = stuck();
            return false;
        }
        if (!settle()) {
            // The bot may have spoken and then closed, which fails the barrier; its packet still
            // comes first.
            if (!m_received.empty())
                continue;
            why = stuck();
            return false;
        }
        if (!m_received.empty())
            continue;
        // Nothing more as things stand: it is the bot's clock that must move.
        if (!m_clock.advance || !m_clock.advance()) {
            why = QStringLiteral("the bot sent nothing, and none of its timers runs");
            return false;
        }
        // Counted afresh in each call, so the limit is on the silence before one packet, not on
        // the whole run.
        if (++silentTicks > kMaxSilentTicks) {
            why = QStringLiteral("the bot sent nothing in %1 ticks of its timers").arg(kMaxSilentTicks);
            return false;
        }
    }
}

QString ReplayPeer::run()
{
    m_wake.start();
    const QString difference = play();
    m_wake.stop();
    return difference;
}

QString ReplayPeer::play()
{
    const QList<RecordedPacket> &packets = m_transcript.packets;
    for (const RecordedPacket &p : packets) {
        if (p.closes) {
            if (const QString difference = closeAsServer(p); !difference.isEmpty())
                return difference;
            continue;
        }
        if (!p.fromClient) {
            if (!m_socket || m_closed) {
                // Applies to a server packet that opens the recording, when the bot may still be
                // connecting.
                if (!m_socket && !waitFor([this] { return !m_socket.isNull(); }))
                    return DescribeDifference(p, {}, QStringLiteral("the bot never connected"));
                if (m_closed)
                    return DescribeDifference(p, {}, QStringLiteral("the bot closed the connection before the server sent this"));
            }
            // The rules take the token or ping value from it, which the bot's answer is later
            // checked against.
            m_rules.serverSent(p.bytes);
            m_socket->write(p.bytes);
            continue;
        }
        // readBot() drops the bot's keep-alives, so waiting for a counterpart to a recorded one
        // would match it with the wrong packet.
        if (p.isFrame() && p.id() == kNullId)
            continue;
        QByteArray sent;
        QString why;
        if (!nextFromBot(sent, why))
            return DescribeDifference(p, {}, why);
        if (const QString difference = m_rules.compare(p, sent); !difference.isEmpty())
            return difference;
        ++m_matched;
    }
    // Whatever the bot has still decided to say, the recording did not hear.
    if (m_socket && !m_closed && settle() && !m_received.empty()) {
        // Only the first extra packet is reported.
        const QByteArray extra = m_received.front();
        return QStringLiteral("after line %1, the end of the recording: the bot sent %2\n  sent     %3")
            .arg(packets.isEmpty() ? 0 : packets.last().line)
            .arg(PacketName(extra), QString::fromLatin1(extra.toHex()));
    }
    return {};
}
