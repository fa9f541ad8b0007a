/*
 * Runs a WebSocketLink against peers on the loopback address and checks both what it tells through
 * its signals and what reaches the other end. Qt's own WebSocket server stands for a well-behaved
 * peer, plain or over TLS, while a scripted TCP server writes chosen bytes to provoke refusals,
 * broken frames and silence. A test builds the server first, because it listens from its
 * constructor and its port goes into the URL, then the link, then a recorder connected to the
 * link's signals, and only then opens the link. From there it waits for a recorded count or state
 * to change and compares the lists.
 */
#include "WebSocketLink.h"

#include "Eventually.h"
#include "VirtualScheduler.h"
#include "WebSocketFrame.h"

#include <QFile>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>

#include <memory>

using Failure = WebSocketLink::Failure;
using wsframe::Opcode;

namespace {

// Upper limit for one wait on real socket traffic. A wait ends as soon as its condition holds, so
// only a failing test takes this long.
constexpr int kWaitMs = 5000;
// BRAINWICK_FIXTURES has to be a string literal given by the build, since it is joined to the next
// literal at compile time.
const QString kTls = QStringLiteral(BRAINWICK_FIXTURES "/tls/");

// What the link told, in order.
struct Heard
{
    // The lambdas hold this, so a Heard has to stay where it was built. Connect it before open(),
    // or early signals go unrecorded.
    explicit Heard(WebSocketLink &link)
    {
        QObject::connect(&link, &WebSocketLink::opened, [this] { ++opened; });
        QObject::connect(&link, &WebSocketLink::messageReceived,
                         [this](const QByteArray &bytes, bool text) { messages << bytes; texts << text; });
        QObject::connect(&link, &WebSocketLink::heard, [this] { ++frames; });
        QObject::connect(&link, &WebSocketLink::pongReceived, [this](const QByteArray &p) { pongs << p; });
        QObject::connect(&link, &WebSocketLink::failed, [this](Failure f, const QString &text) {
            failures << f;
            failureTexts << text;
        });
        QObject::connect(&link, &WebSocketLink::closed, [this](quint16 code, const QString &reason) {
            closes << code;
            reasons << reason;
        });
    }
    int opened = 0;
    // Counts the heard signal, which comes for control frames too: a single ping from the server
    // makes it 1 with no message received.
    int frames = 0;
    QList<QByteArray> messages;
    // Runs parallel to messages: texts[i] is true if messages[i] came as text and false if it came
    // as binary.
    QList<bool> texts;
    QList<QByteArray> pongs;
    // Runs parallel to failureTexts. A failure is followed by closed, so a test can wait for
    // closes and then read this without a further wait.
    QList<Failure> failures;
    QStringList failureTexts;
    // Holds the peer's or our own code after a close handshake, and 1006 after a failure, the code
    // reserved for an end without a close frame.
    QList<quint16> closes;
    QStringList reasons;
};

// A real WebSocket server, plain or with the test CA's certificate.
struct QtServer
{
    // The TLS settings go in before listen(), so they are in place for the first connection. The
    // certificate and key are read from the fixture folder, and an unreadable one is reported here
    // and not as a puzzling handshake error later.
    explicit QtServer(QWebSocketServer::SslMode mode = QWebSocketServer::NonSecureMode)
        : server(QStringLiteral("test"), mode)
    {
        if (mode == QWebSocketServer::SecureMode) {
            QFile certificate(kTls + QStringLiteral("server.pem"));
            QFile key(kTls + QStringLiteral("server.key"));
            EXPECT_TRUE(certificate.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setLocalCertificateChain(QSslCertificate::fromData(certificate.readAll(), QSsl::Pem));
            tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem));
            // The server asks the client for no certificate; only the client's check of the server
            // is being tested.
            tls.setPeerVerifyMode(QSslSocket::VerifyNone);
            server.setSslConfiguration(tls);
        }
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            // One peer is held at a time: a second connection would delete the first.
            peer.reset(server.nextPendingConnection());
            QObject::connect(peer.get(), &QWebSocket::textMessageReceived,
                             [this](const QString &t) { texts << t.toUtf8(); });
            QObject::connect(peer.get(), &QWebSocket::pong,
                             [this](quint64, const QByteArray &p) { pongs << p; });
            QObject::connect(peer.get(), &QWebSocket::disconnected, [this] {
                // The code and reason are copied out here, so a test waits for gone and then reads
                // the copies.
                closeCode = peer->closeCode();
                closeReason = peer->closeReason();
                gone = true;
            });
        });
        // With no port given the system picks a free one, which url() reads back. Tests running
        // side by side therefore don't collide.
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
    }
    ~QtServer()
    {
        // Aborting in the destructor's body matters: a disconnected signal raised now still finds
        // peer and the lists alive. The peer is null if no connection was ever handed over.
        if (peer)
            peer->abort();
    }
    // A TLS client checks the certificate against the host in the URL, so the wss tests pass
    // "localhost" in place of the numeric address.
    QUrl url(const char *scheme = "ws", const char *host = "127.0.0.1") const
    {
        return QUrl(QStringLiteral("%1://%2:%3/v1/chat").arg(scheme, host).arg(server.serverPort()));
    }

    QWebSocketServer server;
    // The socket is also a child of the server. Being declared after it, this pointer is destroyed
    // first, and the socket then leaves its parent and is not deleted twice.
    std::unique_ptr<QWebSocket> peer;
    QList<QByteArray> texts;
    QList<QByteArray> pongs;
    bool gone = false;
    // Stays -1 until the peer has disconnected, so it can't be mistaken for a real close code.
    int closeCode = -1;
    QString closeReason;
};

