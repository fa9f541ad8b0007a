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
#include "StdinLines.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

void out(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void runCommand(BnetTestServer &server, const QString &line)
{
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const QString name = line.section(QLatin1Char(' '), 1, 1);
    const QString rest = line.section(QLatin1Char(' '), 2);
    const QString all = line.section(QLatin1Char(' '), 1);
    if (command == QLatin1String("join"))
        server.userJoin(name, rest.isEmpty() ? QByteArray("RATS 0 0 0 0 0 0 0 0 RATS") : rest.toUtf8());
    else if (command == QLatin1String("leave"))
        server.userLeave(name);
    else if (command == QLatin1String("talk"))
        server.userTalk(name, rest);
    else if (command == QLatin1String("emote"))
        server.userEmote(name, rest);
    else if (command == QLatin1String("whisper"))
        server.userWhisper(name, rest);
    else if (command == QLatin1String("info"))
        server.info(all);
    else if (command == QLatin1String("error"))
        server.error(all);
    else if (command == QLatin1String("broadcast"))
        server.broadcast(all);
    else if (command == QLatin1String("notice"))
        server.messageBox(all, QStringLiteral("Notice"));
    else if (command == QLatin1String("close"))
        server.closeClients();
    else if (command == QLatin1String("quit"))
        QCoreApplication::quit();
    else if (!command.isEmpty())
        out(QStringLiteral("%1 * unknown command: %2").arg(server.now()).arg(command));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BnetTestServer server;
    quint16 port = 0;
    QHostAddress address = QHostAddress::LocalHost;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const QString value = i + 1 < args.size() ? args.at(i + 1) : QString();
        if (a == QLatin1String("--port")) {
            port = quint16(value.toUInt());
            ++i;
        } else if (a == QLatin1String("--address")) {
            if (!address.setAddress(value)) {
                std::fprintf(stderr, "not an address: %s\n", qPrintable(value));
                return 2;
            }
            ++i;
        } else if (a == QLatin1String("--account")) {
            server.addAccount(value.section(QLatin1Char(':'), 0, 0), value.section(QLatin1Char(':'), 1));
            ++i;
        } else if (a == QLatin1String("--user")) {
            server.addUser(value);
            ++i;
        } else if (a == QLatin1String("--no-flood")) {
            server.setFloodRule(false);
        } else if (a == QLatin1String("--no-create")) {
            server.setAllowCreate(false);
        } else if (a == QLatin1String("--refuse-version")) {
            server.setRefuseVersion(true);
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", qPrintable(a));
            return 2;
        }
    }
    if (!server.listen(address, port)) {
        std::fprintf(stderr, "cannot listen on port %u\n", unsigned(port));
        return 1;
    }

    QObject::connect(&server, &BnetTestServer::clientConnected, [&] { out(QStringLiteral("%1 * connect").arg(server.now())); });
    QObject::connect(&server, &BnetTestServer::clientDisconnected,
                     [&] { out(QStringLiteral("%1 * disconnect").arg(server.now())); });
    QObject::connect(&server, &BnetTestServer::loggedOn, [&](const QString &account, const QString &product) {
        out(QStringLiteral("%1 * logon %2 %3").arg(server.now()).arg(account, product));
    });
    QObject::connect(&server, &BnetTestServer::lineReceived, [&](const BnetTestServer::ReceivedLine &l) {
        out(l.refused ? QStringLiteral("%1 * refused %2: %3").arg(l.ms).arg(l.account, l.text)
                      : QStringLiteral("%1 %2: %3").arg(l.ms).arg(l.account, l.text));
    });
    QObject::connect(&server, &BnetTestServer::floodDisconnected, [&](const QString &account) {
        out(QStringLiteral("%1 * flood-disconnect %2").arg(server.now()).arg(account));
    });
    out(QStringLiteral("port %1").arg(server.port()));

    const auto input = ReadStdinLines([&server](const QString &line) { runCommand(server, line); });
    return app.exec();
}
