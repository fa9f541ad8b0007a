/*
 * Turns a Message into the JSON text of one frame and a received frame back into a Message. Both
 * ways hang on the position of a payload's type in the Payload variant, which picks its command
 * name and the code that reads its fields. Writing joins the text by hand from name and value
 * pairs. Reading goes through fixed steps: size, character encoding, JSON, command, request id,
 * status and last the payload, whose fields a Reader checks. The first step that fails ends it
 * with a text for the log, so a caller gets either a whole message or a reason. Nothing is kept
 * between calls.
 */
#include "ChatApiCodec.h"

#include "ServerText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <array>
#include <utility>

namespace capi {

namespace {

// Joins several lambdas into one object whose call operators compete as overloads, so that
// std::visit runs the one for the payload's type. In payloadFields the const auto & lambda matches
// everything but loses to an exact type, so payloads without fields need no lambda of their own.
template<class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};
// Lets Overloaded{...} take its template arguments from the lambdas, whose types cannot be written
// out.
template<class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

struct AnswerName
{
    Answer answer;
    const char *name;
};
// The rows must stand in the order of the Answer values: commandName() uses the value as an index
// here, while decode() searches by name.
constexpr std::array<AnswerName, 10> kAnswers{{
    {Answer::Authenticate, "Botapiauth.AuthenticateResponse"},
    {Answer::Connect, "Botapichat.ConnectResponse"},
    {Answer::Disconnect, "Botapichat.DisconnectResponse"},
    {Answer::SendMessage, "Botapichat.SendMessageResponse"},
    {Answer::SendEmote, "Botapichat.SendEmoteResponse"},
    {Answer::SendWhisper, "Botapichat.SendWhisperResponse"},
    {Answer::KickUser, "Botapichat.KickUserResponse"},
    {Answer::BanUser, "Botapichat.BanUserResponse"},
    {Answer::UnbanUser, "Botapichat.UnbanUserResponse"},
    {Answer::SendSetModerator, "Botapichat.SendSetModeratorResponse"},
}};

// The commands that are not responses, by the index of their payload type.
const char *const kCommands[] = {
    "Botapiauth.AuthenticateRequest",
    "Botapichat.ConnectRequest",
    "Botapichat.DisconnectRequest",
    "Botapichat.SendMessageRequest",
    "Botapichat.SendEmoteRequest",
    "Botapichat.SendWhisperRequest",
    "Botapichat.KickUserRequest",
    "Botapichat.BanUserRequest",
    "Botapichat.UnbanUserRequest",
    "Botapichat.SendSetModeratorRequest",
    nullptr, // Response: named by its answer
    "Botapichat.ConnectEventRequest",
    "Botapichat.DisconnectEventRequest",
    "Botapichat.MessageEventRequest",
    "Botapichat.UserUpdateEventRequest",
    "Botapichat.UserLeaveEventRequest",
};
// This checks the count alone. The order has to be kept by hand, as payload.index() picks the name
// and readPayload switches on the same numbers.
static_assert(std::size(kCommands) == std::variant_size_v<Payload>);
// The place of the nullptr above: the ten requests take 0 to 9. It has to move along if a request
// type is added before Response.
constexpr size_t kResponseIndex = 10;

// In the order of MessageType, since the index is cast to the enum when reading and the enum to
// the index when writing.
const char *const kMessageTypes[] = {"Channel", "Whisper", "Emote", "ServerInfo", "ServerError"};

// ---- writing ----

QByteArray jsonString(const QString &text)
{
    // Escaping works byte by byte on UTF-8. That is sound because the bytes of a character outside
    // ASCII are all 0x80 or above and so never look like a quote, a backslash or a control
    // character.
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += "\\u00" + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    out += '"';
    return out;
}

using Field = std::pair<const char *, QByteArray>; // name, JSON value

// Values must be finished JSON already, and names are written unescaped, so they have to be plain
// literals.
QByteArray jsonObject(const QList<Field> &fields)
{
    QByteArray out = "{";
    for (const Field &f : fields) {
        // More than the opening brace in out means that a field went before, so a comma is due.
        // The lists below use the same test.
        if (out.size() > 1)
            out += ',';
        out += '"' + QByteArray(f.first) + "\":" + f.second;
    }
    return out + '}';
}

QByteArray jsonId(qint64 id) { return QByteArray::number(id); }

QByteArray jsonStrings(const QStringList &list)
{
    QByteArray out = "[";
    for (const QString &s : list)
        out += (out.size() > 1 ? "," : "") + jsonString(s);
    return out + ']';
}

QByteArray jsonAttributes(const QList<Attribute> &list)
{
    QByteArray out = "[";
    for (const Attribute &a : list)
        out += (out.size() > 1 ? "," : "")
               + jsonObject({{"key", jsonString(a.key)}, {"value", jsonString(a.value)}});
    return out + ']';
}

QList<Field> payloadFields(const Payload &payload)
{
    return std::visit(
        Overloaded{
            [](const AuthenticateRequest &m) { return QList<Field>{{"api_key", jsonString(m.apiKey)}}; },
            [](const SendMessageRequest &m) { return QList<Field>{{"message", jsonString(m.message)}}; },
            [](const SendEmoteRequest &m) { return QList<Field>{{"message", jsonString(m.message)}}; },
            [](const SendWhisperRequest &m) {
                return QList<Field>{{"message", jsonString(m.message)}, {"user_id", jsonId(m.userId)}};
            },
            [](const KickUserRequest &m) { return QList<Field>{{"user_id", jsonId(m.userId)}}; },
            [](const BanUserRequest &m) { return QList<Field>{{"user_id", jsonId(m.userId)}}; },
            [](const UnbanUserRequest &m) { return QList<Field>{{"toon_name", jsonString(m.toonName)}}; },
            [](const SendSetModeratorRequest &m) { return QList<Field>{{"user_id", jsonId(m.userId)}}; },
            [](const ConnectEvent &m) { return QList<Field>{{"channel", jsonString(m.channel)}}; },
            [](const MessageEvent &m) {
                return QList<Field>{{"user_id", jsonId(m.userId)},
                                    {"message", jsonString(m.message)},
                                    {"type", jsonString(messageTypeName(m.type))}};
            },
            [](const UserUpdateEvent &m) {
                // The service writes "flag" and "attribute", singular,
                // though its plural names are the ones it announced.
                QList<Field> fields{{"user_id", jsonId(m.userId)}};
                // An unset optional leaves its key out, so that an update silent about a field
                // stays distinct from one that gives it as empty.
                if (m.toonName)
                    fields.append({"toon_name", jsonString(*m.toonName)});
                if (m.flags)
                    fields.append({"flag", jsonStrings(*m.flags)});
                if (m.attributes)
                    fields.append({"attribute", jsonAttributes(*m.attributes)});
                return fields;
            },
            [](const UserLeaveEvent &m) { return QList<Field>{{"user_id", jsonId(m.userId)}}; },
            [](const auto &) { return QList<Field>{}; },
        },
        payload);
}

// ---- reading ----

// Each string of the frame as UTF-8: one that is not valid UTF-8 is taken
// for Windows-1252, string by string, so that a name written in UTF-8 keeps
// its letters beside a message that came from the code page.
QByteArray withUtf8Strings(const QByteArray &frame)
{
    // A frame that is valid as a whole is returned untouched; only a mixed or code page frame goes
    // through the scan below.
    if (isUtf8(frame))
        return frame;
    QByteArray out;
    out.reserve(frame.size() + frame.size() / 4);
    qsizetype i = 0;
    while (i < frame.size()) {
        // Bytes outside strings are structure and are copied as they are.
        if (frame.at(i) != '"') {
            out += frame.at(i++);
            continue;
        }
        qsizetype end = i + 1;
        // A backslash takes the next byte with it, so an escaped quote does not end the string. In
        // "a\"b" the scan goes from the a at 1 to the backslash at 2, jumps to the b at 4 and
        // stops at the closing quote at 5.
        while (end < frame.size() && frame.at(end) != '"')
            end += frame.at(end) == '\\' ? 2 : 1;
        // When the frame ends in a backslash, end lies one past its size; qMin keeps the piece
        // within the frame.
        const QByteArray inside = frame.mid(i + 1, qMin(end, frame.size()) - i - 1);
        out += '"';
        out += isUtf8(inside) ? inside : serverText(inside).toUtf8();
        // A string that was never closed gets no quote here either, so the JSON parser still
        // refuses the frame.
        if (end < frame.size())
            out += '"';
        i = end + 1;
    }
    return out;
}

// The fields of one payload, read with the first fault kept for the log.
class Reader
{
public:
    Reader(const QString &command, const QJsonObject &payload) : m_command(command), m_payload(payload) {}

