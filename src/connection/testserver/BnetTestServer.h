#pragma once
// A small Battle.net chat server for loopback tests and demos: the server
// side of the classic logon (with a checked password hash), one channel
// with scripted users, the stock PvPGN flood rule, and a record of every
// chat line its clients send. Not a real server: one channel, no games.
#include "BnetCodec.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <functional>

class QTcpServer;
class QTcpSocket;

class BnetTestServer : public QObject
{
    Q_OBJECT
public:
    struct ReceivedLine
    {
        qint64 ms = 0;      // server clock when the line arrived
        QString account;
        QString text;         // as the bot reads chat: UTF-8 when valid, else Windows-1252
        bool refused = false; // dropped by the flood rule
        QByteArray bytes;     // as they came on the wire
    };

    struct User
    {
        QString name;
        QByteArray statstring;
        quint32 flags = 0;
    };

    // setCloseOn value: hang up as soon as the connection is accepted.
    static constexpr int kCloseOnAccept = 0x100;
    static constexpr int kCloseNever = -1;

    explicit BnetTestServer(QObject *parent = nullptr);
    ~BnetTestServer() override;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;
    // Takes no more connections (they are refused) until listen() again;
    // the clients already in stay.
    void stopListening();

    // ---- behaviour ----
    void addAccount(const QString &name, const QString &password);
    bool hasAccount(const QString &name) const;
    void closeAccount(const QString &name, const QString &reason); // logon answers status 6
    void setAllowCreate(bool allow) { m_allowCreate = allow; }
    void setRefuseVersion(bool refuse) { m_refuseVersion = refuse; }
    void setFloodRule(bool enabled) { m_floodRule = enabled; }
    // Hang up instead of answering this message id (or kCloseOnAccept).
    void setCloseOn(int sid) { m_closeOn = sid; }
    void setProfile(const QString &account, const QString &key, const QString &value);
    // Milliseconds; the flood rule counts its whole seconds.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    qint64 now() const { return m_clock(); }

    // ---- the channel's scripted users; events go to every client in chat ----
    void addUser(const QString &name, const QByteArray &statstring = "RATS 0 0 0 0 0 0 0 0 RATS",
                 quint32 flags = 0); // present without a join event
    void userJoin(const QString &name, const QByteArray &statstring = "RATS 0 0 0 0 0 0 0 0 RATS",
                  quint32 flags = 0);
    void userLeave(const QString &name);
    void userTalk(const QString &name, const QString &text);
    void userEmote(const QString &name, const QString &text);
    void userWhisper(const QString &name, const QString &text); // to every client
    void info(const QString &text);
    void error(const QString &text);
    void broadcast(const QString &text);
    void messageBox(const QString &text, const QString &caption);
    void sendChatEvent(const bnet::ChatEvent &event);
    void sendRaw(const QByteArray &bytes); // anything, to every client
    void closeClients();
    QStringList users() const;

    // ---- what happened ----
    QList<ReceivedLine> lines() const { return m_lines; }
    // Lines dropped by the flood or line-length rule, and connections closed
    // for flooding, since the server started.
    int refusedLines() const { return m_refusedLines; }
    int floodDisconnects() const { return m_floodDisconnects; }
    int clientCount() const { return int(m_sessions.size()); }
    // The last SID_AUTH_CHECK a client sent.
    bnet::AuthCheckRequest lastAuthCheck() const { return m_lastAuthCheck; }
    int keepAlivesReceived() const { return m_keepAlives; }
    quint32 lastPingSent() const { return m_lastPingSent; }
    quint32 lastPingEcho() const { return m_lastPingEcho; }

signals:
    void clientConnected();
    void clientDisconnected();
    void loggedOn(const QString &account, const QString &product);
    void lineReceived(const BnetTestServer::ReceivedLine &line);
    void floodDisconnected(const QString &account);

private:
    struct Session;
    void onNewConnection();
    void onReadyRead(Session *s);
    void dropSession(Session *s);
    void handle(Session *s, const bnet::Frame &f);
    void onChatCommand(Session *s, const QByteArray &bytes);
    void joinChannel(Session *s, const QString &channel);
    void send(Session *s, const QByteArray &bytes);
    void event(Session *s, quint32 id, const QString &name, const QString &text, quint32 flags = 0);
    void toChat(quint32 id, const QString &name, const QString &text, quint32 flags = 0);
    int findUser(const QString &name) const;

    QTcpServer *m_server;
    QList<Session *> m_sessions;
    QHash<QString, QByteArray> m_accounts; // lower-case name -> password hash
    QHash<QString, QString> m_closed;      // lower-case name -> reason
    QHash<QString, QString> m_profiles;    // "account\nkey" lower-case -> value
    QList<User> m_users;
    QList<ReceivedLine> m_lines;
    std::function<qint64()> m_clock;
    bool m_allowCreate = true;
    bool m_refuseVersion = false;
    bool m_floodRule = true;
    int m_closeOn = kCloseNever;
    bnet::AuthCheckRequest m_lastAuthCheck;
    int m_keepAlives = 0;
    int m_refusedLines = 0;
    int m_floodDisconnects = 0;
    quint32 m_lastPingSent = 0;
    quint32 m_lastPingEcho = 0;
};

Q_DECLARE_METATYPE(BnetTestServer::ReceivedLine)
