// The component against the loopback server, in-process.
#include "BnetHash.h"
#include "BnetTestServer.h"
#include "CleanSlateBot.h"
#include "ConnectionSettings.h"
#include "DeadLink.h"
#include "VirtualScheduler.h"
#include "modINI.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#if defined(Q_OS_LINUX)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

using namespace bnet;

namespace {

// Both sides take the account from these two: the server registers it and the bot logs on with it.
// TearDown searches the collected texts for the password, so it has to be a word that no ordinary
// message contains.
const QString kAccount = QStringLiteral("Brainwick");
const QString kPassword = QStringLiteral("Secret1");

// Waits (not a timing assertion): true once `done` holds.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    // The condition is tested before the time, so one that already holds returns true at once, and
    // one that never holds costs the test the full timeout.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        // qWait runs the event loop. Server and bot share this thread, so a plain sleep would
        // stall both and the condition could never come true.
        QTest::qWait(5);
    }
    return true;
}

// A spy counts from its creation, so create it before the action that is to fire the signal. More
// signals than asked for also end the wait; a test that needs an exact number checks count()
// afterwards.
bool waitCount(QSignalSpy &spy, int count, int timeoutMs = 10000)
{
    return waitUntil([&] { return spy.count() >= count; }, timeoutMs);
}

// The lines the channel heard: those the server took.
QStringList takenBy(const BnetTestServer &server)
{
    QStringList taken;
    for (const BnetTestServer::ReceivedLine &line : server.lines())
        if (!line.refused)
            taken << line.text;
    return taken;
}

class BotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server must listen before the bot is configured, because the port put into the bot's
        // address is known only from then on.
        ASSERT_TRUE(server.listen());
        server.addAccount(kAccount, kPassword);
        bot.setServer(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        bot.setUsername(kAccount);
        bot.setPassword(kPassword);
        // enterChannel waits for exactly this name; a test that connects with another home channel
        // has to do its own waiting.
        bot.setHomeChannel(QStringLiteral("Trivia"));
        // Every text the operator could see, to prove the password stays out.
        auto keep = [this](const QString &t) { texts << t; };
        QObject::connect(&bot, &CleanSlateBot::ErrorText, keep);
        QObject::connect(&bot, &CleanSlateBot::InfoText, keep);
        QObject::connect(&bot, &CleanSlateBot::NoticeText, keep);
        // ServerError carries a code before its text, so it needs a lambda of its own instead of
        // `keep`.
        QObject::connect(&bot, &CleanSlateBot::ServerError, [this](qint16, const QString &t) { texts << t; });
    }

    void TearDown() override
    {
        // The check runs after each test of this fixture, whatever the test was about. Letter case
        // is ignored, so a lower-cased copy of the password in a message would fail as well.
        for (const QString &t : std::as_const(texts))
            EXPECT_FALSE(t.contains(kPassword, Qt::CaseInsensitive)) << qPrintable(t);
    }

    // Puts both sides on one clock running `scale` times faster than real
    // time, so the flood spacing takes a fraction of its real duration.
    void runFast(double scale = 20)
    {
        // The lambda below is handed to bot and server and outlives this call, so it shares
        // ownership of the timer. One timer for both also gives them the same zero point.
        auto elapsed = std::make_shared<QElapsedTimer>();
        elapsed->start();
        // At the default scale, 50 ms of real time read as 1000 ms. Timeouts given to waitUntil
        // stay in real time.
        auto clock = [elapsed, scale] { return qint64(elapsed->elapsed() * scale); };
        // The bot gets the scale besides the clock, the server the clock alone. Both must run on
        // the same one: a bot spacing its lines by fast time would break the flood rule of a
        // server counting real time.
        bot.setClock(clock, scale);
        server.setClock(clock);
    }

    // Connects and waits until the bot is in its home channel.
    bool enterChannel()
    {
        // Created afresh on each call and before Connect, so a join from an earlier connection
        // cannot satisfy the wait.
        QSignalSpy joined(&bot, &CleanSlateBot::ChannelJoined);
        bot.Connect();
        // The last join is compared, not the first: the bot passes through a product channel
        // before it reaches home.
        return waitUntil([&] {
            return !joined.isEmpty() && joined.last().at(0).toString() == QLatin1String("Trivia");
        });
    }

    QStringList takenLines() const { return takenBy(server); }

    BnetTestServer server;
    CleanSlateBot bot;
    QStringList texts;
};

} // namespace

// ---- logon -----------------------------------------------------------------

TEST_F(BotTest, LogsOnAsEveryProduct)
{
    const struct
    {
        const char *product;
        quint32 exeVersion;
        const char *exeInfo;
    } cases[] = {
        {"RATS", 0x01100101, "StarCraft.exe 01/09/09 22:57:43 1220608"},
        {"PXES", 0x01100101, "StarCraft.exe 01/09/09 22:57:43 1220608"},
        {"VD2D", 0x010E0300, "Game.exe 05/31/16 19:02:32 3614696"},
        {"NB2W", 0x02000201, "Warcraft II BNE.exe 05/21/01 21:52:22 712704"},
    };
    // One bot and one server go through the whole table, a connection per row. The spies are
    // created inside the loop so that each count starts from zero.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.product);
        bot.setProduct(QString::fromLatin1(c.product));
        QSignalSpy connecting(&bot, &CleanSlateBot::ServerConnecting);
        QSignalSpy connected(&bot, &CleanSlateBot::ServerConnected);
        QSignalSpy loggedOn(&bot, &CleanSlateBot::LoggedOn);
        QSignalSpy serverLogon(&server, &BnetTestServer::loggedOn);
        QSignalSpy joined(&bot, &CleanSlateBot::ChannelJoined);
        ASSERT_TRUE(enterChannel());
        EXPECT_EQ(connecting.count(), 1);
        EXPECT_EQ(connected.count(), 1);
        ASSERT_EQ(loggedOn.count(), 1);
        EXPECT_EQ(loggedOn.first(), (QVariantList{kAccount, QString::fromLatin1(c.product)}));
        ASSERT_EQ(serverLogon.count(), 1);
        EXPECT_EQ(serverLogon.first().at(1).toString(), QString::fromLatin1(c.product));
        EXPECT_TRUE(bot.Connected());
        EXPECT_EQ(server.lastAuthCheck().exeVersion, c.exeVersion);
        EXPECT_EQ(server.lastAuthCheck().exeInfo, QByteArray(c.exeInfo));
        // The fixture sets no CD key, so the version check has to go out with an empty key list.
        EXPECT_TRUE(server.lastAuthCheck().keys.isEmpty());
        EXPECT_EQ(server.lastPingEcho(), server.lastPingSent()) << "the ping before the logon answer is echoed";
        // first the product channel, then home
        ASSERT_EQ(joined.count(), 2);

        QSignalSpy disconnected(&bot, &CleanSlateBot::ServerDisconnected);
        bot.Disconnect();
        // Counted without running the event loop in between: Disconnect has to emit the signal
        // before it returns.
        EXPECT_EQ(disconnected.count(), 1);
        EXPECT_FALSE(bot.Connected());
        // The server learns of the hang-up only through the event loop. Waiting for it here keeps
        // the old client from overlapping with the next row's.
        ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 0; }));
    }
}