// A failed ASSERT returns only from this function, so callers wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop as well. It needs a fresh Heard, since it waits for a count of
// exactly 1.
void openTo(WebSocketLink &link, Heard &heard, const QUrl &url)
{
    link.open(url);
    ASSERT_EVENTUALLY_EQ(heard.opened, 1, kWaitMs);
    ASSERT_TRUE(link.isOpen());
}

class PlainServerTest : public testing::Test
{
protected:
    // Opens the link and waits until both ends hold the connection.
    void connectBoth()
    {
        ASSERT_NO_FATAL_FAILURE(openTo(link, heard, server.url()));
        // The client's opened signal doesn't prove that the server's newConnection slot has run,
        // and the tests use peer straight away.
        ASSERT_EVENTUALLY(server.peer, kWaitMs);
    }

    QtServer server;
    WebSocketLink link;
    // Has to stay below link: members are built in the order they are declared, and this one
    // connects to link's signals.
    Heard heard{link};
};

} // namespace

TEST_F(PlainServerTest, TextGoesBothWaysShortAndOver64KiB)
{
    ASSERT_NO_FATAL_FAILURE(connectBoth());

    // Eight characters but 13 bytes in UTF-8 (3 + 2 + 1 + 3 + 1 + 3), so a frame length counted in
    // characters would cut the text.
    const QByteArray shortText = QStringLiteral("caf\u00e9 \uff0f \u2044").toUtf8();
    // Above 65535 bytes the length no longer fits the 16-bit form of a frame header, so 70000
    // forces the 64-bit form both ways.
    const QByteArray longText(70000, 'x');
    link.sendText(shortText);
    link.sendText(longText);
    ASSERT_EVENTUALLY_EQ(server.texts.size(), 2, kWaitMs);
    EXPECT_EQ(server.texts[0], shortText);
    EXPECT_EQ(server.texts[1], longText);

    server.peer->sendTextMessage(QString::fromUtf8(shortText));
    server.peer->sendTextMessage(QString::fromUtf8(longText));
    // The length is given because the first byte is zero; without it the array would end there and
    // be empty.
    server.peer->sendBinaryMessage(QByteArray("\x00\x01", 2));
    ASSERT_EVENTUALLY_EQ(heard.messages.size(), 3, kWaitMs);
    EXPECT_EQ(heard.messages[0], shortText);
    EXPECT_EQ(heard.messages[1], longText);
    EXPECT_EQ(heard.messages[2], QByteArray("\x00\x01", 2));
    EXPECT_EQ(heard.texts, (QList<bool>{true, true, false}));
    EXPECT_TRUE(heard.failures.isEmpty());
}

