#pragma once
// What the server says in chat (its chat events, message boxes, and the
// answers to profile reads), turned into the component's events. It knows
// nothing of the socket: the connection hands it messages as they come.
#include "BnetCodec.h"

#include <QHash>
#include <QString>
#include <QStringList>

class ChatEventSink
{
public:
    // What an error line of the server's answers.
    enum class ErrorKind {
        QuotaRefused,      // a line of the bot's, over the flood quota
        CommandsTooQuick,  // the server's word after a command it refused so
        Other,             // anything else: it may answer a join
    };

    virtual ~ChatEventSink() = default;
    virtual void userInChannel(const QString &name, qint32 flags, const QString &statstring, qint32 ping,
                               const QString &product) = 0;
    virtual void userJoined(const QString &name, qint32 flags, const QString &joinText, qint32 ping,
                            const QString &product) = 0;
    virtual void userLeft(const QString &name, qint32 flags, qint32 ping) = 0;
    virtual void userTalk(const QString &name, qint32 flags, const QString &text, qint32 ping) = 0;
    virtual void userEmote(const QString &name, qint32 flags, const QString &text, qint32 ping) = 0;
    virtual void whisperReceived(const QString &sender, qint32 flags, const QString &text, qint32 ping) = 0;
    virtual void whisperSent(const QString &recipient, qint32 flags, const QString &text, qint32 ping) = 0;
    virtual void infoText(const QString &text) = 0;
    virtual void noticeText(const QString &text) = 0;
    // The server put the bot in `channel`.
    virtual void channelEntered(const QString &channel, qint32 flags) = 0;
    // The server is about to move the bot out of its channel (a kick or a
    // ban of it); `reason` is its word on it.
    virtual void movingOut(const QString &reason) = 0;
    // A channel the bot asked for is full, missing or restricted.
    virtual void joinRefused(const QString &what) = 0;
    // `reason` is the text fit for one line of the log.
    virtual void errorText(const QString &text, ErrorKind kind, const QString &reason) = 0;
    // False when the connection closed meanwhile: the rest is not told.
    virtual bool profileData(const QString &key, const QString &value) = 0;
};

class ChatEventDecoder
{
public:
    // `ownName` is read at each event: the account the bot logs on as.
    ChatEventDecoder(ChatEventSink &sink, const QString &ownName) : m_sink(sink), m_ownName(ownName) {}

    void chatEvent(const bnet::ChatEvent &m);
    void messageBox(const bnet::MessageBox &m);

    // A read of someone's profile went out; its answer names `keys`.
    void profileRequested(quint32 requestId, const QStringList &keys);
    // False when the answer is to no read of profileRequested.
    bool userData(const bnet::ReadUserDataReply &m);
    void clear() { m_profileRequests.clear(); }

private:
    ChatEventSink &m_sink;
    const QString &m_ownName;
    QHash<quint32, QStringList> m_profileRequests;
};