TEST_F(BotTest, RefusedLogonsAreExplainedThenDisconnected)
{
    using Cause = CleanSlateBot::Refusal;
    const struct
    {
        const char *name;
        std::function<void(BnetTestServer &, CleanSlateBot &)> arrange;
        const char *expected;
        Cause cause;
    } cases[] = {
        {"wrong password", [](BnetTestServer &, CleanSlateBot &b) { b.setPassword(QStringLiteral("Wrong1")); },
         "wrong password", Cause::WrongPassword},
        {"no such account", [](BnetTestServer &, CleanSlateBot &b) { b.setUsername(QStringLiteral("Nobody")); },
         "does not exist", Cause::NoSuchAccount},
        // The server's reason as sent, a sentence once, not "closed" whatever it was.
        {"logged on elsewhere", [](BnetTestServer &s, CleanSlateBot &) { s.closeAccount(kAccount, QStringLiteral("This account is already logged in.")); },
         "Logon refused for the account \"Brainwick\": This account is already logged in.", Cause::Other},
        {"locked", [](BnetTestServer &s, CleanSlateBot &) { s.closeAccount(kAccount, QStringLiteral("Locked by admin")); },
         "Logon refused for the account \"Brainwick\": Locked by admin.", Cause::Other},
        {"version refused", [](BnetTestServer &s, CleanSlateBot &) { s.setRefuseVersion(true); }, "game version",
         Cause::VersionOrKey},
        {"key in use", [](BnetTestServer &s, CleanSlateBot &) { s.setAuthCheckResult(0x201, QStringLiteral("Brainwick")); },
         "Logon failed: The CD key is in use (Brainwick).", Cause::KeyInUse},
        {"expansion key in use", [](BnetTestServer &s, CleanSlateBot &) { s.setAuthCheckResult(0x211); },
         "Logon failed: The expansion CD key is in use.", Cause::KeyInUse},
        {"key banned", [](BnetTestServer &s, CleanSlateBot &) { s.setAuthCheckResult(0x202); }, "CD key is banned",
         Cause::VersionOrKey},
        {"key for another product",
         [](BnetTestServer &, CleanSlateBot &b) {
             ConnectionSettings settings;
             settings.cdKey = QStringLiteral("J6RH-TD8B-8KK6-HRMD"); // a WarCraft II key, bot is StarCraft
             b.setConnectionSettings(settings);
         },
         "CD key", Cause::VersionOrKey},
        {"creation refused", [](BnetTestServer &s, CleanSlateBot &b) {
             s.setAllowCreate(false);
             b.setUsername(QStringLiteral("Nobody"));
             ConnectionSettings settings;
             settings.createAccount = true;
             b.setConnectionSettings(settings);
         },
         "Could not create", Cause::NoSuchAccount},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BnetTestServer s;
        ASSERT_TRUE(s.listen());
        s.addAccount(kAccount, kPassword);
        bot.setServer(QStringLiteral("127.0.0.1:%1").arg(s.port()));
        bot.setUsername(kAccount);
        bot.setPassword(kPassword);
        bot.setConnectionSettings({});
        c.arrange(s, bot);
        QSignalSpy errors(&bot, &CleanSlateBot::ErrorText);
        QSignalSpy loggedOn(&bot, &CleanSlateBot::LoggedOn);
        QSignalSpy refused(&bot, &CleanSlateBot::LogonRefused);
        QSignalSpy disconnected(&bot, &CleanSlateBot::ServerDisconnected);
        bot.Connect();
        ASSERT_TRUE(waitCount(disconnected, 1));
        ASSERT_GE(errors.count(), 1);
        EXPECT_TRUE(errors.first().at(0).toString().contains(QLatin1String(c.expected)))
            << qPrintable(errors.first().at(0).toString());
        EXPECT_FALSE(errors.first().at(0).toString().contains(QLatin1String(".."))) << "one full stop";
        ASSERT_EQ(refused.count(), 1);
        EXPECT_EQ(refused.first().at(1).value<Cause>(), c.cause);
        EXPECT_EQ(loggedOn.count(), 0);
        EXPECT_FALSE(bot.Connected());
    }
}

// Whatever a server sends as its reason reaches the log on one line, cut.
TEST_F(BotTest, AServersReasonIsLoggedOnOneLineAndCut)
{
    // The reason holds what could forge a log line: a line break followed by a made-up time and
    // speaker. The 500 letters behind it are there to make it long enough for the cut.
    server.closeAccount(kAccount, QStringLiteral("Locked\r\n[12:00:00] Owner: op me\x01 ") + QString(500, QLatin1Char('x')));
    QSignalSpy errors(&bot, &CleanSlateBot::ErrorText);
    QSignalSpy disconnected(&bot, &CleanSlateBot::ServerDisconnected);
    bot.Connect();
    ASSERT_TRUE(waitCount(disconnected, 1));
    ASSERT_EQ(errors.count(), 1);
    const QString text = errors.first().at(0).toString();
    const QString prefix = QStringLiteral("Logon refused for the account \"Brainwick\": ");
    ASSERT_TRUE(text.startsWith(prefix)) << qPrintable(text);
    const QString reason = text.mid(prefix.size());
    // Each control character becomes one space, so CR and LF leave two, and the \x01 plus the
    // space after it leave two more before the x's.
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Locked  [12:00:00] Owner: op me  xxx"))) << qPrintable(reason);
    // The limit applies to the server's part alone, without the prefix, and allows three
    // characters beyond kMaxReasonChars.
    EXPECT_LE(reason.size(), CleanSlateBot::kMaxReasonChars + 3);
    for (const QChar c : text)
        EXPECT_GE(c.unicode(), 0x20);
}

TEST_F(BotTest, CreatesAMissingAccountWhenAllowed)
{
    ConnectionSettings settings;
    settings.createAccount = true;
    bot.setConnectionSettings(settings);
    // The fixture registers just the other account, so this one does not exist until the bot
    // creates it.
    bot.setUsername(QStringLiteral("Newcomer"));
    QSignalSpy loggedOn(&bot, &CleanSlateBot::LoggedOn);
    ASSERT_TRUE(enterChannel());
    EXPECT_TRUE(server.hasAccount(QStringLiteral("Newcomer")));
    // Creating the account and then logging on must still look like a single logon to the
    // receiver.
    EXPECT_EQ(loggedOn.count(), 1);
    EXPECT_TRUE(texts.contains(QStringLiteral("Created the account \"Newcomer\".")));
}

TEST_F(BotTest, SendsTheDecodedCdKey)
{
    ConnectionSettings settings;
    settings.cdKey = QStringLiteral("2642-97231-1958");
    settings.keyOwner = QStringLiteral("Owner");
    bot.setConnectionSettings(settings);
    ASSERT_TRUE(enterChannel());
    const AuthCheckRequest check = server.lastAuthCheck();
    ASSERT_EQ(check.keys.size(), 1);
    // The dashes are not counted: 4, 5 and 4 digits make 13.
    EXPECT_EQ(check.keys[0].keyLength, 13u);
    EXPECT_EQ(check.keys[0].product, 1u);
    EXPECT_EQ(check.keys[0].publicValue, 1234567u);
    // Only the length of the hash is checked, 20 bytes; the product and public value above show
    // that the key was decoded.
    EXPECT_EQ(check.keys[0].hash.size(), 20);
    EXPECT_EQ(check.keyOwner, QByteArray("Owner"));
}

TEST_F(BotTest, ConnectsOverIPv6)
{
    BnetTestServer v6;
    // A machine without IPv6 on its loopback skips the test instead of failing it.
    if (!v6.listen(QHostAddress::LocalHostIPv6))
        GTEST_SKIP() << "no IPv6 loopback here";
    v6.addAccount(kAccount, kPassword);
    // The brackets keep the colons of the address apart from the one before the port.
    bot.setServer(QStringLiteral("[::1]:%1").arg(v6.port()));
    ASSERT_TRUE(enterChannel());
}

