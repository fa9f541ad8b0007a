// chatapiserver: a loopback Battle.net chat API server (JSON over a
// WebSocket) for end-to-end tests and demos with simulated players.
//
// Usage: chatapiserver [--port N] [--address A] [--key KEY:botname]... [--user NAME[:PROGRAMID]]...
//                      [--channel NAME] [--tls CERT KEY] [--no-limit] [--ping-ms N]
//   --port N        listen on 127.0.0.1:N; 0 (the default) picks a free port
//   --address A     listen on address A instead of 127.0.0.1
//   --key K:name    an API key the server knows, for the bot "[B]name" (repeatable)
//   --user N[:P]    a scripted user already in the channel, P its ProgramId
//                   as "W2BN" (repeatable)
//   --channel NAME  the channel every key's bot is put in
//   --tls CERT KEY  wss:// with this certificate and key (PEM files)
//   --no-limit      switch off the request rate limit
//   --ping-ms N     milliseconds between the server's pings
//
// stdout, one line each, flushed at once:
//   port <N>                           once listening
//   url <ws://...>                     where a bot connects
//   <ms> * connect | disconnect        a client came or went
//   <ms> * logon <toon> API            a bot entered the channel
//   <ms> <toon>: <text>                a line a bot sent; an emote as
//                                      "/me <text>", a whisper as
//                                      "/w <name> <text>"
//   <ms> * refused <toon>: <text>      the same, answered with a status
//                                      (the rate limit, a refusal asked
//                                      for, a whisper to nobody here)
//   <ms> * kick|ban|unban|designate <name> by <toon>
// <ms> is milliseconds since the server started. Line breaks inside a
// bot's line are written as \n and \r, so that each line stays one.
//
// stdin, one command per line (the channel's scripted users act):
//   join <name> [programid]   leave <name>      talk <name> <text>
//   emote <name> <text>       whisper <name> <text>
//   info <text>   error <text>
//   endchat <key>             (the service ends that key's chat, as after
//                              a kick of its bot)
//   refuse <n> <area> <code>  (the next n channel requests get that status)
//   revoke <key>              (the key logs on no more)
//   close        (hang up on every client)
//   quit         (end the program; the end of stdin only stops reading,
//                 so the server also runs with no input attached)
#include "ChatApiTestServer.h"
#include "ServerTool.h"
#include "StdinLines.h"

#include <QCoreApplication>

#include <cstdio>
#include <limits>

namespace {

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\r'), QLatin1String("\\r"));
}

// As the binary protocol's server would have heard it, so that the same
// scripts read both servers' transcripts.
QString asTyped(const ChatApiTestServer::ReceivedLine &l)
{
    switch (l.kind) {
    case ChatApiTestServer::ReceivedLine::Emote:
        return QStringLiteral("/me ") + oneLine(l.text);
    case ChatApiTestServer::ReceivedLine::Whisper:
        return QStringLiteral("/w %1 %2").arg(l.to.isEmpty() ? QStringLiteral("?") : l.to, oneLine(l.text));
    case ChatApiTestServer::ReceivedLine::Message:
        break;
    }
    return oneLine(l.text);
}

QString moderationName(ChatApiTestServer::Moderation::Kind kind)
{
    switch (kind) {
    case ChatApiTestServer::Moderation::Kick:
        return QStringLiteral("kick");
    case ChatApiTestServer::Moderation::Ban:
        return QStringLiteral("ban");
    case ChatApiTestServer::Moderation::Unban:
        return QStringLiteral("unban");
    case ChatApiTestServer::Moderation::Designate:
        break;
    }
    return QStringLiteral("designate");
}

