/*
 * Turns typed messages into bytes and back, and cuts a byte stream into frames. On the way out,
 * encode runs a message's writeFields over a Writer and wraps the result with frame. On the way
 * in, FrameSplitter collects raw chunks and hands out frames, whose payloads decode passes to
 * readFields. Payloads carry no field tags, so the writer and reader of a message must name the
 * same fields in the same order. Readers chain their calls with &&: the first field that fails
 * stops the rest.
 */
#include "BnetCodec.h"

#include <QtEndian>

namespace bnet {

quint32 fourCC(const char code[4])
{
    // The step through quint8 keeps a character above 0x7F from being sign-extended where char is
    // signed, which would set all the higher bits of the result.
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16)
        | (quint32(quint8(code[2])) << 8) | quint32(quint8(code[3]));
}

quint32 wireCode(const QByteArray &fourBytes)
{
    // Longer input is cut and shorter input filled with zero bytes, so the read below has four
    // bytes to work on: "AB" gives 0x00004241.
    QByteArray b = fourBytes.left(4);
    b.append(QByteArray(4 - b.size(), '\0'));
    return qFromLittleEndian<quint32>(b.constData());
}

QByteArray wireBytes(quint32 value)
{
    // The reverse of wireCode for four bytes: 0x53544152 gives "RATS".
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(value, b.data());
    return b;
}

void Writer::u32(quint32 v)
{
    m_data.append(wireBytes(v));
}

void Writer::u64(quint64 v)
{
    char b[8];
    qToLittleEndian<quint64>(v, b);
    // The length is passed explicitly because the bytes may include zeros, at which an append of a
    // plain C string would stop.
    m_data.append(b, 8);
}

void Writer::str(const QByteArray &v)
{
    // An embedded NUL would end the string early on the other side and
    // shift every field after it.
    const int nul = int(v.indexOf('\0'));
    // The bytes a, b, NUL, c go out as "ab" and one terminator; the rest is dropped.
    m_data.append(nul < 0 ? v : v.left(nul));
    m_data.append('\0');
}

bool Reader::u32(quint32 &v)
{
    // A failed read changes neither the value nor the position. The other Reader methods keep to
    // this too.
    if (remaining() < 4)
        return false;
    v = qFromLittleEndian<quint32>(m_data.constData() + m_pos);
    m_pos += 4;
    return true;
}

bool Reader::u64(quint64 &v)
{
    if (remaining() < 8)
        return false;
    v = qFromLittleEndian<quint64>(m_data.constData() + m_pos);
    m_pos += 8;
    return true;
}

bool Reader::bytes(QByteArray &v, int count)
{
    // A negative count has to be refused here, since mid would take it to mean everything up to
    // the end.
    if (count < 0 || remaining() < count)
        return false;
    v = m_data.mid(m_pos, count);
    m_pos += count;
    return true;
}

bool Reader::str(QByteArray &v)
{
    // The search starts at the current position. The terminator is left out of the value but
    // stepped over, so an empty string uses up one byte.
    const int end = int(m_data.indexOf('\0', m_pos));
    if (end < 0)
        return false;
    v = m_data.mid(m_pos, end - m_pos);
    m_pos = end + 1;
    return true;
}

namespace {
void writeList(Writer &w, const QList<QByteArray> &list)
{
    for (const QByteArray &s : list)
        w.str(s);
}

bool readList(Reader &r, QList<QByteArray> &list, quint32 count)
{
    // Clearing first makes the result independent of what the list held. On failure it keeps the
    // strings read so far. Callers check the count against the remaining bytes before coming here.
    list.clear();
    for (quint32 i = 0; i < count; ++i) {
        QByteArray s;
        if (!r.str(s))
            return false;
        list.append(s);
    }
    return true;
}
} // namespace

// Messages without fields still need both overloads, because encode and decode call them for
// whatever type they are given. Their frames are the bare four-byte header.
void writeFields(Writer &, const NullMessage &) {}
bool readFields(Reader &, NullMessage &) { return true; }
void writeFields(Writer &, const LeaveChat &) {}
bool readFields(Reader &, LeaveChat &) { return true; }
void writeFields(Writer &, const FloodDetected &) {}
bool readFields(Reader &, FloodDetected &) { return true; }

void writeFields(Writer &w, const Ping &m) { w.u32(m.cookie); }
bool readFields(Reader &r, Ping &m) { return r.u32(m.cookie); }