    QString error() const { return m_error; }
    // Asks for an optional field without the fault that the getters record for a missing one.
    bool has(const char *key) const { return m_payload.contains(QLatin1String(key)); }

    QString string(const char *key)
    {
        const QJsonValue v = value(key);
        if (!v.isUndefined() && !v.isString())
            fail(key, "is not a string");
        return v.toString();
    }
    qint64 id(const char *key)
    {
        const QJsonValue v = value(key);
        // toInteger gives -1 for anything but a whole number, so 1.5, a string and a negative
        // number all end in the same fault. After a fault the id returned is 0.
        const qint64 id = v.toInteger(-1);
        if (!v.isUndefined() && (!v.isDouble() || id < 0))
            fail(key, "is not a whole number");
        return qMax<qint64>(0, id);
    }
    QStringList strings(const char *key)
    {
        QStringList list;
        for (const QJsonValue &item : array(key)) {
            if (!item.isString())
                fail(key, "holds something not a string");
            list << item.toString();
        }
        return list;
    }
    QList<Attribute> attributes(const char *key)
    {
        QList<Attribute> list;
        for (const QJsonValue &item : array(key)) {
            const QJsonObject o = item.toObject();
            if (!item.isObject() || !o.value(QLatin1String("key")).isString()
                || !o.value(QLatin1String("value")).isString())
                fail(key, "holds something not a {key, value} of strings");
            list.append({o.value(QLatin1String("key")).toString(), o.value(QLatin1String("value")).toString()});
        }
        return list;
    }
    MessageType messageType(const char *key)
    {
        const QString name = string(key);
        for (size_t i = 0; i < std::size(kMessageTypes); ++i)
            if (name == QLatin1String(kMessageTypes[i]))
                return MessageType(i);
        // Only a name that is present but matches none of the table is told here; a missing field
        // was already told by value(). The Channel returned below merely fills the place, as
        // decode() drops a message with an error.
        if (m_error.isEmpty() && has(key))
            fail(key, "is not a message type");
        return MessageType::Channel;
    }

private:
    QJsonArray array(const char *key)
    {
        const QJsonValue v = value(key);
        if (!v.isUndefined() && !v.isArray())
            fail(key, "is not a list");
        return v.toArray();
    }
    // Each getter reads its field through here, which makes a field required unless has() was
    // asked first.
    QJsonValue value(const char *key)
    {
        const QJsonValue v = m_payload.value(QLatin1String(key));
        if (v.isUndefined())
            fail(key, "is missing");
        return v;
    }
    // Later faults are ignored, as they may only follow from the first. The text reads like
    // "Botapichat.KickUserRequest: payload.user_id is missing".
    void fail(const char *key, const char *what)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1: payload.%2 %3").arg(m_command, QLatin1String(key), QLatin1String(what));
    }

