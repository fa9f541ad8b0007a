/*
 * Drives ChatApiTestServer through real WebSocket connections, with a small client that speaks the
 * same codec as the server. Most tests build a Loopback, bring an ApiClient into the channel with
 * logOn(), then either send requests and look up the responses by id, or call the server's methods
 * and read the events that arrive. What crosses a socket is waited for with ASSERT_EVENTUALLY.
 * Pings run on the VirtualScheduler and the rate limit on a clock set by its test, so both are
 * moved by hand and need no real delay.
 */
#include "ChatApiTestServer.h"

#include "Eventually.h"
#include "VirtualScheduler.h"

#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QWebSocket>
#include <gtest/gtest.h>

#include <list>

using namespace capi;

namespace {

const QString kKey = QStringLiteral("0123456789abcdef");
// The macro has to expand to a string literal, since it is joined to "/tls/" at compile time. The
// closing slash lets file names be appended directly.
const QString kTls = QStringLiteral(BRAINWICK_FIXTURES "/tls/");
// The longest real time one wait may take, unlike the virtual milliseconds passed to the
// scheduler's advance().
constexpr int kWaitMs = 5000;

// A bare WebSocket client that speaks the codec, as a bot would, and keeps
// everything it was sent.
class ApiClient
{
public:
    // Text and binary frames end up in the same take(), so a test need not care which kind the
    // server sends. The handlers capture this, so a client has to stay at the address where it was
    // built.
    ApiClient()
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &t) { take(t.toUtf8()); });
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray &b) { take(b); });
        // Errors are only recorded. Nothing calls ignoreSslErrors(), so a certificate that does
        // not verify still ends the connection.
        QObject::connect(&socket, &QWebSocket::sslErrors, [this](const QList<QSslError> &e) { sslErrors << e; });
    }

    void open(const QUrl &url) { socket.open(url); }
    bool isOpen() const { return socket.state() == QAbstractSocket::ConnectedState; }

    // Numbers requests from 1 for each client and returns the number, which is the handle for
    // response(). The result of the socket's send is not looked at, so wait for isOpen() before
    // calling this.
    qint64 send(const Payload &payload)
    {
        const qint64 id = m_nextId++;
        socket.sendTextMessage(QString::fromUtf8(encode(Message{id, payload, {}})));
        return id;
    }
    // The response to request `id`, once it came.
    const Message *response(qint64 id) const
    {
        // Events carry a request_id as well, so the number alone could match one of them; the
        // payload has to be a Response too. The pointer leads into received and may dangle once
        // another frame is appended, so use it before events are processed again.
        for (const Message &m : received)
            if (m.requestId == id && std::holds_alternative<Response>(m.payload))
                return &m;
        return nullptr;
    }
    // Picks out the payloads of one type in the order they arrived, which lets tests address them
    // by position.
    template<class Event>
    QList<Event> events() const
    {
        QList<Event> found;
        for (const Message &m : received)
            if (const Event *e = std::get_if<Event>(&m.payload))
                found << *e;
        return found;
    }

    QWebSocket socket;
    QList<Message> received;
    QList<QByteArray> frames;
    QList<QSslError> sslErrors;
    QStringList errors;

private:
    // Keeps the raw bytes even when they do not decode. An index into frames therefore matches the
    // same index in received only while errors is empty.
    void take(const QByteArray &frame)
    {
        frames << frame;
        const Decoded d = decode(frame);
        if (d.message)
            received << *d.message;
        else
            errors << d.error;
    }
    qint64 m_nextId = 1;
};

// Waits for the answer to `id` and gives its status (nothing for success).
#define ASSERT_ANSWERED(client, id) ASSERT_EVENTUALLY((client).response(id), kWaitMs)

// Opens the socket, authenticates and connects to chat, which uses up the client's request ids 1
// and 2. A failed ASSERT leaves only this function, so the calling test still carries on, with a
// client that is not in the channel.
void logOn(ApiClient &client, ChatApiTestServer &server, const QString &key = kKey)
{
    // Set up before the socket opens, so the signal cannot be missed.
    QSignalSpy entered(&server, &ChatApiTestServer::chatEntered);
    client.open(server.url());
    ASSERT_EVENTUALLY(client.isOpen(), kWaitMs);
    client.send(AuthenticateRequest{key});
    client.send(ConnectRequest{});
    // The signal shows only that the server has let the bot in; its frames may still be on their
    // way. The second wait is for a last update without a name, the form that a change of flags
    // alone takes.
    ASSERT_EVENTUALLY(entered.size() == 1, kWaitMs);
    // The bot's moderator flag is the last of the sequence.
    ASSERT_EVENTUALLY(!client.events<UserUpdateEvent>().isEmpty()
                          && !client.events<UserUpdateEvent>().constLast().toonName,
                      kWaitMs);
}