void writeFields(Writer &w, const AuthInfoRequest &m)
{
    w.u32(m.protocolId);
    w.u32(m.platform);
    w.u32(m.product);
    w.u32(m.versionByte);
    w.u32(m.language);
    w.u32(m.localIp);
    // The sign survives as two's complement: -60 is written as 0xFFFFFFC4, and the reader's cast
    // to qint32 turns it back into -60.
    w.u32(quint32(m.timeZoneBias));
    w.u32(m.localeId);
    w.u32(m.languageId);
    w.str(m.countryAbbreviation);
    w.str(m.country);
}

bool readFields(Reader &r, AuthInfoRequest &m)
{
    quint32 bias = 0;
    const bool ok = r.u32(m.protocolId) && r.u32(m.platform) && r.u32(m.product) && r.u32(m.versionByte)
        && r.u32(m.language) && r.u32(m.localIp) && r.u32(bias) && r.u32(m.localeId) && r.u32(m.languageId)
        && r.str(m.countryAbbreviation) && r.str(m.country);
    m.timeZoneBias = qint32(bias);
    return ok;
}

void writeFields(Writer &w, const AuthInfoReply &m)
{
    w.u32(m.logonType);
    w.u32(m.serverToken);
    w.u32(m.udpValue);
    w.u64(m.mpqFileTime);
    w.str(m.mpqName);
    w.str(m.formula);
}

bool readFields(Reader &r, AuthInfoReply &m)
{
    return r.u32(m.logonType) && r.u32(m.serverToken) && r.u32(m.udpValue) && r.u64(m.mpqFileTime)
        && r.str(m.mpqName) && r.str(m.formula);
}

void writeFields(Writer &w, const AuthCheckRequest &m)
{
    w.u32(m.clientToken);
    w.u32(m.exeVersion);
    w.u32(m.exeHash);
    // On the wire the count comes before the spawn field and the blocks after it, unlike the order
    // of the struct's members.
    w.u32(quint32(m.keys.size()));
    w.u32(m.spawn);
    for (const KeyBlock &k : m.keys) {
        w.u32(k.keyLength);
        w.u32(k.product);
        w.u32(k.publicValue);
        w.u32(k.unknown);
        // Padded or cut to exactly 20 bytes. With the four DWORDs before it that makes the 36
        // bytes per block which the reader counts on.
        w.bytes(k.hash.leftJustified(20, '\0', true));
    }
    w.str(m.exeInfo);
    w.str(m.keyOwner);
}

bool readFields(Reader &r, AuthCheckRequest &m)
{
    quint32 count = 0;
    if (!(r.u32(m.clientToken) && r.u32(m.exeVersion) && r.u32(m.exeHash) && r.u32(count) && r.u32(m.spawn)))
        return false;
    // Each block is 36 bytes; a count the payload cannot hold is a lie.
    if (quint64(count) * 36 > quint64(r.remaining()))
        return false;
    // By now the count is known to fit the payload, so a huge number from the wire cannot drive
    // the loop or the list's growth.
    m.keys.clear();
    for (quint32 i = 0; i < count; ++i) {
        KeyBlock k;
        if (!(r.u32(k.keyLength) && r.u32(k.product) && r.u32(k.publicValue) && r.u32(k.unknown)
              && r.bytes(k.hash, 20)))
            return false;
        m.keys.append(k);
    }
    return r.str(m.exeInfo) && r.str(m.keyOwner);
}

void writeFields(Writer &w, const AuthCheckReply &m)
{
    w.u32(m.result);
    w.str(m.info);
}

bool readFields(Reader &r, AuthCheckReply &m)
{
    if (!r.u32(m.result))
        return false;
    // Emptied first, so that a reply without the string does not keep text from an earlier use of
    // the struct.
    m.info.clear();
    // Some servers leave the string out on success.
    return r.remaining() == 0 || r.str(m.info);
}

void writeFields(Writer &w, const CreateAccountRequest &m)
{
    w.bytes(m.passwordHash.leftJustified(20, '\0', true));
    w.str(m.account);
}

bool readFields(Reader &r, CreateAccountRequest &m)
{
    return r.bytes(m.passwordHash, 20) && r.str(m.account);
}

void writeFields(Writer &w, const CreateAccountReply &m)
{
    w.u32(m.status);
    // An empty suggestion is left out altogether, terminator included; the reader accepts both
    // forms.
    if (!m.suggestion.isEmpty())
        w.str(m.suggestion);
}

bool readFields(Reader &r, CreateAccountReply &m)
{
    if (!r.u32(m.status))
        return false;
    m.suggestion.clear();
    // PvPGN sends only the status.
    return r.remaining() == 0 || r.str(m.suggestion);
}

