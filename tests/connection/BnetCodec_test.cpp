#include "BnetCodec.h"

#include <gtest/gtest.h>

#include <functional>

using namespace bnet;

namespace {

QByteArray hex(const char *h) { return QByteArray::fromHex(h); }

// Every message: encode, split back into a frame, decode, encode again;
// the bytes must survive unchanged and the frame must carry the right id.
struct RoundTrip
{
    const char *name;
    std::function<QByteArray()> encodeIt;
    std::function<std::optional<QByteArray>(const QByteArray &payload)> reencode;
    quint8 id;
};

template<typename T>
RoundTrip roundTrip(const char *name, T message)
{
    return {name, [message] { return encode(message); },
            [](const QByteArray &payload) -> std::optional<QByteArray> {
                const std::optional<T> m = decode<T>(payload);
                if (!m)
                    return std::nullopt;
                return encode(*m);
            },
            T::kId};
}

std::vector<RoundTrip> roundTrips()
{
    AuthInfoRequest authInfo;
    authInfo.platform = fourCC("IX86");
    authInfo.product = fourCC("STAR");
    authInfo.versionByte = 0xD3;
    authInfo.timeZoneBias = -60;
    authInfo.localeId = 1033;
    authInfo.languageId = 1033;
    authInfo.countryAbbreviation = "USA";
    authInfo.country = "United States";

    AuthInfoReply authInfoReply;
    authInfoReply.serverToken = 0x22222222;
    authInfoReply.udpValue = 3;
    authInfoReply.mpqFileTime = 0x01C9A5B2C3D4E5F6ull;
    authInfoReply.mpqName = "ver-IX86-1.mpq";
    authInfoReply.formula = "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A-B";

    AuthCheckRequest check;
    check.clientToken = 0x11223344;
    check.exeVersion = 0x01100101;
    check.exeHash = 0x0A85372D;
    check.keys << KeyBlock{13, 1, 1234567, 0, QByteArray(20, '\x5A')};
    check.exeInfo = "StarCraft.exe 01/09/09 22:57:43 1220608";
    check.keyOwner = "Brainwick";

    ChatEvent talk;
    talk.eventId = EID_TALK;
    talk.flags = 0x12;
    talk.ping = 250;
    talk.accountNumber = 0xBAADF00D;
    talk.authority = 0xBAADF00D;
    talk.username = "Bob";
    talk.text = "h\xC3\xA9llo";

    ReadUserDataRequest userData;
    userData.requestId = 7;
    userData.accounts << "Bob";
    userData.keys << "Profile\\Sex" << "Profile\\Location";

    ReadUserDataReply userDataReply;
    userDataReply.accountCount = 1;
    userDataReply.keyCount = 2;
    userDataReply.requestId = 7;
    userDataReply.values << "" << "Berlin\tDE";

    return {
        roundTrip("SID_NULL", NullMessage{}),
        roundTrip("SID_PING", Ping{0xDEADBEEF}),
        roundTrip("SID_AUTH_INFO request", authInfo),
        roundTrip("SID_AUTH_INFO reply", authInfoReply),
        roundTrip("SID_AUTH_CHECK request", check),
        roundTrip("SID_AUTH_CHECK request without keys", AuthCheckRequest{1, 2, 3, 0, {}, "x.exe", "owner"}),
        roundTrip("SID_AUTH_CHECK reply", AuthCheckReply{0x201, "Someone"}),
        roundTrip("SID_CREATEACCOUNT2 request", CreateAccountRequest{QByteArray(20, '\x01'), "Newbie"}),
        roundTrip("SID_CREATEACCOUNT2 reply, bare", CreateAccountReply{4, {}}),
        roundTrip("SID_CREATEACCOUNT2 reply, suggestion", CreateAccountReply{4, "Newbie2"}),
        roundTrip("SID_LOGONRESPONSE2 request", LogonRequest{1, 2, QByteArray(20, '\x02'), "Brain.wick"}),
        roundTrip("SID_LOGONRESPONSE2 reply", LogonReply{2, {}}),
        roundTrip("SID_LOGONRESPONSE2 reply closed", LogonReply{6, "Account locked"}),
        roundTrip("SID_ENTERCHAT request", EnterChatRequest{"Brain.wick", ""}),
        roundTrip("SID_ENTERCHAT reply", EnterChatReply{"Brain.wick#2", "RATS 0 0 0 0 0 0 0 0 RATS", "Brain.wick"}),
        roundTrip("SID_GETCHANNELLIST request", GetChannelListRequest{fourCC("SEXP")}),
        roundTrip("SID_GETCHANNELLIST reply", ChannelList{{"Starcraft-1", "Brood War-1"}}),
        roundTrip("SID_GETCHANNELLIST reply empty", ChannelList{}),
        roundTrip("SID_JOINCHANNEL", JoinChannel{2, "Trivia"}),
        roundTrip("SID_CHATCOMMAND", ChatCommand{"/w Bob hi"}),
        roundTrip("SID_CHATEVENT", talk),
        roundTrip("SID_LEAVECHAT", LeaveChat{}),
        roundTrip("SID_FLOODDETECTED", FloodDetected{}),
        roundTrip("SID_MESSAGEBOX", MessageBox{0x10, "You were kicked", "Battle.net"}),
        roundTrip("SID_READUSERDATA request", userData),
        roundTrip("SID_READUSERDATA reply", userDataReply),
    };
}

} // namespace