// The scheduler is declared before the server because the server is given its address; members are
// destroyed in reverse, so the scheduler also outlives the server.
struct Loopback
{
    Loopback()
    {
        // The bot of this key appears in the channel as "[B]quizzer", the name the tests below
        // expect.
        server.addKey(kKey, QStringLiteral("Quizzer"));
        server.setChannel(QStringLiteral("Op Trivia"));
        alice = server.addUser(QStringLiteral("Alice"), QStringLiteral("W2BN"));
        bob = server.addUser(QStringLiteral("Bob"), {}, {QStringLiteral("Speaker")});
        // EXPECT, because the ASSERT macros cannot be used in a constructor.
        EXPECT_TRUE(server.listen());
    }
    VirtualScheduler scheduler;
    ChatApiTestServer server{&scheduler};
    qint64 alice = 0;
    qint64 bob = 0;
};

} // namespace

TEST(ChatApiTestServerTest, TheSequenceGivesTheBotItsNameTheChannelEveryUserAndModerator)
{
    Loopback net;
    ApiClient client;
    logOn(client, net.server);

    QStringList commands;
    for (const Message &m : client.received)
        commands << commandName(m.payload);
    const QString update = QStringLiteral("Botapichat.UserUpdateEventRequest");
    // The updates are, in order, the bot's own name, then after the channel event Alice, Bob, the
    // bot again, and last its moderator flag. That makes eight frames, numbered from 0: Alice is
    // frame 4 and Bob frame 5, while among the updates alone they are 1 and 2.
    EXPECT_EQ(commands, (QStringList{QStringLiteral("Botapiauth.AuthenticateResponse"),
                                     QStringLiteral("Botapichat.ConnectResponse"), update,
                                     QStringLiteral("Botapichat.ConnectEventRequest"), update, update, update, update}));
    EXPECT_EQ(client.received.at(0).requestId, 1);
    EXPECT_EQ(client.received.at(1).requestId, 2);
    EXPECT_FALSE(client.received.at(0).status);
    EXPECT_FALSE(client.received.at(1).status);

    const QList<UserUpdateEvent> users = client.events<UserUpdateEvent>();
    const qint64 self = users.at(0).userId;
    EXPECT_EQ(users.at(0).toonName, QStringLiteral("[B]quizzer"));
    EXPECT_EQ(client.events<ConnectEvent>().at(0).channel, QStringLiteral("Op Trivia"));
    EXPECT_EQ(users.at(1).userId, net.alice);
    EXPECT_EQ(users.at(2).userId, net.bob);
    EXPECT_EQ(users.at(2).flags, QStringList{QStringLiteral("Speaker")});
    EXPECT_EQ(users.at(3).userId, self); // the roster holds the bot too
    EXPECT_EQ(users.at(4).userId, self);
    EXPECT_EQ(users.at(4).flags, QStringList{QStringLiteral("Moderator")});
    // On the wire as the service writes it: singular names, a list of pairs,
    // and no ProgramId for a product that has none sent.
    EXPECT_TRUE(client.frames.at(4).contains(R"("flag":[],"attribute":[{"key":"ProgramId","value":"W2BN"}])"))
        << client.frames.at(4).constData();
    // Bob was added with an empty product, so his attribute list is written but has nothing in it.
    EXPECT_TRUE(client.frames.at(5).contains(R"("flag":["Speaker"],"attribute":[])")) << client.frames.at(5).constData();
    EXPECT_TRUE(client.errors.isEmpty()) << client.errors.join(QLatin1Char('\n')).toStdString();

    // What a server cannot read, or does not take from a client, it counts
    // and does not answer.
    QSignalSpy refused(&net.server, &ChatApiTestServer::frameRefused);
    // Two different refusals: the first frame is cut off and does not parse, the second is well
    // formed but is an event that only the service may send.
    client.socket.sendTextMessage(QStringLiteral("{\"command\":"));
    client.send(ConnectEvent{QStringLiteral("Elsewhere")});
    ASSERT_EVENTUALLY(refused.size() == 2, kWaitMs);
    EXPECT_EQ(net.server.badFrames(), 2);
    const qint64 next = client.send(SendMessageRequest{QStringLiteral("still here")});
    ASSERT_ANSWERED(client, next);
    // One frame more than after the logon, the answer to the chat line: neither refused frame was
    // answered, and the connection outlived both.
    EXPECT_EQ(client.received.size(), commands.size() + 1);
}

