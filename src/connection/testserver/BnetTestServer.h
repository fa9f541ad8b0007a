#pragma once
// A small Battle.net chat server for loopback tests and demos: the server
// side of the classic logon (with a checked password hash), one channel
// with scripted users, the stock PvPGN flood rule, and a record of every
// chat line its clients send. Not a real server: one channel, no games.
#include "BnetCodec.h"
#include "FloodRule.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSet>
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
    void openAccount(const QString &name) { m_closed.remove(name.toLower()); }
    void setAllowCreate(bool allow) { m_allowCreate = allow; }
    void setRefuseVersion(bool refuse) { setAuthCheckResult(refuse ? 0x101 : 0); }
    // What the version and key check answers (0 passes), with its text.
    void setAuthCheckResult(quint32 result, const QString &info = {})
    {
        m_authCheckResult = result;
        m_authCheckInfo = info;
    }
    void setFloodRule(bool enabled) { m_floodRule = enabled; }
    // The quota of the connections made from now on (PvPGN's stock one
    // unless set: a server may be configured stricter).
    void setFloodRule(const FloodRule &rule) { m_rule = rule; }
    // Hang up instead of answering this message id (or kCloseOnAccept).
    void setCloseOn(int sid) { m_closeOn = sid; }
    void setProfile(const QString &account, const QString &key, const QString &value);
    // A server whose process stopped: it reads nothing and answers nothing,
    // its connections stay up.
    void setSilent(bool silent);
    // A server that reads profiles for nobody (answers no SID_READUSERDATA,
    // the bot's own included); it answers everything else as before.
    void setAnswersProfileReads(bool answers) { m_answersProfileReads = answers; }
    // The next `count` chat lines are refused for the quota, as by a server
    // whose count is off for a moment (charged all the same).
    void refuseNextLines(int count) { m_refuseNext = count; }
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

    // ---- an operator's /kick, /ban and /unban of a client, as PvPGN does them ----
    // The channel is told "NAME has been kicked by OP." and the client is
    // moved to The Void.
    void kickClient(const QString &account, const QString &by);
    // The same with "banned", and joins of the channel are refused ("You are
    // banned from that channel.", the client staying in The Void) until
    // unbanned.
    void banClient(const QString &account, const QString &by);
    void unbanClient(const QString &account);
    // The channel a client is in; empty when none is logged on as `account`.
    QString channelOf(const QString &account) const;
    // SID_JOINCHANNEL requests and /join lines the clients sent.
    int joinRequests() const { return m_joinRequests; }
    // The channel name of the last SID_JOINCHANNEL, as sent.
    QByteArray lastJoin() const { return m_lastJoin; }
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
    void moveToVoid(Session *s);
    Session *findSession(const QString &account) const;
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
    QSet<QString> m_banned;                // lower-case account names
    int m_joinRequests = 0;
    QByteArray m_lastJoin;
    bool m_silent = false;
    bool m_answersProfileReads = true;
    int m_refuseNext = 0;
    QList<ReceivedLine> m_lines;
    std::function<qint64()> m_clock;
    bool m_allowCreate = true;
    quint32 m_authCheckResult = 0;
    QString m_authCheckInfo;
    bool m_floodRule = true;
    FloodRule m_rule;
    int m_closeOn = kCloseNever;
    bnet::AuthCheckRequest m_lastAuthCheck;
    int m_keepAlives = 0;
    int m_refusedLines = 0;
    int m_floodDisconnects = 0;
    quint32 m_lastPingSent = 0;
    quint32 m_lastPingEcho = 0;
};

Q_DECLARE_METATYPE(BnetTestServer::ReceivedLine)