    QString m_command;
    QJsonObject m_payload;
    QString m_error;
};

// The case numbers are the positions in kCommands and Payload. decode() has turned unknown
// commands away before, so default stands for the last position, 15.
Payload readPayload(size_t index, std::optional<Answer> answer, Reader &r)
{
    switch (index) {
    case 0: return AuthenticateRequest{r.string("api_key")};
    case 1: return ConnectRequest{};
    case 2: return DisconnectRequest{};
    case 3: return SendMessageRequest{r.string("message")};
    case 4: return SendEmoteRequest{r.string("message")};
    case 5: {
        SendWhisperRequest m;
        m.userId = r.id("user_id");
        m.message = r.string("message");
        return m;
    }
    case 6: return KickUserRequest{r.id("user_id")};
    case 7: return BanUserRequest{r.id("user_id")};
    case 8: return UnbanUserRequest{r.string("toon_name")};
    case 9: return SendSetModeratorRequest{r.id("user_id")};
    // answer must be set here; decode() sets it together with this index.
    case kResponseIndex: return Response{*answer};
    case 11: return ConnectEvent{r.string("channel")};
    case 12: return DisconnectEvent{};
    case 13: {
        MessageEvent m;
        m.userId = r.id("user_id");
        m.message = r.string("message");
        m.type = r.messageType("type");
        return m;
    }
    case 14: {
        UserUpdateEvent m;
        m.userId = r.id("user_id");
        // A missing name is no fault: onUserUpdate takes the bot's own update without one as the
        // end of the listing.
        if (r.has("toon_name"))
            m.toonName = r.string("toon_name");
        // Read under the plural names it announced too, should the
        // service ever come to write them so.
        for (const char *key : {"flag", "flags"})
            if (!m.flags && r.has(key))
                m.flags = r.strings(key);
        // The first key present wins, so "attribute" is used when a payload has both; the flags
        // above work the same way.
        for (const char *key : {"attribute", "attributes"})
            if (!m.attributes && r.has(key))
                m.attributes = r.attributes(key);
        return m;
    }
    default: return UserLeaveEvent{r.id("user_id")};
    }
}

