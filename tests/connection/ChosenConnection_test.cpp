// The connection the program holds picks its protocol by the Server
// setting, passes the settings to both, and lets only the one in use speak.
#include "ChosenConnection.h"
#include "ChatApiTestServer.h"
#include "ConnectionEvents.h"
#include "Eventually.h"
#include "VirtualScheduler.h"

#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("0123456789abcdef");
constexpr int kWaitMs = 5000;

} // namespace

TEST(ChosenConnectionTest, TheServerSettingPicksTheProtocolAndOnlyItsEventsAreHeard)
{
    VirtualScheduler clock;
    ChatApiTestServer server{&clock};
    server.addKey(kKey, QStringLiteral("Quizzer"));
    server.setPingIntervalMs(3600 * 1000);
    ASSERT_TRUE(server.listen());
    ChosenConnection chosen{nullptr, &clock};
    ConnectionEvents events{chosen};
    ChatApiBot *api = chosen.findChild<ChatApiBot *>();
    CleanSlateBot *bnet = chosen.findChild<CleanSlateBot *>();
    ASSERT_TRUE(api && bnet);

    // Set while the binary protocol's client is the one in use: the chat
    // API's gets them all the same.
    ConnectionSettings settings;
    settings.encoding = ChatEncoding::Utf8;
    chosen.setConnectionSettings(settings);
    chosen.setPassword(kKey);
    chosen.setHomeChannel(QStringLiteral("Op Trivia"));
    chosen.setUsername(QStringLiteral("Quizzer"));
    chosen.setServer(QStringLiteral("127.0.0.1:6112"));
    EXPECT_FALSE(chosen.UsesChatApi());
    EXPECT_TRUE(chosen.Can(ChatConnection::Ability::ReadProfiles));
    emit api->UserTalk(QStringLiteral("Ghost"), 0, QStringLiteral("not in use"), 0, 0);
    emit bnet->UserTalk(QStringLiteral("Alice"), 0, QStringLiteral("in use"), 0, 0);
    EXPECT_EQ(events.log, QStringList{"UserTalk Alice 0 in use"});

    chosen.setServer(server.url().toString());
    EXPECT_TRUE(chosen.UsesChatApi());
    EXPECT_FALSE(chosen.Can(ChatConnection::Ability::ReadProfiles));
    EXPECT_EQ(chosen.Encoding().kind(), ChatEncoding::Utf8);
    EXPECT_EQ(api->HomeChannel(), QStringLiteral("Op Trivia"));
    EXPECT_EQ(api->connectionSettings().encoding.kind(), ChatEncoding::Utf8);
    chosen.Connect();
    ASSERT_EVENTUALLY(chosen.InHomeChannel(), kWaitMs);
    EXPECT_TRUE(events.log.contains("LoggedOn [B]quizzer TAHC"));
    EXPECT_EQ(chosen.HomeChannelInForce(), server.channel());

    // A new Server setting while online waits for the next Connect, which
    // ends the chat API's connection before the binary one begins.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString binary = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
    chosen.setServer(binary);
    EXPECT_TRUE(chosen.UsesChatApi());
    EXPECT_EQ(api->Server(), binary);
    const int before = int(events.log.size());
    chosen.Connect();
    EXPECT_FALSE(chosen.UsesChatApi());
    ASSERT_GE(events.since(before).size(), 3);
    EXPECT_EQ(events.since(before).mid(0, 3), (QStringList{"HomeChannelLeft", "ServerDisconnected", "ServerConnecting"}));
    EXPECT_FALSE(api->Connected());
    ASSERT_EVENTUALLY(server.clientCount() == 0, kWaitMs);
    const int now = int(events.log.size());
    emit api->ErrorText(QStringLiteral("from the side not in use"), 0);
    EXPECT_EQ(int(events.log.size()), now);
    chosen.Disconnect();
    EXPECT_EQ(events.log.last(), QStringLiteral("ServerDisconnected"));
}