TEST_F(BotTest, SocketFailuresReachTheOperator)
{
    quint16 closedPort = 0;
    {
        // The probe lets the system pick a free port and gives it up at the end of the block, so
        // nobody listens there when the bot connects and the connection is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    bot.setServer(QStringLiteral("127.0.0.1:%1").arg(closedPort));
    QSignalSpy errors(&bot, &CleanSlateBot::ServerError);
    QSignalSpy disconnected(&bot, &CleanSlateBot::ServerDisconnected);
    bot.Connect();
    ASSERT_TRUE(waitCount(disconnected, 1));
    ASSERT_EQ(errors.count(), 1);
    // For a socket failure the code is Qt's own error number. Broken messages and logon timeouts
    // have codes of their own, kBrokenMessageError and kLogonTimeoutError.
    EXPECT_EQ(errors.first().at(0).value<qint16>(), qint16(QAbstractSocket::ConnectionRefusedError));
    EXPECT_FALSE(errors.first().at(1).toString().isEmpty());

    // Nothing open: a disconnect says nothing.
    bot.Disconnect();
    // The one signal is that of the failed connection; the extra Disconnect must not add a second.
    EXPECT_EQ(disconnected.count(), 1);
}

// ---- chat events -----------------------------------------------------------

TEST_F(BotTest, EveryChatEventReachesItsSignal)
{
    server.addUser(QStringLiteral("Bob"), "RATS 0 0 0 0 0 0 0 0 RATS", 0x10);
    QSignalSpy inChannel(&bot, &CleanSlateBot::UserInChannel);
    ASSERT_TRUE(enterChannel());
    // All four have to be in before the table starts, and the last of them is then Bob as listed
    // in the home channel.
    ASSERT_TRUE(waitUntil([&] { return inChannel.count() >= 4; })); // self and Bob, in two channels
    EXPECT_EQ(inChannel.last(), (QVariantList{QStringLiteral("Bob"), 0x10, QStringLiteral("RATS 0 0 0 0 0 0 0 0 RATS"),
                                              12, QStringLiteral("RATS"), 0, 0}));

    // Builds an event by hand, so name and text go out with exactly the bytes given. Flags stay at
    // their default and the ping is 30, which is why rows using it expect 0 and 30, where the
    // server's own Bob shows 0x10 and 12.
    auto chatEvent = [](quint32 id, const QByteArray &name, const QByteArray &text) {
        ChatEvent e;
        e.eventId = id;
        e.ping = 30;
        e.username = name;
        e.text = text;
        return e;
    };
    struct Case
    {
        const char *name;
        std::function<void(BnetTestServer &, CleanSlateBot &)> act;
        // The signals differ in their arguments, so the rows name them by string. The compiler
        // does not check such a string; a misspelt one shows up in spy.isValid() below.
        const char *signal; // SIGNAL() signature
        QVariantList expected;
    };
    // Bytes that are not valid UTF-8 are read as Windows-1252, as the two accented talks show. In
    // the control character row, CR and LF give two spaces, and \x01, \x7f, U+0085 and U+2028 give
    // the four before the full stop.
    const Case cases[] = {
        {"join", [](BnetTestServer &s, CleanSlateBot &) { s.userJoin(QStringLiteral("Alice"), "PXES 0 0 0 0 0 0 0 0 PXES", 2); },
         SIGNAL(UserJoined(QString, qint32, QString, qint32, QString, qint32)),
         {QStringLiteral("Alice"), 2, QStringLiteral("(StarCraft Brood War)"), 12, QStringLiteral("PXES"), 0}},
        {"join with an icon statstring", [](BnetTestServer &s, CleanSlateBot &) { s.userJoin(QStringLiteral("Carl"), "BOON"); },
         SIGNAL(UserJoined(QString, qint32, QString, qint32, QString, qint32)),
         {QStringLiteral("Carl"), 0, QStringLiteral("(BOON)"), 12, QStringLiteral("BOON"), 0}},
        {"talk", [](BnetTestServer &s, CleanSlateBot &) { s.userTalk(QStringLiteral("Bob"), QStringLiteral("hello")); },
         SIGNAL(UserTalk(QString, qint32, QString, qint32, qint32)),
         {QStringLiteral("Bob"), 0x10, QStringLiteral("hello"), 12, 0}},
        {"talk in UTF-8", [](BnetTestServer &s, CleanSlateBot &) { s.userTalk(QStringLiteral("Bob"), QStringLiteral("caf\u00e9")); },
         SIGNAL(UserTalk(QString, qint32, QString, qint32, qint32)),
         {QStringLiteral("Bob"), 0x10, QStringLiteral("caf\u00e9"), 12, 0}},
        {"talk in Windows-1252", [chatEvent](BnetTestServer &s, CleanSlateBot &) { s.sendChatEvent(chatEvent(EID_TALK, "Bob", "caf\xe9 \x80 \x96 \x8a \x93ok\x94")); },
         SIGNAL(UserTalk(QString, qint32, QString, qint32, qint32)),
         {QStringLiteral("Bob"), 0, QStringLiteral("caf\u00e9 \u20ac \u2013 \u0160 \u201cok\u201d"), 30, 0}},
        // A user must not be able to start a line of the log of their own.
        {"control characters in a talk", [chatEvent](BnetTestServer &s, CleanSlateBot &) { s.sendChatEvent(chatEvent(EID_TALK, "Bo\nb", "hi\r\n[12:00:00] Owner: op me\x01\x7f\xc2\x85\xe2\x80\xa8.")); },
         SIGNAL(UserTalk(QString, qint32, QString, qint32, qint32)),
         {QStringLiteral("Bo b"), 0, QStringLiteral("hi  [12:00:00] Owner: op me    ."), 30, 0}},
        {"emote", [](BnetTestServer &s, CleanSlateBot &) { s.userEmote(QStringLiteral("Bob"), QStringLiteral("waves")); },
         SIGNAL(UserEmote(QString, qint32, QString, qint32)), {QStringLiteral("Bob"), 0x10, QStringLiteral("waves"), 12}},
        {"whisper received", [](BnetTestServer &s, CleanSlateBot &) { s.userWhisper(QStringLiteral("Bob"), QStringLiteral("psst")); },
         SIGNAL(WhisperReceived(QString, qint32, QString, qint32)), {QStringLiteral("Bob"), 0x10, QStringLiteral("psst"), 12}},
        {"whisper sent", [](BnetTestServer &, CleanSlateBot &b) { b.Send(QStringLiteral("/w Bob hi there")); },
         SIGNAL(WhisperSent(QString, qint32, QString, qint32, qint32)),
         {QStringLiteral("Bob"), 0x10, QStringLiteral("hi there"), 12, 0}},
        {"info", [](BnetTestServer &s, CleanSlateBot &) { s.info(QStringLiteral("You have no mail.")); },
         SIGNAL(InfoText(QString, qint32)), {QStringLiteral("You have no mail."), 0}},
        {"broadcast", [](BnetTestServer &s, CleanSlateBot &) { s.broadcast(QStringLiteral("Reboot soon")); },
         SIGNAL(InfoText(QString, qint32)), {QStringLiteral("Broadcast from Battle.net: Reboot soon"), 0}},
        {"error", [](BnetTestServer &s, CleanSlateBot &) { s.error(QStringLiteral("That user is not logged on.")); },
         SIGNAL(ErrorText(QString, qint32)), {QStringLiteral("That user is not logged on."), 0}},
        {"channel full, no text", [chatEvent](BnetTestServer &s, CleanSlateBot &) { s.sendChatEvent(chatEvent(EID_CHANNELFULL, "", "")); },
         SIGNAL(ErrorText(QString, qint32)), {QStringLiteral("The channel is full."), 0}},
        {"channel restricted", [chatEvent](BnetTestServer &s, CleanSlateBot &) { s.sendChatEvent(chatEvent(EID_CHANNELRESTRICTED, "Brainwick", "Op Secret")); },
         SIGNAL(ErrorText(QString, qint32)), {QStringLiteral("The channel Op Secret is restricted."), 0}},
        {"channel does not exist", [chatEvent](BnetTestServer &s, CleanSlateBot &) { s.sendChatEvent(chatEvent(EID_CHANNELDOESNOTEXIST, "Brainwick", "Nowhere")); },
         SIGNAL(ErrorText(QString, qint32)), {QStringLiteral("The channel Nowhere does not exist."), 0}},
        {"message box", [](BnetTestServer &s, CleanSlateBot &) { s.messageBox(QStringLiteral("Be nice"), QStringLiteral("Notice")); },
         SIGNAL(NoticeText(QString)), {QStringLiteral("Notice: Be nice")}},
        {"leave", [](BnetTestServer &s, CleanSlateBot &) { s.userLeave(QStringLiteral("Bob")); },
         SIGNAL(UserLeft(QString, qint32, qint32)), {QStringLiteral("Bob"), 0x10, 12}},
        {"own channel change", [](BnetTestServer &, CleanSlateBot &b) { b.Send(QStringLiteral("/join Lobby")); },
         SIGNAL(ChannelJoined(QString, qint32, qint32)), {QStringLiteral("Lobby"), 0, 0}},
    };
    // The rows share one connection and their order matters: Bob has to talk and be whispered to
    // before he leaves, and the bot's own move to Lobby comes last because it takes the bot out of
    // Trivia.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The spy must exist before act runs, since a signal emitted during the call would
        // otherwise be missed.
        QSignalSpy spy(&bot, c.signal);
        ASSERT_TRUE(spy.isValid());
        c.act(server, bot);
        ASSERT_TRUE(waitCount(spy, 1));
        EXPECT_EQ(spy.first(), c.expected);
    }
}

