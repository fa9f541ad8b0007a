#pragma once
// The loopback server of a chaos run, whichever chat it speaks: the binary
// protocol's or the chat API's. The world drives its faults and its players
// through these operations, and hears what the bot said as lines.
#include "BnetTestServer.h"
#include "ChaosShared.h"
#include "ChatApiTestServer.h"
#include "VirtualScheduler.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace chaos {

// One line of the bot's as the server got it.
struct ServerLine
{
    qint64 ms = 0;
    QString text;
    bool refused = false;  // by the quota (or the rate limit), not heard
    // What tells a line said again from another one: the bytes of a binary
    // line, the text of an API message (its request ids differ).
    QByteArray bytes;
    // Not a message to the channel (an emote, a whisper): the game says none.
    bool other = false;
};

class ChaosServer : public QObject
{
    Q_OBJECT
public:
    static std::unique_ptr<ChaosServer> make(Chat chat, const std::function<qint64()> &clock);
    ~ChaosServer() override = default;

    virtual Chat chat() const = 0;
    // Starts listening; the Server setting and the password that reach it.
    virtual void start(const QString &channel, const QString &account) = 0;
    virtual QString address() const = 0;
    virtual QString password() const = 0;
    virtual void stopListening() = 0;
    virtual bool listenAgain() = 0;
    virtual void closeClients() = 0;
    // The bot is in the home channel, as the server sees it.
    virtual bool botInChannel() const = 0;
    virtual qsizetype lineCount() const = 0;
    // Something the server sent waits for the bot's answer (the API's ping).
    virtual bool awaitsBot() const { return false; }

    virtual void addUser(const QString &name) = 0;
    virtual void userJoin(const QString &name) = 0;
    virtual void userLeave(const QString &name) = 0;
    virtual void userTalk(const QString &name, const QString &text) = 0;

    virtual void kickBot() = 0;
    virtual void banBot() = 0;
    virtual void unbanBot() = 0;
    virtual void setSilent(bool silent) = 0;
    virtual void refuseNextLines(int count) = 0;
    // Binary: the account refused as logged on already. The API: every
    // connection the key may have taken by others.
    virtual void refuseLogons(bool refuse) = 0;
    // The API key revoked and given back; nothing on the binary protocol.
    virtual void revokeKey() {}
    virtual void restoreKey() {}

    // The server's own waits (the API's pings), on the world's clock.
    VirtualScheduler scheduler;

signals:
    void clientConnected();
    void clientDisconnected();
    void loggedOn();
    void lineReceived(const chaos::ServerLine &line);
};

} // namespace chaos
