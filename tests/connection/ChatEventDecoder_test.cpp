// What the decoder makes of the server's chat events, without a socket.
#include "ChatEventDecoder.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace bnet;

namespace {

// Writes down what the decoder says, one entry a call, in order.
class RecordingSink : public ChatEventSink
{
public:
    // Flags, ping and stat text are dropped here and in the overrides below, so a wrong number
    // passed by the decoder would go unnoticed by these tests.
    void userInChannel(const QString &name, qint32, const QString &, qint32, const QString &code) override
    {
        // The two-string form of arg fills both places in one pass, so a name that itself holds %2
        // is not filled in again.
        said << QStringLiteral("in %1 %2").arg(name, code);
    }
    void userJoined(const QString &name, qint32, const QString &joinText, qint32, const QString &) override
    {
        said << QStringLiteral("joined %1 %2").arg(name, joinText);
    }
    void userLeft(const QString &name, qint32, qint32) override { said << QStringLiteral("left ") + name; }
    void userTalk(const QString &name, qint32, const QString &text, qint32) override
    {
        said << QStringLiteral("talk %1: %2").arg(name, text);
    }
    void userEmote(const QString &name, qint32, const QString &text, qint32) override
    {
        said << QStringLiteral("emote %1: %2").arg(name, text);
    }
    // Whispers leave no entry, so no expectation on the log can notice one.
    void whisperReceived(const QString &, qint32, const QString &, qint32) override {}
    void whisperSent(const QString &, qint32, const QString &, qint32) override {}
    void infoText(const QString &text) override { said << QStringLiteral("info ") + text; }
    void noticeText(const QString &text) override { said << QStringLiteral("notice ") + text; }
    void channelEntered(const QString &channel, qint32) override { said << QStringLiteral("entered ") + channel; }
    void movingOut(const QString &reason) override { said << QStringLiteral("moving out: ") + reason; }
    void joinRefused(const QString &what) override { said << QStringLiteral("refused ") + what; }
    void errorText(const QString &text, ErrorKind kind, const QString &) override
    {
        // Indexed by the enum's value, so this order must match ErrorKind: 0 is quota, 1 too
        // quick, 2 other. A kind added there needs an entry here, or the lookup reads past the
        // end.
        const char *kinds[] = {"quota", "too quick", "other"};
        said << QStringLiteral("error(%1) %2").arg(QLatin1String(kinds[int(kind)]), text);
    }
    bool profileData(const QString &key, const QString &value) override
    {
        said << QStringLiteral("profile %1=%2").arg(key, value);
        // The entry is written before the answer is given, so the value at which the sink says
        // stop still appears in the log.
        return keepGoing;
    }

    QStringList said;
    bool keepGoing = true;
};

// Name and text are raw bytes as the server would send them, so the decoding is tested too. Fields
// not set here keep the defaults of ChatEvent.
ChatEvent event(quint32 id, const QByteArray &name, const QByteArray &text)
{
    ChatEvent e;
    e.eventId = id;
    e.username = name;
    e.text = text;
    return e;
}

} // namespace