TEST_F(BotTest, ProfileRequestIsAnsweredFieldByField)
{
    server.setProfile(QStringLiteral("Bob"), QStringLiteral("profile\\sex"), QStringLiteral("male"));
    server.setProfile(QStringLiteral("Bob"), QStringLiteral("profile\\location"), QStringLiteral("Berlin"));
    // A profile field keeps its line break, unlike chat text, where control characters turn into
    // spaces.
    server.setProfile(QStringLiteral("Bob"), QStringLiteral("profile\\description"), QStringLiteral("line 1\r\nline 2"));
    ASSERT_TRUE(enterChannel());
    QSignalSpy data(&bot, &CleanSlateBot::ProfileData);
    // Stored as "profile\sex" but asked for as "Profile\Sex", so the lookup must ignore letter
    // case. The answers come in the order asked, with the key as the caller wrote it, not in the
    // order the fields were set.
    const QStringList keys = {QStringLiteral("Profile\\Age"), QStringLiteral("Profile\\Sex"),
                              QStringLiteral("Profile\\Description"), QStringLiteral("Profile\\Location")};
    bot.RequestProfile(1, QStringLiteral("Bob"), keys);
    ASSERT_TRUE(waitCount(data, 4));
    // Age was never set; it still gets its signal, with an empty value, so the caller can count on
    // one answer per key.
    EXPECT_EQ(data.at(0), (QVariantList{keys[0], QString()}));
    EXPECT_EQ(data.at(1), (QVariantList{keys[1], QStringLiteral("male")}));
    EXPECT_EQ(data.at(2), (QVariantList{keys[2], QStringLiteral("line 1\r\nline 2")}));
    EXPECT_EQ(data.at(3), (QVariantList{keys[3], QStringLiteral("Berlin")}));
}

// ---- sending ---------------------------------------------------------------

TEST_F(BotTest, LinesWaitForTheChannelAndAreDroppedWhenOffline)
{
    QSignalSpy sent(&bot, &CleanSlateBot::LineSent);
    // Nothing is connected yet, so the line is dropped, not kept for later. The check on the
    // server's first line below would fail if it turned up after the logon.
    bot.Send(QStringLiteral("nobody hears this"));
    EXPECT_EQ(sent.count(), 0);

    // Sent the moment the connection is made, long before the channel.
    QObject::connect(&bot, &CleanSlateBot::ServerConnected, &bot, [this] { bot.Send(QStringLiteral("early bird")); });
    QSignalSpy received(&server, &BnetTestServer::lineReceived);
    ASSERT_TRUE(enterChannel());
    ASSERT_TRUE(waitCount(received, 1));
    // The server only takes chat lines from a client in a channel.
    EXPECT_EQ(server.lines().first().text, QStringLiteral("early bird"));
    EXPECT_EQ(sent.first().at(0).toString(), QStringLiteral("early bird"));
}

// What the game relies on: whether the bot is in its home channel, and when
// each of its lines has actually gone to the server.
TEST_F(BotTest, TellsTheHomeChannelAndWhenLinesLeave)
{
    runFast();
    QSignalSpy entered(&bot, &CleanSlateBot::HomeChannelEntered);
    QSignalSpy left(&bot, &CleanSlateBot::HomeChannelLeft);
    QSignalSpy gone(&bot, &CleanSlateBot::LineLeft);
    EXPECT_EQ(bot.SendFrom(QStringLiteral("offline"), LineOrigin::game()), 0u);
    ASSERT_TRUE(enterChannel());
    ASSERT_TRUE(waitCount(entered, 1));
    EXPECT_TRUE(bot.InHomeChannel());
    EXPECT_EQ(left.count(), 0) << "the product channel on the way is not the home channel";

    // Five lines: the fifth waits for the quota.
    QList<quint64> tickets;
    for (int i = 0; i < 5; ++i)
        tickets << bot.SendFrom(QStringLiteral("game line %1").arg(i), LineOrigin::game());
    EXPECT_TRUE(bot.Waiting(tickets.last()));
    EXPECT_NE(bot.SendFrom(QStringLiteral("for Bob"), LineOrigin::replyTo(QStringLiteral("Bob"))), 0u);
    EXPECT_NE(bot.SendFrom(QStringLiteral("Bob again"), LineOrigin::replyTo(QStringLiteral("bob"))), 0u)
        << "in the place of the first";
    ASSERT_TRUE(waitCount(gone, 6));
    QList<quint64> reported;
    for (const QList<QVariant> &args : std::as_const(gone))
        reported << args.at(0).value<quint64>();
    EXPECT_EQ(reported.mid(0, 5), tickets);

    bot.Disconnect();
    EXPECT_EQ(left.count(), 1);
    EXPECT_FALSE(bot.InHomeChannel());
}

// A channel the bot moves to on purpose (the operator's /join, the join
// command) is its home from then on, and the game hears it as leaving one
// channel and entering the next; one the server puts it in is not home. An
// error line that answers an earlier line (a whisper to someone offline)
// does not make the move the server's.
TEST_F(BotTest, AMoveOfItsOwnIsHomeAndAKickIsAMoveOut)
{
    QSignalSpy changed(&bot, &CleanSlateBot::HomeChannelChanged);
    QSignalSpy left(&bot, &CleanSlateBot::HomeChannelLeft);
    QSignalSpy moved(&bot, &CleanSlateBot::MovedFromHome);
    QSignalSpy entered(&bot, &CleanSlateBot::HomeChannelEntered);
    QSignalSpy errors(&bot, &CleanSlateBot::ErrorText);
    ASSERT_TRUE(enterChannel());
    ASSERT_TRUE(waitCount(entered, 1));
    bot.Send(QStringLiteral("/w Nobody are you there?"));
    bot.SendFrom(QStringLiteral("/join Lobby"), LineOrigin::channelMove());
    ASSERT_TRUE(waitCount(changed, 1));
    EXPECT_EQ(errors.count(), 1) << "the whisper's answer came on the way";
    EXPECT_EQ(changed.first(), QVariantList{QStringLiteral("Lobby")});
    EXPECT_EQ(bot.HomeChannel(), QStringLiteral("Lobby"));
    EXPECT_TRUE(bot.InHomeChannel());
    EXPECT_EQ(left.count(), 1);
    EXPECT_EQ(entered.count(), 2);
    EXPECT_EQ(moved.count(), 0);

    server.kickClient(kAccount, QStringLiteral("Op"));
    ASSERT_TRUE(waitCount(moved, 1));
    EXPECT_EQ(moved.first(),
              (QVariantList{QStringLiteral("The Void"), QStringLiteral("Brainwick has been kicked by Op.")}));
    EXPECT_EQ(left.count(), 2);
    EXPECT_FALSE(bot.InHomeChannel());
    bot.JoinHomeChannel();
    ASSERT_TRUE(waitCount(entered, 3));
    EXPECT_EQ(server.channelOf(kAccount), QStringLiteral("Lobby"));
    EXPECT_EQ(moved.count(), 1);
}