TEST_F(PlainServerTest, TheServersPingIsAnsweredWithItsPayloadAndOurPingsPongComesBack)
{
    ASSERT_NO_FATAL_FAILURE(connectBoth());

    // Nothing in the test replies to this ping. The pong has to come from the link by itself and
    // carry the same bytes.
    server.peer->ping("are you there");
    ASSERT_EVENTUALLY_EQ(server.pongs.size(), 1, kWaitMs);
    EXPECT_EQ(server.pongs[0], QByteArray("are you there"));
    EXPECT_EQ(heard.frames, 1);

    link.ping("mine");
    ASSERT_EVENTUALLY_EQ(heard.pongs.size(), 1, kWaitMs);
    EXPECT_EQ(heard.pongs[0], QByteArray("mine"));
}

TEST_F(PlainServerTest, OurCloseIsAnsweredAndEndsTheLinkOnce)
{
    ASSERT_NO_FATAL_FAILURE(connectBoth());

    link.close(1000, QStringLiteral("bye"));
    // The link stops counting as open at the call itself, before the server has answered the
    // close.
    EXPECT_FALSE(link.isOpen());
    ASSERT_EVENTUALLY_EQ(heard.closes.size(), 1, kWaitMs);
    EXPECT_EQ(heard.closes[0], 1000);
    EXPECT_TRUE(heard.failures.isEmpty());
    ASSERT_EVENTUALLY(server.gone, kWaitMs);
    EXPECT_EQ(server.closeCode, 1000);
    EXPECT_EQ(server.closeReason, QStringLiteral("bye"));
    // Keeps the event loop running a little longer, so that a second closed signal, say from the
    // socket's own disconnect, would show in the count below.
    QTest::qWait(50);
    EXPECT_EQ(heard.closes.size(), 1);
}

TEST_F(PlainServerTest, TheServersCloseIsAnsweredAndGivesItsCodeAndReason)
{
    ASSERT_NO_FATAL_FAILURE(connectBoth());

    server.peer->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("restart"));
    ASSERT_EVENTUALLY_EQ(heard.closes.size(), 1, kWaitMs);
    // CloseCodeGoingAway is 1001 on the wire.
    EXPECT_EQ(heard.closes[0], 1001);
    EXPECT_EQ(heard.reasons[0], QStringLiteral("restart"));
    EXPECT_TRUE(heard.failures.isEmpty());
    EXPECT_FALSE(link.isOpen());
    // The server heard its code echoed, not a dropped connection.
    ASSERT_EVENTUALLY(server.gone, kWaitMs);
    EXPECT_EQ(server.closeCode, 1001);
}

TEST(WebSocketLinkTest, WssChecksTheServerAgainstTheGivenCa)
{
    QtServer server(QWebSocketServer::SecureMode);
    WebSocketLink link;
    Heard heard(link);
    // Has to come before open(), because the TLS handshake checks the server's certificate against
    // these.
    link.setCaCertificates(QSslCertificate::fromPath(kTls + QStringLiteral("ca.pem")));
    ASSERT_NO_FATAL_FAILURE(openTo(link, heard, server.url("wss", "localhost")));
    ASSERT_EVENTUALLY(server.peer, kWaitMs);
    link.sendText("over tls");
    ASSERT_EVENTUALLY_EQ(server.texts.size(), 1, kWaitMs);
    EXPECT_EQ(server.texts[0], QByteArray("over tls"));
}

TEST(WebSocketLinkTest, WssWithoutTheCaFailsOnTheCertificate)
{
    QtServer server(QWebSocketServer::SecureMode);
    WebSocketLink link;
    Heard heard(link);
    link.open(server.url("wss", "localhost"));
    ASSERT_EVENTUALLY_EQ(heard.closes.size(), 1, kWaitMs);
    ASSERT_EQ(heard.failures, QList<Failure>{Failure::Certificate});
    EXPECT_FALSE(heard.failureTexts[0].isEmpty());
    // The certificate is judged before the upgrade, so the link must never have reported itself
    // open.
    EXPECT_EQ(heard.opened, 0);
    EXPECT_EQ(heard.closes[0], 1006);
}

