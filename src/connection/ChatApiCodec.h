#pragma once
// Wire format of the Battle.net chat API for bots: every message is one
// UTF-8 JSON object {"command", "request_id", "payload"}, answered by a
// message of the same request_id that carries a "status" when it failed.
// Typed messages to JSON text and back, for both sides (the loopback test
// server speaks the other one). Pure functions: no sockets, no state.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace capi {

// The longest frame either side reads. A chat line is a few hundred bytes;
// anything near this is a peer gone wrong, and parsing it is work for
// nothing.
constexpr qsizetype kMaxFrameBytes = 1024 * 1024;

struct Status
{
    int area = 0;
    int code = 0;
    bool operator==(const Status &o) const { return area == o.area && code == o.code; }
    bool operator!=(const Status &o) const { return !(*this == o); }
};
inline constexpr Status kNotConnected{8, 1};
inline constexpr Status kBadRequest{8, 2};
inline constexpr Status kTimedOut{6, 5};
inline constexpr Status kRateLimited{6, 8};
// The service names no status for a key that already has all its
// connections; this is the loopback server's, and what the client takes for
// "too many connections for this key".
inline constexpr Status kTooManyConnections{8, 3};

// ---- client to server ----
struct AuthenticateRequest { QString apiKey; };
struct ConnectRequest {};
struct DisconnectRequest {};
struct SendMessageRequest { QString message; };
struct SendEmoteRequest { QString message; };
struct SendWhisperRequest { qint64 userId = 0; QString message; };
struct KickUserRequest { qint64 userId = 0; };
struct BanUserRequest { qint64 userId = 0; };
// The one request that names its target by toon name: a banned user is no
// longer in the channel, so has no id the bot could know.
struct UnbanUserRequest { QString toonName; };
struct SendSetModeratorRequest { qint64 userId = 0; };

// ---- server to client: the answer to each request above ----
// Which request it answers is in its command and request_id; the payload
// of each is empty.
enum class Answer {
    Authenticate, Connect, Disconnect, SendMessage, SendEmote, SendWhisper,
    KickUser, BanUser, UnbanUser, SendSetModerator
};
struct Response { Answer answer = Answer::Authenticate; };

// ---- server to client: events ----
struct ConnectEvent { QString channel; };
struct DisconnectEvent {};
enum class MessageType { Channel, Whisper, Emote, ServerInfo, ServerError };
struct MessageEvent
{
    qint64 userId = 0;
    QString message;
    MessageType type = MessageType::Channel;
};
struct Attribute
{
    QString key;   // such as "ProgramId"
    QString value; // such as "W2BN"
    bool operator==(const Attribute &o) const { return key == o.key && value == o.value; }
};
// What changed about one user. A field the server left out is unchanged:
// the update that makes the bot a moderator carries its id and flags only.
struct UserUpdateEvent
{
    qint64 userId = 0;
    std::optional<QString> toonName;          // "[B]name" for a bot
    std::optional<QStringList> flags;         // "Moderator", "Speaker", ...
    std::optional<QList<Attribute>> attributes;
};
struct UserLeaveEvent { qint64 userId = 0; };

using Payload = std::variant<AuthenticateRequest, ConnectRequest, DisconnectRequest, SendMessageRequest,
                             SendEmoteRequest, SendWhisperRequest, KickUserRequest, BanUserRequest,
                             UnbanUserRequest, SendSetModeratorRequest, Response, ConnectEvent,
                             DisconnectEvent, MessageEvent, UserUpdateEvent, UserLeaveEvent>;

struct Message
{
    qint64 requestId = 0;
    Payload payload;
    std::optional<Status> status; // only on a response, only when it failed
};

// The wire name of the message's command ("Botapichat.SendMessageRequest").
QString commandName(const Payload &payload);
QString messageTypeName(MessageType type);
// Whether `bytes` are valid UTF-8, as a WebSocket text frame must be.
bool isUtf8(const QByteArray &bytes);

// Compact JSON, fields in the order the service writes them; text as UTF-8,
// never transliterated.
QByteArray encode(const Message &message);

struct Decoded
{
    std::optional<Message> message;
    QString error; // one line fit for the log when there is no message
};
// Anything malformed (over kMaxFrameBytes, not JSON, an unknown command, a
// field missing or of the wrong type) gives an error and no message. A
// string that is not valid UTF-8 is read as Windows-1252: the service
// passes on the bytes of clients that wrote the code page.
Decoded decode(const QByteArray &frame);

} // namespace capi
