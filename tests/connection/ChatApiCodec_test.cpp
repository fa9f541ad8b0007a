/*
 * Checks the chat API codec in both directions: encode() against exact JSON bytes, and decode()
 * against frames that are well formed, hold text in another encoding, or are broken. The tests are
 * tables of literal frames and expected results, with no socket or event loop involved. Frames
 * that should be accepted go through decoded(), which fails the test when no message comes back.
 * The malformed frames go to decode() directly, since there the error text is the result under
 * test. Text is compared in full because the encoding of each string is part of what is checked.
 */
#include "ChatApiCodec.h"

#include <gtest/gtest.h>

using namespace capi;

namespace {

// JSON as the service's own examples print it, without the blanks between
// its tokens.
QByteArray compact(const char *pretty)
{
    QByteArray out;
    bool inString = false;
    for (const char *p = pretty; *p; ++p) {
        // A quote opens or closes a string unless a backslash stands before it. The p == pretty
        // test comes first so that p[-1] is not read before the start of the text.
        if (*p == '"' && (p == pretty || p[-1] != '\\'))
            inString = !inString;
        // Blanks inside a string are content and stay: "Hello world!" keeps its space, while the
        // line breaks and indentation between tokens are dropped.
        if (inString || !QByteArray(" \n\t").contains(*p))
            out += *p;
    }
    return out;
}

// Decodes a frame that has to be good. EXPECT is used because the ASSERT macros return without a
// value and so cannot stand in a function that returns one. After a failure the caller goes on
// with a default Message, so a caller that reads the payload with std::get should check the
// alternative first.
Message decoded(const QByteArray &frame)
{
    const Decoded d = decode(frame);
    EXPECT_TRUE(d.message) << d.error.toStdString();
    return d.message.value_or(Message{});
}

} // namespace