namespace {

// A TCP server that plays a WebSocket server from a script: its answer to
// the upgrade and the bytes it sends with it, in one write. It keeps the
// client's frames, unmasked.
class ScriptedServer
{
public:
    // Upgrade and WrongAccept send a 101 answer followed by the scripted bytes. The other three
    // leave those bytes unsent: Refusal answers 403, EndlessHeader starts a header and never ends
    // it, and Silence writes nothing but keeps the connection.
    enum class Answer { Upgrade, WrongAccept, Refusal, EndlessHeader, Silence };

    ScriptedServer(Answer answer, QByteArray afterUpgrade) : m_answer(answer), m_after(std::move(afterUpgrade))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_peer.reset(m_server.nextPendingConnection());
            QObject::connect(m_peer.get(), &QIODevice::readyRead, [this] { read(); });
        });
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(m_server.serverPort())); }

    QByteArray request;
    // Complete frames from the client in order of arrival, control frames included.
    QList<std::pair<Opcode, QByteArray>> frames;

private:
    // TCP may split or join what the client wrote, so bytes gather in m_input and only complete
    // pieces are taken off its front. An empty request means the upgrade header hasn't fully
    // arrived yet; once it has, the answer is sent and the rest is read as frames.
    void read()
    {
        m_input += m_peer->readAll();
        if (request.isEmpty()) {
            const qsizetype end = m_input.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // The 4 takes in the blank line that ends the header, so what remains in m_input
            // starts at the first frame.
            request = m_input.left(end + 4);
            m_input.remove(0, end + 4);
            answer();
        }
        // Also runs right after the answer and loops, since one read may bring several frames.
        for (;;) {
            const wsframe::HeaderRead h = wsframe::readHeader(m_input);
            // Stops and keeps the bytes until more arrive. A masked close frame with only a code
            // has a 6-byte header and 2 bytes of payload: with 7 bytes in, 7 - 6 = 1 is less than
            // 2, so it waits for the eighth.
            if (h.status != wsframe::Status::Ok || quint64(m_input.size() - h.header.size) < h.header.length)
                return;
            QByteArray payload = m_input.mid(h.header.size, qsizetype(h.header.length));
            // Masking is an XOR with the key, so applying the same mask again gives back the plain
            // payload.
            wsframe::applyMask(payload.data(), payload.size(), h.header.mask);
            frames.append({h.header.opcode, payload});
            m_input.remove(0, h.header.size + qsizetype(h.header.length));
        }
    }
    void answer()
    {
        if (m_answer == Answer::Silence)
            return;
        if (m_answer == Answer::Refusal) {
            m_peer->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        if (m_answer == Answer::EndlessHeader) {
            // 20000 bytes of one header line with no blank line after it: the link has to give up
            // on the size, as no end will come.
            m_peer->write("HTTP/1.1 101 Switching Protocols\r\nX-Padding: " + QByteArray(20000, 'a'));
            return;
        }
        QByteArray key;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes together with the blank after the colon. 18 is the length of
        // "Sec-WebSocket-Key:".
        for (const QByteArray &line : request.split('\n'))
            if (line.startsWith("Sec-WebSocket-Key:"))
                key = line.mid(18).trimmed();
        // Hashing a changed key gives an accept value of the right form that belongs to another
        // request, so only a real comparison catches it.
        const QByteArray accept = m_answer == Answer::WrongAccept ? wsframe::acceptFor(key + "x")
                                                                  : wsframe::acceptFor(key);
        // The scripted frames follow the header in the same write and may reach the link in the
        // same read, so it must not drop what comes after the blank line.
        m_peer->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: " + accept + "\r\n\r\n" + m_after);
    }

    Answer m_answer;
    QByteArray m_after;
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_peer;
    QByteArray m_input;
};

// Servers send their frames unmasked, hence no mask here. With fin false the frame is a fragment
// that a continuation has to follow.
QByteArray serverFrame(Opcode opcode, const QByteArray &payload, bool fin = true)
{
    return wsframe::encode(opcode, payload, std::nullopt, fin);
}

// For headers spelled out byte by byte. "c100" is a final text frame with the first reserved bit
// set and length 0; "827f" followed by 0000000000200000 is a final binary frame with a 64-bit
// length of 2097152.
QByteArray frameHeader(const char *hex) { return QByteArray::fromHex(hex); }

