/*
 * Runs the client side of a WebSocket over a TCP or TLS socket, from connecting to the closing
 * handshake. Socket bytes collect in one buffer, which is read first as the upgrade answer and
 * then as frames, and the results go out as signals. Any slot may close, reopen or delete the
 * link, so code that goes on after a signal first checks that the link and its session are
 * unchanged. Endings go through one routine that resets the state before it reports a failure, if
 * there was one, and then the close.
 */
#include "WebSocketLink.h"

#include "Scheduler.h"
#include "WebSocketFrame.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

using wsframe::Opcode;

namespace {

// A server's answer to the upgrade is a few hundred bytes; one that runs on
// without ending its header block is not a WebSocket server.
constexpr qsizetype kMaxHandshakeBytes = 16 * 1024;
constexpr qsizetype kDefaultMaxMessageBytes = 1024 * 1024;
constexpr qsizetype kMaxControlPayload = 125;
// This code and the next are reported to our own side only; sendableCode() refuses both when a
// peer puts them in a close frame.
constexpr quint16 kNoCodeReceived = 1005;
constexpr quint16 kAbnormal = 1006;
constexpr quint16 kProtocolError = 1002;
constexpr quint16 kTooBig = 1009;

// Close codes a peer may send on the wire.
bool sendableCode(quint16 code)
{
    // The gaps matter: 1004 to 1006, 1015 and everything from 1016 to 2999 are refused.
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

// At most `bytes` of UTF-8, never ending inside a character.
QByteArray cutUtf8(QByteArray text, qsizetype bytes)
{
    if (text.size() <= bytes)
        return text;
    qsizetype end = bytes;
    // Bytes of the form 10xxxxxx continue a character. If the cut at 123 falls on the second byte
    // of a two-byte character, the end steps back to 122 and the character goes as a whole.
    while (end > 0 && (uchar(text.at(end)) & 0xC0) == 0x80)
        --end;
    text.truncate(end);
    return text;
}

// The value of the first line with this name, in any letter case. A missing header and an empty
// one both give an empty value, so callers can't tell them apart.
QByteArray headerValue(const QList<QByteArray> &lines, const QByteArray &name)
{
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// Looks for one entry in a comma-separated list, so "keep-alive, Upgrade" holds "upgrade".
bool hasToken(const QByteArray &value, const QByteArray &token)
{
    for (const QByteArray &part : value.split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

class WebSocketLink::Private
{
public:
    // Refused: an address no connection can start from; its failure is on
    // its way from the event loop. Closing: our close frame is out, its
    // answer awaited.
    enum class State { Idle, Refused, Connecting, Upgrading, Open, Closing };

    Private(WebSocketLink *link, Scheduler *scheduler) : q(link), wait(link, scheduler) {}

    void open(const QUrl &url);
    void startUpgrade();
    void readyRead();
    // False when the link ended on the way.
    bool readUpgrade();
    void readFrames();
    // False when the frame ended the link, or a slot did.
    bool handleFrame(const wsframe::Header &header, QByteArray payload);
    bool handleClose(const QByteArray &payload);
    void socketError(QAbstractSocket::SocketError error);
    void socketGone();
    // Bytes that came just before the socket's end still count; false when
    // they ended the link.
    bool readRest();
    void failTls();
    void waitedTooLong();
    void write(Opcode opcode, QByteArrayView payload);
    void sendClose(quint16 code, const QByteArray &reason);

    // Ends the connection: `failure` first when there is one, then closed().
    void finish(quint16 code, const QString &reason, std::optional<std::pair<Failure, QString>> failure = {},
                bool flush = false);
    // `closeCode`, when not 0, tells an open server why before the link
    // drops.
    void fail(Failure failure, const QString &text, quint16 closeCode = 0);
    void dropSocket(bool flush);
    // Emits through `emitter`; false when the link is gone or has moved on
    // to another connection since.
    template<class Emit>
    bool emitting(Emit emitter);
    void payClosed();

    WebSocketLink *q;
    ClockWait wait;
    QList<QSslCertificate> cas;
    // Set once a list has been given, even an empty one, which then replaces the default
    // authorities rather than falling back to them.
    bool ownCas = false;
    qsizetype maxMessageBytes = kDefaultMaxMessageBytes;

    State state = State::Idle;
    // Goes up when a connection starts and again when it ends. A value noted before a signal that
    // no longer matches means the slot ended that connection, even if another is already under
    // way.
    quint64 session = 0;
    QAbstractSocket *socket = nullptr;
    QUrl url;
    QByteArray accept;
    // Bytes received but not yet consumed. While readFrames() runs, a nested readyRead() may
    // append here, but must not remove anything from the front.
    QByteArray input;
    // The fragments of the current message so far; empty between messages, which the size check in
    // readFrames() relies on.
    QByteArray message;
    bool inMessage = false;
    // True while a readyRead() further up the stack is working through the input.
    bool reading = false;
    bool messageText = false;
    QStringList certificateErrors;
    // The closed() still owed to a connection whose failed() is being heard.
    std::optional<std::pair<quint16, QString>> owedClosed;
};

template<class Emit>
bool WebSocketLink::Private::emitting(Emit emitter)
{
    const QPointer<WebSocketLink> self(q);
    const quint64 before = session;
    emitter();
    // The pointer has to be tested first: when a slot deleted the link, this object went with it
    // and session can't be read.
    return self && session == before;
}

void WebSocketLink::Private::open(const QUrl &target)
{
    url = target;
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("wss");
    ++session;
    if ((!secure && scheme != QLatin1String("ws")) || url.host().isEmpty()) {
        // Heard from the event loop, so that a caller who opens again from
        // closed() does not go round in circles inside this call.
        state = State::Refused;
        // The call is dropped if the link is destroyed first, and the session check skips it if
        // abort() or another open() came in between.
        QMetaObject::invokeMethod(
            q,
            [this, s = session] {
                if (session == s && state == State::Refused)
                    fail(Failure::Handshake, QStringLiteral("not a ws:// or wss:// address: %1")
                                                 .arg(url.toDisplayString()));
            },
            Qt::QueuedConnection);
        return;
    }
    state = State::Connecting;
    const quint16 port = quint16(url.port(secure ? 443 : 80));
    if (secure) {
        auto *tls = new QSslSocket(q);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        if (ownCas)
            config.setCaCertificates(cas);
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        tls->setSslConfiguration(config);
        // For wss the request waits for encrypted, not connected, so that it is never written
        // before the TLS handshake is done.
        QObject::connect(tls, &QSslSocket::encrypted, q, [this] { startUpgrade(); });
        // The errors are only collected, not ignored, so the handshake still fails. socketError()
        // then finds the list and reports the certificate as the cause.
        QObject::connect(tls, &QSslSocket::sslErrors, q, [this](const QList<QSslError> &errors) {
            for (const QSslError &e : errors)
                certificateErrors << e.errorString();
        });
        socket = tls;
    } else {
        socket = new QTcpSocket(q);
        QObject::connect(socket, &QAbstractSocket::connected, q, [this] { startUpgrade(); });
    }
    QObject::connect(socket, &QIODevice::readyRead, q, [this] { readyRead(); });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, q,
                     [this](QAbstractSocket::SocketError e) { socketError(e); });
    QObject::connect(socket, &QAbstractSocket::disconnected, q, [this] { socketGone(); });
    // The deadline covers connecting and the upgrade together; readUpgrade() stops it. The same
    // wait later serves the closing handshake.
    wait.onDue([this] { waitedTooLong(); });
    wait.start(kOpenTimeoutMs, kOpenTimeoutMs);
    if (secure)
        static_cast<QSslSocket *>(socket)->connectToHostEncrypted(url.host(), port);
    else
        socket->connectToHost(url.host(), port);
}

void WebSocketLink::Private::startUpgrade()
{
    if (state != State::Connecting)
        return;
    state = State::Upgrading;
    // Sixteen random bytes, filled as four 32-bit words. The answer expected for them is worked
    // out now and kept for readUpgrade() to compare.
    QByteArray nonce(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(nonce.data()), 4);
    const QByteArray key = nonce.toBase64();
    accept = wsframe::acceptFor(key);

    const bool secure = url.scheme().compare(QLatin1String("wss"), Qt::CaseInsensitive) == 0;
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without its brackets, but the Host header needs them to keep the
    // address apart from a port.
    if (host.contains(':'))
        host = '[' + host + ']';
    // A default port is left out: a wss URL with port 443 sends the bare host, one with port 8443
    // sends host:8443.
    if (url.port() != -1 && url.port() != (secure ? 443 : 80))
        host += ':' + QByteArray::number(url.port());
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    socket->write("GET " + target + " HTTP/1.1\r\nHost: " + host
                  + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key
                  + "\r\nSec-WebSocket-Version: 13\r\n\r\n");
}

void WebSocketLink::Private::readyRead()
{
    if (!socket)
        return;
    input += socket->readAll();
    // A slot that runs an event loop of its own brings us here again: what
    // came is in `input`, for the reading already under way.
    if (reading)
        return;
    reading = true;
    const QPointer<WebSocketLink> self(q);
    const quint64 before = session;
    // False from readUpgrade() means either that more bytes are needed or that the link ended; the
    // frames wait in both cases. After success, frames that came along with the answer are read at
    // once.
    if (state != State::Upgrading || readUpgrade()) {
        if (state == State::Open || state == State::Closing)
            readFrames();
    }
    // If the session changed, finish() has already cleared the flag, and by now it may belong to a
    // new connection.
    if (self && session == before)
        reading = false;
}

bool WebSocketLink::Private::readUpgrade()
{
    const qsizetype end = input.indexOf("\r\n\r\n");
    // With the end found, only the header block counts, so a large first frame behind it does no
    // harm. Without it, everything received counts: 16384 bytes may still wait for more, 16385
    // fail.
    if ((end < 0 ? input.size() : end) > kMaxHandshakeBytes) {
        fail(Failure::Handshake,
             QStringLiteral("the upgrade answer's header runs over %1 bytes").arg(kMaxHandshakeBytes));
        return false;
    }
    if (end < 0)
        return false;
    // Splitting at the line feed leaves a carriage return on each line; the trimming of the status
    // and of the header values removes it.
    const QList<QByteArray> lines = input.left(end).split('\n');
    // What follows the header block is the server's first frames.
    input.remove(0, end + 4);
    const QByteArray status = lines.value(0).trimmed();
    const QList<QByteArray> statusParts = status.split(' ');
    if (statusParts.size() < 2 || !statusParts[0].startsWith("HTTP/1.") || statusParts[1] != "101") {
        fail(Failure::Handshake, QStringLiteral("the server refused the upgrade: %1")
                                     .arg(QString::fromLatin1(status.left(200))));
        return false;
    }
    QString wrong;
    // A header that is absent reads as empty and so fails the first three checks, while the last
    // one demands that its two headers are absent or empty. The accept value is compared exactly,
    // as letter case matters in base64.
    if (headerValue(lines, "Upgrade").compare("websocket", Qt::CaseInsensitive) != 0)
        wrong = QStringLiteral("no Upgrade: websocket");
    else if (!hasToken(headerValue(lines, "Connection"), "upgrade"))
        wrong = QStringLiteral("no Connection: Upgrade");
    else if (headerValue(lines, "Sec-WebSocket-Accept") != accept)
        wrong = QStringLiteral("a wrong Sec-WebSocket-Accept");
    else if (!headerValue(lines, "Sec-WebSocket-Extensions").isEmpty()
             || !headerValue(lines, "Sec-WebSocket-Protocol").isEmpty())
        wrong = QStringLiteral("an extension or subprotocol that was never asked for");
    if (!wrong.isEmpty()) {
        fail(Failure::Handshake, QStringLiteral("the upgrade answer has %1").arg(wrong));
        return false;
    }
    wait.stop();
    // Set before the signal, so that a slot on opened() can already send.
    state = State::Open;
    return emitting([this] { emit q->opened(); });
}

void WebSocketLink::Private::readFrames()
{
    // Counts the bytes of finished frames, which are removed together after the loop instead of
    // shifting the buffer for each frame. The offset stays right when a slot's event loop adds
    // input, because new bytes only go to the end.
    qsizetype used = 0;
    while (state == State::Open || state == State::Closing) {
        const wsframe::HeaderRead read = wsframe::readHeader(QByteArrayView(input).sliced(used));
        if (read.status == wsframe::Status::Incomplete)
            break;
        if (read.status == wsframe::Status::Bad)
            return fail(Failure::Protocol, QString::fromLatin1(read.error), kProtocolError);
        const wsframe::Header &h = read.header;
        if (h.masked)
            return fail(Failure::Protocol, QStringLiteral("a masked frame from the server"), kProtocolError);
        if (!wsframe::isControl(h.opcode)) {
            // One comparison covers both mistakes: a continuation with no message begun, and a new
            // text or binary frame before the last fragment. Control frames skip it, as they may
            // come between fragments.
            if ((h.opcode == Opcode::Continuation) != inMessage)
                return fail(Failure::Protocol, inMessage ? QStringLiteral("a new message inside a fragmented one")
                                                         : QStringLiteral("a continuation of no message"),
                            kProtocolError);
            // Judged on the header alone, so that such a frame's payload is
            // never waited for.
            if (h.length > quint64(qMax<qsizetype>(0, maxMessageBytes - message.size())))
                return fail(Failure::TooLarge,
                            QStringLiteral("a message over %1 bytes").arg(maxMessageBytes), kTooBig);
        }
        // An unfinished payload stays in the input, and its header is read again when more
        // arrives. The subtraction can't go below zero, since an Ok header is completely present.
        if (quint64(input.size() - used - h.size) < h.length)
            break;
        QByteArray payload = input.mid(used + h.size, qsizetype(h.length));
        used += h.size + qsizetype(h.length);
        // On false, input must not be touched: it was cleared, may hold another connection's bytes
        // or is gone with the link.
        if (!handleFrame(h, std::move(payload)))
            return;
    }
    input.remove(0, used);
}

bool WebSocketLink::Private::handleFrame(const wsframe::Header &h, QByteArray payload)
{
    // Comes before the frame's own effect, for control frames too, so a slot here can end the link
    // before the frame is acted on.
    if (!emitting([this] { emit q->heard(); }))
        return false;
    switch (h.opcode) {
    case Opcode::Ping:
        // A slot on heard() may just have called close(), and nothing may follow our close frame.
        if (state == State::Open)
            write(Opcode::Pong, payload);
        return true;
    case Opcode::Pong:
        return emitting([&] { emit q->pongReceived(payload); });
    case Opcode::Close:
        return handleClose(payload);
    case Opcode::Text:
    case Opcode::Binary:
        messageText = h.opcode == Opcode::Text;
        message.clear();
        [[fallthrough]];
    case Opcode::Continuation:
        message += payload;
        // Text "Hel" without fin and a continuation "lo" with it give a single messageReceived()
        // with "Hello". The type is the first frame's, as a continuation carries none.
        inMessage = !h.fin;
        if (inMessage)
            return true;
        // The buffer is emptied before the slot runs, so the next message starts clean whatever
        // the slot does.
        return emitting([&] { emit q->messageReceived(std::exchange(message, {}), messageText); });
    }
    return true;
}

bool WebSocketLink::Private::handleClose(const QByteArray &payload)
{
    // A close payload is empty or starts with a two-byte code, high byte first: 0x03 0xE8 is 1000.
    // An empty one is reported as 1005.
    if (payload.size() == 1) {
        fail(Failure::Protocol, QStringLiteral("a close frame with half a code"), kProtocolError);
        return false;
    }
    quint16 code = kNoCodeReceived;
    if (payload.size() >= 2) {
        code = quint16((uchar(payload[0]) << 8) | uchar(payload[1]));
        if (!sendableCode(code)) {
            fail(Failure::Protocol, QStringLiteral("a close code no peer may send: %1").arg(code), kProtocolError);
            return false;
        }
    }
    // The answer echoes the code, as the protocol asks.
    if (state == State::Open)
        write(Opcode::Close, payload.left(2));
    // In the Closing state this frame is the answer to ours and gets no reply. Either way the
    // socket is let go gently, so that a reply just written can still leave.
    finish(code, QString::fromUtf8(payload.mid(2)), {}, true);
    return false;
}

bool WebSocketLink::Private::readRest()
{
    if (socket->bytesAvailable() <= 0)
        return true;
    const QPointer<WebSocketLink> self(q);
    const quint64 before = session;
    readyRead();
    return self && session == before;
}

void WebSocketLink::Private::socketError(QAbstractSocket::SocketError error)
{
    if (!socket)
        return;
    // The last bytes may hold a close frame, which ends the link in the ordinary way; the error is
    // then not reported.
    if (!readRest())
        return;
    // Certificate errors come first because they name the real cause, whatever error the socket
    // gives afterwards.
    if (!certificateErrors.isEmpty() || error == QAbstractSocket::SslHandshakeFailedError)
        return failTls();
    if (error == QAbstractSocket::RemoteHostClosedError)
        return socketGone();
    fail(Failure::Network, socket->errorString());
}

void WebSocketLink::Private::socketGone()
{
    if (!socket)
        return;
    if (!readRest())
        return;
    // The close was ours, so a server that hangs up without answering is no failure: closed()
    // comes with 1006 and no failed().
    if (state == State::Closing)
        return finish(kAbnormal, {});
    if (!certificateErrors.isEmpty())
        return failTls();
    fail(Failure::Network, state == State::Open ? QStringLiteral("the server ended the connection without a close frame")
                                                : QStringLiteral("the server ended the connection during the upgrade"));
}

void WebSocketLink::Private::failTls()
{
    if (!certificateErrors.isEmpty())
        return fail(Failure::Certificate, QStringLiteral("the server's certificate did not check out: %1")
                                              .arg(certificateErrors.join(QStringLiteral("; "))));
    fail(Failure::Tls, socket->errorString());
}

void WebSocketLink::Private::waitedTooLong()
{
    if (state == State::Closing)
        return fail(Failure::Timeout, QStringLiteral("no answer to the close in %1 ms").arg(kCloseTimeoutMs));
    if (state == State::Connecting || state == State::Upgrading)
        fail(Failure::Timeout, QStringLiteral("no upgrade in %1 ms").arg(kOpenTimeoutMs));
}

void WebSocketLink::Private::write(Opcode opcode, QByteArrayView payload)
{
    // A client has to mask what it sends, with a fresh random mask for each frame.
    socket->write(wsframe::encode(opcode, payload, QRandomGenerator::system()->generate()));
}

void WebSocketLink::Private::sendClose(quint16 code, const QByteArray &reason)
{
    QByteArray payload;
    payload.append(char(code >> 8)).append(char(code));
    // A control frame holds 125 bytes and the code takes two, which leaves 123 for the reason.
    payload += cutUtf8(reason, kMaxControlPayload - 2);
    write(Opcode::Close, payload);
}

void WebSocketLink::Private::dropSocket(bool flush)
{
    if (!socket)
        return;
    QAbstractSocket *gone = std::exchange(socket, nullptr);
    // From here on the old socket can't reach the link, so its late error or disconnected signal
    // won't end a connection opened since.
    QObject::disconnect(gone, nullptr, q, nullptr);
    // Never deleted here: this may run inside one of its own signals.
    if (!flush || gone->state() == QAbstractSocket::UnconnectedState) {
        // Without a parent the socket survives the link being deleted by a slot while the socket
        // is still inside its own signal.
        gone->setParent(nullptr);
        gone->abort();
        gone->deleteLater();
        return;
    }
    // A close frame just written should still reach the server: the socket
    // lives until it is written, or a server that takes nothing has had
    // the close handshake's time, or the link goes (it hears nothing of
    // ours now, so that is safe).
    QObject::connect(gone, &QAbstractSocket::disconnected, gone, &QObject::deleteLater);
    QTimer::singleShot(kCloseTimeoutMs, gone, &QObject::deleteLater);
    gone->disconnectFromHost();
}

void WebSocketLink::Private::finish(quint16 code, const QString &reason,
                                    std::optional<std::pair<Failure, QString>> failure, bool flush)
{
    // Everything is reset before the first signal, so a slot may call open() straight away.
    // Resetting afterwards would wipe out the connection it had just started.
    dropSocket(flush);
    wait.stop();
    state = State::Idle;
    ++session;
    input.clear();
    message.clear();
    inMessage = false;
    reading = false;
    certificateErrors.clear();
    // Noted before failed() goes out. If a slot there calls open(), the abort() inside it sends
    // this closed() before the new connection starts, and the call at the end finds nothing owed.
    owedClosed = std::make_pair(code, reason);
    if (failure) {
        const QPointer<WebSocketLink> self(q);
        emit q->failed(failure->first, failure->second);
        if (!self)
            return;
    }
    payClosed();
}

void WebSocketLink::Private::payClosed()
{
    if (!owedClosed)
        return;
    // Taken out before the signal, so that a slot calling back in can't cause a second closed()
    // for the same connection.
    const auto [code, reason] = *std::exchange(owedClosed, std::nullopt);
    emit q->closed(code, reason);
}

void WebSocketLink::Private::fail(Failure failure, const QString &text, quint16 closeCode)
{
    // Only an open server is told: before that no frames may be sent, and in Closing our close
    // frame has already gone. The local side hears 1006 in any case, not the code sent.
    const bool closing = closeCode && state == State::Open;
    if (closing)
        sendClose(closeCode, {});
    finish(kAbnormal, {}, std::make_pair(failure, text), closing);
}

WebSocketLink::WebSocketLink(QObject *parent, Scheduler *scheduler)
    : QObject(parent), d(new Private(this, scheduler))
{
}

WebSocketLink::~WebSocketLink()
{
    // No signals are sent from here: a connection still running ends without closed(), and its
    // socket is cut off rather than flushed.
    d->wait.stop();
    d->dropSocket(false);
    delete d;
}

void WebSocketLink::setCaCertificates(const QList<QSslCertificate> &cas)
{
    // Read when a TLS connection is opened, so a running one keeps the list it started with.
    d->cas = cas;
    d->ownCas = true;
}

void WebSocketLink::setMaxMessageBytes(qsizetype bytes)
{
    // Applies from the next data frame read. A negative limit becomes 0, which lets only empty
    // messages through.
    d->maxMessageBytes = qMax<qsizetype>(0, bytes);
}

void WebSocketLink::open(const QUrl &url)
{
    const QPointer<WebSocketLink> self(this);
    // Ends a connection still running, and its closed() is heard before the new one starts. A slot
    // may delete the link there, hence the check.
    abort();
    if (self)
        d->open(url);
}

bool WebSocketLink::isOpen() const
{
    return d->state == Private::State::Open;
}

void WebSocketLink::sendText(const QByteArray &bytes)
{
    // Outside the Open state the text is dropped without notice, and that includes the time after
    // close().
    if (isOpen())
        d->write(Opcode::Text, bytes);
}

void WebSocketLink::ping(const QByteArray &payload)
{
    if (isOpen())
        d->write(Opcode::Ping, payload.left(kMaxControlPayload));
}

void WebSocketLink::close(quint16 code, const QString &reason)
{
    // A second call neither sends another close frame nor restarts the deadline.
    if (d->state == Private::State::Closing)
        return;
    if (d->state != Private::State::Open)
        return abort();
    d->sendClose(code, reason.toUtf8());
    // Frames are still read and messages still delivered until the server's close frame arrives,
    // its connection ends or the deadline passes.
    d->state = Private::State::Closing;
    d->wait.start(kCloseTimeoutMs, kCloseTimeoutMs);
}

void WebSocketLink::abort()
{
    // This covers a refused address too: the session moves on, so the queued failure is skipped
    // and only closed() is heard.
    if (d->state != Private::State::Idle)
        return d->finish(kAbnormal, {});
    d->payClosed();
}