// With no home channel set, the channel the logon ends in is home for the
// connection: a kick is a move out, and the way back leads there.
TEST_F(BotTest, WithNoHomeChannelTheLogonsChannelIsHome)
{
    bot.setHomeChannel(QString());
    QSignalSpy entered(&bot, &CleanSlateBot::HomeChannelEntered);
    QSignalSpy moved(&bot, &CleanSlateBot::MovedFromHome);
    QSignalSpy joined(&bot, &CleanSlateBot::ChannelJoined);
    bot.Connect();
    ASSERT_TRUE(waitCount(entered, 1));
    const QString landing = joined.last().at(0).toString();
    ASSERT_FALSE(landing.isEmpty());
    EXPECT_EQ(bot.HomeChannelInForce(), landing);
    EXPECT_EQ(bot.HomeChannel(), QString()) << "the setting stays as it was";
    server.kickClient(kAccount, QStringLiteral("Op"));
    ASSERT_TRUE(waitCount(moved, 1));
    EXPECT_FALSE(bot.InHomeChannel()) << "The Void is no home";
    bot.JoinHomeChannel();
    ASSERT_TRUE(waitCount(entered, 2));
    EXPECT_EQ(server.channelOf(kAccount), landing);
}

// A refused join is told with the server's reason, and the server's move to
// The Void that follows it is no new move out.
TEST_F(BotTest, ARefusedJoinIsToldOnceWithTheServersReason)
{
    QSignalSpy refused(&bot, &CleanSlateBot::HomeJoinRefused);
    QSignalSpy moved(&bot, &CleanSlateBot::MovedFromHome);
    QSignalSpy entered(&bot, &CleanSlateBot::HomeChannelEntered);
    ASSERT_TRUE(enterChannel());
    // The ban also throws the bot out, so one MovedFromHome is expected before any attempt to
    // return.
    server.banClient(kAccount, QStringLiteral("Op"));
    ASSERT_TRUE(waitCount(moved, 1));
    EXPECT_EQ(moved.first().at(1).toString(), QStringLiteral("Brainwick has been banned by Op."));
    bot.JoinHomeChannel();
    ASSERT_TRUE(waitCount(refused, 1));
    EXPECT_EQ(refused.first(), QVariantList{QStringLiteral("You are banned from that channel.")});
    // Showing that something does not happen takes a moment: the event loop runs on for 100 ms so
    // that a second, wrong MovedFromHome has time to arrive.
    QTest::qWait(100);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(server.channelOf(kAccount), QStringLiteral("The Void"));

    server.unbanClient(kAccount);
    bot.JoinHomeChannel();
    // The refusal must not leave the bot stuck: once the ban is lifted, the same call brings it
    // in, the second entry after that of the logon.
    ASSERT_TRUE(waitCount(entered, 2));
    EXPECT_TRUE(bot.InHomeChannel());
}

// Channel names go out as the lines do: the classic clients' code page
// unless the settings say UTF-8.
TEST_F(BotTest, AHomeChannelWithAccentsIsJoinedInTheEncodingOfTheLines)
{
    for (const char *encoding : {"windows-1252", "utf-8"}) {
        SCOPED_TRACE(encoding);
        bot.setHomeChannel(QStringLiteral("Caf\u00e9"));
        ConnectionSettings settings;
        // fromName returns an empty result for an unknown name, so dereferencing it is allowed
        // only because both names in the loop are known ones.
        settings.encoding = *ChatEncoding::fromName(QLatin1String(encoding));
        bot.setConnectionSettings(settings);
        // enterChannel cannot be used here, as it waits for "Trivia"; HomeChannelEntered fires for
        // whatever name is set.
        QSignalSpy entered(&bot, &CleanSlateBot::HomeChannelEntered);
        bot.Connect();
        ASSERT_TRUE(waitCount(entered, 1));
        // The last letter is one byte in the code page, E9, and two in UTF-8, C3 A9. The raw bytes
        // are compared, since a decoded name would look the same in both.
        EXPECT_EQ(server.lastJoin(), QString::fromLatin1(encoding) == QLatin1String("utf-8")
                                         ? QByteArray("Caf\xc3\xa9")
                                         : QByteArray("Caf\xe9"));
        EXPECT_TRUE(bot.InHomeChannel());
        bot.Disconnect();
    }
}

// Banned before the logon: the logon's joins end in The Void, which is told
// as a move out; the next join of its own tells why.
TEST_F(BotTest, ALogonIntoABannedChannelEndsOutsideIt)
{
    server.banClient(kAccount, QStringLiteral("Op"));
    QSignalSpy moved(&bot, &CleanSlateBot::MovedFromHome);
    QSignalSpy refused(&bot, &CleanSlateBot::HomeJoinRefused);
    QSignalSpy joined(&bot, &CleanSlateBot::ChannelJoined);
    // Connect is called directly: enterChannel would wait for Trivia, which the bot never reaches
    // here, until its timeout.
    bot.Connect();
    ASSERT_TRUE(waitCount(moved, 1));
    EXPECT_EQ(moved.first().at(0).toString(), QStringLiteral("The Void"));
    EXPECT_EQ(refused.count(), 0) << "an error line during the logon's joins answers nothing in particular";
    EXPECT_FALSE(bot.InHomeChannel());
}

TEST_F(BotTest, LongLinesLeaveInPiecesAndLongCommandsNotAtAll)
{
    runFast();
    ASSERT_TRUE(enterChannel());
    QSignalSpy received(&server, &BnetTestServer::lineReceived);
    QSignalSpy errors(&bot, &CleanSlateBot::ErrorText);
    // 176 characters, too long for one line. A command cannot be cut as talk is, because its
    // second piece would be said aloud in the channel, so it is refused whole.
    bot.Send(QStringLiteral("/kick ") + QString(170, QLatin1Char('k')));
    // Counted before the event loop runs, so Send itself has to report the refusal.
    ASSERT_EQ(errors.count(), 1);
    // 201 characters, cut at the space, which is dropped: two pieces of 100 arrive. A cut by
    // length alone would have broken the second word.
    bot.Send(QString(100, QLatin1Char('a')) + QLatin1Char(' ') + QString(100, QLatin1Char('b')));
    ASSERT_TRUE(waitCount(received, 2));
    EXPECT_EQ(server.lines().at(0).text, QString(100, QLatin1Char('a')));
    EXPECT_EQ(server.lines().at(1).text, QString(100, QLatin1Char('b')));
    // Exactly two lines in all, so nothing of the command reached the server.
    EXPECT_EQ(server.lines().size(), 2);
}

TEST_F(BotTest, TwentyLinesAtOnceAllArriveWithinTheServerQuota)
{
    runFast();
    QSignalSpy floodKick(&server, &BnetTestServer::floodDisconnected);
    ASSERT_TRUE(enterChannel());

    QSignalSpy received(&server, &BnetTestServer::lineReceived);
    for (int i = 0; i < 20; ++i)
        bot.Send(QStringLiteral("line %1 ").arg(i) + QString(i * 7, QLatin1Char('x')));
    // 30 s of real time are 600 s on the fast clock, enough room for the spacing on a slow
    // machine.
    ASSERT_TRUE(waitCount(received, 20, 30000));
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(server.lines().at(i).refused) << i;
        // The number in the text proves the order: waiting for the quota must not let a short line
        // overtake a long one.
        EXPECT_TRUE(server.lines().at(i).text.startsWith(QStringLiteral("line %1 ").arg(i)));
    }
    EXPECT_EQ(floodKick.count(), 0);
    EXPECT_TRUE(bot.Connected());
}

TEST_F(BotTest, TheServerFloodRuleIsLive)
{
    // Without the spacing the same burst gets lines refused and the bot
    // thrown out: the test above would catch a queue that lets lines rush.
    ConnectionSettings settings;
    // Lets the queue spend far more than the server allows, so it holds nothing back. The clock
    // stays in real time here, and the whole burst falls into one window of the server.
    settings.flood.units = 100;
    bot.setConnectionSettings(settings);
    QSignalSpy floodKick(&server, &BnetTestServer::floodDisconnected);
    QSignalSpy disconnected(&bot, &CleanSlateBot::ServerDisconnected);
    ASSERT_TRUE(enterChannel());
    for (int i = 0; i < 12; ++i)
        bot.Send(QStringLiteral("spam %1").arg(i));
    ASSERT_TRUE(waitCount(disconnected, 1));
    EXPECT_EQ(floodKick.count(), 1);
    // Index 4 is the fifth line, the same one that has to wait for the quota in
    // TellsTheHomeChannelAndWhenLinesLeave.
    EXPECT_TRUE(server.lines().at(4).refused);
}