struct ScriptCase
{
    const char *name;
    ScriptedServer::Answer answer;
    QByteArray afterUpgrade;
    // Empty if the link must accept the script without failing.
    std::optional<Failure> failure;
    QList<QByteArray> messages;
    // The close code the link sends when it gives up; 0 for none.
    quint16 closeSent;
};

// A lone e9, the bytes ff and fe that UTF-8 never uses, a lead byte without its follower, and a
// three-byte character cut after two. The link has to hand them on unchanged and not replace them.
const QByteArray kNotUtf8("caf\xe9 \xff\xfe \xc3 \xef\xbc", 12);

// Each row gives the server's answer, the bytes after it, and what the link must report. Breaking
// the frame rules ends with 1002 and too much data with 1009; the fragments of 700000 bytes each
// show that the sum of 1400000 counts, not just a single frame. Failed handshakes send no close
// code, since no WebSocket exists yet. The table has to stay below kNotUtf8, which is built first
// and copied into it.
const ScriptCase kScriptCases[] = {
    {"invalid_utf8_arrives_intact", ScriptedServer::Answer::Upgrade, serverFrame(Opcode::Text, kNotUtf8),
     std::nullopt, {kNotUtf8}, 0},
    {"fragments_are_joined_around_a_ping", ScriptedServer::Answer::Upgrade,
     serverFrame(Opcode::Text, "ab", false) + serverFrame(Opcode::Ping, "p")
         + serverFrame(Opcode::Continuation, "cd", false) + serverFrame(Opcode::Continuation, "ef")
         + serverFrame(Opcode::Text, "next"),
     std::nullopt, {"abcdef", "next"}, 0},
    {"masked_server_frame", ScriptedServer::Answer::Upgrade,
     wsframe::encode(Opcode::Text, "hidden", 0x11223344u), Failure::Protocol, {}, 1002},
    {"reserved_bit", ScriptedServer::Answer::Upgrade, frameHeader("c100"), Failure::Protocol, {}, 1002},
    {"continuation_of_nothing", ScriptedServer::Answer::Upgrade, serverFrame(Opcode::Continuation, "x"),
     Failure::Protocol, {}, 1002},
    // Two mebibytes announced and only a few bytes sent: the link must give
    // up on the header, not wait for the payload.
    {"oversize_frame", ScriptedServer::Answer::Upgrade, frameHeader("827f0000000000200000") + "abc",
     Failure::TooLarge, {}, 1009},
    {"oversize_across_fragments", ScriptedServer::Answer::Upgrade,
     serverFrame(Opcode::Text, QByteArray(700000, 'a'), false)
         + serverFrame(Opcode::Continuation, QByteArray(700000, 'b')),
     Failure::TooLarge, {}, 1009},
    {"wrong_accept", ScriptedServer::Answer::WrongAccept, serverFrame(Opcode::Text, "never"), Failure::Handshake,
     {}, 0},
    {"refused_upgrade", ScriptedServer::Answer::Refusal, {}, Failure::Handshake, {}, 0},
    {"header_without_end", ScriptedServer::Answer::EndlessHeader, {}, Failure::Handshake, {}, 0},
};

class ScriptedServerTest : public testing::TestWithParam<ScriptCase>
{
};

} // namespace

TEST_P(ScriptedServerTest, TheLinkTakesWhatAServerMaySendAndRefusesTheRest)
{
    const ScriptCase &c = GetParam();
    ScriptedServer server(c.answer, c.afterUpgrade);
    WebSocketLink link;
    Heard heard(link);
    link.open(server.url());
    if (c.failure) {
        ASSERT_EVENTUALLY_EQ(heard.closes.size(), 1, kWaitMs);
        EXPECT_EQ(heard.failures, QList<Failure>{*c.failure});
        EXPECT_EQ(heard.closes[0], 1006);
        EXPECT_FALSE(link.isOpen());
    } else {
        ASSERT_EVENTUALLY_EQ(heard.messages.size(), c.messages.size(), kWaitMs);
        EXPECT_TRUE(heard.failures.isEmpty());
    }
    // Checked after failures too: the text frame sent behind a wrong accept value must not have
    // been delivered.
    EXPECT_EQ(heard.messages, c.messages);
    if (c.closeSent) {
        // The link may tell closed before its close frame has reached the server, so this needs a
        // wait of its own.
        ASSERT_EVENTUALLY(!server.frames.isEmpty(), kWaitMs);
        const auto &[opcode, payload] = server.frames.constLast();
        EXPECT_EQ(opcode, Opcode::Close);
        ASSERT_GE(payload.size(), 2);
        // The code is sent high byte first: 1002 is 03 ea, so (3 << 8) | 234. The casts keep bytes
        // above 7f from turning negative where char is signed.
        EXPECT_EQ((uchar(payload[0]) << 8) | uchar(payload[1]), c.closeSent);
    }
}