std::optional<Status> readStatus(const QJsonValue &v)
{
    const QJsonObject o = v.toObject();
    const qint64 area = o.value(QLatin1String("area")).toInteger(-1);
    const qint64 code = o.value(QLatin1String("code")).toInteger(-1);
    // The upper bound keeps the casts below from changing a number: 4294967297 would otherwise
    // typically turn into 1 and pass for another status.
    if (!v.isObject() || area < 0 || code < 0 || area > INT_MAX || code > INT_MAX)
        return std::nullopt;
    return Status{int(area), int(code)};
}

Decoded failed(const QString &error) { return {std::nullopt, error}; }

} // namespace

// All answers share the one Response type, so their name comes from the Answer value; other
// payloads are named by their position.
QString commandName(const Payload &payload)
{
    if (const Response *r = std::get_if<Response>(&payload))
        return QLatin1String(kAnswers.at(size_t(r->answer)).name);
    return QLatin1String(kCommands[payload.index()]);
}

// Invalid bytes decode to the replacement character, which is written back as other bytes. A lone
// E9, for one, returns as EF BF BD, so the comparison fails.
bool isUtf8(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

QString messageTypeName(MessageType type)
{
    return QLatin1String(kMessageTypes[size_t(type)]);
}

// The status is written only when set, the payload always. A ConnectRequest with id 2 gives
// {"command":"Botapichat.ConnectRequest","request_id":2,"payload":{}}.
QByteArray encode(const Message &message)
{
    QList<Field> fields{{"command", jsonString(commandName(message.payload))},
                        {"request_id", QByteArray::number(message.requestId)}};
    if (message.status)
        fields.append({"status", jsonObject({{"area", QByteArray::number(message.status->area)},
                                             {"code", QByteArray::number(message.status->code)}})});
    fields.append({"payload", jsonObject(payloadFields(message.payload))});
    return jsonObject(fields);
}

Decoded decode(const QByteArray &frame)
{
    // Tested first, so that an oversized frame is neither copied nor parsed.
    if (frame.size() > kMaxFrameBytes)
        return failed(QStringLiteral("a frame of %1 bytes, over the limit of %2").arg(frame.size()).arg(kMaxFrameBytes));
    QJsonParseError parseError;
    // The offset in a parse error counts in the converted text, which may be longer than the frame
    // that came.
    const QJsonDocument doc = QJsonDocument::fromJson(withUtf8Strings(frame), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return failed(QStringLiteral("not JSON (%1 at byte %2)").arg(parseError.errorString()).arg(parseError.offset));
    if (!doc.isObject())
        return failed(QStringLiteral("not a JSON object"));
    const QJsonObject top = doc.object();

    const QJsonValue command = top.value(QLatin1String("command"));
    if (!command.isString())
        return failed(QStringLiteral("a message without a command"));
    const QString name = command.toString();
    // One past the last position stands for a command not found.
    size_t index = std::size(kCommands);
    std::optional<Answer> answer;
    for (size_t i = 0; i < std::size(kCommands); ++i)
        if (kCommands[i] && name == QLatin1String(kCommands[i]))
            index = i;
    // Each of the ten answers maps to the same index, so which one it was is kept beside it in
    // answer.
    for (const AnswerName &a : kAnswers)
        if (name == QLatin1String(a.name))
            index = kResponseIndex, answer = a.answer;
    if (index == std::size(kCommands))
        return failed(QStringLiteral("unknown command \"%1\"").arg(serverReason(name.toUtf8())));

    const QJsonValue requestId = top.value(QLatin1String("request_id"));
    const qint64 id = requestId.toInteger(-1);
    // Events need a request_id too, although only answers are matched by it.
    if (!requestId.isDouble() || id < 0)
        return failed(name + QStringLiteral(": request_id missing or not a whole number"));

    Message message;
    message.requestId = id;
    // No status at all means the request was taken, so a malformed one has to fail here; passed
    // over, it would make a refusal look like success.
    if (top.contains(QLatin1String("status"))) {
        message.status = readStatus(top.value(QLatin1String("status")));
        if (!message.status)
            return failed(name + QStringLiteral(": status is not an {area, code} of whole numbers"));
    }
    // A missing payload counts as an empty one: commands without fields pass, and for the others
    // the Reader tells which required field is missing.
    const QJsonValue payload = top.value(QLatin1String("payload"));
    if (!payload.isUndefined() && !payload.isObject())
        return failed(name + QStringLiteral(": payload is not an object"));
    Reader reader(name, payload.toObject());
    message.payload = readPayload(index, answer, reader);
    if (!reader.error().isEmpty())
        return failed(reader.error());
    return {message, {}};
}

} // namespace capi