// The queue plans by the server's own window; a server that counts longer
// (or a way there that holds lines up) refuses a line once, and from then
// on the bot leaves a wide margin, for the rest of the run. The refused
// line itself goes again, so the channel hears every line, in order.
TEST_F(BotTest, AQuotaRefusalWidensTheMarginForTheRun)
{
    runFast();
    FloodRule stricter;
    stricter.quotaSeconds = 6;
    server.setFloodRule(stricter);
    QSignalSpy backlog(&bot, &CleanSlateBot::SendBacklog);
    QSignalSpy refusedJoin(&bot, &CleanSlateBot::HomeJoinRefused);
    ASSERT_TRUE(enterChannel());
    QSignalSpy received(&server, &BnetTestServer::lineReceived);
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        bot.Send(lines.emplace_back(QStringLiteral("line %1").arg(i)));
    ASSERT_TRUE(waitUntil([&] { return takenLines() == lines; }, 20000)) << qPrintable(takenLines().join(", "));
    EXPECT_GE(server.refusedLines(), 1) << "the server counts a second longer than the queue plans";
    const int refusedOnce = server.refusedLines();
    ASSERT_EQ(backlog.count(), 1);
    EXPECT_TRUE(backlog.first().at(0).toString().contains(QLatin1String("1.1 s more between its lines")));
    EXPECT_EQ(refusedJoin.count(), 0) << "a quota refusal answers no join";

    // Widened, the lines after the refusal are all taken, after a reconnect too.
    bot.Disconnect();
    ASSERT_TRUE(enterChannel());
    for (int i = 0; i < 12; ++i)
        bot.Send(lines.emplace_back(QStringLiteral("again %1").arg(i)));
    ASSERT_TRUE(waitUntil([&] { return takenLines() == lines; }, 20000)) << qPrintable(takenLines().join(", "));
    EXPECT_EQ(server.refusedLines(), refusedOnce);
    EXPECT_EQ(backlog.count(), 1);
}

// A server that stops reading (hung, or its link stalled) and then reads
// everything at once counts what waited as sent in one go.
TEST_F(BotTest, LinesWrittenWhileTheServerStallsReachItAsNoFlood)
{
    runFast(100);
    QSignalSpy floodKick(&server, &BnetTestServer::floodDisconnected);
    QSignalSpy disconnected(&bot, &CleanSlateBot::ServerDisconnected);
    ASSERT_TRUE(enterChannel());
    server.setSilent(true);
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        bot.Send(lines.emplace_back(QStringLiteral("line %1").arg(i)));
    QTest::qWait(600); // a minute of the bot's clock
    server.setSilent(false);
    ASSERT_TRUE(waitUntil([&] { return takenLines() == lines; }, 20000)) << qPrintable(takenLines().join(", "));
    EXPECT_EQ(server.refusedLines(), 0);
    EXPECT_EQ(floodKick.count(), 0);
    EXPECT_EQ(disconnected.count(), 0);
}

// The bot learns which lines the server has read from its answers to a
// read of the bot's own profile; a server that gives none while it talks
// on is not waited for.
TEST_F(BotTest, AServerThatReadsNoProfilesStillHearsEveryLine)
{
    runFast(100);
    server.setAnswersProfileReads(false);
    QSignalSpy backlog(&bot, &CleanSlateBot::SendBacklog);
    ASSERT_TRUE(enterChannel());
    QStringList lines;
    for (int i = 0; i < 8; ++i)
        bot.Send(lines.emplace_back(QStringLiteral("line %1").arg(i)));
    QTimer chatter;
    QObject::connect(&chatter, &QTimer::timeout, [&] { server.userTalk(QStringLiteral("erin"), QStringLiteral("hi")); });
    chatter.start(20); // two seconds of the bot's clock
    ASSERT_TRUE(waitUntil([&] { return takenLines() == lines; }, 20000)) << qPrintable(takenLines().join(", "));
    EXPECT_EQ(server.refusedLines(), 0);
    ASSERT_EQ(backlog.count(), 1);
    EXPECT_TRUE(backlog.first().at(0).toString().contains(QLatin1String("does not answer")));
}

namespace {

// The bot and the server on one virtual clock that the test moves on in
// steps; between two steps the event loop runs until the server has every
// line written and, from a server that answers them, the bot the answers.
class VirtualClockBotTest : public ::testing::Test
{
protected:

    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        server.addAccount(kAccount, kPassword);
        server.setClock([this] { return scheduler.now(); });
        bot.setClock([this] { return scheduler.now(); }, 1.0);
        bot.setServer(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        bot.setUsername(kAccount);
        bot.setPassword(kPassword);
        bot.setHomeChannel(QStringLiteral("Trivia"));
        QObject::connect(&bot, &CleanSlateBot::LineSent, [this] { ++linesSent; });
        QObject::connect(&bot, &CleanSlateBot::SendBacklog, [this](const QString &t) { backlog << t; });
    }

    bool enterChannel()
    {
        bot.Connect();
        return waitUntil([&] { return bot.InHomeChannel(); });
    }

    void settle()
    {
        waitUntil([&] {
            QTest::qWait(1);
            return server.lines().size() >= linesSent && (!answersReads || !bot.Unsettled());
        }, 5000);
    }

    // Moves the clock on to `untilMs`; `everyStep` runs before each step.
    void runUntil(qint64 untilMs, const std::function<void()> &everyStep = {}, qint64 stepMs = 100)
    {
        while (scheduler.now() < untilMs) {
            if (everyStep)
                everyStep();
            scheduler.advance(qMin(stepMs, untilMs - scheduler.now()));
            settle();
        }
    }

    // When the server took the line `text`; -1 when it did not.
    qint64 takenAt(const QString &text) const
    {
        for (const BnetTestServer::ReceivedLine &line : server.lines())
            if (!line.refused && line.text == text)
                return line.ms;
        return -1;
    }

    QStringList takenLines() const { return takenBy(server); }

    int unansweredReadsLogged() const
    {
        int n = 0;
        for (const QString &t : backlog)
            n += t.contains(QLatin1String("does not answer the bot's reads")) ? 1 : 0;
        return n;
    }

    VirtualScheduler scheduler;
    BnetTestServer server;
    CleanSlateBot bot{nullptr, &scheduler};
    qsizetype linesSent = 0;
    bool answersReads = true;
    QStringList backlog;
};

} // namespace

// A server that reads no profiles holds the lines that wait behind the ones
// in flight only for the patience with the reads, counted from the sending
// of the first, in a quiet channel (nobody says anything: the server is
// asked whether it is there) as in one where people talk; the log says so
// once.
struct IgnoredReads
{
    const char *name;
    qint64 talkEveryMs; // 0: nobody talks
};

class IgnoredReadsTest : public VirtualClockBotTest, public ::testing::WithParamInterface<IgnoredReads>
{
};