void writeFields(Writer &w, const LogonRequest &m)
{
    w.u32(m.clientToken);
    w.u32(m.serverToken);
    w.bytes(m.passwordHash.leftJustified(20, '\0', true));
    w.str(m.account);
}

bool readFields(Reader &r, LogonRequest &m)
{
    return r.u32(m.clientToken) && r.u32(m.serverToken) && r.bytes(m.passwordHash, 20) && r.str(m.account);
}

void writeFields(Writer &w, const LogonReply &m)
{
    w.u32(m.status);
    // Here the status decides, not the text: with status 6 even an empty reason is written, and
    // with another status the text is not sent.
    if (m.status == 6)
        w.str(m.info);
}

bool readFields(Reader &r, LogonReply &m)
{
    if (!r.u32(m.status))
        return false;
    m.info.clear();
    // Only status 6 carries a reason; tolerate it missing rather than drop
    // the whole answer.
    return m.status != 6 || r.remaining() == 0 || r.str(m.info);
}

void writeFields(Writer &w, const EnterChatRequest &m)
{
    w.str(m.username);
    w.str(m.statstring);
}

bool readFields(Reader &r, EnterChatRequest &m) { return r.str(m.username) && r.str(m.statstring); }

void writeFields(Writer &w, const EnterChatReply &m)
{
    w.str(m.uniqueName);
    w.str(m.statstring);
    w.str(m.account);
}

bool readFields(Reader &r, EnterChatReply &m)
{
    return r.str(m.uniqueName) && r.str(m.statstring) && r.str(m.account);
}

void writeFields(Writer &w, const GetChannelListRequest &m) { w.u32(m.product); }
bool readFields(Reader &r, GetChannelListRequest &m) { return r.u32(m.product); }

void writeFields(Writer &w, const ChannelList &m)
{
    writeList(w, m.channels);
    // An empty string, a single zero byte, ends the list: "A" and "B" go out as 41 00 42 00 00. A
    // channel name in the list must therefore not be empty, or the reader would stop at it.
    w.u8(0);
}

bool readFields(Reader &r, ChannelList &m)
{
    m.channels.clear();
    // No count is sent, so the loop runs to the empty string. Each further round uses up at least
    // two bytes, which bounds it by the payload; a missing end mark makes the read fail.
    for (;;) {
        QByteArray s;
        if (!r.str(s))
            return false;
        if (s.isEmpty())
            return true;
        m.channels.append(s);
    }
}

void writeFields(Writer &w, const JoinChannel &m)
{
    w.u32(m.flags);
    w.str(m.channel);
}

bool readFields(Reader &r, JoinChannel &m) { return r.u32(m.flags) && r.str(m.channel); }

void writeFields(Writer &w, const ChatCommand &m) { w.str(m.text); }
bool readFields(Reader &r, ChatCommand &m) { return r.str(m.text); }

void writeFields(Writer &w, const ChatEvent &m)
{
    w.u32(m.eventId);
    w.u32(m.flags);
    w.u32(m.ping);
    w.u32(m.ip);
    w.u32(m.accountNumber);
    w.u32(m.authority);
    w.str(m.username);
    w.str(m.text);
}

bool readFields(Reader &r, ChatEvent &m)
{
    return r.u32(m.eventId) && r.u32(m.flags) && r.u32(m.ping) && r.u32(m.ip) && r.u32(m.accountNumber)
        && r.u32(m.authority) && r.str(m.username) && r.str(m.text);
}

void writeFields(Writer &w, const MessageBox &m)
{
    w.u32(m.style);
    w.str(m.text);
    w.str(m.caption);
}

bool readFields(Reader &r, MessageBox &m) { return r.u32(m.style) && r.str(m.text) && r.str(m.caption); }

void writeFields(Writer &w, const ReadUserDataRequest &m)
{
    // Both counts come before the request id, and the strings follow with all accounts ahead of
    // all keys. One account and three keys give 1, 3, the id and then four strings.
    w.u32(quint32(m.accounts.size()));
    w.u32(quint32(m.keys.size()));
    w.u32(m.requestId);
    writeList(w, m.accounts);
    writeList(w, m.keys);
}

bool readFields(Reader &r, ReadUserDataRequest &m)
{
    // The counts are added as 64-bit values below, since two large ones could wrap a 32-bit sum to
    // something small and pass the check.
    quint32 n = 0, k = 0;
    if (!(r.u32(n) && r.u32(k) && r.u32(m.requestId)))
        return false;
    // Every string takes at least one byte: bounds the loops below.
    if (quint64(n) + k > quint64(r.remaining()))
        return false;
    return readList(r, m.accounts, n) && readList(r, m.keys, k);
}

