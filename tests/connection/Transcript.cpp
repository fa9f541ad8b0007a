/*
 * Turns the text of a recorded session into a checked list of packets, and words packet names for
 * error messages. load reads the file and hands its bytes to parse, which goes through the lines
 * once and judges each one against the packet stored before it. The result is all or nothing:
 * either the whole recording is in packets, or packets is empty and error says why.
 */
#include "Transcript.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

QString PacketName(quint8 id)
{
    static const struct
    {
        quint8 id;
        const char *name;
    } kNames[] = {
        {0x00, "SID_NULL"},           {0x0A, "SID_ENTERCHAT"},      {0x0B, "SID_GETCHANNELLIST"},
        {0x0C, "SID_JOINCHANNEL"},    {0x0E, "SID_CHATCOMMAND"},    {0x0F, "SID_CHATEVENT"},
        {0x10, "SID_LEAVECHAT"},      {0x13, "SID_FLOODDETECTED"},  {0x19, "SID_MESSAGEBOX"},
        {0x25, "SID_PING"},           {0x26, "SID_READUSERDATA"},   {0x3A, "SID_LOGONRESPONSE2"},
        {0x3D, "SID_CREATEACCOUNT2"}, {0x50, "SID_AUTH_INFO"},      {0x51, "SID_AUTH_CHECK"},
        {0x59, "SID_SETEMAIL"},
    };
    // Padding keeps the id at two digits: 10 becomes "A", then "0A", then "0x0A". The prefix is
    // joined on afterwards, so its x stays lower case.
    const QString hex = QStringLiteral("0x") + QString::number(id, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    for (const auto &n : kNames)
        if (n.id == id)
            return QStringLiteral("%1 (%2)").arg(QLatin1String(n.name), hex);
    return QStringLiteral("message %1").arg(hex);
}

QString PacketName(const QByteArray &packet)
{
    if (packet.size() >= 4 && quint8(packet.at(0)) == 0xFF)
        return PacketName(quint8(packet.at(1)));
    return QStringLiteral("the protocol byte");
}

Transcript Transcript::parse(const QByteArray &text)
{
    Transcript t;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        // Blank lines are counted too, so the number matches what an editor shows.
        const int number = i + 1;
        auto fail = [&t, number](const QString &why) {
            t.packets.clear();
            t.error = QStringLiteral("line %1: %2").arg(number).arg(why);
            return t;
        };
        // Trimming also takes off the '\r' of a file with Windows line ends.
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        // True at the start and right after "S close"; a second "S close" in a row therefore
        // fails.
        const bool opening = t.packets.isEmpty() || t.packets.last().closes;
        if (line == "S close") {
            if (opening)
                return fail(QStringLiteral("\"S close\" where no connection is open"));
            RecordedPacket p;
            p.line = number;
            p.closes = true;
            t.packets << p;
            continue;
        }
        if (line.size() < 3 || (line.at(0) != 'C' && line.at(0) != 'S') || (line.at(1) != ' ' && line.at(1) != '\t'))
            return fail(QStringLiteral("neither \"C <hex>\" nor \"S <hex>\""));
        const QByteArray hex = line.mid(2).trimmed();
        // This check has to come before fromHex, which skips characters that are not hex digits
        // instead of failing. A blank between bytes is refused as well.
        if (hex.size() % 2 != 0 || !std::all_of(hex.begin(), hex.end(), isHexDigit))
            return fail(QStringLiteral("\"%1\" is not a whole number of bytes in hex").arg(QString::fromLatin1(hex)));

        RecordedPacket p;
        p.line = number;
        p.fromClient = line.at(0) == 'C';
        p.bytes = QByteArray::fromHex(hex);
        if (!p.isFrame()) {
            // Only the client's first byte of a connection, which picks the
            // protocol, travels outside a frame.
            if (!(p.fromClient && p.bytes.size() == 1 && opening))
                return fail(QStringLiteral("%1 bytes that are not a packet (0xFF, its id, its length)").arg(p.bytes.size()));
        } else {
            // The length is stored low byte first and counts the four header bytes: FF 25 08 00
            // and four more bytes give 8. isFrame has already made sure that bytes 2 and 3 exist.
            const int length = qFromLittleEndian<quint16>(p.bytes.constData() + 2);
            if (length != p.bytes.size())
                return fail(QStringLiteral("%1 gives its length as %2 bytes, the line holds %3")
                                .arg(PacketName(p.id()))
                                .arg(length)
                                .arg(p.bytes.size()));
            // The first connection is exempt, so a recording may begin directly with a frame.
            if (opening && !t.packets.isEmpty())
                return fail(QStringLiteral("after \"S close\", the client's protocol byte opens the next connection"));
        }
        t.packets << p;
    }
    if (t.packets.isEmpty()) {
        t.error = QStringLiteral("no packets");
    } else if (t.packets.last().closes) {
        // The message needs the last packet's line, so it is built before the list is cleared.
        t.error = QStringLiteral("line %1: the recording ends where a connection should follow").arg(t.packets.last().line);
        t.packets.clear();
    }
    return t;
}

Transcript Transcript::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Transcript t;
        t.error = QStringLiteral("cannot read %1").arg(path);
        return t;
    }
    return parse(file.readAll());
}
