#pragma once
// The client side of a WebSocket (RFC 6455) over TCP or TLS, written for the
// chat API: the service passes on text frames whose bytes are not always
// UTF-8 (a sender whose client wrote the code page), so a frame's payload
// reaches the caller as the bytes that came, and reading them is the
// caller's business. Pings are answered here. Everything runs on the thread
// that owns it.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

class Scheduler;

class WebSocketLink : public QObject
{
    Q_OBJECT
public:
    enum class Failure {
        Network,      // refused, unreachable, reset, closed without a close frame
        Certificate,  // TLS: the peer's certificate did not check out; final
        Tls,          // TLS: any other handshake failure
        Handshake,    // the HTTP upgrade was refused or malformed
        Protocol,     // a frame no server may send (masked, bad opcode, bad length...)
        TooLarge,     // a message over maxMessageBytes
        Timeout,      // no upgrade answer, or no close answer, in time
    };
    Q_ENUM(Failure)

    // The opening and closing waits run on `scheduler` when one is given
    // (not owned), else on event loop timers.
    explicit WebSocketLink(QObject *parent = nullptr, Scheduler *scheduler = nullptr);
    ~WebSocketLink() override;

    // wss:// checks the server's certificate against the system's store,
    // or against these CAs alone once set (tests pass their own).
    void setCaCertificates(const QList<QSslCertificate> &cas);
    // Messages longer than this (all fragments together) end the link
    // with TooLarge; the rest of such a frame is never buffered.
    void setMaxMessageBytes(qsizetype bytes);
    // How long the upgrade, and later the close handshake, may take.
    static constexpr int kOpenTimeoutMs = 30000;
    static constexpr int kCloseTimeoutMs = 5000;

    // ws://host[:port]/path or wss://... Anything else fails at once with
    // Handshake. Harmless to call again after closed().
    void open(const QUrl &url);
    bool isOpen() const;
    // One text frame (masked, as a client's must be). Dropped unless open.
    void sendText(const QByteArray &bytes);
    // A ping of the caller's own, to tell a silent server from a dead one;
    // its answer comes as pongReceived.
    void ping(const QByteArray &payload = {});
    // Starts the close handshake; closed() follows its answer, or the
    // timeout, or the socket's end.
    void close(quint16 code = 1000, const QString &reason = {});
    // Drops the connection at once; closed() follows.
    void abort();

signals:
    void opened();
    // One whole message (fragments joined). `text` tells a text frame from
    // a binary one; the bytes are as they came, unchecked.
    void messageReceived(const QByteArray &bytes, bool text);
    // Any frame at all came, pings included: the server is alive.
    void heard();
    void pongReceived(const QByteArray &payload);
    // Why the link failed, just before closed().
    void failed(WebSocketLink::Failure failure, const QString &text);
    // Once for each open() that got anywhere, however it ended. `code` is
    // the server's close code, 1006 when none came.
    void closed(quint16 code, const QString &reason);

private:
    class Private;
    Private *d;
};
