#pragma once
// The classic logon, from the first packet to the chat: version and key
// check, account logon (creating the account when allowed), entering the
// chat. It writes through its host and hears the server's frames from it,
// so a test can play the server's side without a socket.
#include "BnetCodec.h"
#include "ChatConnection.h"
#include "ConnectionSettings.h"

#include <QString>

struct Product;

class LogonHandshake
{
public:
    enum class Step { AuthInfo, AuthCheck, CreateAccount, Logon, EnterChat, Done };

    class Host
    {
    public:
        virtual ~Host() = default;
        virtual void write(const QByteArray &bytes) = 0;
        // The calls below return false when the connection closed meanwhile.
        virtual bool info(const QString &text) = 0;
        virtual bool loggedOn() = 0;
        // The server refused a step: `text` tells the operator why.
        virtual void refused(const QString &text, ChatConnection::Refusal kind) = 0;
        // In chat, the product's own channel joined: the rest is the host's.
        virtual void chatEntered() = 0;
    };

    // The account, product and settings are read as each step goes out.
    LogonHandshake(Host &host, const QString &username, const QString &password, const QString &product,
                   const ConnectionSettings &settings)
        : m_host(host), m_username(username), m_password(password), m_product(product), m_settings(settings)
    {
    }

    // A new connection: what the one before learned is forgotten.
    void reset(Step step = Step::AuthInfo);
    // Connected: the first packets.
    void begin();
    Step step() const { return m_step; }
    // The product is one this client can log on as.
    bool knowsProduct() const { return product() != nullptr; }
    // True when the frame is the logon's: handled, or broken (then `broken`
    // names the message).
    bool take(const bnet::Frame &f, const char **broken);

private:
    const Product *product() const;
    bool versionValues(const bnet::AuthInfoReply &m, quint32 &version, quint32 &hash, QString &exeInfoText);
    void onAuthInfo(const bnet::AuthInfoReply &m);
    void onAuthCheck(const bnet::AuthCheckReply &m);
    void onLogon(const bnet::LogonReply &m);
    void onCreateAccount(const bnet::CreateAccountReply &m);
    void sendLogon();
    // In chat: the channel list and the product's own channel, as the game
    // clients ask for them.
    void enterChat();

    Host &m_host;
    const QString &m_username;
    const QString &m_password;
    const QString &m_product;
    const ConnectionSettings &m_settings;
    Step m_step = Step::AuthInfo;
    quint32 m_clientToken = 0;
    quint32 m_serverToken = 0;
    bool m_triedCreate = false;
};
