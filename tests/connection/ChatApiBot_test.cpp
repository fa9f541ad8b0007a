// The chat API's client against the loopback chat API server, its waits on
// a virtual clock: what it sends for each line, what it tells for each
// message, and how it logs on, is refused, is dropped and comes back.
#include "ChatApiBot.h"
#include "ChatApiTestServer.h"
#include "ConnectionEvents.h"
#include "ConnectionPolicy.h"
#include "DataFiles.h"
#include "Eventually.h"
#include "SecretStore.h"
#include "VirtualScheduler.h"
#include "modINI.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace capi;
using Line = ChatApiTestServer::ReceivedLine;
using Mod = ChatApiTestServer::Moderation;

namespace {

const QString kKey = QStringLiteral("0123456789abcdef");
// The name the bot bears in the chat, tag included, for the account that is set up as "Quizzer".
const QString kSelf = QStringLiteral("[B]quizzer");
const QString kTls = QStringLiteral(BRAINWICK_FIXTURES "/tls/");
// Real milliseconds, for bytes to cross the loopback sockets. The bot's own waits run on the
// virtual clock and pass only when a test advances it.
constexpr int kWaitMs = 5000;

// Passes the bytes between the bot and the server until frozen; then
// nothing goes either way, as on a link whose far end hangs.
class FreezingProxy
{
public:
    explicit FreezingProxy(quint16 upstream) : m_upstream(upstream)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *down = m_server.nextPendingConnection()) {
                // The upstream socket is a child of the downstream one, so the deleteLater at the
                // bot's disconnect frees both.
                auto *up = new QTcpSocket(down);
                QObject::connect(down, &QTcpSocket::readyRead, up, [this, down, up] { pass(down, up); });
                QObject::connect(up, &QTcpSocket::readyRead, down, [this, down, up] { pass(up, down); });
                // Bytes the bot sends before the upstream link is open stay in the buffer of its
                // socket, as pass() moves nothing until then. No new readyRead need come for them,
                // so without this pass the start of the handshake could wait forever.
                QObject::connect(up, &QTcpSocket::connected, down, [this, down, up] { pass(down, up); });
                QObject::connect(down, &QTcpSocket::disconnected, down, &QObject::deleteLater);
                up->connectToHost(QHostAddress::LocalHost, m_upstream);
            }
        });
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    }
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1/v1/rpc/chat").arg(m_server.serverPort()); }
    void freeze() { m_frozen = true; }

private:
    void pass(QTcpSocket *from, QTcpSocket *to)
    {
        // While frozen the bytes are left unread and both sockets stay open, so neither end sees a
        // close, only silence.
        if (!m_frozen && to->state() == QAbstractSocket::ConnectedState)
            to->write(from->readAll());
    }
    QTcpServer m_server;
    quint16 m_upstream;
    bool m_frozen = false;
};

// The order of the members matters: server and bot hold the address of the clock and events refers
// to the bot, so each is built after what it uses and destroyed before it.
struct Loopback
{
    Loopback()
    {
        server.addKey(kKey, QStringLiteral("Quizzer"));
        server.setChannel(QStringLiteral("Op Trivia"));
        // Server and bot read the same virtual clock, so their ideas of the rate window cannot
        // drift apart.
        server.setClock([this] { return clock.now(); });
        // The server's pings only where a test asks for them.
        server.setPingIntervalMs(3600 * 1000);
        alice = server.addUser(QStringLiteral("Alice"), QStringLiteral("W2BN"));
        bob = server.addUser(QStringLiteral("Bob"), {}, {QStringLiteral("Speaker")});
        EXPECT_TRUE(server.listen());
        bot.setClock([this] { return clock.now(); });
        bot.setServer(server.url().toString());
        // The blanks and the line break are on purpose: a logon succeeds only if the bot trims
        // them off the key.
        bot.setPassword(QStringLiteral("  ") + kKey + QStringLiteral("\n"));
    }
    // Connects and waits until the users already there are told.
    void logOn()
    {
        bot.Connect();
        // The bot's own entry closes the list of users, so once it is logged Alice and Bob have
        // been told too.
        ASSERT_EVENTUALLY(events.log.contains(QStringLiteral("UserInChannel %1 2 TAHC TAHC").arg(kSelf)), kWaitMs);
    }
    // Until the server has answered everything the bot sent.
    void settle() { ASSERT_EVENTUALLY(!bot.Unsettled(), kWaitMs); }

    VirtualScheduler clock;
    ChatApiTestServer server{&clock};
    ChatApiBot bot{nullptr, &clock};
    ConnectionEvents events{bot};
    qint64 alice = 0;
    qint64 bob = 0;
};

} // namespace

