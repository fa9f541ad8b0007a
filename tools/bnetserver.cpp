// bnetserver: a loopback Battle.net chat server for end-to-end tests and
// demos with simulated players.
//
// Usage: bnetserver [--port N] [--address A] [--account name:password]... [--user name]...
//                   [--no-flood] [--no-create] [--refuse-version]
//   --port N      listen on 127.0.0.1:N; 0 (the default) picks a free port
//   --address A   listen on address A instead of 127.0.0.1 (for tests across
//                 network namespaces)
//   --account     an account that can log on (repeatable)
//   --user        a scripted user already in the channel (repeatable)
//   --no-flood    switch off the server's flood rule
//   --no-create   refuse account creation
//   --refuse-version  refuse every client's version check
//
// stdout, one line each, flushed at once:
//   port <N>                           once listening
//   <ms> * connect | disconnect        a client came or went
//   <ms> * logon <account> <product>   a client logged on
//   <ms> <account>: <text>             a line a client sent
//   <ms> * refused <account>: <text>   the same, dropped by the flood rule
//   <ms> * flood-disconnect <account>
// <ms> is milliseconds since the server started.
//
// stdin, one command per line (the channel's scripted users act):
//   join <name> [statstring]   leave <name>      talk <name> <text>
//   emote <name> <text>        whisper <name> <text>
//   info <text>   error <text>   broadcast <text>   notice <text>
//   close        (hang up on every client)
//   quit         (end the program; the end of stdin only stops reading,
//                 so the server also runs with no input attached)
#include "BnetTestServer.h"
#include "ServerTool.h"
#include "StdinLines.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void runCommand(BnetTestServer &server, const QString &line)
{
    const ToolCommand c(line);
    if (RunChannelCommand(server, c))
        return;
    if (c.command == QLatin1String("join"))
        server.userJoin(c.name, c.rest.isEmpty() ? QByteArray("RATS 0 0 0 0 0 0 0 0 RATS") : c.rest.toUtf8());
    else if (c.command == QLatin1String("broadcast"))
        server.broadcast(c.all);
    else if (c.command == QLatin1String("notice"))
        server.messageBox(c.all, QStringLiteral("Notice"));
    else
        PrintUnknownCommand(server, c);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BnetTestServer server;
    ListenOptions listen;
    const bool read = ReadArguments(app.arguments(), listen, [&server](const QString &a, const QStringList &values) {
        const QString value = values.value(0);
        if (a == QLatin1String("--account")) {
            server.addAccount(value.section(QLatin1Char(':'), 0, 0), value.section(QLatin1Char(':'), 1));
            return 1;
        }
        if (a == QLatin1String("--user")) {
            server.addUser(value);
            return 1;
        }
        if (a == QLatin1String("--no-flood"))
            server.setFloodRule(false);
        else if (a == QLatin1String("--no-create"))
            server.setAllowCreate(false);
        else if (a == QLatin1String("--refuse-version"))
            server.setRefuseVersion(true);
        else
            return kUnknownArgument;
        return 0;
    });
    if (!read)
        return 2;
    if (!server.listen(listen.address, listen.port)) {
        std::fprintf(stderr, "cannot listen on port %u\n", unsigned(listen.port));
        return 1;
    }

    PrintConnections(server);
    QObject::connect(&server, &BnetTestServer::loggedOn, [&](const QString &account, const QString &product) {
        PrintLine(QStringLiteral("%1 * logon %2 %3").arg(server.now()).arg(account, product));
    });
    QObject::connect(&server, &BnetTestServer::lineReceived, [&](const BnetTestServer::ReceivedLine &l) {
        PrintLine(l.refused ? QStringLiteral("%1 * refused %2: %3").arg(l.ms).arg(l.account, l.text)
                            : QStringLiteral("%1 %2: %3").arg(l.ms).arg(l.account, l.text));
    });
    QObject::connect(&server, &BnetTestServer::floodDisconnected, [&](const QString &account) {
        PrintLine(QStringLiteral("%1 * flood-disconnect %2").arg(server.now()).arg(account));
    });
    PrintLine(QStringLiteral("port %1").arg(server.port()));

    const auto input = ReadStdinLines([&server](const QString &line) { runCommand(server, line); });
    return app.exec();
}
