/*
 * Puts two loopback test servers behind the one ChaosServer interface, so the chaos world can
 * cause the same faults whichever chat the bot speaks. Each adapter owns its server, passes that
 * server's signals on as the base class's own and turns received lines into ServerLine. make()
 * picks the adapter, and start() has to come before the other operations, since it records the
 * account and the port they use.
 */
#include "ChaosServer.h"

namespace chaos {

namespace {

class BinaryServer : public ChaosServer
{
public:
    explicit BinaryServer(const std::function<qint64()> &clock)
    {
        // The clock reads the world's m_now, so the server goes by the run's virtual time and not
        // the machine's.
        m_server.setClock(clock);
        connect(&m_server, &BnetTestServer::clientConnected, this, &ChaosServer::clientConnected);
        connect(&m_server, &BnetTestServer::clientDisconnected, this, &ChaosServer::clientDisconnected);
        connect(&m_server, &BnetTestServer::loggedOn, this, &ChaosServer::loggedOn);
        connect(&m_server, &BnetTestServer::lineReceived, this, [this](const BnetTestServer::ReceivedLine &l) {
            emit lineReceived({l.ms, l.text, l.refused, l.bytes, false});
        });
    }
    Chat chat() const override { return Chat::Binary; }
    void start(const QString &channel, const QString &account) override
    {
        m_home = channel;
        m_account = account;
        m_server.listen();
        // The port can be read only once listen() has run. It is kept because the world writes
        // address() into the bot's configuration once, so listenAgain() must come back on the same
        // port.
        m_port = m_server.port();
        m_server.addAccount(account, kPassword);
    }
    QString address() const override { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString password() const override { return kPassword; }
    void stopListening() override { m_server.stopListening(); }
    bool listenAgain() override { return m_server.listen(QHostAddress::LocalHost, m_port); }
    void closeClients() override { m_server.closeClients(); }
    // Before start() the home name is empty, and the first test keeps an empty channel name from
    // counting as home.
    bool botInChannel() const override { return !m_home.isEmpty() && m_server.channelOf(m_account) == m_home; }
    qsizetype lineCount() const override { return m_server.lines().size(); }
    void addUser(const QString &name) override { m_server.addUser(name); }
    void userJoin(const QString &name) override { m_server.userJoin(name); }
    void userLeave(const QString &name) override { m_server.userLeave(name); }
    void userTalk(const QString &name, const QString &text) override { m_server.userTalk(name, text); }
    void kickBot() override { m_server.kickClient(m_account, QStringLiteral("op")); }
    void banBot() override { m_server.banClient(m_account, QStringLiteral("op")); }
    void unbanBot() override { m_server.unbanClient(m_account); }
    void setSilent(bool silent) override { m_server.setSilent(silent); }
    void refuseNextLines(int count) override { m_server.refuseNextLines(count); }
    // The world may lift this from its clientConnected handler, while a connection is just
    // opening. With m_refusalsLeft at 2, the first two connections are refused, and the third
    // finds 0 and reopens the account.
    void refuseLogons(bool refuse) override
    {
        if (refuse)
            m_server.closeAccount(m_account, QStringLiteral("This account is already logged in."));
        else
            m_server.openAccount(m_account);
    }
private:
    inline static const QString kPassword = QStringLiteral("secret");
    BnetTestServer m_server;
    QString m_account;
    QString m_home;
    quint16 m_port = 0;
};

class ApiServer : public ChaosServer
{
public:
    // The scheduler belongs to the base class, so it exists before m_server takes its address and
    // outlives it on destruction.
    explicit ApiServer(const std::function<qint64()> &clock) : m_server(&scheduler)
    {
        m_server.setClock(clock);
        connect(&m_server, &ChatApiTestServer::clientConnected, this, &ChaosServer::clientConnected);
        connect(&m_server, &ChatApiTestServer::clientDisconnected, this, &ChaosServer::clientDisconnected);
        connect(&m_server, &ChatApiTestServer::chatEntered, this, &ChaosServer::loggedOn);
        connect(&m_server, &ChatApiTestServer::lineReceived, this, [this](const ChatApiTestServer::ReceivedLine &l) {
            emit lineReceived({l.ms, l.text, l.refused, l.text.toUtf8(), l.kind != ChatApiTestServer::ReceivedLine::Message});
        });
    }
    Chat chat() const override { return Chat::Api; }
    void start(const QString &channel, const QString &account) override
    {
        m_server.setChannel(channel);
        m_server.listen();
        m_port = m_server.port();
        m_account = account;
        m_server.addKey(kKey, account);
    }
    QString address() const override { return m_server.url().toString(); }
    QString password() const override { return kKey; }
    void stopListening() override { m_server.stopListening(); }
    bool listenAgain() override { return m_server.listen(QHostAddress::LocalHost, m_port); }
    void closeClients() override { m_server.closeClients(); }
    // Goes by the number of chat clients alone; no account or channel name is compared, unlike in
    // BinaryServer.
    bool botInChannel() const override { return m_server.chatClientCount() > 0; }
    // A silent server counts as awaiting nothing, or the world's settle() would keep turning the
    // event loop for a pong until its time limit.
    bool awaitsBot() const override { return !m_server.silent() && m_server.pingsAwaitingPong() > 0; }
    qsizetype lineCount() const override { return m_server.lines().size(); }
    void addUser(const QString &name) override { m_server.addUser(name); }
    void userJoin(const QString &name) override { m_server.userJoin(name); }
    void userLeave(const QString &name) override { m_server.userLeave(name); }
    void userTalk(const QString &name, const QString &text) override { m_server.userTalk(name, text); }
    // The service ends the chat of a bot kicked or banned from its channel.
    void kickBot() override { m_server.endChat(kKey); }
    void banBot() override { m_server.endChat(kKey); }
    // A ban here is the same call as a kick, so there is no separate ban to lift.
    void unbanBot() override {}
    void setSilent(bool silent) override { m_server.setSilent(silent); }
    void refuseNextLines(int count) override { m_server.refuseNextRequests(count, capi::kRateLimited); }
    void refuseLogons(bool refuse) override
    {
        // Each call starts from a default rule, so refuseLogons(false) puts the defaults back
        // without having saved anything. A limit of 0 leaves the key no connection at all.
        ChatApiRule rule;
        if (refuse)
            rule.connectionsPerKey = 0;
        m_server.setRule(rule);
    }
    void revokeKey() override
    {
        // The key goes first, so a bot that reconnects as soon as its connection closes already
        // finds it revoked.
        m_server.revokeKey(kKey);
        m_server.closeClients();
    }
    // Gives the same key back for the account start() recorded, so the bot's stored password fits
    // again.
    void restoreKey() override { m_server.addKey(kKey, m_account); }

private:
    inline static const QString kKey = QStringLiteral("chaos-api-key");
    ChatApiTestServer m_server;
    QString m_account;
    quint16 m_port = 0;
};

} // namespace

std::unique_ptr<ChaosServer> ChaosServer::make(Chat chat, const std::function<qint64()> &clock)
{
    // Anything other than Chat::Api gets the binary server.
    if (chat == Chat::Api)
        return std::make_unique<ApiServer>(clock);
    return std::make_unique<BinaryServer>(clock);
}

} // namespace chaos