// The row names become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Scripts, ScriptedServerTest, testing::ValuesIn(kScriptCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WebSocketLinkTest, TheUpgradeRequestIsWellFormed)
{
    ScriptedServer server(ScriptedServer::Answer::Upgrade, {});
    WebSocketLink link;
    Heard heard(link);
    // Takes only the port from the server's URL, so that the path and the query can both be looked
    // for in the request line.
    link.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/rpc/chat?x=1").arg(server.url().port())));
    ASSERT_EVENTUALLY_EQ(heard.opened, 1, kWaitMs);
    const QList<QByteArray> lines = server.request.split('\n');
    EXPECT_EQ(lines[0].trimmed(), QByteArray("GET /v1/rpc/chat?x=1 HTTP/1.1"));
    EXPECT_TRUE(server.request.contains("\r\nHost: 127.0.0.1:" + QByteArray::number(server.url().port()) + "\r\n"));
    EXPECT_TRUE(server.request.contains("\r\nSec-WebSocket-Version: 13\r\n"));
    for (const QByteArray &line : lines) {
        if (line.startsWith("Sec-WebSocket-Key:")) {
            // The key is 16 bytes in base64, as the WebSocket standard asks.
            EXPECT_EQ(QByteArray::fromBase64(line.mid(18).trimmed()).size(), 16);
        }
    }
}

TEST(WebSocketLinkTest, AServerThatNeverAnswersTimesOutOnTheSchedulersClock)
{
    struct Row
    {
        const char *name;
        ScriptedServer::Answer answer;
        bool closeOnOpen;
        int waitMs;
    };
    // The first row never gets an answer to the upgrade. The second opens normally, but the
    // scripted server only records the close frame and never returns one.
    const Row rows[] = {{"the_upgrade", ScriptedServer::Answer::Silence, false, WebSocketLink::kOpenTimeoutMs},
                        {"our_close", ScriptedServer::Answer::Upgrade, true, WebSocketLink::kCloseTimeoutMs}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer server(row.answer, {});
        VirtualScheduler scheduler;
        // The link's timeouts run on this scheduler, so they pass only through advance(), while
        // the socket traffic still takes real time.
        WebSocketLink link(nullptr, &scheduler);
        Heard heard(link);
        link.open(server.url());
        if (row.closeOnOpen) {
            ASSERT_EVENTUALLY_EQ(heard.opened, 1, kWaitMs);
            link.close();
            // The close frame must be out before the clock moves, so the wait being measured is
            // already under way.
            ASSERT_EVENTUALLY(!server.frames.isEmpty(), kWaitMs);
        } else {
            ASSERT_EVENTUALLY(!server.request.isEmpty(), kWaitMs);
        }

        // One millisecond short must do nothing and the next must fire, which pins the timeout to
        // exactly waitMs.
        scheduler.advance(row.waitMs - 1);
        EXPECT_TRUE(heard.closes.isEmpty());
        scheduler.advance(1);
        EXPECT_EQ(heard.failures, QList<Failure>{Failure::Timeout});
        EXPECT_EQ(heard.closes, QList<quint16>{1006});
    }
}

TEST(WebSocketLinkTest, ANonWebSocketAddressFailsWithHandshakeAndCloses)
{
    WebSocketLink link;
    Heard heard(link);
    // No server is started for this address. The link has to report Handshake and then closed, as
    // it does for other failures.
    link.open(QUrl(QStringLiteral("http://127.0.0.1/")));
    ASSERT_EVENTUALLY_EQ(heard.closes.size(), 1, kWaitMs);
    EXPECT_EQ(heard.failures, QList<Failure>{Failure::Handshake});
}