void refuse(ChatApiTestServer &server, const QString &all)
{
    bool countOk = false, areaOk = false, codeOk = false;
    const int count = all.section(QLatin1Char(' '), 0, 0).toInt(&countOk);
    const int area = all.section(QLatin1Char(' '), 1, 1).toInt(&areaOk);
    const int code = all.section(QLatin1Char(' '), 2, 2).toInt(&codeOk);
    if (!countOk || !areaOk || !codeOk || count < 0) {
        PrintLine(QStringLiteral("%1 * usage: refuse <n> <area> <code>").arg(server.now()));
        return;
    }
    server.refuseNextRequests(count, capi::Status{area, code});
}

void runCommand(ChatApiTestServer &server, const QString &line)
{
    const ToolCommand c(line);
    if (RunChannelCommand(server, c))
        return;
    if (c.command == QLatin1String("join"))
        server.userJoin(c.name, c.rest);
    else if (c.command == QLatin1String("endchat"))
        server.endChat(c.name);
    else if (c.command == QLatin1String("refuse"))
        refuse(server, c.all);
    else if (c.command == QLatin1String("revoke"))
        server.revokeKey(c.name);
    else
        PrintUnknownCommand(server, c);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ChatApiTestServer server;
    ListenOptions listen;
    QString certificate, key;
    const bool read = ReadArguments(app.arguments(), listen, [&](const QString &a, const QStringList &values) {
        const QString value = values.value(0);
        if (a == QLatin1String("--key")) {
            if (!value.contains(QLatin1Char(':'))) {
                std::fprintf(stderr, "--key takes KEY:botname\n");
                return kBadArgument;
            }
            server.addKey(value.section(QLatin1Char(':'), 0, 0), value.section(QLatin1Char(':'), 1));
            return 1;
        }
        if (a == QLatin1String("--user")) {
            server.addUser(value.section(QLatin1Char(':'), 0, 0), value.section(QLatin1Char(':'), 1));
            return 1;
        }
        if (a == QLatin1String("--channel")) {
            server.setChannel(value);
            return 1;
        }
        if (a == QLatin1String("--ping-ms")) {
            server.setPingIntervalMs(qMax(1, value.toInt()));
            return 1;
        }
        if (a == QLatin1String("--tls") && values.size() >= 2) {
            certificate = values.at(0);
            key = values.at(1);
            return 2;
        }
        if (a != QLatin1String("--no-limit"))
            return kUnknownArgument;
        ChatApiRule unlimited;
        unlimited.requests = std::numeric_limits<int>::max();
        server.setRule(unlimited);
        return 0;
    });
    if (!read)
        return 2;
    const bool listening = certificate.isEmpty()
                               ? server.listen(listen.address, listen.port)
                               : server.listenSecure(certificate, key, listen.address, listen.port);
    if (!listening) {
        std::fprintf(stderr, "cannot listen on port %u%s\n", unsigned(listen.port),
                     certificate.isEmpty() ? "" : " (or the certificate or key cannot be read)");
        return 1;
    }

    PrintConnections(server);
    QObject::connect(&server, &ChatApiTestServer::chatEntered,
                     [&](const QString &toon) { PrintLine(QStringLiteral("%1 * logon %2 API").arg(server.now()).arg(toon)); });
    QObject::connect(&server, &ChatApiTestServer::lineReceived, [](const ChatApiTestServer::ReceivedLine &l) {
        PrintLine(l.refused ? QStringLiteral("%1 * refused %2: %3").arg(l.ms).arg(l.bot, asTyped(l))
                            : QStringLiteral("%1 %2: %3").arg(l.ms).arg(l.bot, asTyped(l)));
    });
    QObject::connect(&server, &ChatApiTestServer::moderated, [&](const ChatApiTestServer::Moderation &m) {
        PrintLine(QStringLiteral("%1 * %2 %3 by %4").arg(server.now()).arg(moderationName(m.kind), m.name, m.by));
    });
    PrintLine(QStringLiteral("port %1").arg(server.port()));
    PrintLine(QStringLiteral("url %1").arg(server.url().toString()));

    const auto input = ReadStdinLines([&server](const QString &line) { runCommand(server, line); });
    return app.exec();
}
