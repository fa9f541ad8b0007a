// The replay's own tools: reading a recording, and holding a packet the bot
// sent against the recorded one, field by field.
#include "BnetCodec.h"
#include "BnetHash.h"
#include "PacketRules.h"
#include "Transcript.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using namespace bnet;

namespace {

TEST(TranscriptFile, ParsesPacketsWithTheirLines)
{
    const Transcript t = Transcript::parse("C 01\r\nC ff0a06000000\n\nS FF25080001020304\n");
    ASSERT_TRUE(t.error.isEmpty()) << qPrintable(t.error);
    ASSERT_EQ(t.packets.size(), 3);
    EXPECT_EQ(t.packets[0].line, 1);
    EXPECT_FALSE(t.packets[0].isFrame());
    EXPECT_EQ(t.packets[1].bytes, QByteArray::fromHex("ff0a06000000"));
    EXPECT_TRUE(t.packets[1].fromClient);
    EXPECT_EQ(t.packets[2].line, 4);
    EXPECT_FALSE(t.packets[2].fromClient);
    EXPECT_EQ(t.packets[2].id(), 0x25);
}

TEST(TranscriptFile, ParsesAServerCloseAndTheNextConnection)
{
    // The lone byte after the close is accepted again because it opens a new connection; without
    // the close before it, a second unframed packet is an error, as UnframedAfterTheStart below
    // shows.
    const Transcript t = Transcript::parse("C 01\nS FF25080001020304\nS close\nC 01\nC ff0a06000000\n");
    ASSERT_TRUE(t.error.isEmpty()) << qPrintable(t.error);
    ASSERT_EQ(t.packets.size(), 5);
    EXPECT_TRUE(t.packets[2].closes);
    EXPECT_FALSE(t.packets[2].fromClient);
    EXPECT_TRUE(t.packets[2].bytes.isEmpty());
    EXPECT_FALSE(t.packets[3].closes);
    EXPECT_FALSE(t.packets[3].isFrame());
}

// A recording that cannot be replayed as it is says where it breaks.
TEST(TranscriptFile, RefusesWhatIsNoRecordingWithTheLine)
{
    // The lengths can be followed in the text: in CutShort, 0a 00 after the id says 10 bytes while
    // ff0f0a000102 is 6; in LongerThanItsLength, 05 00 says 5 and the line holds 7.
    const struct
    {
        const char *name;
        QByteArray text;
        const char *error;
    } cases[] = {
        {"UnknownDirection", "C 01\nX ff04000000\n", "line 2: neither \"C <hex>\" nor \"S <hex>\""},
        {"OddDigits", "C 01\nS ff0400000\n", "line 2: \"ff0400000\" is not a whole number of bytes in hex"},
        {"NotHex", "C 01\nS ff04000g\n", "line 2: \"ff04000g\" is not a whole number of bytes in hex"},
        {"CutShort", "C 01\nS ff0f0a000102\n", "line 2: SID_CHATEVENT (0x0F) gives its length as 10 bytes, the line holds 6"},
        {"LongerThanItsLength", "C 01\nC ff0e050061620a\n",
         "line 2: SID_CHATCOMMAND (0x0E) gives its length as 5 bytes, the line holds 7"},
        {"UnframedAfterTheStart", "C 01\nC 02\n", "line 2: 1 bytes that are not a packet (0xFF, its id, its length)"},
        {"UnframedFromTheServer", "S 01\n", "line 1: 1 bytes that are not a packet (0xFF, its id, its length)"},
        {"Nothing", "\n \n", "no packets"},
        {"CloseBeforeAnyConnection", "S close\nC 01\n", "line 1: \"S close\" where no connection is open"},
        {"CloseTwice", "C 01\nS close\nS close\nC 01\n", "line 3: \"S close\" where no connection is open"},
        {"ServerSpeaksFirstAfterAClose", "C 01\nS close\nS ff25080001020304\nC 01\n",
         "line 3: after \"S close\", the client's protocol byte opens the next connection"},
        {"EndsClosed", "C 01\nC ff0a06000000\nS close\n", "line 3: the recording ends where a connection should follow"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Transcript t = Transcript::parse(c.text);
        EXPECT_EQ(t.error, QString::fromUtf8(c.error));
        // One bad line discards the whole recording, even the good "C 01" ahead of it, so a replay
        // cannot start on part of one.
        EXPECT_TRUE(t.packets.isEmpty());
    }
}

constexpr quint32 kServerToken = 0x1F93E3A8;
constexpr quint32 kRecordedClient = 0x9EB55497;
// Differs from the recorded token so that a packet built with it can pass only by rule, never by
// being equal byte for byte.
constexpr quint32 kBotClient = 0x0BADF00D;
const QString kPassword = QStringLiteral("Botpass1");
// A StarCraft key the hashing tests of the connection know.
const QString kKey = QStringLiteral("2642972311958");

QByteArray authInfoReply()
{
    // The rules learn the server token from this reply, and the key hash and the password proof
    // are both computed with it.
    AuthInfoReply m;
    m.serverToken = kServerToken;
    m.mpqName = "ver-IX86-1.mpq";
    m.formula = "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A-B";
    return encode(m);
}

// A `hashedFor` of 0 means the key is hashed with `clientToken`, as an honest client would do it.
// Another value gives a packet whose token field and key hash disagree.
QByteArray authCheck(quint32 clientToken, bool withKey = false, quint32 hashedFor = 0)
{
    AuthCheckRequest m;
    m.clientToken = clientToken;
    m.exeVersion = 0x01100101;
    m.exeHash = 0x0A85372D;
    m.exeInfo = "StarCraft.exe 01/09/09 22:57:43 1220608";
    m.keyOwner = "trivbot";
    if (withKey) {
        // Dereferenced without a check, so kKey must stay a key that decodes.
        const CdKey key = *decodeCdKey(kKey);
        KeyBlock block;
        block.keyLength = 13;
        block.product = key.product;
        block.publicValue = key.publicValue;
        block.hash = cdKeyHash(key, hashedFor ? hashedFor : clientToken, kServerToken);
        m.keys << block;
    }
    return encode(m);
}

QByteArray logon(quint32 clientToken, const QString &password = kPassword, quint32 serverToken = kServerToken)
{
    LogonRequest m;
    m.clientToken = clientToken;
    m.serverToken = serverToken;
    // The proof covers both tokens as well as the password, so two logons with the same password
    // still differ when their client tokens do. Here it always fits the token in the same packet.
    m.passwordHash = doubleHash(clientToken, serverToken, passwordHash(password));
    m.account = "trivbot";
    return encode(m);
}

QByteArray chat(const QByteArray &text)
{
    ChatCommand m;
    m.text = text;
    return encode(m);
}

QByteArray ping(quint32 value)
{
    return encode(Ping{value});
}

QByteArray enterChat(const QByteArray &statstring)
{
    EnterChatRequest m;
    m.username = "trivbot";
    m.statstring = statstring;
    return encode(m);
}

QByteArray joinChannel()
{
    JoinChannel m;
    m.flags = 2;
    m.channel = "QuizRATS";
    return encode(m);
}

// One byte of `packet` changed.
QByteArray flipped(QByteArray packet, int at)
{
    packet[at] = char(packet.at(at) ^ 1);
    return packet;
}

// The rules over a program folder like the recordings': its hint and
// question templates, a CD key, and a set of two questions.
class Rules : public ::testing::Test
{
protected:
    // Runs before the test body, so the files are in place when a test hands the folder to
    // PacketRules.
    void SetUp() override
    {
        // The templates decide what the tests' chat lines mean: "Q: " before a question and "Hint:
        // " before a mask. A change here needs the same change in the lines of the cases.
        write("config.ini", "[BotSettings]\r\nUsername=trivbot\r\n[Strings]\r\nHint=Hint: *hint*\r\nQuestion=Q: *question*\r\n"
                            "[Connection]\r\nCDKey=" + kKey.toLatin1() + "\r\n");
        // Opening a file for writing does not create its folder, so this must come before the
        // question set is written.
        QDir(dir.path()).mkdir("questions");
        write("questions/trivia.dat", "[Questions]\r\nQuestions=2\r\nQuestion1=Capital of France?\r\nAnswer1=Paris\r\n"
                                      "Question2=Largest ocean?\r\nAnswer2=Pacific\r\n");
    }
    // Returns void because ASSERT_TRUE leaves the function with a plain return.
    void write(const char *name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Deleted with its contents when the fixture goes, so each test starts from a folder of its
    // own.
    QTemporaryDir dir;
};

// A packet of the recording and what the bot sent for it; with nothing
// sent, a packet the server sent.
struct Step
{
    QByteArray recorded;
    QByteArray sent;
};

TEST_F(Rules, DifferencesNameTheLineThePacketAndShowBothPackets)
{
    PacketRules rules(dir.path(), kPassword);
    // The lengths add up as 4 bytes of header, 8 for "trivbot" and its zero, and the statstring
    // with its zero: 1 byte when empty makes 13, 5 for "RATS" make 17.
    EXPECT_EQ(rules.compare({11, true, enterChat("")}, enterChat("RATS")),
              "line 11, SID_ENTERCHAT (0x0A): 17 bytes long, the recording's 13\n"
              "  recorded ff0a0d0074726976626f740000\n"
              "  sent     ff0a110074726976626f74005241545300");
    EXPECT_EQ(DescribeDifference({40, true, chat("Q")}, {}, "the bot sent nothing"),
              "line 40, SID_CHATCOMMAND (0x0E): the bot sent nothing\n"
              "  recorded ff0e06005100\n"
              "  sent     (nothing)");
}

// Steps that must pass, then the packet under test: `fault` is the reason
// its difference gives, empty when it must pass too.
TEST_F(Rules, FieldsThatVaryByDesignAreCheckedByRuleTheRestByteForByte)
{
    // Matches Question1 of the set through the template, which makes "Paris" the answer later
    // hints are held against.
    const QByteArray question = chat("Q: Capital of France?");
    // Fixes the bot's client token; a logon after this step must carry the same one, even if its
    // proof fits another.
    const Step checked{authCheck(kRecordedClient), authCheck(kBotClient)};
    // Nothing sent, so the loop below passes it to serverSent() as the server's own ping.
    const Step pinged{ping(0x0CD4), {}};
    const Step asked{question, question};
    // Leaves "-a---" as the bot's last hint. In HintHidingWhatItShowed, "P---s" then has the right
    // length, fits "Paris" and shows two letters like the recorded "P--i-", and fails only because
    // the "a" is hidden again.
    const Step hinted{chat("Hint: ---i-"), chat("Hint: -a---")};
    // Most faulty cases break a single rule, so the reason names that rule. For hints the letters
    // may differ but not their number: for "Pacific", "P-----c" and "-a-i---" both show 2 of 7 and
    // agree. OtherExeHash flips a bit at byte 12, past the client token, where bytes must match
    // again.
    const struct
    {
        const char *name;
        std::vector<Step> before;
        QByteArray recorded;
        QByteArray sent;
        const char *fault;
    } cases[] = {
        {"ProtocolByte", {}, "\x01", "\x01", ""},
        {"OtherProtocolByte", {}, "\x01", "\x02", "differs from the recording at byte 0"},
        {"OtherPacket", {}, chat("hi"), joinChannel(), "the bot sent SID_JOINCHANNEL (0x0C) instead"},
        {"OtherLine", {}, chat("Trivia started!"), chat("Trivia startet!"),
         "the bot said \"Trivia startet!\" where the recording has \"Trivia started!\""},
        // Both read as the folder's encoding, Windows-1252 by default.
        {"LineInAnotherEncoding", {}, chat("Caf\xc3\xa9"), chat("Caf\xe9"),
         "the bot said \"Caf\xc3\xa9\" where the recording has \"Caf\xc3\x83\xc2\xa9\""},

        {"ClientTokenOfItsOwn", {}, authCheck(kRecordedClient), authCheck(kBotClient), ""},
        {"OtherExeHash", {}, authCheck(kRecordedClient), flipped(authCheck(kBotClient), 12),
         "differs from the recording at byte 12"},
        {"KeyHashedWithItsToken", {}, authCheck(kRecordedClient, true), authCheck(kBotClient, true), ""},
        {"KeyHashedWithTheRecordedToken", {}, authCheck(kRecordedClient, true),
         authCheck(kBotClient, true, kRecordedClient), "the hash of key 1 does not follow from the key and the tokens"},
        {"ProofFromItsToken", {checked}, logon(kRecordedClient), logon(kBotClient), ""},
        {"ProofOfAnotherPassword", {checked}, logon(kRecordedClient), logon(kBotClient, "Botpass2"),
         "the password proof does not follow from the password and the tokens"},
        {"TokenNotTheOneOfTheCheck", {checked}, logon(kRecordedClient), logon(0x12345678),
         "the client token 0x12345678 is not the one of SID_AUTH_CHECK, 0x0badf00d"},
        {"OtherServerToken", {checked}, logon(kRecordedClient), logon(kBotClient, kPassword, 0x11111111),
         "differs from the recording at byte 8"},
        {"RecordedWithAnotherPassword", {checked}, logon(kRecordedClient, "Elsewhere"), logon(kBotClient),
         "the recorded password proof does not follow from the transcript's password"},

        {"PingEchoed", {pinged}, ping(0x0CD4), ping(0x0CD4), ""},
        {"PingValueChanged", {pinged}, ping(0x0CD4), ping(0x0CD5),
         "echoes 0x00000cd5, the server's ping carried 0x00000cd4"},

        {"HintWithOtherLetters", {asked}, chat("Hint: ---i-"), chat("Hint: -a---"), ""},
        {"HintOfTheQuestionAsked", {{chat("Q: Largest ocean?"), chat("Q: Largest ocean?")}}, chat("Hint: P-----c"),
         chat("Hint: -a-i---"), ""},
        {"HintNotOfTheAnswer", {asked}, chat("Hint: ---i-"), chat("Hint: -x---"),
         "the hint \"-x---\" does not fit the answer \"Paris\""},
        {"HintShowingMore", {asked}, chat("Hint: ---i-"), chat("Hint: Pa---"),
         "the hint \"Pa---\" shows 2 characters, the recording's \"---i-\" 1"},
        {"HintOfAnotherLength", {asked}, chat("Hint: ---i-"), chat("Hint: -a----"),
         "the hint \"-a----\" is 6 characters long, the recording's \"---i-\" 5"},
        {"HintHidingWhatItShowed", {asked, hinted}, chat("Hint: P--i-"), chat("Hint: P---s"),
         "the hint \"P---s\" hides a character the hint before, \"-a---\", showed"},
        {"HintWithoutAQuestion", {}, chat("Hint: ---i-"), chat("Hint: -a---"),
         "no question of the program folder was asked before the hint \"-a---\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, since the rules remember tokens, the ping value, the open question
        // and the last hint from one packet to the next.
        PacketRules rules(dir.path(), kPassword);
        // Comes first because the hashes in the steps and cases are made with the token it
        // carries.
        rules.serverSent(authInfoReply());
        int line = 1;
        for (const Step &step : c.before) {
            // Steps with something sent must agree, or the case would be tested from a state it
            // did not mean to set up.
            if (step.sent.isEmpty())
                rules.serverSent(step.recorded);
            else
                ASSERT_EQ(rules.compare({line, true, step.recorded}, step.sent), QString());
            ++line;
        }
        const RecordedPacket recorded{line, true, c.recorded};
        const QString difference = rules.compare(recorded, c.sent);
        const QString fault = QString::fromUtf8(c.fault);
        // Only the first line is compared for a fault, as the hex of both packets follows it; a
        // case that must pass has to give no text at all.
        if (fault.isEmpty())
            EXPECT_EQ(difference, QString());
        else
            EXPECT_EQ(difference.section(QLatin1Char('\n'), 0, 0),
                      QStringLiteral("line %1, %2: %3").arg(line).arg(PacketName(c.recorded), fault));
    }
}

} // namespace