void writeFields(Writer &w, const ReadUserDataReply &m)
{
    // The counts come from their own fields, not from the size of the list. Their product must
    // equal the number of values, or the reader will expect a different number of strings.
    w.u32(m.accountCount);
    w.u32(m.keyCount);
    w.u32(m.requestId);
    writeList(w, m.values);
}

bool readFields(Reader &r, ReadUserDataReply &m)
{
    if (!(r.u32(m.accountCount) && r.u32(m.keyCount) && r.u32(m.requestId)))
        return false;
    // Multiplied in 64 bits: 65536 accounts times 65536 keys would wrap to 0 in 32. Once the count
    // is known not to exceed the remaining bytes, narrowing it for readList loses nothing.
    const quint64 count = quint64(m.accountCount) * m.keyCount;
    if (count > quint64(r.remaining()))
        return false;
    return readList(r, m.values, quint32(count));
}

QByteArray frame(quint8 id, const QByteArray &payload)
{
    QByteArray out;
    out.reserve(kHeaderSize + payload.size());
    out.append(char(0xFF));
    out.append(char(id));
    // Counts the header as well and goes out low byte first: a payload of 300 bytes gives 304, or
    // 0x0130, sent as 30 01. The field has 16 bits, so the payload may have at most 65531 bytes.
    const quint16 length = quint16(kHeaderSize + payload.size());
    out.append(char(length & 0xFF));
    out.append(char(length >> 8));
    out.append(payload);
    return out;
}

void FrameSplitter::feed(const QByteArray &data)
{
    if (broken())
        return;
    // Only bytes not yet handed out count, and exactly kMaxBuffered is still accepted. Going over
    // it breaks the stream, as leaving out a chunk would lose the frame boundaries. After that
    // next gives nothing, not even frames already complete, so callers should drain it between
    // feeds.
    if (buffered() + data.size() > kMaxBuffered) {
        m_error = QStringLiteral("more than %1 bytes of messages arrived unread").arg(kMaxBuffered);
        return;
    }
    // Frames are taken from the front by moving an offset; the handled bytes
    // go only now and then, so a buffer of many small frames is not moved
    // once per frame.
    if (m_offset > 0 && m_offset >= m_buffer.size() / 2) {
        // Done once at least half the buffer is handled, so no more bytes are moved than are
        // dropped: with 600 of 1000 handled, 400 move; with 400 handled, it waits.
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    m_buffer.append(data);
}

std::optional<Frame> FrameSplitter::next()
{
    const qsizetype available = m_buffer.size() - m_offset;
    if (broken() || available <= 0)
        return std::nullopt;
    const char *at = m_buffer.constData() + m_offset;
    // Tested as soon as one byte is there, so a stream out of step is noticed without waiting for
    // a whole header.
    if (quint8(at[0]) != 0xFF) {
        m_error = QStringLiteral("message does not start with 0xFF (got 0x%1)")
                      .arg(quint8(at[0]), 2, 16, QLatin1Char('0'));
        return std::nullopt;
    }
    if (available < kHeaderSize)
        return std::nullopt;
    // The bytes 30 01 give 48 + 256 = 304. Reading them as quint8 keeps values above 0x7F from
    // turning negative.
    const int length = quint8(at[2]) | (quint8(at[3]) << 8);
    // A length of exactly 4 is valid and means an empty payload. Anything less would give a
    // negative payload size, and 0 would never move the offset on.
    if (length < kHeaderSize) {
        m_error = QStringLiteral("message length %1 is shorter than its header").arg(length);
        return std::nullopt;
    }
    // Nothing has been consumed yet, so the same header is simply read again after more input has
    // been fed.
    if (available < length)
        return std::nullopt;
    Frame f;
    f.id = quint8(at[1]);
    // Copies the bytes, so the frame stays valid when the buffer is cleared below or changed by a
    // later feed.
    f.payload = QByteArray(at + kHeaderSize, length - kHeaderSize);
    m_offset += length;
    // With everything handed out the buffer can be emptied without moving any bytes.
    if (m_offset == m_buffer.size()) {
        m_buffer.clear();
        m_offset = 0;
    }
    return f;
}

void FrameSplitter::reset()
{
    m_buffer.clear();
    m_offset = 0;
    // The stream counts as broken as long as there is an error text, so clearing it is what makes
    // feed and next work again. Partial input is dropped along with it, so the next byte fed must
    // start a frame.
    m_error.clear();
}

} // namespace bnet