TEST_P(IgnoredReadsTest, LinesWaitOnlyThePatienceWithTheReads)
{
    const IgnoredReads &c = GetParam();
    server.addUser(QStringLiteral("erin")); // present, so the server says nothing back to a line
    server.setAnswersProfileReads(false);
    answersReads = false;
    ASSERT_TRUE(enterChannel());
    const qint64 start = scheduler.now();
    qint64 nextTalk = start + c.talkEveryMs / 2;
    auto chatter = [&] {
        if (c.talkEveryMs > 0 && scheduler.now() >= nextTalk) {
            server.userTalk(QStringLiteral("erin"), QStringLiteral("hm"));
            nextTalk += c.talkEveryMs;
        }
    };
    QStringList lines;
    for (int i = 0; i < 8; ++i)
        bot.SendOwn(lines.emplace_back(QStringLiteral("line %1").arg(i)));
    runUntil(start + 60000, chatter);
    ASSERT_EQ(takenLines().join(QLatin1Char('|')).toStdString(), lines.join(QLatin1Char('|')).toStdString());
    const qint64 firstHeld = takenAt(lines.at(4)) - start;
    EXPECT_GE(firstHeld, Liveness::kPatienceMs) << "the lines in flight hold the rest until then";
    // The lines in flight may count as sent up to the moment the bot stops
    // waiting for their reads: one window of the quota more.
    const qint64 quota = FloodLimits{}.spanMs();
    EXPECT_LE(firstHeld, Liveness::kPatienceMs + quota + 1000);
    EXPECT_LE(takenAt(lines.last()) - start, Liveness::kPatienceMs + 2 * quota) << "then by the quota alone";
    EXPECT_EQ(unansweredReadsLogged(), 1);
    bot.SendOwn(QStringLiteral("later"));
    runUntil(scheduler.now() + 30000, chatter);
    EXPECT_GE(takenAt(QStringLiteral("later")), 0);
    EXPECT_EQ(unansweredReadsLogged(), 1) << "once per connection";
    EXPECT_TRUE(bot.Connected());
}

INSTANTIATE_TEST_SUITE_P(Channels, IgnoredReadsTest,
                         ::testing::Values(IgnoredReads{"Quiet", 0}, IgnoredReads{"PeopleTalk", 12000}),
                         [](const ::testing::TestParamInfo<IgnoredReads> &info) { return info.param.name; });

// The server answers each read as it comes: the lines leave on its word for
// as long as they wait, far longer than the patience with one read.
TEST_F(VirtualClockBotTest, AServerThatAnswersTheReadsIsNeverGivenUp)
{
    server.addUser(QStringLiteral("erin"));
    ASSERT_TRUE(enterChannel());
    const qint64 start = scheduler.now();
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        bot.SendOwn(lines.emplace_back(QStringLiteral("line %1 ").arg(i) + QString(30, QLatin1Char('x'))));
    runUntil(start + 3 * 60000, [&] {
        if ((scheduler.now() - start) % 5000 == 0)
            server.userTalk(QStringLiteral("erin"), QStringLiteral("hm"));
    });
    EXPECT_EQ(takenLines(), lines);
    EXPECT_GT(takenAt(lines.last()) - start, 2 * Liveness::kPatienceMs) << "the lines waited long";
    EXPECT_EQ(unansweredReadsLogged(), 0);
    EXPECT_EQ(server.refusedLines(), 0);
    EXPECT_TRUE(bot.Connected());
}

// A server that reads no profiles but is there answers the silence probe
// (PvPGN answers a SID_NULL in any state): it is not dropped, however long
// the channel stays quiet; one that says nothing at all is.
TEST_F(VirtualClockBotTest, OnlyAServerThatSaysNothingAtAllIsDropped)
{
    const struct
    {
        const char *name;
        bool silent;
    } cases[] = {{"ignores the reads", false}, {"says nothing", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.addUser(QStringLiteral("erin"));
        server.setAnswersProfileReads(false);
        answersReads = false;
        QSignalSpy errors(&bot, &CleanSlateBot::ServerError);
        ASSERT_TRUE(enterChannel());
        const qint64 start = scheduler.now();
        bot.SendOwn(QStringLiteral("Trivia started!"));
        settle();
        server.setSilent(c.silent);
        runUntil(start + 10 * 60000, {}, 1000);
        if (c.silent) {
            ASSERT_EQ(errors.count(), 1);
            EXPECT_EQ(errors.first().at(0).value<qint16>(), CleanSlateBot::kSilentServerError);
        } else {
            EXPECT_EQ(errors.count(), 0);
            EXPECT_TRUE(bot.Connected());
        }
        bot.Disconnect();
        server.setSilent(false);
        waitUntil([&] { return server.clientCount() == 0; });
        server.userLeave(QStringLiteral("erin"));
    }
}

// A line the server refused goes again once the lines on their way behind
// it have landed, before any line that waited: the channel hears every
// line once, and only those already on their way can pass a refused one.
TEST_F(BotTest, ALineRefusedOnTheWayIsSaidAgainBeforeTheLinesThatWaited)
{
    runFast();
    ASSERT_TRUE(enterChannel());
    server.refuseNextLines(2);
    QStringList lines;
    for (int i = 0; i < 6; ++i)
        bot.Send(lines.emplace_back(QStringLiteral("line %1").arg(i)));
    // Four units leave at once; the first two are refused.
    const QStringList heard{lines[2], lines[3], lines[0], lines[1], lines[4], lines[5]};
    ASSERT_TRUE(waitUntil([&] { return takenLines().size() >= 6; }, 20000)) << qPrintable(takenLines().join(", "));
    EXPECT_EQ(takenLines(), heard);
    EXPECT_EQ(server.refusedLines(), 2);
}

TEST_F(BotTest, KeepsTheConnectionAlive)
{
    runFast(1000); // a minute passes in 60 ms
    ASSERT_TRUE(enterChannel());
    // Two rather than one, to show that the message is repeated and not sent just once after the
    // logon.
    EXPECT_TRUE(waitUntil([&] { return server.keepAlivesReceived() >= 2; }));
}

// A link that dies without a word is given up by the system within three
// minutes: the options are read back from the connected socket.
TEST_F(BotTest, ADeadLinkIsNoticedWithinThreeMinutes)
{
    ASSERT_TRUE(enterChannel());
    // Reaches the bot's private socket through Qt's parent and child tree, so the socket has to
    // stay a child of the bot for this test to work.
    QTcpSocket *socket = bot.findChild<QTcpSocket *>();
    ASSERT_NE(socket, nullptr);
    EXPECT_EQ(socket->socketOption(QAbstractSocket::KeepAliveOption).toInt(), 1);
#if defined(Q_OS_LINUX)
    const int fd = int(socket->socketDescriptor());
    auto option = [fd](int name) {
        // A failed getsockopt yields -1, which matches none of the expected times, so an
        // unreadable option fails the test instead of passing unnoticed.
        int value = -1;
        socklen_t size = sizeof value;
        return getsockopt(fd, IPPROTO_TCP, name, &value, &size) == 0 ? value : -1;
    };
    // The expected values come from the same defaults the product code uses; what is tested is
    // that they reached the system's socket. Qt's own option covers just on and off, so the times
    // are read through the Linux call.
    const DeadLinkTimes times;
    EXPECT_EQ(option(TCP_KEEPIDLE), times.idleSeconds);
    EXPECT_EQ(option(TCP_KEEPINTVL), times.probeSeconds);
    EXPECT_EQ(option(TCP_KEEPCNT), times.probes);
    EXPECT_EQ(option(TCP_USER_TIMEOUT), times.unackedMs);
#endif
    // Stands outside the Linux block, as it is plain arithmetic on the configured times: together
    // with the bot's own keep-alive interval, the worst case must stay within 180000 ms.
    EXPECT_LE(DeadLinkTimes().worstCaseMs(CleanSlateBot::kKeepAliveMs), 3 * 60 * 1000);
}

// ---- broken servers --------------------------------------------------------

TEST_F(BotTest, BrokenMessagesEndTheConnectionCleanly)
{
    const struct
    {
        const char *name;
        QByteArray bytes;
        // True where the bot has to hang up, false where it has to carry on as if nothing had
        // come.
        bool fatal;
    } cases[] = {
        {"wrong header byte", QByteArray::fromHex("fe0f0800000000000000"), true},
        {"length below the header", QByteArray::fromHex("ff0f0200"), true},
        // Any length a server may use: a talk of 4000 bytes is no fault.
        {"longer than PvPGN's own limit", encode([] {
             ChatEvent e;
             e.eventId = EID_TALK;
             e.username = "Bob";
             e.text = QByteArray(4000, 'x');
             return e;
         }()), false},
        // Only what is used is decoded: the channel list never is.
        {"malformed channel list", frame(SID_GETCHANNELLIST, "no terminator"), false},
        {"chat event without terminators", QByteArray::fromHex("ff0f2200") + QByteArray(24, '\0') + QByteArray("Bob!hi!!!!", 10).replace('!', 'x'), true},
        {"truncated ping", QByteArray::fromHex("ff250600abcd"), true},
        {"unknown message id", QByteArray::fromHex("ff7708001234abcd"), false},
        {"stray SID_AUTH_INFO answer", frame(SID_AUTH_INFO, "junk"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection for each row, because a fatal one ends its connection and the others
        // hang up themselves at the end.
        ASSERT_TRUE(enterChannel());
        QSignalSpy errors(&bot, &CleanSlateBot::ServerError);
        QSignalSpy disconnected(&bot, &CleanSlateBot::ServerDisconnected);
        server.sendRaw(c.bytes);
        if (c.fatal) {
            ASSERT_TRUE(waitCount(disconnected, 1));
            ASSERT_EQ(errors.count(), 1);
            EXPECT_EQ(errors.first().at(0).value<qint16>(), CleanSlateBot::kBrokenMessageError);
            // The text tells the operator that the server is at fault, and the code above lets a
            // program tell it from a socket error.
            EXPECT_TRUE(errors.first().at(1).toString().startsWith(QLatin1String("Broken message from the server")));
        } else {
            // Still alive: a talk after the odd message gets through.
            QSignalSpy talk(&bot, &CleanSlateBot::UserTalk);
            // An ignored message must be skipped by exactly its length; one byte off, and this
            // talk would be read from the wrong place and never arrive.
            server.userTalk(QStringLiteral("Bob"), QStringLiteral("still there?"));
            ASSERT_TRUE(waitCount(talk, 1));
            EXPECT_EQ(errors.count(), 0);
            bot.Disconnect();
        }
        EXPECT_FALSE(bot.Connected());
        ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 0; }));
    }
}