TEST(ChatApiBotTest, LogsOnWithTheKeyAndTellsTheChannelAsTheBinaryClientDoes)
{
    Loopback net;
    // A home channel other than the key's, so that the logon has to say that the setting is not
    // used.
    net.bot.setHomeChannel(QStringLiteral("Clan Elsewhere"));
    net.logOn();
    // The full list in its order. The number behind a user's name is the flags: Bob's Speaker
    // gives 4, the bot's own entry has 2, and Alice has none. The product is the ProgramId read
    // backwards, W2BN as NB2W.
    EXPECT_EQ(net.events.log,
              (QStringList{"ServerConnecting", "ServerConnected", "LoggedOn [B]quizzer TAHC", "ChannelJoined Op Trivia 0",
                           "SendBacklog CAPI: The chat API put the bot in Op Trivia, the channel of its key; the home "
                           "channel Clan Elsewhere of the settings is not used with the chat API.",
                           "HomeChannelEntered",
                           // Products as the binary protocol gives them; a
                           // user without a ProgramId is a chat client.
                           "UserInChannel Alice 0 NB2W NB2W", "UserInChannel Bob 4 TAHC TAHC",
                           "UserInChannel [B]quizzer 2 TAHC TAHC"}));
    EXPECT_TRUE(net.bot.Connected());
    EXPECT_TRUE(net.bot.InHomeChannel());
    EXPECT_EQ(net.bot.HomeChannelInForce(), QStringLiteral("Op Trivia"));
    EXPECT_EQ(net.bot.Username(), kSelf);
    EXPECT_EQ(net.bot.Encoding().kind(), ChatEncoding::Utf8);
    // Callers ask Can() before they offer such an action; none of these four has a counterpart on
    // this connection.
    for (auto ability : {ChatConnection::Ability::ReadProfiles, ChatConnection::Ability::ChangeChannel,
                         ChatConnection::Ability::BanAbsentUsers, ChatConnection::Ability::ServerCommands})
        EXPECT_FALSE(net.bot.Can(ability));

    // The channel is the key's: asking for the home one sends nothing, and
    // the next logon does not say it again.
    net.bot.JoinHomeChannel();
    // Profiles cannot be read here, so the request is answered with a line in the log. That is the
    // second SendBacklog in the count at the end of the test.
    net.bot.RequestProfile(1, QStringLiteral("Alice"), {QStringLiteral("profile\\location")});
    net.bot.Disconnect();
    EXPECT_EQ(net.events.count("ServerDisconnected"), 1);
    EXPECT_EQ(net.events.count("HomeChannelLeft"), 1);
    // The server must have seen the old connection end before the next logon starts, so that the
    // two do not overlap.
    ASSERT_EVENTUALLY(net.server.clientCount() == 0, kWaitMs);
    EXPECT_EQ(net.events.count("ServerError"), 0);
    EXPECT_EQ(net.server.badFrames(), 0) << net.server.lastBadFrameError().toStdString();
    const int before = int(net.events.log.size());
    net.logOn();
    EXPECT_EQ(net.events.since(before).filter("Clan Elsewhere").size(), 0);
    // One note about the home channel and one about the profile. A third would mean that
    // JoinHomeChannel() spoke or that the second logon repeated the note.
    EXPECT_EQ(net.events.count("SendBacklog"), 2) << net.events.log.join('\n').toStdString(); // + the profile
}

// A frame behind one the service has not acknowledged yet goes at once, not
// when the acknowledgement comes.
TEST(ChatApiBotTest, ItsFramesLeaveWithoutWaitingForTheServicesAcknowledgement)
{
    Loopback net;
    net.logOn();
    int connected = 0;
    int quick = 0;
    // The bot does not hand out its socket, so the test looks for it among the bot's children and
    // asks for the option that turns off the delaying of small packets.
    for (QAbstractSocket *socket : net.bot.findChildren<QAbstractSocket *>()) {
        if (socket->state() != QAbstractSocket::ConnectedState)
            continue;
        ++connected;
        quick += socket->socketOption(QAbstractSocket::LowDelayOption).toInt() == 1;
    }
    // Exactly one must be found, or the comparison below would also pass with no socket at all, as
    // 0 equals 0.
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(quick, connected);
}