TEST(BnetCodec, EveryMessageSurvivesARoundTrip)
{
    for (const RoundTrip &t : roundTrips()) {
        SCOPED_TRACE(t.name);
        const QByteArray bytes = t.encodeIt();
        FrameSplitter splitter;
        splitter.feed(bytes);
        const std::optional<Frame> f = splitter.next();
        ASSERT_TRUE(f);
        EXPECT_EQ(f->id, t.id);
        EXPECT_EQ(splitter.buffered(), 0);
        const std::optional<QByteArray> again = t.reencode(f->payload);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->toHex(), bytes.toHex());
    }
}

TEST(BnetCodec, MatchesTheKnownWireExamples)
{
    AuthInfoRequest m;
    m.platform = fourCC("IX86");
    m.product = fourCC("STAR");
    m.versionByte = 0xD3;
    m.localeId = 1033;
    m.languageId = 1033;
    m.countryAbbreviation = "USA";
    m.country = "United States";
    EXPECT_EQ(encode(m).toHex(), (hex("ff503a00000000003638584952415453d30000000000000000000000000000000904000009040000")
                                  + QByteArray("USA\0United States\0", 18))
                                     .toHex());

    AuthCheckRequest check;
    check.clientToken = 0x11223344;
    check.exeVersion = 0x01100101;
    check.exeHash = 0x0A85372D;
    check.keys << KeyBlock{13, 1, 1234567, 0, hex("fbe55ff425538a14dc920da940aa7fee180f37ad")};
    check.exeInfo = "StarCraft.exe 01/09/09 22:57:43 1220608";
    check.keyOwner = "Brainwick";
    EXPECT_EQ(encode(check).toHex(),
              (hex("ff516e0044332211010110012d37850a01000000000000000d0000000100000087d6120000000000"
                   "fbe55ff425538a14dc920da940aa7fee180f37ad")
               + QByteArray("StarCraft.exe 01/09/09 22:57:43 1220608\0Brainwick\0", 50))
                  .toHex());
    EXPECT_EQ(wireBytes(fourCC("STAR")), QByteArray("RATS"));
    EXPECT_EQ(wireCode("RATS"), fourCC("STAR"));
}

TEST(BnetCodec, ServerRepliesWithoutOptionalStrings)
{
    // PvPGN sends 0x3D without a suggestion and 0x3A's reason only for 6.
    EXPECT_TRUE(decode<CreateAccountReply>(hex("04000000")));
    EXPECT_TRUE(decode<LogonReply>(hex("02000000")));
    EXPECT_TRUE(decode<AuthCheckReply>(hex("00000000")));
}