TEST(WebSocketLinkTest, AbortFromInsideItsOwnSlotStopsTheRestAndClosesOnce)
{
    struct Row
    {
        const char *name;
        bool inHeard;  // else in messageReceived
        QList<QByteArray> messages;
    };
    // The heard signal comes before the message of the same frame, so aborting there delivers
    // nothing. Aborting in messageReceived lets "one" through but not "two", though both were sent
    // in one write.
    const Row rows[] = {{"in_heard", true, {}}, {"in_message_received", false, {"one"}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer server(ScriptedServer::Answer::Upgrade,
                              serverFrame(Opcode::Text, "one") + serverFrame(Opcode::Text, "two"));
        WebSocketLink link;
        // Connected before the abort below. Slots run in the order they were connected, so the
        // message is recorded before the link is aborted.
        Heard heard(link);
        if (row.inHeard)
            QObject::connect(&link, &WebSocketLink::heard, &link, &WebSocketLink::abort);
        else
            QObject::connect(&link, &WebSocketLink::messageReceived, &link, &WebSocketLink::abort);
        link.open(server.url());
        ASSERT_EVENTUALLY_EQ(heard.closes.size(), 1, kWaitMs);
        QTest::qWait(50);
        EXPECT_EQ(heard.messages, row.messages);
        EXPECT_EQ(heard.closes.size(), 1);
        // Aborting is the caller's own choice, so it gives closed without failed.
        EXPECT_TRUE(heard.failures.isEmpty());
    }
}

TEST(WebSocketLinkTest, OpeningAgainFromFailedClosesTheFirstConnectionBeforeTheSecondOpens)
{
    ScriptedServer refusing(ScriptedServer::Answer::WrongAccept, {});
    ScriptedServer good(ScriptedServer::Answer::Upgrade, {});
    WebSocketLink link;
    QStringList events;
    QObject::connect(&link, &WebSocketLink::failed, [&] {
        events << QStringLiteral("failed");
        // Reopening inside the failed slot must first finish the old connection: closed is told
        // during this call, before it returns. The new opened comes later, so a listener never
        // sees it ahead of the old closed.
        link.open(good.url());
        events << QStringLiteral("open() returned");
    });
    QObject::connect(&link, &WebSocketLink::closed, [&] { events << QStringLiteral("closed"); });
    QObject::connect(&link, &WebSocketLink::opened, [&] { events << QStringLiteral("opened"); });
    link.open(refusing.url());
    ASSERT_EVENTUALLY(link.isOpen(), kWaitMs);
    QTest::qWait(50);
    EXPECT_EQ(events, (QStringList{QStringLiteral("failed"), QStringLiteral("closed"), QStringLiteral("open() returned"),
                                   QStringLiteral("opened")}));
}

TEST(WebSocketLinkTest, DeletingTheLinkFromItsOwnSlotsIsSafe)
{
    struct Row
    {
        const char *name;
        ScriptedServer::Answer answer;
        bool onFailed;
    };
    const Row rows[] = {{"in_message_received", ScriptedServer::Answer::Upgrade, false},
                        {"in_failed", ScriptedServer::Answer::WrongAccept, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer server(row.answer, serverFrame(Opcode::Text, "one") + serverFrame(Opcode::Text, "two"));
        auto *link = new WebSocketLink;
        // Turns null when the link is destroyed, so the test can watch for that without touching
        // the raw pointer.
        QPointer<WebSocketLink> alive(link);
        int messages = 0;
        if (row.onFailed)
            QObject::connect(link, &WebSocketLink::failed, [link] { delete link; });
        else
            QObject::connect(link, &WebSocketLink::messageReceived, [link, &messages] {
                ++messages;
                delete link;
            });
        link->open(server.url());
        ASSERT_EVENTUALLY(!alive, kWaitMs);
        // Gives events still waiting for the deleted link a chance to run and do harm while the
        // test is watching.
        QTest::qWait(20);
        // The failed row expects no message and the other one at most its first: "two" must not be
        // delivered from a link that is gone.
        EXPECT_LE(messages, 1);
    }
}