TEST(ChatApiBotTest, EachMessageOfTheServiceBecomesTheEventOfTheBinaryProtocol)
{
    struct Case
    {
        const char *name;
        std::function<void(Loopback &)> act;
        QStringList events;
    };
    const Case cases[] = {
        {"talk", [](Loopback &n) { n.server.userTalk("Alice", "hi \u00e9 \uff0f"); }, {"UserTalk Alice 0 hi \u00e9 \uff0f"}},
        {"emote", [](Loopback &n) { n.server.userEmote("Bob", "waves"); }, {"UserEmote Bob 4 waves"}},
        {"whisper", [](Loopback &n) { n.server.userWhisper("Alice", "psst"); }, {"WhisperReceived Alice 0 psst"}},
        {"the service's info", [](Loopback &n) { n.server.info("Welcome"); }, {"InfoText Welcome"}},
        {"the service's error", [](Loopback &n) { n.server.error("Nope"); }, {"ErrorText Nope"}},
        {"a join with a ProgramId", [](Loopback &n) { n.server.userJoin("Carol", "STAR"); },
         {"UserJoined Carol 0 (StarCraft) RATS"}},
        {"a join without one is a chat client", [](Loopback &n) { n.server.userJoin("Dave"); },
         {"UserJoined Dave 0 (Chat) TAHC"}},
        {"a leave", [](Loopback &n) { n.server.userLeave("Bob"); }, {"UserLeft Bob 4"}},
        {"a flags change is told by the events after it",
         [](Loopback &n) {
             // Changing the flags yields no event of its own. The new value, 2 for Moderator,
             // first shows in the talk that follows, which is why the case expects a single event.
             n.server.setUserFlags("Alice", {"Moderator"});
             n.server.userTalk("Alice", "now op");
         },
         {"UserTalk Alice 2 now op"}},
        {"the flags and attributes as documented, not as sent",
         [](Loopback &n) {
             // User 77 is new to the bot, so an update about it is told as a join. The flags are a
             // plain array and the attributes a list of key and value pairs; Admin gives 8.
             n.server.sendRaw(QStringLiteral(R"({"command":"Botapichat.UserUpdateEventRequest","request_id":9,)"
                                             R"("payload":{"user_id":77,"toon_name":"Erin","flags":["Admin"],)"
                                             R"("attributes":[{"key":"ProgramId","value":"W2BN"}]}})")
                                  .toUtf8());
             // Names the user by id alone, so the bot must have kept the name and flags from the
             // frame before.
             n.server.sendRaw(R"({"command":"Botapichat.MessageEventRequest","request_id":10,)"
                              R"("payload":{"user_id":77,"message":"x","type":"Channel"}})");
         },
         {"UserJoined Erin 8 (WarCraft II) NB2W", "UserTalk Erin 8 x"}},
        {"bytes of the code page are read as Windows-1252",
         [](Loopback &n) { n.server.userTalkBytes("Alice", "Cr\xe8me \x80"); }, {"UserTalk Alice 0 Cr\u00e8me \u20ac"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server and bot for each case, so that changed flags and new or departed users do
        // not reach the next one.
        Loopback net;
        net.logOn();
        const int before = int(net.events.log.size());
        c.act(net);
        // Waiting for at least the expected number and then a little longer lets the exact
        // comparison below also catch an event too many.
        ASSERT_EVENTUALLY(net.events.log.size() >= before + c.events.size(), kWaitMs);
        QTest::qWait(20); // nothing more follows
        EXPECT_EQ(net.events.since(before), c.events);
    }
}

TEST(ChatApiBotTest, EachLineGoesAsItsRequestAndOneWithoutAnEquivalentGoesNowhere)
{
    // Holds a fullwidth slash, a fraction slash, a division slash and letters outside
    // Windows-1252. All must arrive unchanged, although other text paths may have reason to
    // replace them.
    const QString hostile = QStringLiteral("a\uff0fb \u2044\u2215 Cr\u00e8me \u0141\u00f3d\u017a");
    struct Case
    {
        const char *name;
        QString line;
        QList<Line::Kind> kinds; // what the server heard
        QString text;
        QString to;
        QList<Mod::Kind> moderations;
        QString target;
        bool toldNotSent;
    };
    // Empty lists mean that the server must hear nothing of that sort. The names expected in "to"
    // and "target" are the channel's spelling, not what was typed: "/MSG bob" goes to Bob and
    // "/kick alice" hits Alice.
    const Case cases[] = {
        {"talk, never transliterated", hostile, {Line::Message}, hostile, {}, {}, {}, false},
        {"/me", "/me waves", {Line::Emote}, "waves", {}, {}, {}, false},
        {"/emote", "/emote bows", {Line::Emote}, "bows", {}, {}, {}, false},
        {"/w by the user's id", "/w Bob psst", {Line::Whisper}, "psst", "Bob", {}, {}, false},
        {"/msg in another letter case", "/MSG bob hi there", {Line::Whisper}, "hi there", "Bob", {}, {}, false},
        {"/whisper", "/whisper alice yo", {Line::Whisper}, "yo", "Alice", {}, {}, false},
        {"a name without its [B] tag", "/w quizzer note to self", {Line::Whisper}, "note to self", kSelf, {}, {}, false},
        {"/kick", "/kick alice", {}, {}, {}, {Mod::Kick}, "Alice", false},
        {"/ban", "/ban Bob spam", {}, {}, {}, {Mod::Ban}, "Bob", false},
        {"/unban by the toon name", "/unban Mallory", {}, {}, {}, {Mod::Unban}, "Mallory", false},
        {"/designate", "/designate Bob", {}, {}, {}, {Mod::Designate}, "Bob", false},
        {"a kick of somebody not in the channel", "/kick Nobody", {}, {}, {}, {}, {}, true},
        {"a whisper to somebody not in the channel", "/w Nobody hi", {}, {}, {}, {}, {}, true},
        {"/join", "/join Elsewhere", {}, {}, {}, {}, {}, true},
        {"/whois", "/whois Bob", {}, {}, {}, {}, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Loopback net;
        net.logOn();
        const int before = int(net.events.log.size());
        QSignalSpy heard(&net.server, &ChatApiTestServer::lineReceived);
        // The origin decides whether a leading slash is a command. An operator's line may be one;
        // the same text in a reply to a player is plain talk.
        const quint64 ticket = net.bot.SendFrom(c.line, LineOrigin::operatorLine());
        // Even a line that will go nowhere gets a ticket other than 0, so its sender can follow it
        // like the rest.
        ASSERT_NE(ticket, 0u);
        net.settle();
        // A line that goes nowhere is settled and left at once.
        EXPECT_FALSE(net.bot.Waiting(ticket));
        QTest::qWait(20);
        const QList<Line> lines = net.server.lines();
        // An assertion and not an expectation, because the loop below reads the expected kinds by
        // the same index.
        ASSERT_EQ(lines.size(), c.kinds.size());
        for (int i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines.at(i).kind, c.kinds.at(i));
            EXPECT_EQ(lines.at(i).text, c.text);
            EXPECT_EQ(lines.at(i).to, c.to);
            EXPECT_FALSE(lines.at(i).refused);
        }
        const QList<Mod> mods = net.server.moderations();
        ASSERT_EQ(mods.size(), c.moderations.size());
        for (int i = 0; i < mods.size(); ++i) {
            EXPECT_EQ(mods.at(i).kind, c.moderations.at(i));
            EXPECT_EQ(mods.at(i).name, c.target);
        }
        const QStringList told = net.events.since(before).filter("SendBacklog");
        EXPECT_EQ(told.size(), c.toldNotSent ? 1 : 0) << told.join('\n').toStdString();
        // Each line ends in one of two ways, sent or told as not sent, and never both. Either way
        // it leaves the queue exactly once, as the LineLeft count checks.
        EXPECT_EQ(net.events.since(before).filter("LineSent").size(), c.toldNotSent ? 0 : 1);
        EXPECT_EQ(net.events.since(before).filter("LineLeft").size(), 1);
        if (!c.to.isEmpty()) {
            EXPECT_TRUE(net.events.log.contains("WhisperSent " + c.to + " " + c.text));
        }
        EXPECT_EQ(net.server.badFrames(), 0) << net.server.lastBadFrameError().toStdString();
    }
}

// A whisper longer than a line is cut at blanks, never inside a character,
// and every piece is a whisper to the same user.
TEST(ChatApiBotTest, ALongWhisperGoesInPiecesThatAreEachAWhisper)
{
    Loopback net;
    net.logOn();
    QString text;
    // Each word takes 10 bytes in UTF-8 for its 5 characters, plus its number. Sixty words with
    // their 110 digits and 59 blanks make 769 bytes but only 469 characters, so a cut that counted
    // characters would show.
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("\u0141\u00f3d\u017a\uff0f%1 ").arg(i);
    text = text.trimmed();
    net.bot.Send(QStringLiteral("/w bob ") + text);
    // Pieces beyond the rate limit leave only when the virtual window moves on. The five rounds
    // are a ceiling: a queue that is stuck fails the wait below and does not loop forever.
    for (int i = 0; i < 5 && net.bot.Unsettled(); ++i) {
        net.settle();
        net.clock.advance(ChatApiRule{}.windowMs);
    }
    ASSERT_EVENTUALLY(!net.bot.Unsettled(), kWaitMs);
    QStringList pieces;
    for (const Line &line : net.server.lines()) {
        EXPECT_EQ(line.kind, Line::Whisper);
        EXPECT_EQ(line.to, QStringLiteral("Bob"));
        // The limit is in bytes of UTF-8 and covers the text of the whisper alone, since the
        // receiver travels in its own field.
        EXPECT_LE(line.text.toUtf8().size(), FloodRule{}.maxLineBytes);
        pieces << line.text;
    }
    EXPECT_GT(pieces.size(), 1);
    // Joining with one blank restores the text, so a cut takes away only the blank it falls on and
    // loses or repeats nothing.
    EXPECT_EQ(pieces.join(QLatin1Char(' ')), text);
}

// A reply carries players' text: whatever its first character looks like,
// it is talk, and never a kick, a ban or a whisper.
TEST(ChatApiBotTest, APlayersTextInAReplyIsOnlyEverAChatMessage)
{
    Loopback net;
    net.logOn();
    // Real commands, commands behind lookalike slashes, and one behind a leading blank. As
    // replies, all seven must reach the server as messages.
    const QStringList replies = {"/ban Alice", "\uff0fban Alice", "\u2044kick Alice", "\u2215w Bob x",
                                 " /kick Bob", "/me \u00e9", "/join Void"};
    for (const QString &text : replies)
        net.bot.SendFrom(text, LineOrigin::replyTo(QStringLiteral("Mallory"), text));
    // Seven replies may need more than one rate window, so the clock moves on by a window and a
    // second until all are heard, three times at most.
    for (int i = 0; i < 3 && net.server.lines().size() < replies.size(); ++i) {
        net.settle();
        net.clock.advance(ChatApiRule{}.windowMs + 1000);
    }
    ASSERT_EVENTUALLY(net.server.lines().size() == replies.size(), kWaitMs);
    for (const Line &line : net.server.lines()) {
        EXPECT_EQ(line.kind, Line::Message) << line.text.toStdString();
        // Looks at the frame itself too, so the check does not rest only on how the test server
        // sorts lines.
        EXPECT_TRUE(line.frame.contains("Botapichat.SendMessageRequest")) << line.frame.constData();
    }
    EXPECT_TRUE(net.server.moderations().isEmpty());
    // Alice is named by a ban and a kick above; that she is still in the channel shows that
    // neither took effect.
    EXPECT_TRUE(net.server.users().contains(QStringLiteral("Alice")));
}

TEST(ChatApiBotTest, ARefusedKeyIsFinalAndAKeyWithAllItsConnectionsWaits)
{
    struct Case
    {
        const char *name;
        // Gets a list to put further bots in, as a QObject can be neither copied nor moved; a
        // std::list builds each in place and leaves it there.
        std::function<void(Loopback &, std::list<ChatApiBot> &)> before;
        ChatConnection::Refusal kind;
        const char *says;
    };
    const Case cases[] = {
        {"a revoked key", [](Loopback &n, std::list<ChatApiBot> &) { n.server.revokeKey(kKey); },
         ChatConnection::Refusal::KeyRefused, "refused the API key"},
        {"a key with all its connections",
         [](Loopback &n, std::list<ChatApiBot> &others) {
             // Fills the key's allowance exactly, so that the bot under test is the first
             // connection too many.
             for (int i = 0; i < ChatApiRule{}.connectionsPerKey; ++i) {
                 ChatApiBot &other = others.emplace_back(nullptr, &n.clock);
                 other.setServer(n.server.url().toString());
                 other.setPassword(kKey);
                 other.Connect();
             }
             ASSERT_EVENTUALLY(n.server.chatClientCount() == ChatApiRule{}.connectionsPerKey, kWaitMs);
         },
         ChatConnection::Refusal::KeyBusy, "has all the connections it may have"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Loopback net;
        // Declared after the loopback and so destroyed before it: these bots use its clock.
        std::list<ChatApiBot> others;
        c.before(net, others);
        QSignalSpy refused(&net.bot, &ChatConnection::LogonRefused);
        net.bot.Connect();
        ASSERT_EVENTUALLY(refused.size() == 1, kWaitMs);
        // The signal carries the text first and the kind second. The kind is what tells a key that
        // is final from one that is only busy for now.
        EXPECT_EQ(refused.at(0).at(1).value<ChatConnection::Refusal>(), c.kind);
        EXPECT_TRUE(refused.at(0).at(0).toString().contains(QLatin1String(c.says)));
        EXPECT_EQ(net.events.of("ErrorText").size(), 1);
        EXPECT_EQ(net.events.count("ServerDisconnected"), 1);
        EXPECT_FALSE(net.bot.Connected());
    }
}

// Trouble of the moment at the logon is no refusal: the policy backs off and
// tries again.
TEST(ChatApiBotTest, ARateLimitOrTimeoutAtTheLogonDropsTheConnectionWithoutARefusal)
{
    for (const Status status : {kRateLimited, kTimedOut}) {
        SCOPED_TRACE(status.code);
        Loopback net;
        // Only the next connect is refused, with a status that says nothing about the key.
        net.server.refuseNextConnects(1, status);
        net.bot.Connect();
        ASSERT_EVENTUALLY(net.events.count("ServerDisconnected") == 1, kWaitMs);
        // Told as a connection error and not as a refusal. A LogonRefused here would present a
        // passing trouble as a fault of the key.
        EXPECT_EQ(net.events.count("ServerError"), 1);
        EXPECT_EQ(net.events.count("LogonRefused"), 0);
        EXPECT_EQ(net.events.count("HomeChannelEntered"), 0);
    }
}

// The policy refuses this before the bot gets it; the bot refuses it too.
TEST(ChatApiBotTest, TheKeyNeverTravelsInTheClearToAnotherMachineUnlessAllowed)
{
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        VirtualScheduler clock;
        ChatApiBot bot{nullptr, &clock};
        ConnectionEvents events{bot};
        ConnectionSettings settings;
        settings.allowPlainChatApi = allowed;
        bot.setConnectionSettings(settings);
        // Names under .invalid are reserved and never resolve, so the run that is allowed to
        // connect still reaches no real machine.
        bot.setServer(QStringLiteral("ws://chat.example.invalid/v1/rpc/chat"));
        bot.setPassword(kKey);
        bot.Connect();
        // Read right after Connect() without a wait: the refusal comes within the call itself,
        // before a connection is tried. In the allowed run the attempt is still open at this
        // point, so both counts are 0.
        EXPECT_EQ(events.count("LogonRefused"), allowed ? 0 : 1) << events.log.join('\n').toStdString();
        EXPECT_EQ(events.count("ServerDisconnected"), allowed ? 0 : 1);
        bot.Disconnect();
    }
}

TEST(ChatApiBotTest, TheQueueKeepsToTheRateLimitAndARefusedLineGoesAgainInOrder)
{
    Loopback net;
    ChatApiRule rule;
    // The server enforces the same rule that the bot keeps to, so a line sent too early would come
    // back as refused.
    net.server.setRule(rule);
    net.logOn();
    // More lines than the window takes: the rest wait for it, and the
    // server refuses none of them.
    for (int i = 1; i <= rule.requests + 2; ++i)
        net.bot.SendOwn(QStringLiteral("line %1").arg(i));
    ASSERT_EVENTUALLY(net.server.lines().size() == rule.requests, kWaitMs);
    // The two lines still queued do not count as unsettled: the clock stands still here, so this
    // wait could not end if they did.
    net.settle();
    QTest::qWait(20);
    EXPECT_EQ(net.server.lines().size(), rule.requests);
    // One full window on, the two lines left over may go, and nothing but the clock was needed to
    // release them.
    net.clock.advance(rule.windowMs);
    ASSERT_EVENTUALLY(net.server.lines().size() == rule.requests + 2, kWaitMs);
    for (const Line &line : net.server.lines())
        EXPECT_FALSE(line.refused);

    // The service refuses two for its rate anyway: they go again, in the
    // order they first went, once the window allows.
    net.clock.advance(rule.windowMs);
    // The server turns down the next two requests whatever their rate, so "a" and "b" fail while
    // "c", sent behind them, gets through.
    net.server.refuseNextRequests(2, kRateLimited);
    for (const char *text : {"a", "b", "c"})
        net.bot.SendOwn(QLatin1String(text));
    ASSERT_EVENTUALLY(net.server.lines().size() == rule.requests + 5, kWaitMs);
    // The server lists refused attempts as well, so the two repeats bring the count from requests
    // + 5 to requests + 7. The clock moves by a second at a time, with real time between for the
    // answers to arrive.
    for (int i = 0; i < 30 && net.server.lines().size() < rule.requests + 7; ++i) {
        QTest::qWait(10);
        net.clock.advance(1000);
    }
    ASSERT_EVENTUALLY(!net.bot.Unsettled(), kWaitMs);
    const QList<Line> last = net.server.lines().mid(rule.requests + 2);
    ASSERT_EQ(last.size(), 5);
    // The fourth entry is the second try of "a" and the first entry its first; they must lie at
    // least one window apart.
    EXPECT_GE(last.at(3).ms, last.at(0).ms + rule.windowMs) << "not before the window allows";
    QStringList heard;
    for (const Line &line : last)
        heard << (line.refused ? QStringLiteral("refused ") : QString()) + line.text;
    // "c" was already on its way when the refusals came, so it stays ahead. The two repeats keep
    // their own order behind it.
    EXPECT_EQ(heard, (QStringList{"refused a", "refused b", "c", "a", "b"}));
    EXPECT_EQ(net.events.count("ErrorText"), 0);

    // Any other refusal is told, and the line is not said again.
    net.clock.advance(rule.windowMs);
    // A status that has nothing to do with the rate: repeating the same line could not help.
    net.server.refuseNextRequests(1, kBadRequest);
    const quint64 ticket = net.bot.SendFrom(QStringLiteral("d"), LineOrigin::game());
    ASSERT_EVENTUALLY(net.events.count("ErrorText") == 1, kWaitMs);
    EXPECT_TRUE(net.events.of("ErrorText").at(0).contains("status 8/2")) << net.events.of("ErrorText").at(0).toStdString();
    net.clock.advance(rule.windowMs);
    QTest::qWait(20);
    EXPECT_FALSE(net.bot.Unsettled());
    EXPECT_FALSE(net.bot.Waiting(ticket));
    // One more than the requests + 7 from before: "d" was heard once, and a whole further window
    // brought no repeat.
    EXPECT_EQ(net.server.lines().size(), rule.requests + 8);
}

TEST(ChatApiBotTest, TheBotAnswersTheServersPingsAndDropsAServiceThatStopsAnswering)
{
    {
        SCOPED_TRACE("the server's pings");
        Loopback net;
        net.server.setPingIntervalMs(12000);
        net.logOn();
        for (int i = 1; i <= 3; ++i) {
            net.clock.advance(12000);
            // Each pong is awaited before the clock moves again, so that the next ping does not
            // find the last one still unanswered.
            ASSERT_EVENTUALLY(net.server.pongsReceived() == i, kWaitMs);
        }
        EXPECT_EQ(net.server.unansweredPingDrops(), 0);
        EXPECT_EQ(net.server.chatClientCount(), 1);
        EXPECT_EQ(net.events.count("ServerDisconnected"), 0);
    }
    {
        SCOPED_TRACE("a quiet service that answers the bot's ping");
        Loopback net;
        net.logOn();
        QTest::qWait(20);
        // After this long with nothing heard, the bot sends a ping of its own and starts the
        // shorter wait for its answer.
        net.clock.advance(ChatApiBot::kSilenceMs);
        // The pong is heard: the next wait is the silence's again.
        ASSERT_EVENTUALLY(net.clock.nextDue() == net.clock.now() + ChatApiBot::kSilenceMs, kWaitMs);
        // Had the pong not been heard, the wait for it would end here and drop the connection.
        net.clock.advance(ChatApiBot::kProbeAnswerMs);
        QTest::qWait(20);
        EXPECT_EQ(net.events.count("ServerError"), 0);
        EXPECT_TRUE(net.bot.Connected());
    }
    struct Case
    {
        const char *name;
        bool inChat; // frozen once in the channel, else as soon as the link is open
        qint64 afterMs;
        qint16 error;
    };
    // In the chat the bot first waits out the silence and then the answer to its ping, so the two
    // times add up. In the logon a single limit runs, with an error number of its own.
    const Case cases[] = {
        {"silent in the chat: pinged, then dropped", true, ChatApiBot::kSilenceMs + ChatApiBot::kProbeAnswerMs,
         ChatApiBot::kSilentServerError},
        {"silent in the logon", false, ChatApiBot::kLogonTimeoutMs, ChatApiBot::kLogonTimeoutError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Loopback net;
        FreezingProxy proxy(net.server.port());
        net.bot.setServer(proxy.url());
        if (c.inChat) {
            net.logOn();
            proxy.freeze();
        } else {
            // Freezing within the signal stops the link after it has opened but before the logon
            // can be answered.
            QObject::connect(&net.bot, &ChatConnection::ServerConnected, [&proxy] { proxy.freeze(); });
            net.bot.Connect();
            ASSERT_EVENTUALLY(net.events.count("ServerConnected") == 1, kWaitMs);
        }
        QTest::qWait(20);
        // Stops one millisecond short of the limit, where nothing may have happened yet; the last
        // millisecond must then bring the error. This pins the limit exactly.
        net.clock.advance(c.afterMs - 1);
        QTest::qWait(20);
        EXPECT_EQ(net.events.count("ServerError"), 0);
        net.clock.advance(1);
        // Needs no wait in real time, as the timeout runs within the advance of the virtual clock.
        ASSERT_EQ(net.events.of("ServerError").size(), 1);
        EXPECT_TRUE(net.events.of("ServerError").at(0).startsWith("ServerError " + QString::number(c.error)))
            << net.events.of("ServerError").at(0).toStdString();
        EXPECT_EQ(net.events.count("ServerDisconnected"), 1);
    }
}

TEST(ChatApiBotTest, WssChecksTheCertificateAndNeverWavesAFailureThrough)
{
    QFile ca(kTls + "ca.pem");
    ASSERT_TRUE(ca.open(QIODevice::ReadOnly));
    const QList<QSslCertificate> cas = QSslCertificate::fromData(ca.readAll(), QSsl::Pem);
    // Server and certificate are the same in both runs; only the bot's knowledge of the CA
    // differs, so the outcome hangs on that check alone.
    for (bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "with the test CA" : "without it");
        Loopback net;
        ASSERT_TRUE(net.server.listenSecure(kTls + "server.pem", kTls + "server.key"));
        // The loopback gave the bot the address of the plain listener, so it must be told the
        // secure one.
        net.bot.setServer(net.server.url().toString());
        if (trusted) {
            net.bot.setCaCertificates(cas);
            net.logOn();
            continue;
        }
        QSignalSpy authenticated(&net.server, &ChatApiTestServer::authenticated);
        QSignalSpy refused(&net.bot, &ChatConnection::LogonRefused);
        net.bot.Connect();
        ASSERT_EVENTUALLY(refused.size() == 1, kWaitMs);
        // A kind of its own, so the failure is not mistaken for a refused key.
        EXPECT_EQ(refused.at(0).at(1).value<ChatConnection::Refusal>(), ChatConnection::Refusal::Certificate);
        ASSERT_EQ(net.events.of("ErrorText").size(), 1);
        EXPECT_TRUE(net.events.of("ErrorText").at(0).contains("certificate"));
        // The server saw no authentication, so the key was not accepted over a link whose
        // certificate failed the check.
        EXPECT_EQ(authenticated.size(), 0);
        EXPECT_EQ(net.events.count("LoggedOn"), 0);
    }
}

TEST(ChatApiBotTest, WhatTheBotCannotUseIsOneLineOfTheLogAndActsOnNothing)
{
    struct Case
    {
        const char *name;
        QByteArray frame;
    };
    // Besides broken JSON and wrong fields, this holds well-formed frames that do not fit: ids
    // never announced, an answer to a request never made, and a command that only a client may
    // send.
    const Case cases[] = {
        {"not JSON", "{\"command\":"},
        {"an unknown command", R"({"command":"Botapichat.FrobnicateEventRequest","request_id":5,"payload":{}})"},
        {"a user never announced",
         R"({"command":"Botapichat.MessageEventRequest","request_id":5,"payload":{"user_id":999,"message":"x","type":"Channel"}})"},
        {"a leave of a user never announced",
         R"({"command":"Botapichat.UserLeaveEventRequest","request_id":5,"payload":{"user_id":999}})"},
        {"an answer to no request", R"({"command":"Botapichat.SendMessageResponse","request_id":4242,"payload":{}})"},
        {"a field missing", R"({"command":"Botapichat.MessageEventRequest","request_id":5,"payload":{"user_id":1,"type":"Channel"}})"},
        {"a field of the wrong type",
         R"({"command":"Botapichat.MessageEventRequest","request_id":5,"payload":{"user_id":"one","message":"x","type":"Channel"}})"},
        {"a request of a client's", R"({"command":"Botapichat.SendMessageRequest","request_id":5,"payload":{"message":"x"}})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Loopback net;
        net.logOn();
        const int before = int(net.events.log.size());
        net.server.sendRaw(c.frame);
        ASSERT_EVENTUALLY(net.events.log.size() > before, kWaitMs);
        QTest::qWait(20);
        const QStringList after = net.events.since(before);
        // Exactly one line, and it must be the note in the log: a frame like this may not also
        // show up as talk or as a leave.
        ASSERT_EQ(after.size(), 1) << after.join('\n').toStdString();
        EXPECT_TRUE(after.at(0).startsWith("SendBacklog CAPI: Ignored")) << after.at(0).toStdString();
        EXPECT_TRUE(net.bot.Connected());
    }

    // A flood of it is counted, not told line by line.
    Loopback net;
    net.logOn();
    const int before = int(net.events.log.size());
    for (int i = 0; i < 50; ++i)
        net.server.sendRaw("junk");
    // Frames arrive in the order they were sent, so once this talk is heard all fifty before it
    // have been dealt with. It also shows that the flood does not drown real messages.
    net.server.userTalk("Alice", "after the junk");
    ASSERT_EVENTUALLY(net.events.log.contains("UserTalk Alice 0 after the junk"), kWaitMs);
    // The extra one is Alice's talk; the rest of the junk is only counted.
    EXPECT_EQ(net.events.since(before).size(), ChatApiBot::kJunkLinesPerWindow + 1);
    net.clock.advance(ChatApiBot::kJunkWindowMs);
    net.server.sendRaw("junk");
    // Of the 50 frames 3 were told one by one, which leaves 47. The number in the text follows
    // from kJunkLinesPerWindow, so a change of that limit or of the loop above must be carried
    // over here.
    ASSERT_EVENTUALLY(net.events.log.filter("47 more").size() == 1, kWaitMs);
}

TEST(ChatApiBotTest, ABrokenStreamEndsTheConnection)
{
    Loopback net;
    net.logOn();
    // One byte over the largest frame allowed. Unlike junk of a normal size, which is ignored,
    // this ends the connection with an error number of its own.
    net.server.sendRaw(QByteArray(kMaxFrameBytes + 1, 'x'));
    ASSERT_EVENTUALLY(net.events.count("ServerDisconnected") == 1, kWaitMs);
    ASSERT_EQ(net.events.of("ServerError").size(), 1);
    EXPECT_TRUE(net.events.of("ServerError").at(0).startsWith(
        "ServerError " + QString::number(ChatApiBot::kBrokenMessageError)));
}

// Through the connection policy, as the program runs it: a close by the
// service, and the end of the bot's chat by a kick, are told and followed
// by a new logon.
TEST(ChatApiBotTest, TheBotComesBackAfterTheServiceClosesOrEndsItsChat)
{
    struct Case
    {
        const char *name;
        std::function<void(ChatApiTestServer &)> end;
        // A part of the log line that must appear for this end, so that the user learns why the
        // bot was gone.
        const char *told;
    };
    const Case cases[] = {
        {"a close", [](ChatApiTestServer &s) { s.closeClients(); }, "ServerError"},
        {"the chat ended", [](ChatApiTestServer &s) { s.endChat(kKey); }, "ErrorText The chat API ended the bot's chat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Loopback net;
        QTemporaryDir dir;
        DataFiles files{dir.path()};
        // The policy takes the name and the server from the settings file and the key from the
        // secret store, so the test supplies both in a directory of its own.
        WriteINI("BotSettings", "Username", "Quizzer", files.configFile());
        WriteINI("BotSettings", "Server", net.server.url().toString(), files.configFile());
        MemorySecretStore store;
        store.entries.insert(PasswordEntryName(dir.path()), kKey);
        // The function at the end returns a fixed 0.5, so the wait before the next try is the same
        // in every run and advancing by kFirstWaitMs is enough. The policy is declared last
        // because it uses everything above it.
        ConnectionPolicy policy{net.bot, files, store, net.clock, [] { return 0.5; }};
        policy.connectNow();
        ASSERT_EVENTUALLY(policy.state() == ConnectionPolicy::State::Online && net.bot.InHomeChannel(), kWaitMs);
        c.end(net.server);
        // The policy must have noticed the end and set its wait before the clock moves, or the
        // advance would pass with nothing to release.
        ASSERT_EVENTUALLY(policy.state() == ConnectionPolicy::State::Waiting, kWaitMs);
        EXPECT_FALSE(net.events.log.filter(QLatin1String(c.told)).isEmpty()) << net.events.log.join('\n').toStdString();
        net.clock.advance(ConnectionPolicy::kFirstWaitMs);
        // One client at the server, not two: the new connection is there and the old one is gone.
        ASSERT_EVENTUALLY(net.server.chatClientCount() == 1 && net.bot.InHomeChannel(), kWaitMs);
        EXPECT_EQ(net.events.count("LoggedOn"), 2);
        // Neither end counts as a refusal, even when the service itself ended the chat; otherwise
        // the second logon could not be expected.
        EXPECT_EQ(net.events.count("LogonRefused"), 0);
    }
}
