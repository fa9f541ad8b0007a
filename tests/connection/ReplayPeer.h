#pragma once
// The server's side of a recorded session, played against the bot on
// loopback. Every packet the server sent goes out in order; before the
// packets that followed one from the client, the bot's next packet is
// awaited and held against the recorded one.
//
// The recording has no times. Where the bot must speak next on its own (its
// greeting, the game's next line), the peer first makes sure the bot has
// nothing more to say as things stand: every packet sent to it handled, its
// queue empty, all it wrote received. Only then does it move the bot's clock
// on to its next timer. A ping of the peer's own marks that point: the bot
// answers pings at once and in order, so its echo comes back after whatever
// the bot did with the packets before it.
#include "PacketRules.h"
#include "Transcript.h"

#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

#include <deque>
#include <functional>

class QTcpSocket;

class ReplayPeer : public QObject
{
public:
    struct BotClock
    {
        // Lines the bot has taken on that have not gone to the server yet.
        std::function<int()> linesWaiting;
        // Gives the bot's next timer its tick; false when none runs.
        std::function<bool()> advance;
        // The bot has seen its connection end and waits to connect again.
        std::function<bool()> waitsToReconnect;
    };

    // How long the bot may take over any one step, in real time.
    static constexpr int kStepTimeoutMs = 10000;
    // A timer that ticks this often without the bot saying anything keeps
    // ticking for nothing.
    static constexpr int kMaxSilentTicks = 20;

    ReplayPeer(const Transcript &transcript, PacketRules &rules, BotClock clock);
    ~ReplayPeer() override;

    bool listen();
    quint16 port() const { return m_server.serverPort(); }

    // Plays the recording to its end. Empty when the bot kept to it;
    // otherwise the first difference.
    QString run();
    // Packets of the bot held against the recording and found to agree.
    int matched() const { return m_matched; }

private:
    QString play();
    void accept();
    void readBot();
    bool waitFor(const std::function<bool()> &done);
    // Closes the connection as the server did, once the bot has said all it
    // had to say before; empty, or what the bot sent that was not recorded.
    QString closeAsServer(const RecordedPacket &close);
    // The bot's next connection, its clock moved on to it; false with `why`.
    bool awaitReconnection(QString &why);
    // The bot's next packet, keep-alives passed over; false with `why`.
    bool nextFromBot(QByteArray &packet, QString &why);
    // The bot has handled all it was sent and written all it will write
    // without its clock moving on.
    bool settle();
    bool barrier();
    QString stuck() const;

    const Transcript &m_transcript;
    PacketRules &m_rules;
    BotClock m_clock;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    bool m_closed = false;
    bool m_secondConnection = false; // one the recording does not have
    int m_connectionsAllowed = 1;    // one, and one more after each close
    int m_connectionsAccepted = 0;
    QByteArray m_input;
    int m_unframedFirst = 0; // the protocol byte, before any frame
    bool m_opened = false;   // the bot has sent its first packet
    std::deque<QByteArray> m_received;
    quint32 m_barriersSent = 0;
    quint32 m_barriersEchoed = 0;
    int m_matched = 0;
    QTimer m_wake;
};