// Compares bytes rather than parsed JSON, so the order of the fields and the escaping count too.
// The whisper shows it: the struct is filled with the id 7 first, yet "message" has to be written
// before "user_id".
TEST(ChatApiCodecTest, EachRequestIsWrittenByteForByte)
{
    struct Case
    {
        const char *name;
        // Filled as request id, payload, status. An empty status means success, and the expected
        // JSON then has no "status" at all; only the failed response at the end of the table
        // carries one.
        Message message;
        QByteArray json;
    };
    // The kick uses the largest 64-bit id, 9223372036854775807. A double is exact for whole
    // numbers only up to 2^53, so an id that passed through one would come out as
    // 9223372036854775808. In the UTF-8 row the literal is split before the "d" because a \x
    // escape takes every hex digit that follows, and "d" is one.
    const Case cases[] = {
        {"the service's own example", {1, SendMessageRequest{QStringLiteral("Hello world!")}, {}},
         compact(R"({
    "command": "Botapichat.SendMessageRequest",
    "request_id": 1,
    "payload": {
        "message": "Hello world!"
    }
})")},
        {"authenticate", {1, AuthenticateRequest{QStringLiteral("k3y")}, {}},
         R"({"command":"Botapiauth.AuthenticateRequest","request_id":1,"payload":{"api_key":"k3y"}})"},
        {"connect", {2, ConnectRequest{}, {}}, R"({"command":"Botapichat.ConnectRequest","request_id":2,"payload":{}})"},
        {"emote", {3, SendEmoteRequest{QStringLiteral("waves")}, {}},
         R"({"command":"Botapichat.SendEmoteRequest","request_id":3,"payload":{"message":"waves"}})"},
        {"whisper", {4, SendWhisperRequest{7, QStringLiteral("psst")}, {}},
         R"({"command":"Botapichat.SendWhisperRequest","request_id":4,"payload":{"message":"psst","user_id":7}})"},
        {"kick", {5, KickUserRequest{9223372036854775807}, {}},
         R"({"command":"Botapichat.KickUserRequest","request_id":5,"payload":{"user_id":9223372036854775807}})"},
        {"ban", {6, BanUserRequest{9}, {}}, R"({"command":"Botapichat.BanUserRequest","request_id":6,"payload":{"user_id":9}})"},
        {"unban", {7, UnbanUserRequest{QStringLiteral("Bad\"Guy")}, {}},
         R"({"command":"Botapichat.UnbanUserRequest","request_id":7,"payload":{"toon_name":"Bad\"Guy"}})"},
        {"designate", {8, SendSetModeratorRequest{3}, {}},
         R"({"command":"Botapichat.SendSetModeratorRequest","request_id":8,"payload":{"user_id":3}})"},
        {"disconnect", {9, DisconnectRequest{}, {}}, R"({"command":"Botapichat.DisconnectRequest","request_id":9,"payload":{}})"},
        {"text as UTF-8, never transliterated",
         {10, SendMessageRequest{QStringLiteral("\uff0f\u2044\u2215 \u0141\u00f3d\u017a")}, {}},
         "{\"command\":\"Botapichat.SendMessageRequest\",\"request_id\":10,\"payload\":{\"message\":\""
         "\xef\xbc\x8f\xe2\x81\x84\xe2\x88\x95 \xc5\x81\xc3\xb3" "d\xc5\xba\"}}"},
        {"what would break the string or the line escaped",
         {11, SendMessageRequest{QStringLiteral("a\\b\nc\r\x01\"")}, {}},
         R"({"command":"Botapichat.SendMessageRequest","request_id":11,"payload":{"message":"a\\b\nc\r\u0001\""}})"},
        {"an update under the names the service writes",
         {13, UserUpdateEvent{1, QStringLiteral("[B]q"), QStringList{QStringLiteral("Moderator")},
                              QList<Attribute>{{QStringLiteral("ProgramId"), QStringLiteral("W2BN")}}}, {}},
         R"({"command":"Botapichat.UserUpdateEventRequest","request_id":13,"payload":{"user_id":1,"toon_name":"[B]q",)"
         R"("flag":["Moderator"],"attribute":[{"key":"ProgramId","value":"W2BN"}]}})"},
        {"a failed response", {12, Response{Answer::SendMessage}, kRateLimited},
         R"({"command":"Botapichat.SendMessageResponse","request_id":12,"status":{"area":6,"code":8},"payload":{}})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode(c.message), c.json);
        // Read back, it is the same message.
        EXPECT_EQ(encode(decoded(c.json)), c.json);
    }
}

TEST(ChatApiCodecTest, EventsAreReadAsTheServiceSendsThem)
{
    // This frame keeps its line breaks and indentation, so decode() also has to accept blanks
    // between tokens.
    const Message connect = decoded(R"({
    "command": "Botapichat.ConnectEventRequest",
    "request_id": 1,
    "payload": {
        "channel": "Op BNETDocs"
    }
})");
    // Stops the test here on a wrong type, since std::get throws when the variant holds another
    // alternative.
    ASSERT_TRUE(std::holds_alternative<ConnectEvent>(connect.payload));
    EXPECT_EQ(std::get<ConnectEvent>(connect.payload).channel, QStringLiteral("Op BNETDocs"));
    EXPECT_EQ(connect.requestId, 1);

    // Singular "flag" and "attribute", the attribute a list of pairs.
    const Message user = decoded(R"({"command":"Botapichat.UserUpdateEventRequest","request_id":2,"payload":{
        "user_id":42,"toon_name":"[B]quizzer","flag":["Moderator","Speaker"],
        "attribute":[{"key":"ProgramId","value":"W2BN"}]}})");
    ASSERT_TRUE(std::holds_alternative<UserUpdateEvent>(user.payload));
    const UserUpdateEvent &u = std::get<UserUpdateEvent>(user.payload);
    EXPECT_EQ(u.userId, 42);
    EXPECT_EQ(u.toonName, QStringLiteral("[B]quizzer"));
    EXPECT_EQ(u.flags, (QStringList{QStringLiteral("Moderator"), QStringLiteral("Speaker")}));
    // The attributes are optional, so their presence is settled before the next line dereferences
    // them.
    ASSERT_TRUE(u.attributes);
    EXPECT_EQ(*u.attributes, (QList<Attribute>{{QStringLiteral("ProgramId"), QStringLiteral("W2BN")}}));

    // An update of flags alone leaves the name and attributes as they were.
    const UserUpdateEvent flagsOnly = std::get<UserUpdateEvent>(
        decoded(R"({"command":"Botapichat.UserUpdateEventRequest","request_id":3,"payload":{"user_id":42,"flag":[]}})")
            .payload);
    // A field left out differs from an empty one: toon_name and attribute are absent and come back
    // unset, while "flag":[] comes back as an empty list, meaning that the user now has no flags.
    EXPECT_FALSE(flagsOnly.toonName);
    EXPECT_FALSE(flagsOnly.attributes);
    EXPECT_EQ(flagsOnly.flags, QStringList{});

    const Message talk = decoded(
        R"({"command":"Botapichat.MessageEventRequest","request_id":4,"payload":{"user_id":42,"message":"hi","type":"Whisper"}})");
    ASSERT_TRUE(std::holds_alternative<MessageEvent>(talk.payload));
    EXPECT_EQ(std::get<MessageEvent>(talk.payload).type, MessageType::Whisper);

    // A response may come without any payload; the command and the status are enough to read it.
    const Message refused =
        decoded(R"({"command":"Botapiauth.AuthenticateResponse","request_id":5,"status":{"area":8,"code":1}})");
    ASSERT_TRUE(std::holds_alternative<Response>(refused.payload));
    EXPECT_EQ(std::get<Response>(refused.payload).answer, Answer::Authenticate);
    EXPECT_EQ(refused.status, kNotConnected);
}

