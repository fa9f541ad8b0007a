#pragma once
// Wire format of the classic binary Battle.net protocol: typed messages to
// bytes and back, and a splitter that cuts a TCP stream into frames. Pure
// functions over bytes; strings stay bytes here, the connection decides on
// their text encoding.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace bnet {

enum Sid : quint8 {
    SID_NULL = 0x00,
    SID_ENTERCHAT = 0x0A,
    SID_GETCHANNELLIST = 0x0B,
    SID_JOINCHANNEL = 0x0C,
    SID_CHATCOMMAND = 0x0E,
    SID_CHATEVENT = 0x0F,
    SID_LEAVECHAT = 0x10,
    SID_FLOODDETECTED = 0x13,
    SID_MESSAGEBOX = 0x19,
    SID_PING = 0x25,
    SID_READUSERDATA = 0x26,
    SID_LOGONRESPONSE2 = 0x3A,
    SID_CREATEACCOUNT2 = 0x3D,
    SID_AUTH_INFO = 0x50,
    SID_AUTH_CHECK = 0x51,
};

enum ChatEventId : quint32 {
    EID_SHOWUSER = 0x01,
    EID_JOIN = 0x02,
    EID_LEAVE = 0x03,
    EID_WHISPER = 0x04,
    EID_TALK = 0x05,
    EID_BROADCAST = 0x06,
    EID_CHANNEL = 0x07,
    EID_USERFLAGS = 0x09,
    EID_WHISPERSENT = 0x0A,
    EID_CHANNELFULL = 0x0D,
    EID_CHANNELDOESNOTEXIST = 0x0E,
    EID_CHANNELRESTRICTED = 0x0F,
    EID_INFO = 0x12,
    EID_ERROR = 0x13,
    EID_EMOTE = 0x17,
};

constexpr int kHeaderSize = 4;

// A four-letter code as its DWORD value: "STAR" -> 0x53544152, which goes
// on the wire as the bytes "RATS".
quint32 fourCC(const char code[4]);
// The DWORD whose little-endian bytes are the given four characters:
// wireCode("RATS") == fourCC("STAR").
quint32 wireCode(const QByteArray &fourBytes);
QByteArray wireBytes(quint32 value);

struct Frame
{
    quint8 id = 0;
    QByteArray payload;
};

// Little-endian writer and bounds-checked reader of payload fields.
class Writer
{
public:
    void u8(quint8 v) { m_data.append(char(v)); }
    void u32(quint32 v);
    void u64(quint64 v);
    void bytes(const QByteArray &v) { m_data.append(v); }
    void str(const QByteArray &v); // NUL-terminated
    const QByteArray &data() const { return m_data; }

private:
    QByteArray m_data;
};

class Reader
{
public:
    explicit Reader(const QByteArray &data) : m_data(data) {}
    bool u32(quint32 &v);
    bool u64(quint64 &v);
    bool bytes(QByteArray &v, int count);
    bool str(QByteArray &v); // fails when no terminator is left
    int remaining() const { return int(m_data.size()) - m_pos; }

private:
    const QByteArray &m_data;
    int m_pos = 0;
};

// ---- messages; one struct per direction where the layouts differ ----

struct NullMessage { static constexpr quint8 kId = SID_NULL; };
struct LeaveChat { static constexpr quint8 kId = SID_LEAVECHAT; };
struct FloodDetected { static constexpr quint8 kId = SID_FLOODDETECTED; };

struct Ping
{
    static constexpr quint8 kId = SID_PING;
    quint32 cookie = 0;
};

struct AuthInfoRequest
{
    static constexpr quint8 kId = SID_AUTH_INFO;
    quint32 protocolId = 0;
    quint32 platform = 0;
    quint32 product = 0;
    quint32 versionByte = 0;
    quint32 language = 0;
    quint32 localIp = 0;
    qint32 timeZoneBias = 0;
    quint32 localeId = 0;
    quint32 languageId = 0;
    QByteArray countryAbbreviation;
    QByteArray country;
};

struct AuthInfoReply
{
    static constexpr quint8 kId = SID_AUTH_INFO;
    quint32 logonType = 0;
    quint32 serverToken = 0;
    quint32 udpValue = 0;
    quint64 mpqFileTime = 0;
    QByteArray mpqName;
    QByteArray formula;
};

struct KeyBlock
{
    quint32 keyLength = 0;
    quint32 product = 0;
    quint32 publicValue = 0;
    quint32 unknown = 0;
    QByteArray hash; // 20 bytes
};

struct AuthCheckRequest
{
    static constexpr quint8 kId = SID_AUTH_CHECK;
    quint32 clientToken = 0;
    quint32 exeVersion = 0;
    quint32 exeHash = 0;
    quint32 spawn = 0;
    QList<KeyBlock> keys;
    QByteArray exeInfo;
    QByteArray keyOwner;
};

struct AuthCheckReply
{
    static constexpr quint8 kId = SID_AUTH_CHECK;
    quint32 result = 0;
    QByteArray info;
};

struct CreateAccountRequest
{
    static constexpr quint8 kId = SID_CREATEACCOUNT2;
    QByteArray passwordHash; // 20 bytes
    QByteArray account;
};

