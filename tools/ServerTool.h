#pragma once
// What the stand-alone loopback servers share: the transcript on stdout, the
// options of where to listen, and the commands of the channel's scripted
// users, which both test servers carry out under the same names.
#include <QCoreApplication>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdio>

// One transcript line, flushed at once: a script reads it as it comes.
inline void PrintLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

struct ListenOptions
{
    quint16 port = 0;
    QHostAddress address = QHostAddress::LocalHost;
};

// What a tool's own argument took: the values after it, or nothing known.
inline constexpr int kUnknownArgument = -1;
inline constexpr int kBadArgument = -2; // the tool said why on stderr

// Walks the command line: --port N and --address A are read here, every
// other argument goes to `own(argument, values after it)`, which returns how
// many of those values it took, kUnknownArgument or kBadArgument. False for
// bad input, said on stderr.
template<class Own>
bool ReadArguments(const QStringList &args, ListenOptions &listen, Own own)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const QStringList values = args.mid(i + 1);
        const QString value = values.value(0);
        int took = 1;
        if (a == QLatin1String("--port")) {
            listen.port = quint16(value.toUInt());
        } else if (a == QLatin1String("--address")) {
            if (!listen.address.setAddress(value)) {
                std::fprintf(stderr, "not an address: %s\n", qPrintable(value));
                return false;
            }
        } else {
            took = own(a, values);
        }
        if (took == kUnknownArgument)
            std::fprintf(stderr, "unknown argument: %s\n", qPrintable(a));
        if (took < 0)
            return false;
        i += took;
    }
    return true;
}

// A line of stdin as "command name rest", `all` being everything after the
// command.
struct ToolCommand
{
    explicit ToolCommand(const QString &line)
        : command(line.section(QLatin1Char(' '), 0, 0)), name(line.section(QLatin1Char(' '), 1, 1)),
          rest(line.section(QLatin1Char(' '), 2)), all(line.section(QLatin1Char(' '), 1))
    {
    }
    QString command, name, rest, all;
};

// The commands both servers take alike; false for any other.
template<class Server>
bool RunChannelCommand(Server &server, const ToolCommand &c)
{
    if (c.command == QLatin1String("leave"))
        server.userLeave(c.name);
    else if (c.command == QLatin1String("talk"))
        server.userTalk(c.name, c.rest);
    else if (c.command == QLatin1String("emote"))
        server.userEmote(c.name, c.rest);
    else if (c.command == QLatin1String("whisper"))
        server.userWhisper(c.name, c.rest);
    else if (c.command == QLatin1String("info"))
        server.info(c.all);
    else if (c.command == QLatin1String("error"))
        server.error(c.all);
    else if (c.command == QLatin1String("close"))
        server.closeClients();
    else if (c.command == QLatin1String("quit"))
        QCoreApplication::quit();
    else
        return false;
    return true;
}

template<class Server>
void PrintUnknownCommand(const Server &server, const ToolCommand &c)
{
    if (!c.command.isEmpty())
        PrintLine(QStringLiteral("%1 * unknown command: %2").arg(server.now()).arg(c.command));
}

template<class Server>
void PrintConnections(Server &server)
{
    QObject::connect(&server, &Server::clientConnected,
                     [&server] { PrintLine(QStringLiteral("%1 * connect").arg(server.now())); });
    QObject::connect(&server, &Server::clientDisconnected,
                     [&server] { PrintLine(QStringLiteral("%1 * disconnect").arg(server.now())); });
}