// The encoding is chosen for each string by itself: valid UTF-8 is kept, anything else is read as
// Windows-1252. Every row is tried as a message and again as a flag beside a name in UTF-8.
TEST(ChatApiCodecTest, TextThatIsNotUtf8IsReadAsTheCodePageStringByString)
{
    struct Case
    {
        const char *name;
        // Pasted between JSON quotes as it stands, so a row has to escape its own quotes.
        QByteArray message; // as it comes inside the frame's string
        QString text;
    };
    // In the cut line, the byte c3 opens a two-byte character whose second byte never comes. The
    // string is therefore not UTF-8, and c3 is read as the code page's U+00C3 instead of being
    // dropped or replaced.
    const Case cases[] = {
        {"Windows-1252 accents", "caf\xe9 cr\xe8me", QStringLiteral("caf\u00e9 cr\u00e8me")},
        {"the code page's punctuation", "\x93quoted\x94 \x80" "5", QStringLiteral("\u201cquoted\u201d \u20ac5")},
        {"valid UTF-8 kept", "\xef\xbc\x8f \xe2\x81\x84", QStringLiteral("\uff0f \u2044")},
        {"a line cut inside a character", "ab\xc3", QStringLiteral("ab\u00c3")},
        {"an escaped quote beside the code page", "say \\\"\xe9\\\"", QStringLiteral("say \"\u00e9\"")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The name is UTF-8 in every row: one string's encoding is no
        // guess at another's.
        const Message m = decoded("{\"command\":\"Botapichat.MessageEventRequest\",\"request_id\":1,\"payload\":"
                                  "{\"user_id\":1,\"message\":\"" + c.message + "\",\"type\":\"Channel\"}}");
        ASSERT_TRUE(std::holds_alternative<MessageEvent>(m.payload));
        EXPECT_EQ(std::get<MessageEvent>(m.payload).message, c.text);
        // If the bad flag decided for the whole frame, the two bytes c3 b6 in the name would turn
        // into two characters and this would no longer be "Jörg".
        const Message u = decoded("{\"command\":\"Botapichat.UserUpdateEventRequest\",\"request_id\":1,\"payload\":"
                                  "{\"user_id\":1,\"toon_name\":\"J\xc3\xb6rg\",\"flag\":[\"" + c.message + "\"]}}");
        EXPECT_EQ(std::get<UserUpdateEvent>(u.payload).toonName, QStringLiteral("J\u00f6rg"));
        EXPECT_EQ(std::get<UserUpdateEvent>(u.payload).flags, QStringList{c.text});
    }
}

TEST(ChatApiCodecTest, AnythingMalformedIsOneLineOfErrorAndNoMessage)
{
    // Left open on purpose: each row adds the payload's value and the brace that closes the outer
    // object.
    const QByteArray head = R"({"command":"Botapichat.MessageEventRequest","request_id":1,"payload":)";
    struct Case
    {
        const char *name;
        QByteArray frame;
        const char *error; // a piece of the error text
    };
    // The frame over the limit is well formed apart from its size, so nothing else can be the
    // reason it is refused. The 10 MB frame holds only spaces and is no JSON either, yet the error
    // must name the limit, so the size has to be judged before the parser's verdict.
    const Case cases[] = {
        {"not JSON", "{\"command\":", "not JSON"},
        {"not an object", "[1,2]", "not a JSON object"},
        {"no command", R"({"request_id":1,"payload":{}})", "without a command"},
        {"a command not a string", R"({"command":5,"request_id":1,"payload":{}})", "without a command"},
        {"an unknown command", R"({"command":"Botapichat.WhoisRequest","request_id":1,"payload":{}})",
         "unknown command \"Botapichat.WhoisRequest\""},
        {"an unknown command that breaks the line",
         "{\"command\":\"Fake\\nBrainwick: forged\",\"request_id\":1,\"payload\":{}}", "unknown command"},
        {"no request_id", R"({"command":"Botapichat.ConnectRequest","payload":{}})", "request_id"},
        {"a request_id in quotes", R"({"command":"Botapichat.ConnectRequest","request_id":"1","payload":{}})", "request_id"},
        {"a negative request_id", R"({"command":"Botapichat.ConnectRequest","request_id":-1,"payload":{}})", "request_id"},
        {"a fractional request_id", R"({"command":"Botapichat.ConnectRequest","request_id":1.5,"payload":{}})", "request_id"},
        {"a status without its code",
         R"({"command":"Botapichat.SendMessageResponse","request_id":1,"status":{"area":6}})", "status"},
        {"a payload not an object", head + "[]}", "payload is not an object"},
        {"a field missing", head + R"({"message":"hi","type":"Channel"}})", "payload.user_id is missing"},
        {"a user_id in quotes", head + R"({"user_id":"1","message":"hi","type":"Channel"}})",
         "payload.user_id is not a whole number"},
        {"a message not a string", head + R"({"user_id":1,"message":7,"type":"Channel"}})",
         "payload.message is not a string"},
        {"an unknown message type", head + R"({"user_id":1,"message":"hi","type":"Shout"}})",
         "payload.type is not a message type"},
        {"a flag not a string",
         R"({"command":"Botapichat.UserUpdateEventRequest","request_id":1,"payload":{"user_id":1,"flag":[1]}})",
         "payload.flag holds something not a string"},
        {"an attribute not a pair",
         R"({"command":"Botapichat.UserUpdateEventRequest","request_id":1,"payload":{"user_id":1,"attribute":["W2BN"]}})",
         "payload.attribute holds something"},
        {"a frame over the limit",
         head + R"({"user_id":1,"message":")" + QByteArray(kMaxFrameBytes, 'a') + R"(","type":"Channel"}})", "over the limit"},
        {"a frame of 10 MB", QByteArray(10 * 1024 * 1024, ' '), "over the limit"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.frame);
        EXPECT_FALSE(d.message);
        EXPECT_TRUE(d.error.contains(QLatin1String(c.error))) << d.error.toStdString();
        // The forged command holds an escaped \n that becomes a real line break once parsed. Error
        // text quotes the unknown command, so the break must not get through and start a second
        // line.
        EXPECT_FALSE(d.error.contains(QLatin1Char('\n')));
        // Bounds the error text, which can quote parts of the frame, however long the frame was.
        EXPECT_LE(d.error.size(), 300);
    }
}