TEST(BnetCodec, SplitterReassemblesFramesAcrossReads)
{
    const QByteArray stream = encode(Ping{1}) + encode(ChatCommand{"hello"}) + encode(NullMessage{});
    FrameSplitter splitter;
    QList<quint8> ids;
    for (char byte : stream) {
        splitter.feed(QByteArray(1, byte));
        while (const auto f = splitter.next())
            ids << f->id;
    }
    EXPECT_EQ(ids, (QList<quint8>{SID_PING, SID_CHATCOMMAND, SID_NULL}));
    EXPECT_FALSE(splitter.broken());
}

// Frames of any length a length field can give, and a long run of small ones
// fed in uneven slices, come out whole and in order.
TEST(BnetCodec, SplitterTakesLargeFramesAndLongRuns)
{
    ChatEvent big;
    big.eventId = EID_TALK;
    big.username = "Bob";
    big.text = QByteArray(60000, 'x');
    QByteArray stream = encode(big);
    for (int i = 0; i < 5000; ++i)
        stream += encode(ChatCommand{QByteArray::number(i)});
    FrameSplitter splitter;
    int frames = 0;
    for (qsizetype at = 0; at < stream.size(); at += 7777) {
        splitter.feed(stream.mid(at, 7777));
        while (const auto f = splitter.next()) {
            if (frames == 0) {
                const auto e = decode<ChatEvent>(f->payload);
                ASSERT_TRUE(e);
                EXPECT_EQ(e->text.size(), 60000);
            } else {
                EXPECT_EQ(decode<ChatCommand>(f->payload)->text, QByteArray::number(frames - 1));
            }
            ++frames;
        }
    }
    EXPECT_EQ(frames, 5001);
    EXPECT_FALSE(splitter.broken());
    EXPECT_EQ(splitter.buffered(), 0);
}

TEST(BnetCodec, BrokenInputIsReportedNotSwallowed)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"wrong header byte", hex("fe0f0400")},
        {"length below the header", hex("ff0f0300")},
        {"length zero", hex("ff000000")},
        {"more unread than a reader may hold", hex("ff0fffff") + QByteArray(FrameSplitter::kMaxBuffered, 'x')},
        {"garbage after a good frame", encode(NullMessage{}) + "GET / HTTP/1.0\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FrameSplitter splitter;
        splitter.feed(c.bytes);
        while (splitter.next()) {
        }
        EXPECT_TRUE(splitter.broken());
        EXPECT_FALSE(splitter.error().isEmpty());
        splitter.feed(encode(NullMessage{}));
        EXPECT_FALSE(splitter.next()) << "a broken stream must stay broken";
    }
}

TEST(BnetCodec, MalformedPayloadsDoNotDecode)
{
    struct Case
    {
        const char *name;
        std::function<bool()> decodes;
    };
    const Case cases[] = {
        {"chat event missing its text terminator",
         [] { return bool(decode<ChatEvent>(hex("050000000000000000000000000000000000000000000000") + "Bob\0hi")); }},
        {"chat event cut short", [] { return bool(decode<ChatEvent>(hex("05000000000000"))); }},
        {"ping without cookie", [] { return bool(decode<Ping>(hex("0102"))); }},
        {"auth info without formula", [] {
             return bool(decode<AuthInfoReply>(hex("000000000000000000000000") + QByteArray(8, '\0')
                                               + QByteArray("ver-IX86-1.mpq\0A=1", 18)));
         }},
        {"user data claiming more values than bytes",
         [] { return bool(decode<ReadUserDataReply>(hex("01000000ffffffff07000000") + QByteArray("a\0", 2))); }},
        {"key count larger than the message",
         [] { return bool(decode<AuthCheckRequest>(hex("0000000000000000000000000000ff0000000000"))); }},
        {"channel list without its closing empty string",
         [] { return bool(decode<ChannelList>(QByteArray("Starcraft-1\0", 12))); }},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(c.decodes()) << c.name;
}

TEST(BnetCodec, EmbeddedNulCannotShiftLaterFields)
{
    const auto m = decode<EnterChatRequest>(encode(EnterChatRequest{QByteArray("ab\0cd", 5), "x"}).mid(4));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->username, QByteArray("ab"));
    EXPECT_EQ(m->statstring, QByteArray("x"));
}