struct CreateAccountReply
{
    static constexpr quint8 kId = SID_CREATEACCOUNT2;
    quint32 status = 0;
    QByteArray suggestion; // PvPGN leaves it out
};

struct LogonRequest
{
    static constexpr quint8 kId = SID_LOGONRESPONSE2;
    quint32 clientToken = 0;
    quint32 serverToken = 0;
    QByteArray passwordHash; // 20 bytes, the double hash
    QByteArray account;
};

struct LogonReply
{
    static constexpr quint8 kId = SID_LOGONRESPONSE2;
    quint32 status = 0;
    QByteArray info; // only present with status 6
};

struct EnterChatRequest
{
    static constexpr quint8 kId = SID_ENTERCHAT;
    QByteArray username;
    QByteArray statstring;
};

struct EnterChatReply
{
    static constexpr quint8 kId = SID_ENTERCHAT;
    QByteArray uniqueName;
    QByteArray statstring;
    QByteArray account;
};

struct GetChannelListRequest
{
    static constexpr quint8 kId = SID_GETCHANNELLIST;
    quint32 product = 0;
};

struct ChannelList
{
    static constexpr quint8 kId = SID_GETCHANNELLIST;
    QList<QByteArray> channels;
};

struct JoinChannel
{
    static constexpr quint8 kId = SID_JOINCHANNEL;
    quint32 flags = 0;
    QByteArray channel;
};

struct ChatCommand
{
    static constexpr quint8 kId = SID_CHATCOMMAND;
    QByteArray text;
};

struct ChatEvent
{
    static constexpr quint8 kId = SID_CHATEVENT;
    quint32 eventId = 0;
    quint32 flags = 0;
    quint32 ping = 0;
    quint32 ip = 0;
    quint32 accountNumber = 0;
    quint32 authority = 0;
    QByteArray username;
    QByteArray text;
};

struct MessageBox
{
    static constexpr quint8 kId = SID_MESSAGEBOX;
    quint32 style = 0;
    QByteArray text;
    QByteArray caption;
};

struct ReadUserDataRequest
{
    static constexpr quint8 kId = SID_READUSERDATA;
    quint32 requestId = 0;
    QList<QByteArray> accounts;
    QList<QByteArray> keys;
};

struct ReadUserDataReply
{
    static constexpr quint8 kId = SID_READUSERDATA;
    quint32 accountCount = 0;
    quint32 keyCount = 0;
    quint32 requestId = 0;
    QList<QByteArray> values; // account-major
};

// Field writers and readers; a reader returns false on a short or
// unterminated payload.
#define BNET_DECLARE(T) \
    void writeFields(Writer &w, const T &m); \
    bool readFields(Reader &r, T &m);
BNET_DECLARE(NullMessage)
BNET_DECLARE(LeaveChat)
BNET_DECLARE(FloodDetected)
BNET_DECLARE(Ping)
BNET_DECLARE(AuthInfoRequest)
BNET_DECLARE(AuthInfoReply)
BNET_DECLARE(AuthCheckRequest)
BNET_DECLARE(AuthCheckReply)
BNET_DECLARE(CreateAccountRequest)
BNET_DECLARE(CreateAccountReply)
BNET_DECLARE(LogonRequest)
BNET_DECLARE(LogonReply)
BNET_DECLARE(EnterChatRequest)
BNET_DECLARE(EnterChatReply)
BNET_DECLARE(GetChannelListRequest)
BNET_DECLARE(ChannelList)
BNET_DECLARE(JoinChannel)
BNET_DECLARE(ChatCommand)
BNET_DECLARE(ChatEvent)
BNET_DECLARE(MessageBox)
BNET_DECLARE(ReadUserDataRequest)
BNET_DECLARE(ReadUserDataReply)
#undef BNET_DECLARE

// A whole frame: 0xFF, id, WORD length including the header, payload.
QByteArray frame(quint8 id, const QByteArray &payload);

template<typename T>
QByteArray encode(const T &message)
{
    Writer w;
    writeFields(w, message);
    return frame(T::kId, w.data());
}

// The message in a frame's payload, or nothing when the payload is short or
// a string lacks its terminator. Trailing bytes are tolerated.
template<typename T>
std::optional<T> decode(const QByteArray &payload)
{
    Reader r(payload);
    T message;
    if (!readFields(r, message))
        return std::nullopt;
    return message;
}

// Cuts a byte stream into frames, keeping partial input until the rest
// arrives. Once the stream is found broken it stays broken: nothing after a
// bad header can be trusted to be aligned.
class FrameSplitter
{
public:
    // Most bytes waiting to be split: more than a few frames of the largest
    // size a length field can give. A reader takes no more than that from
    // its socket at a time.
    static constexpr int kMaxBuffered = 256 * 1024;

    void feed(const QByteArray &data);
    // The next complete frame; nothing when more input is needed or the
    // stream is broken.
    std::optional<Frame> next();
    bool broken() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    int buffered() const { return int(m_buffer.size() - m_offset); }
    void reset();

private:
    QByteArray m_buffer;
    qsizetype m_offset = 0; // start of the next frame in m_buffer
    QString m_error;
};

} // namespace bnet