// Sends one request per row and checks the answer's name and status, then what the server
// recorded.
TEST(ChatApiTestServerTest, EachRequestIsAnsweredUnderItsRequestIdAndActsOnTheChannel)
{
    using Line = ChatApiTestServer::ReceivedLine;
    using Mod = ChatApiTestServer::Moderation;
    // Holds characters outside ASCII, some of them look-alikes of the plain slash, so any step
    // that transliterates or goes through a code page would change the text.
    const QString hostile = QStringLiteral("a\uff0fb \u2044\u2215 Cr\u00e8me \u0141\u00f3d\u017a");
    struct Case
    {
        const char *name;
        bool inChat;
        // A function rather than a ready payload, because the ids of Alice and Bob exist only once
        // the row's own server has been built.
        std::function<Payload(const Loopback &)> request;
        std::optional<Status> status;
        std::function<void(const ChatApiTestServer &)> check;
    };
    // Refusals leave different traces: a refused line is still recorded, with its refused mark
    // set, while a refused kick or ban adds nothing to moderations(). The id 999 belongs to
    // nobody, and 0 is the id under which the service itself speaks.
    const Case cases[] = {
        {"a chat line is heard as sent", true, [&](const Loopback &) { return SendMessageRequest{hostile}; }, {},
         [&](const ChatApiTestServer &s) {
             ASSERT_EQ(s.lines().size(), 1);
             EXPECT_EQ(s.lines().at(0).kind, Line::Message);
             EXPECT_EQ(s.lines().at(0).text, hostile);
             EXPECT_EQ(s.lines().at(0).bot, QStringLiteral("[B]quizzer"));
         }},
        {"an emote", true, [](const Loopback &) { return SendEmoteRequest{QStringLiteral("waves")}; }, {},
         [](const ChatApiTestServer &s) { EXPECT_EQ(s.lines().at(0).kind, Line::Emote); }},
        {"a whisper goes to the user of that id", true,
         [](const Loopback &n) { return SendWhisperRequest{n.bob, QStringLiteral("psst")}; }, {},
         [](const ChatApiTestServer &s) {
             EXPECT_EQ(s.lines().at(0).kind, Line::Whisper);
             EXPECT_EQ(s.lines().at(0).to, QStringLiteral("Bob"));
         }},
        {"a whisper to an id not in the channel", true,
         [](const Loopback &) { return SendWhisperRequest{999, QStringLiteral("psst")}; }, kBadRequest,
         [](const ChatApiTestServer &s) { EXPECT_TRUE(s.lines().at(0).refused); }},
        {"a kick by id", true, [](const Loopback &n) { return KickUserRequest{n.alice}; }, {},
         [](const ChatApiTestServer &s) {
             // A kick removes the user without banning; the ban row below checks that both happen
             // there.
             EXPECT_FALSE(s.users().contains(QStringLiteral("Alice")));
             EXPECT_FALSE(s.isBanned(QStringLiteral("Alice")));
             EXPECT_EQ(s.moderations().at(0).kind, Mod::Kick);
         }},
        {"a ban by id", true, [](const Loopback &n) { return BanUserRequest{n.bob}; }, {},
         [](const ChatApiTestServer &s) {
             EXPECT_FALSE(s.users().contains(QStringLiteral("Bob")));
             // Asked in lower case although the user is "Bob": bans are looked up without regard
             // to case.
             EXPECT_TRUE(s.isBanned(QStringLiteral("bob")));
         }},
        {"a ban of an id not in the channel", true, [](const Loopback &) { return BanUserRequest{999}; }, kBadRequest,
         [](const ChatApiTestServer &s) { EXPECT_TRUE(s.moderations().isEmpty()); }},
        {"a kick of the service's own id", true, [](const Loopback &) { return KickUserRequest{0}; }, kBadRequest,
         [](const ChatApiTestServer &s) { EXPECT_TRUE(s.moderations().isEmpty()); }},
        {"an unban by toon name", true, [](const Loopback &) { return UnbanUserRequest{QStringLiteral("Carol")}; }, {},
         [](const ChatApiTestServer &s) { EXPECT_EQ(s.moderations().at(0).name, QStringLiteral("Carol")); }},
        {"a designation", true, [](const Loopback &n) { return SendSetModeratorRequest{n.alice}; }, {},
         [](const ChatApiTestServer &s) { EXPECT_EQ(s.moderations().at(0).kind, Mod::Designate); }},
        {"a disconnect is answered before the server hangs up", true,
         [](const Loopback &) { return DisconnectRequest{}; }, {}, [](const ChatApiTestServer &) {}},
        {"a line before connecting", false, [](const Loopback &) { return SendMessageRequest{QStringLiteral("hi")}; },
         kNotConnected, [](const ChatApiTestServer &s) { EXPECT_TRUE(s.lines().at(0).refused); }},
        {"connecting before authenticating", false, [](const Loopback &) { return ConnectRequest{}; }, kNotConnected,
         [](const ChatApiTestServer &s) { EXPECT_EQ(s.chatClientCount(), 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new server and client for each row, so the checks can read entry 0 of the records and
        // no row sees the kicks or bans of another.
        Loopback net;
        ApiClient client;
        if (c.inChat) {
            logOn(client, net.server);
        } else {
            client.open(net.server.url());
            ASSERT_EVENTUALLY(client.isOpen(), kWaitMs);
        }
        QSignalSpy moderated(&net.server, &ChatApiTestServer::moderated);
        const qint64 id = client.send(c.request(net));
        ASSERT_ANSWERED(client, id);
        const Message *answer = client.response(id);
        // The expected name comes from the request: Botapichat.KickUserRequest has to be answered
        // by Botapichat.KickUserResponse.
        EXPECT_EQ(commandName(answer->payload),
                  commandName(c.request(net)).replace(QLatin1String("Request"), QLatin1String("Response")));
        // An empty status on both sides means that the request succeeded.
        EXPECT_EQ(answer->status, c.status);
        const ChatApiTestServer &server = net.server;
        c.check(server);
        // Each is told as it is carried out, as the record keeps it.
        ASSERT_EQ(moderated.size(), server.moderations().size());
        for (qsizetype i = 0; i < moderated.size(); ++i) {
            const Mod told = moderated.at(i).at(0).value<Mod>();
            EXPECT_EQ(told.kind, server.moderations().at(i).kind);
            EXPECT_EQ(told.name, server.moderations().at(i).name);
            EXPECT_EQ(told.by, QStringLiteral("[B]quizzer"));
        }
    }
}

TEST(ChatApiTestServerTest, TheChannelsEventsReachTheBotByUserId)
{
    Loopback net;
    ApiClient client;
    logOn(client, net.server);
    // The logon has already filled received, so later positions are counted from here.
    const qsizetype before = client.received.size();
    ChatApiTestServer &s = net.server;

    const qint64 carol = s.userJoin(QStringLiteral("Carol"), QStringLiteral("STAR"));
    s.userTalk(QStringLiteral("Carol"), QStringLiteral("hello \uff0f"));
    s.userEmote(QStringLiteral("Alice"), QStringLiteral("dances"));
    s.userWhisper(QStringLiteral("Bob"), QStringLiteral("answer?"));
    s.setUserFlags(QStringLiteral("Bob"), {});
    s.info(QStringLiteral("Welcome"));
    s.error(QStringLiteral("That user is not logged on."));
    s.userTalkBytes(QStringLiteral("Alice"), "caf\xe9");
    s.userLeave(QStringLiteral("Carol"));
    // The nine calls above give one event each, in the same order: the join is at 0, the change of
    // flags at 4 and the leave at 8.
    ASSERT_EVENTUALLY(client.received.size() == before + 9, kWaitMs);

    const QList<Message> got = client.received.mid(before);
    const UserUpdateEvent join = std::get<UserUpdateEvent>(got.at(0).payload);
    EXPECT_EQ(join.userId, carol);
    EXPECT_EQ(join.toonName, QStringLiteral("Carol"));
    EXPECT_EQ(join.attributes, (QList<Attribute>{{QStringLiteral("ProgramId"), QStringLiteral("STAR")}}));
    struct Said
    {
        qint64 userId;
        MessageType type;
        QString text;
    };
    // Only the six spoken lines, without the join, the flags and the leave. What the service says
    // itself comes under user id 0. The last text was sent as the single byte e9, which is not
    // valid UTF-8 there and is read as "é".
    const Said said[] = {
        {carol, MessageType::Channel, QStringLiteral("hello \uff0f")},
        {net.alice, MessageType::Emote, QStringLiteral("dances")},
        {net.bob, MessageType::Whisper, QStringLiteral("answer?")},
        {0, MessageType::ServerInfo, QStringLiteral("Welcome")},
        {0, MessageType::ServerError, QStringLiteral("That user is not logged on.")},
        {net.alice, MessageType::Channel, QStringLiteral("caf\u00e9")}, // the code page's bytes
    };
    QList<MessageEvent> messages = client.events<MessageEvent>();
    ASSERT_EQ(messages.size(), std::size(said));
    for (size_t i = 0; i < std::size(said); ++i) {
        SCOPED_TRACE(said[i].text.toStdString());
        EXPECT_EQ(messages.at(qsizetype(i)).userId, said[i].userId);
        EXPECT_EQ(messages.at(qsizetype(i)).type, said[i].type);
        EXPECT_EQ(messages.at(qsizetype(i)).message, said[i].text);
    }
    const UserUpdateEvent flags = std::get<UserUpdateEvent>(got.at(4).payload);
    EXPECT_EQ(flags.userId, net.bob);
    EXPECT_EQ(flags.flags, QStringList{});
    EXPECT_FALSE(flags.toonName);
    EXPECT_EQ(std::get<UserLeaveEvent>(got.at(8).payload).userId, carol);

    // A kick of the bot ends its chat: the service says so, then hangs up.
    s.endChat(kKey);
    // Once the socket is closed no more frames can follow, so the last one received must be the
    // goodbye.
    ASSERT_EVENTUALLY(!client.isOpen(), kWaitMs);
    EXPECT_TRUE(std::holds_alternative<DisconnectEvent>(client.received.constLast().payload));
}

TEST(ChatApiTestServerTest, TheRateLimitAnswers6_8UntilItsWindowHasPassed)
{
    Loopback net;
    qint64 now = 0;
    // The server reads now through the reference each time it asks, so assigning to the variable
    // moves its clock.
    net.server.setClock([&now] { return now; });
    ChatApiRule rule;
    rule.requests = 2;
    rule.windowMs = 1000;
    net.server.setRule(rule);
    ApiClient client;
    // The first two steps are both accepted, so the authenticate and connect sent here do not
    // count against the two allowed requests.
    logOn(client, net.server);

    struct Step
    {
        qint64 at;
        std::optional<Status> status;
    };
    // At 999 the lines of 0 and 400 still count, so a third is refused. At 1000 the line of 0 is
    // exactly a window old and drops out, which leaves room for one. At 1001 the lines of 400 and
    // 1000 fill the window again, and at 1400 the one of 400 drops out. The refused line of 999
    // does not count, or 1000 would have been refused as well.
    const Step steps[] = {{0, {}}, {400, {}}, {999, kRateLimited}, {1000, {}}, {1001, kRateLimited}, {1400, {}}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.at);
        now = step.at;
        const qint64 id = client.send(SendMessageRequest{QString::number(step.at)});
        // The answer has to be in before the clock moves on, or the server might read this line at
        // the next step's time.
        ASSERT_ANSWERED(client, id);
        EXPECT_EQ(client.response(id)->status, step.status);
    }
    QStringList heard;
    for (const ChatApiTestServer::ReceivedLine &line : net.server.lines())
        if (!line.refused)
            heard << line.text;
    EXPECT_EQ(heard, (QStringList{QStringLiteral("0"), QStringLiteral("400"), QStringLiteral("1000"), QStringLiteral("1400")}));

    // The same answer, scripted, for a connect.
    ApiClient second;
    net.server.refuseNextConnects(1, kRateLimited);
    second.open(net.server.url());
    ASSERT_EVENTUALLY(second.isOpen(), kWaitMs);
    second.send(AuthenticateRequest{kKey});
    const qint64 refused = second.send(ConnectRequest{});
    const qint64 again = second.send(ConnectRequest{});
    // Waits only for the later connect. Answers come back in the order of the requests, so the
    // refused one is there by then too.
    ASSERT_ANSWERED(second, again);
    EXPECT_EQ(second.response(refused)->status, kRateLimited);
    EXPECT_FALSE(second.response(again)->status);
}

TEST(ChatApiTestServerTest, AClientIsDroppedWhenItsPongHasNotComeByTheNextPing)
{
    struct Case
    {
        const char *name;
        bool answers; // the client's event loop runs between the pings
    };
    for (const Case c : {Case{"answering", true}, Case{"silent", false}}) {
        SCOPED_TRACE(c.name);
        Loopback net;
        // Set before the client logs on, so its first ping falls due at 12000 on the virtual
        // clock.
        net.server.setPingIntervalMs(12000);
        ApiClient client;
        logOn(client, net.server);

        net.scheduler.advance(11999);
        EXPECT_EQ(net.server.pingsSent(), 0);
        net.scheduler.advance(1);
        EXPECT_EQ(net.server.pingsSent(), 1);
        if (c.answers) {
            // Waiting lets the sockets run, so the pong can come in. The silent case skips this,
            // and virtual time moves on with the ping unanswered.
            ASSERT_EVENTUALLY(net.server.pongsReceived() == 1, kWaitMs);
        }
        net.scheduler.advance(12000);
        // At 24000 the server first looks for the pong to its last ping. With one, it pings again,
        // two in all; without one, it drops the client and sends no second ping, so the count
        // stays at 1.
        EXPECT_EQ(net.server.unansweredPingDrops(), c.answers ? 0 : 1);
        EXPECT_EQ(net.server.clientCount(), c.answers ? 1 : 0);
        EXPECT_EQ(net.server.pingsSent(), c.answers ? 2 : 1);
        if (!c.answers) {
            ASSERT_EVENTUALLY(!client.isOpen(), kWaitMs);
        }
    }
}

TEST(ChatApiTestServerTest, AKeyIsRefusedWhenUnknownRevokedOrOutOfConnections)
{
    Loopback net;
    net.server.addKey(QStringLiteral("revoked"), QStringLiteral("Old"));
    net.server.revokeKey(QStringLiteral("revoked"));
    struct Case
    {
        const char *name;
        QString key;
        std::optional<Status> status;
    };
    // Three connections of one key are accepted and the next is refused. The third succeeds after
    // two failed keys, so refused attempts take no place. The unknown key differs from kKey only
    // in its capital F, so keys are compared with regard to case.
    const Case cases[] = {
        {"first", kKey, {}},
        {"second", kKey, {}},
        {"an unknown key", QStringLiteral("0123456789abcdeF"), kNotConnected},
        {"a revoked key", QStringLiteral("revoked"), kNotConnected},
        {"third", kKey, {}},
        {"a fourth connection of one key", kKey, kTooManyConnections},
    };
    // A list, because its elements never move, which the handlers' captured this relies on. It
    // also keeps the earlier connections open while later ones are tried.
    std::list<ApiClient> clients;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ApiClient &client = clients.emplace_back();
        client.open(net.server.url());
        ASSERT_EVENTUALLY(client.isOpen(), kWaitMs);
        const qint64 id = client.send(AuthenticateRequest{c.key});
        ASSERT_ANSWERED(client, id);
        EXPECT_EQ(client.response(id)->status, c.status);
    }
    // One of the three hangs up; its place is free again.
    clients.front().socket.close();
    // Six clients are open, including those whose key was refused, since a refusal does not hang
    // up. Closing the first leaves five, and seeing that count ensures the server has noticed
    // before the key is used again.
    ASSERT_EVENTUALLY(net.server.clientCount() == int(std::size(cases)) - 1, kWaitMs);
    ApiClient &client = clients.emplace_back();
    client.open(net.server.url());
    ASSERT_EVENTUALLY(client.isOpen(), kWaitMs);
    const qint64 id = client.send(AuthenticateRequest{kKey});
    ASSERT_ANSWERED(client, id);
    EXPECT_FALSE(client.response(id)->status);
}

TEST(ChatApiTestServerTest, TlsIsAcceptedWithTheTestCaAndACertificateErrorWithoutIt)
{
    VirtualScheduler scheduler;
    ChatApiTestServer server(&scheduler);
    server.addKey(kKey, QStringLiteral("Quizzer"));
    ASSERT_TRUE(server.listenSecure(kTls + QStringLiteral("server.pem"), kTls + QStringLiteral("server.key")));
    EXPECT_EQ(server.url().scheme(), QStringLiteral("wss"));

    ApiClient trusting;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the default list, so this client trusts the test CA alone. A missing file gives an
    // empty list rather than an error, which the size check below catches.
    tls.setCaCertificates(QSslCertificate::fromPath(kTls + QStringLiteral("ca.pem")));
    ASSERT_EQ(tls.caCertificates().size(), 1);
    trusting.socket.setSslConfiguration(tls);
    logOn(trusting, server);
    EXPECT_TRUE(trusting.sslErrors.isEmpty());

    ApiClient stranger; // the system's store, which knows nothing of the test CA
    // Watches from before the connection is opened: the handshake fails by itself, and the socket
    // never reaches the open state that other tests wait for.
    QSignalSpy closed(&stranger.socket, &QWebSocket::disconnected);
    stranger.open(server.url());
    ASSERT_EVENTUALLY(!stranger.sslErrors.isEmpty(), kWaitMs);
    ASSERT_EVENTUALLY(closed.size() == 1, kWaitMs);
    EXPECT_FALSE(stranger.isOpen());
    EXPECT_TRUE(stranger.received.isEmpty());
    // Only the trusting client is in chat; the stranger never got as far as sending a request.
    EXPECT_EQ(server.chatClientCount(), 1);
}

TEST(ChatApiTestServerTest, ASilentServerAnswersNothingUntilWokenThenReadsWhatWaited)
{
    Loopback net;
    net.server.setPingIntervalMs(12000);
    ApiClient client;
    logOn(client, net.server);
    ApiClient leaving;
    logOn(leaving, net.server);
    // Counts the answers to the client's own ping, sent below; the pings the server sends are
    // counted separately by pingsSent().
    QSignalSpy pongs(&client.socket, &QWebSocket::pong);

    net.server.setSilent(true);
    const int framesBefore = int(client.frames.size());
    const qint64 id = client.send(SendMessageRequest{QStringLiteral("anyone there?")});
    client.socket.ping("probe");
    net.server.userTalk(QStringLiteral("Alice"), QStringLiteral("hello"));
    const qint64 carol = net.server.userJoin(QStringLiteral("Carol"));
    // Drops the connection without a closing handshake, to see that a silent server does not
    // notice this either.
    leaving.socket.abort();
    // The point is that nothing arrives, so there is no condition to wait for. Many rounds of
    // event processing give an unwanted frame the chance to show up.
    for (int i = 0; i < 500; ++i)
        QCoreApplication::processEvents();
    // Three ping intervals pass, and still no ping may go out.
    net.scheduler.advance(36000);
    EXPECT_EQ(int(client.frames.size()), framesBefore);
    EXPECT_EQ(pongs.size(), 0);
    EXPECT_TRUE(net.server.lines().isEmpty());
    EXPECT_EQ(net.server.pingsSent(), 0);
    // The client that left is still counted, as the server has not looked at its socket.
    EXPECT_EQ(net.server.clientCount(), 2);

    net.server.setSilent(false);
    // Checked without waiting: setSilent(false) itself has to deal with the connection that ended
    // meanwhile.
    EXPECT_EQ(net.server.clientCount(), 1);
    ASSERT_ANSWERED(client, id);
    EXPECT_FALSE(client.response(id)->status);
    ASSERT_EVENTUALLY(pongs.size() == 1, kWaitMs);
    // Who came meanwhile is known before anything they say; what was said
    // then is lost.
    ASSERT_EVENTUALLY(!client.events<UserUpdateEvent>().isEmpty()
                          && client.events<UserUpdateEvent>().constLast().userId == carol,
                      kWaitMs);
    EXPECT_TRUE(client.events<MessageEvent>().isEmpty());
    // The line sent during the silence was held, not lost, and is read exactly once.
    ASSERT_EQ(net.server.lines().size(), 1);
    EXPECT_EQ(net.server.lines().constFirst().text, QStringLiteral("anyone there?"));
    net.scheduler.advance(12000);
    // The three intervals that passed in silence are not made up for: one full interval after
    // waking, the remaining client gets a single ping.
    EXPECT_EQ(net.server.pingsSent(), 1);
}
