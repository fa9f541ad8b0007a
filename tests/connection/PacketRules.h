#pragma once
// How a packet the bot sends is held against the one a real server recorded
// from it. Most must match byte for byte; the few fields that differ from run
// to run by design are checked by what they must be instead: the client
// token, the password proof (and a CD key's hash), the echo of the server's
// ping value, and the letters a hint reveals.
#include "ChatEncoding.h"
#include "Transcript.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

class PacketRules
{
public:
    // `programDir`: the program folder of the run, whose templates and
    // question sets tell a hint and its answer; `password`: the account's.
    PacketRules(const QString &programDir, const QString &password);

    // A packet the server sent: its token and ping values are what the bot
    // must answer with.
    void serverSent(const QByteArray &packet);

    // Empty when `sent` may stand for `recorded`; otherwise the difference,
    // as DescribeDifference gives it.
    QString compare(const RecordedPacket &recorded, const QByteArray &sent);

private:
    QString compareAuthCheck(const QByteArray &recorded, const QByteArray &sent);
    QString compareLogon(const QByteArray &recorded, const QByteArray &sent);
    QString compareChat(const QByteArray &recorded, const QByteArray &sent);
    QString compareHint(const QString &recordedMask, const QString &sentMask) const;
    QString chatText(const QByteArray &packet) const;

    QString m_password;
    QString m_cdKey;
    ChatEncoding m_encoding;  // of the bot's lines, as the program folder sets it
    QString m_hintTemplate;
    QString m_questionTemplate;
    QMultiHash<QString, QString> m_answers; // by question, from every set
    quint32 m_serverToken = 0;
    std::optional<quint32> m_pingValue;
    std::optional<quint32> m_clientToken; // the bot's, once it sent one
    QStringList m_openAnswers;            // of the question asked last
    QString m_lastMask;                   // the bot's last hint to it
};

// "line 42, SID_CHATCOMMAND (0x0E): <why>" and both packets in hex; an empty
// `sent` is shown as nothing sent.
QString DescribeDifference(const RecordedPacket &recorded, const QByteArray &sent, const QString &why);
