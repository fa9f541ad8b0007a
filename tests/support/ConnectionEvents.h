/*
 * Connects a lambda to the signals of a ChatConnection, each of which turns its arguments into
 * text and appends one line to a shared log. Tests then read the log whole, by event name or from
 * a given position. The log holds only what was emitted after the recorder was built, so build it
 * before the connection is set going.
 */
#pragma once
// Every event of a connection, written down as one line each in order
// ("UserTalk Alice 2 hello"), so a test can compare what the window would
// have heard.
#include "ChatConnection.h"

#include <QStringList>

// The connected lambdas keep a pointer to this object and are not tied to its lifetime. It must
// therefore stay alive and in place for as long as the connection can emit.
class ConnectionEvents
{
public:
    explicit ConnectionEvents(ChatConnection &c)
    {
        using C = ChatConnection;
        // The other lambdas copy this one, as it is local to the constructor. Fields are joined by
        // single spaces without escaping, so a text with spaces cannot be split back into fields.
        auto add = [this](const QStringList &parts) { log << parts.join(QLatin1Char(' ')); };
        auto n = [](qint64 v) { return QString::number(v); };
        QObject::connect(&c, &C::ServerConnecting, [add] { add({"ServerConnecting"}); });
        QObject::connect(&c, &C::ServerConnected, [add] { add({"ServerConnected"}); });
        QObject::connect(&c, &C::ServerDisconnected, [add] { add({"ServerDisconnected"}); });
        QObject::connect(&c, &C::ServerError, [add, n](qint16 number, const QString &t) { add({"ServerError", n(number), t}); });
        QObject::connect(&c, &C::LoggedOn, [add](const QString &a, const QString &p) { add({"LoggedOn", a, p}); });
        // Parameters left unnamed, here and below, are kept out of the log, so an expected line
        // must not include them.
        QObject::connect(&c, &C::ChannelJoined, [add, n](const QString &ch, qint32 f, qint32) { add({"ChannelJoined", ch, n(f)}); });
        QObject::connect(&c, &C::UserInChannel,
                         [add, n](const QString &u, qint32 f, const QString &s, qint32, const QString &p, qint32, qint32) {
                             add({"UserInChannel", u, n(f), s, p});
                         });
        QObject::connect(&c, &C::UserJoined,
                         [add, n](const QString &u, qint32 f, const QString &j, qint32, const QString &p, qint32) {
                             add({"UserJoined", u, n(f), j, p});
                         });
        QObject::connect(&c, &C::UserLeft, [add, n](const QString &u, qint32 f, qint32) { add({"UserLeft", u, n(f)}); });
        QObject::connect(&c, &C::UserTalk,
                         [add, n](const QString &u, qint32 f, const QString &t, qint32, qint32) { add({"UserTalk", u, n(f), t}); });
        QObject::connect(&c, &C::UserEmote,
                         [add, n](const QString &u, qint32 f, const QString &t, qint32) { add({"UserEmote", u, n(f), t}); });
        QObject::connect(&c, &C::WhisperReceived, [add, n](const QString &u, qint32 f, const QString &t, qint32) {
            add({"WhisperReceived", u, n(f), t});
        });
        // Unlike WhisperReceived, this drops the number after the name: "WhisperSent Alice hello".
        QObject::connect(&c, &C::WhisperSent,
                         [add](const QString &u, qint32, const QString &t, qint32, qint32) { add({"WhisperSent", u, t}); });
        QObject::connect(&c, &C::ProfileData, [add](const QString &k, const QString &v) { add({"ProfileData", k, v}); });
        QObject::connect(&c, &C::InfoText, [add](const QString &t, qint32) { add({"InfoText", t}); });
        QObject::connect(&c, &C::ErrorText, [add](const QString &t, qint32) { add({"ErrorText", t}); });
        QObject::connect(&c, &C::NoticeText, [add](const QString &t) { add({"NoticeText", t}); });
        QObject::connect(&c, &C::LineSent, [add](const QString &t, bool own) { add({"LineSent", t, own ? "own" : "operator"}); });
        QObject::connect(&c, &C::LineLeft, [add, n](quint64 ticket) { add({"LineLeft", n(qint64(ticket))}); });
        QObject::connect(&c, &C::SendBacklog, [add](const QString &t) { add({"SendBacklog", t}); });
        // The kind is written as its enum number, ahead of the text, so reordering the enum
        // changes the expected lines.
        QObject::connect(&c, &C::LogonRefused, [add, n](const QString &t, C::Refusal kind) { add({"LogonRefused", n(int(kind)), t}); });
        QObject::connect(&c, &C::HomeChannelEntered, [add] { add({"HomeChannelEntered"}); });
        QObject::connect(&c, &C::HomeChannelLeft, [add] { add({"HomeChannelLeft"}); });
        QObject::connect(&c, &C::HomeChannelChanged, [add](const QString &ch) { add({"HomeChannelChanged", ch}); });
        QObject::connect(&c, &C::MovedFromHome, [add](const QString &ch, const QString &r) { add({"MovedFromHome", ch, r}); });
        QObject::connect(&c, &C::HomeJoinRefused, [add](const QString &r) { add({"HomeJoinRefused", r}); });
    }

    // The lines that start with `event ` (or are that event alone).
    QStringList of(const QString &event) const
    {
        // The space after `event` stops a name from matching a longer one: "UserTalk Al" does not
        // find "UserTalk Alice 2 hello", while "UserTalk Alice" does. An event whose only field is
        // empty is logged with a trailing space and is still found.
        QStringList found;
        for (const QString &line : log)
            if (line == event || line.startsWith(event + QLatin1Char(' ')))
                found << line;
        return found;
    }
    int count(const QString &event) const { return int(of(event).size()); }
    // Everything from entry `from` on.
    QStringList since(int from) const { return log.mid(from); }

    // In order of emission. Its size taken before a step can be passed to `since` afterwards to
    // get only what that step caused.
    QStringList log;
};
