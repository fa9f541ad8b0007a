#pragma once
// The connection the window, the policy and the game hold: the binary
// protocol's client for a server of it, the chat API's for a ws:// or
// wss:// Server setting. The one place that picks between them. Settings
// reach both, so either is ready when the Server setting changes; the
// operations, the getters and the events are the chosen one's.
#include "ChatApiBot.h"
#include "ChatConnection.h"
#include "CleanSlateBot.h"

#include <QList>
#include <QMetaObject>
#include <QSslCertificate>

class Scheduler;

class ChosenConnection : public ChatConnection
{
    Q_OBJECT
public:
    explicit ChosenConnection(QObject *parent = nullptr, Scheduler *scheduler = nullptr);
    ~ChosenConnection() override;

    // For the chat API's wss://: see ChatApiBot::setCaCertificates.
    void setCaCertificates(const QList<QSslCertificate> &cas) { m_api.setCaCertificates(cas); }
    // Whether the chat API's client is the one in use.
    bool UsesChatApi() const { return m_active == &m_api; }

    void Connect() override;
    void Disconnect() override { m_active->Disconnect(); }
    void Send(const QString &text) override { m_active->Send(text); }
    void SendOwn(const QString &text) override { m_active->SendOwn(text); }
    quint64 SendFrom(const QString &text, const LineOrigin &origin) override { return m_active->SendFrom(text, origin); }
    bool Waiting(quint64 ticket) const override { return m_active->Waiting(ticket); }
    bool Unsettled() const override { return m_active->Unsettled(); }
    void Withdraw(quint64 ticket) override { m_active->Withdraw(ticket); }
    QStringList Pieces(const QString &text, const LineOrigin &origin) const override
    {
        return m_active->Pieces(text, origin);
    }
    ChatEncoding Encoding() const override { return m_active->Encoding(); }
    void ReserveForGame(bool running, int nextLineInMs, int cadenceMs, const QStringList &nextLines) override
    {
        m_active->ReserveForGame(running, nextLineInMs, cadenceMs, nextLines);
    }
    void RequestProfile(qint32 count, const QString &account, const QStringList &keys) override
    {
        m_active->RequestProfile(count, account, keys);
    }
    void JoinHomeChannel() override { m_active->JoinHomeChannel(); }
    bool Connected() const override { return m_active->Connected(); }
    bool InHomeChannel() const override { return m_active->InHomeChannel(); }
    QString Username() const override { return m_active->Username(); }
    void setUsername(const QString &username) override;
    void setPassword(const QString &password) override;
    QString HomeChannel() const override { return m_active->HomeChannel(); }
    void setHomeChannel(const QString &channel) override;
    QString HomeChannelInForce() const override { return m_active->HomeChannelInForce(); }
    QString Product() const override { return m_active->Product(); }
    void setProduct(const QString &product) override;
    QString Server() const override { return m_active->Server(); }
    void setServer(const QString &server) override;
    void setConnectionSettings(const ConnectionSettings &settings) override;
    ConnectionSettings connectionSettings() const override { return m_active->connectionSettings(); }
    bool Can(Ability ability) const override;
    void setClock(std::function<qint64()> clock, double timeScale = 1.0) override;

private:
    ChatConnection &kindFor(const QString &server);
    // Makes `next` the one in use: its events from now on, the other's no more.
    void choose(ChatConnection &next);
    // Settings go to both, so either is ready when the Server changes.
    template<typename Set>
    void toBoth(Set set)
    {
        set(m_bnet);
        set(m_api);
    }

    CleanSlateBot m_bnet;
    ChatApiBot m_api;
    ChatConnection *m_active = nullptr;
    QList<QMetaObject::Connection> m_forwarded;
    // From ServerConnecting to ServerDisconnected of the one in use: it is
    // not to be swapped under a connection on its way.
    bool m_busy = false;
};