TEST(ChatEventDecoder, TellsWhatEachEventMeansForTheBot)
{
    // The first case spells the name with a small b and still expects a move, so the match must
    // ignore letter case.
    const QString me = QStringLiteral("Brainwick");
    // Each case lists the whole log in order: a kick of the bot must give "moving out" before
    // "info", and an empty list means no call that the sink records. The bytes cover both
    // encodings: ef bc 8f is valid UTF-8 and becomes one character, while the lone e9 in "Op
    // \xe9lite" is not and is expected as the single-byte é.
    const struct
    {
        const char *name;
        ChatEvent event;
        QStringList said;
    } cases[] = {
        {"the bot kicked: it is about to be moved out", event(EID_INFO, "", "brainwick has been kicked by Op."),
         {QStringLiteral("moving out: brainwick has been kicked by Op."),
          QStringLiteral("info brainwick has been kicked by Op.")}},
        {"the bot banned", event(EID_INFO, "", "Brainwick has been banned by Op (spam)."),
         {QStringLiteral("moving out: Brainwick has been banned by Op (spam)."),
          QStringLiteral("info Brainwick has been banned by Op (spam).")}},
        // Names that only look like the bot's, with characters that change
        // on the way: another user, no move.
        {"a user named like the bot plus more", event(EID_INFO, "", "BrainwickFan has been kicked by Op."),
         {QStringLiteral("info BrainwickFan has been kicked by Op.")}},
        {"a fullwidth look-alike", event(EID_INFO, "", "Brainwick\xef\xbc\x8f has been kicked by Op."),
         {QStringLiteral("info Brainwick\uff0f has been kicked by Op.")}},
        {"a kick said by a user, not the server", event(EID_TALK, "Eve", "Brainwick has been kicked by Op."),
         {QStringLiteral("talk Eve: Brainwick has been kicked by Op.")}},
        {"the quota refused a line", event(EID_ERROR, "", "Your message quota has been exceeded!"),
         {QStringLiteral("error(quota) Your message quota has been exceeded!")}},
        {"commands too quick",
         event(EID_ERROR, "", "You are sending commands to the server too quickly and are being disconnected."),
         {QStringLiteral("error(too quick) You are sending commands to the server too quickly and are being "
                         "disconnected.")}},
        {"another error", event(EID_ERROR, "", "You are banned from that channel."),
         {QStringLiteral("error(other) You are banned from that channel.")}},
        {"a full channel without its name", event(EID_CHANNELFULL, "", ""),
         {QStringLiteral("refused The channel is full.")}},
        {"a restricted channel", event(EID_CHANNELRESTRICTED, "", "Op \xe9lite"),
         {QStringLiteral("refused The channel Op \u00e9lite is restricted.")}},
        {"a channel entered, cut lines joined", event(EID_CHANNEL, "Brainwick", "Tri\nvia"),
         {QStringLiteral("entered Tri via")}},
        {"a join with a product", event(EID_JOIN, "Ann\xe2\x81\x84", "PXES 0 0"),
         {QStringLiteral("joined Ann\u2044 (StarCraft Brood War)")}},
        {"a flags update says nothing", event(EID_USERFLAGS, "Ann", ""), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new sink and decoder for each case, so nothing one event leaves behind can colour the
        // next.
        RecordingSink sink;
        ChatEventDecoder decoder(sink, me);
        decoder.chatEvent(c.event);
        EXPECT_EQ(sink.said, c.said) << qPrintable(sink.said.join(QLatin1String(" | ")));
    }
}

// Only the answers to the profile reads it was told of are its own; the
// rest (the reads behind the lines, the probe's) go on to the liveness rules.
TEST(ChatEventDecoder, AnswersOnlyTheProfileReadsItWasToldOf)
{
    RecordingSink sink;
    const QString me = QStringLiteral("Brainwick");
    ChatEventDecoder decoder(sink, me);
    // The order of the keys matters: a reply carries only values, and they are matched to these
    // keys by position.
    decoder.profileRequested(5, {QStringLiteral("profile\\location"), QStringLiteral("profile\\description")});
    ReadUserDataReply reply;
    reply.accountCount = 1;
    // One account times two keys makes two values expected, yet the list set below holds three.
    reply.keyCount = 2;
    reply.requestId = 6;
    EXPECT_FALSE(decoder.userData(reply)) << "a read it was not told of";
    reply.requestId = 5;
    // The literal is split before "b" because a hex escape takes in every hex digit that follows,
    // and b is one. The fc in the first value is a single-byte ü, not UTF-8.
    reply.values = {"Z\xfcrich", "a\xef\xbc\x8f" "b", "a second account's value"};
    sink.keepGoing = false; // the connection closes at the first value
    // True means the reply was the decoder's own, even though the sink stopped it after the first
    // value.
    EXPECT_TRUE(decoder.userData(reply));
    // Comparing the whole log also shows that the reply with id 6 reported nothing and that no
    // value followed the refused one.
    EXPECT_EQ(sink.said, QStringList{QStringLiteral("profile profile\\location=Z\u00fcrich")});
    // Request 5 is used up by its first reply, even one cut short, so the same id is no longer
    // claimed.
    EXPECT_FALSE(decoder.userData(reply)) << "answered already";
}
