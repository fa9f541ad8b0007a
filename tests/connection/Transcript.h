#pragma once
// A session of the bot with a real server as the server recorded it: one
// packet a line, "C <hex>" for what the client sent and "S <hex>" for what
// the server sent, in the order the server saw them. "S close" is the server
// closing the connection (going down, say); the bot's next connection
// follows it.
#include <QByteArray>
#include <QList>
#include <QString>

struct RecordedPacket
{
    int line = 0; // in the file, from 1
    bool fromClient = false;
    QByteArray bytes;
    bool closes = false; // the server closed the connection here; no bytes

    // A framed message (0xFF, id, length); the only other thing a client
    // sends is the protocol byte that opens each connection.
    bool isFrame() const { return bytes.size() >= 4 && quint8(bytes.at(0)) == 0xFF; }
    quint8 id() const { return isFrame() ? quint8(bytes.at(1)) : 0; }
};

struct Transcript
{
    QList<RecordedPacket> packets;
    // Why the file cannot be replayed, starting with the line at fault;
    // empty when it parsed.
    QString error;

    static Transcript parse(const QByteArray &text);
    static Transcript load(const QString &path);
};

// "SID_CHATEVENT (0x0F)", or "the protocol byte" for a packet that is not
// framed.
QString PacketName(const QByteArray &packet);
QString PacketName(quint8 id);