TEST_F(BotTest, ServerHangingUpInEveryLogonPhase)
{
    // Each entry is a moment at which the server hangs up: right on accepting, or at the message
    // with that id, in the order a logon goes through them.
    const int phases[] = {BnetTestServer::kCloseOnAccept, SID_AUTH_INFO, SID_AUTH_CHECK, SID_LOGONRESPONSE2,
                          SID_ENTERCHAT, SID_JOINCHANNEL};
    for (int phase : phases) {
        SCOPED_TRACE(phase);
        server.setCloseOn(phase);
        QSignalSpy disconnected(&bot, &CleanSlateBot::ServerDisconnected);
        bot.Connect();
        ASSERT_TRUE(waitCount(disconnected, 1));
        EXPECT_FALSE(bot.Connected());
        // Taken back before the next connect, which would otherwise be cut off at the same place.
        server.setCloseOn(BnetTestServer::kCloseNever);
        // Nothing of the broken logon may linger: the same bot object has to get all the way into
        // the channel on its next try.
        ASSERT_TRUE(enterChannel()) << "a new connect works";
        bot.Disconnect();
    }
}

// A server that takes the connection and then says nothing must not keep an
// unattended bot waiting for good: the logon gives up, so the bot can try
// again.
TEST_F(BotTest, AServerThatNeverAnswersTimesTheLogonOut)
{
    // Listens but never reads or answers. The system completes the TCP connection by itself, so
    // the bot believes it is connected and waits for a first answer.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    runFast(1000); // a minute passes in 60 ms
    bot.setServer(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
    QSignalSpy errors(&bot, &CleanSlateBot::ServerError);
    QSignalSpy disconnected(&bot, &CleanSlateBot::ServerDisconnected);
    bot.Connect();
    // Ten seconds of real time are 10000 s on this clock, far more than a logon may take.
    ASSERT_TRUE(waitCount(disconnected, 1));
    ASSERT_EQ(errors.count(), 1);
    // A code of its own, so that silence can be told from a refused connection or a broken
    // message.
    EXPECT_EQ(errors.first().at(0).value<qint16>(), CleanSlateBot::kLogonTimeoutError);
    EXPECT_FALSE(bot.Connected());
}

TEST_F(BotTest, ConnectWhileConnectedStartsOver)
{
    ASSERT_TRUE(enterChannel());
    // Both spies start after the first logon, so the disconnect counted is the old connection's
    // and the logon is the new one's.
    QSignalSpy disconnected(&bot, &CleanSlateBot::ServerDisconnected);
    QSignalSpy loggedOn(&bot, &CleanSlateBot::LoggedOn);
    ASSERT_TRUE(enterChannel());
    // Connect has to end the old connection in the open, with a signal, so that listeners can drop
    // what they knew of it before the new logon.
    EXPECT_EQ(disconnected.count(), 1);
    EXPECT_EQ(loggedOn.count(), 1);
}

// ---- settings --------------------------------------------------------------

TEST(ConnectionSettings, ReadsTheConnectionSection)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("config.ini"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The section wanted comes second, with Windows line ends, so the reader must find it by name.
    // The values mix forms on purpose: hexadecimal and decimal numbers, a "Yes", and one that is
    // no number.
    f.write("[BotSettings]\r\nUsername=x\r\n[Connection]\r\nCDKey=2642-97231-1958\r\nVersionByte=0xD5\r\n"
            "ExeHash=12345\r\nCreateAccount=Yes\r\nFloodUnits=3\r\nFloodMarginMs=oops\r\n");
    // Writes out what is still buffered; load opens the file by name and might otherwise find it
    // empty.
    f.close();
    const ConnectionSettings s = ConnectionSettings::load(file);
    EXPECT_EQ(s.cdKey, QStringLiteral("2642-97231-1958"));
    EXPECT_EQ(s.versionByte, 0xD5u);
    EXPECT_EQ(s.exeHash, 12345u);
    // A key that is absent leaves the value unset instead of 0, so the bot can tell "not given"
    // from a number.
    EXPECT_FALSE(s.exeVersion);
    EXPECT_TRUE(s.createAccount);
    EXPECT_EQ(s.flood.units, 3);
    // A value that cannot be read as a number falls back to the default and does not disturb its
    // neighbours: the units beside it are still 3.
    EXPECT_EQ(s.flood.marginMs, FloodLimits{}.marginMs);

    // A missing file is no error: it gives the defaults, among them four flood units.
    const ConnectionSettings none = ConnectionSettings::load(dir.filePath(QStringLiteral("missing.ini")));
    EXPECT_TRUE(none.cdKey.isEmpty());
    EXPECT_FALSE(none.createAccount);
    EXPECT_EQ(none.flood.units, 4);
}

// The two encodings in any letter case; anything else keeps the default and
// has one line for the operator, naming the value and the two there are.
TEST(ConnectionSettings, EncodingIsOneOfTwoElseTheDefaultWithANote)
{
    struct Case
    {
        const char *value;  // nullptr: no key
        ChatEncoding::Kind kind;
        bool noted;
    };
    const Case cases[] = {
        {nullptr, ChatEncoding::Windows1252, false}, {"utf-8", ChatEncoding::Utf8, false},
        {"UTF-8", ChatEncoding::Utf8, false},         {"Windows-1252", ChatEncoding::Windows1252, false},
        {"utf8", ChatEncoding::Windows1252, true},    {"Latin1", ChatEncoding::Windows1252, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "no key");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("config.ini"));
        // Without a value nothing is written, so that row loads a file that does not exist and
        // must get the default without a note.
        if (c.value)
            WriteINI("Connection", "Encoding", QString::fromLatin1(c.value), file);
        const ConnectionSettings s = ConnectionSettings::load(file);
        EXPECT_EQ(s.encoding.kind(), c.kind);
        // Has to stop the test on failure, because first() below must not be called on an empty
        // list.
        ASSERT_EQ(s.notes.size(), c.noted ? 1 : 0);
        if (c.noted) {
            // The note repeats the value in quotes as the operator wrote it, so the mistake can be
            // found in the file.
            EXPECT_TRUE(s.notes.first().contains(QStringLiteral("\"%1\"").arg(QString::fromLatin1(c.value))));
            EXPECT_TRUE(s.notes.first().contains(QStringLiteral("windows-1252")));
            EXPECT_TRUE(s.notes.first().contains(QStringLiteral("utf-8")));
        }
    }
}
