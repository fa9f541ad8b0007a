/*
 * Reads and writes WebSocket frames in plain memory, holding no state between calls. A reader
 * passes the bytes it has so far and gets a checked header, a request for more bytes or an error;
 * the payload stays with the caller. Writing builds the header, copies the payload behind it and
 * masks that copy.
 */
#include "WebSocketFrame.h"

#include <QCryptographicHash>

namespace wsframe {

namespace {

bool known(quint8 opcode)
{
    // Any other four-bit value, such as 0x3, matches no case and drops out of the switch.
    switch (Opcode(opcode)) {
    case Opcode::Continuation:
    case Opcode::Text:
    case Opcode::Binary:
    case Opcode::Close:
    case Opcode::Ping:
    case Opcode::Pong:
        return true;
    }
    return false;
}

quint64 bigEndian(const uchar *p, int bytes)
{
    quint64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

} // namespace

HeaderRead readHeader(QByteArrayView bytes)
{
    HeaderRead read;
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    if (bytes.size() < 2)
        return read;
    const auto bad = [&read](const char *error) {
        read.status = Status::Bad;
        read.error = error;
        return read;
    };
    Header &h = read.header;
    h.fin = p[0] & 0x80;
    if (p[0] & 0x70)
        return bad("reserved bits set");
    if (!known(p[0] & 0x0F))
        return bad("unknown opcode");
    h.opcode = Opcode(p[0] & 0x0F);
    h.masked = p[1] & 0x80;
    const quint8 length7 = p[1] & 0x7F;
    // These checks need only the first two bytes, so a bad frame is refused before the rest of its
    // header arrives.
    if (isControl(h.opcode) && !h.fin)
        return bad("fragmented control frame");
    if (isControl(h.opcode) && length7 > 125)
        return bad("control frame over 125 bytes");
    // 126 and 127 are markers for a longer length field. A masked frame with marker 126 has a
    // header of 2 + 2 + 4 = 8 bytes.
    const int lengthBytes = length7 == 127 ? 8 : length7 == 126 ? 2 : 0;
    h.size = 2 + lengthBytes + (h.masked ? 4 : 0);
    if (bytes.size() < h.size)
        return read;
    h.length = lengthBytes ? bigEndian(p + 2, lengthBytes) : length7;
    // Keeps the length within a signed 64-bit integer.
    if (h.length >> 63)
        return bad("length over 63 bits");
    if (h.masked)
        h.mask = quint32(bigEndian(p + 2 + lengthBytes, 4));
    read.status = Status::Ok;
    return read;
}

void applyMask(char *data, qsizetype size, quint32 mask, quint64 offset)
{
    const uchar key[4] = {uchar(mask >> 24), uchar(mask >> 16), uchar(mask >> 8), uchar(mask)};
    // The offset keeps the key in step when a payload is handled in pieces: at offset 5 the first
    // byte takes key[1].
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(data[i] ^ key[(offset + quint64(i)) % 4]);
}

QByteArray encode(Opcode opcode, QByteArrayView payload, std::optional<quint32> mask, bool fin)
{
    QByteArray frame;
    // The longest header is 14 bytes: 2 fixed, 8 of length and 4 of mask.
    frame.reserve(payload.size() + 14);
    frame.append(char((fin ? 0x80 : 0) | quint8(opcode)));
    const char maskBit = mask ? char(0x80) : char(0);
    const auto size = quint64(payload.size());
    if (size <= 125) {
        frame.append(char(maskBit | char(size)));
    } else if (size <= 0xFFFF) {
        frame.append(char(maskBit | 126));
        frame.append(char(size >> 8)).append(char(size));
    } else {
        frame.append(char(maskBit | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char(size >> shift));
    }
    if (mask)
        for (int shift = 24; shift >= 0; shift -= 8)
            frame.append(char(*mask >> shift));
    const qsizetype start = frame.size();
    frame.append(payload);
    if (mask)
        applyMask(frame.data() + start, payload.size(), *mask);
    return frame;
}

QByteArray acceptFor(QByteArrayView key)
{
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    sha1.addData(key);
    sha1.addData("258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
    return sha1.result().toBase64();
}

} // namespace wsframe
