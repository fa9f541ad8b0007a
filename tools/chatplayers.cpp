// chatplayers: scripted players on a chat server (a real one, such as
// PvPGN, or bnetserver), each logged on with the bot's own connection
// component, for checks by hand of what a channel hears and when.
//
// Usage: chatplayers --server HOST[:PORT] --channel NAME --player NAME:PASSWORD...
//                    [--client NAME] [--create]
//   --player   an account to log on with (repeatable); the first one
//              reports what it hears
//   --client   the client the players present (StarCraft by default)
//   --create   create the accounts the server does not know
//   --encoding what the players type in: windows-1252 (the default, as
//              the classic clients) or utf-8 (as a client that types any
//              character, such as a fullwidth solidus)
//
// stdout, one line each, flushed at once; <ms> counts from the start:
//   <ms> * in <player>                 a player is in the channel
//   <ms> * ready                       every player is
//   <ms> heard <speaker>: <text>       a line the first player heard
//   <ms> joined <name> | left <name>   who came and went, as the first player saw it
//   <ms> channel <player> <name>       a player was put in a channel
//   <ms> said <player>: <text>         a line a player said
//   <ms> * <player>: <text>            the server's info and error texts
//   <ms> profile <player> <key>=<value>   the answer to a profile read
//
// stdin, one command per line:
//   say <player> <text>     the player says the text (or a /command) in the channel
//   profile <player> <account> <key>   the player reads a profile field
//   quit
#include "CleanSlateBot.h"
#include "ConnectionSettings.h"
#include "Products.h"
#include "StdinLines.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

QElapsedTimer g_clock;

void out(const QString &line)
{
    const QByteArray bytes = QByteArray::number(g_clock.elapsed()) + ' ' + line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    g_clock.start();
    QCommandLineParser parser;
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("Server to log on to."),
                                    QStringLiteral("address"));
    const QCommandLineOption channel(QStringLiteral("channel"), QStringLiteral("Channel to enter."),
                                     QStringLiteral("name"));
    const QCommandLineOption player(QStringLiteral("player"), QStringLiteral("Account to log on with."),
                                    QStringLiteral("name:password"));
    const QCommandLineOption client(QStringLiteral("client"), QStringLiteral("Client to present."),
                                    QStringLiteral("name"), QStringLiteral("StarCraft"));
    const QCommandLineOption create(QStringLiteral("create"), QStringLiteral("Create missing accounts."));
    const QCommandLineOption encoding(QStringLiteral("encoding"), QStringLiteral("What the players type in."),
                                      QStringLiteral("name"), QStringLiteral("windows-1252"));
    parser.addOptions({server, channel, player, client, create, encoding});
    parser.addHelpOption();
    parser.process(app);
    const QString product = ProductCode(parser.value(client));
    const std::optional<ChatEncoding> typed = ChatEncoding::fromName(parser.value(encoding));
    if (!parser.isSet(server) || !parser.isSet(channel) || parser.values(player).isEmpty() || product.isEmpty()
        || !typed) {
        std::fprintf(stderr, "chatplayers: --server, --channel, a known --client, a known --encoding and --player are needed\n");
        return 2;
    }

    ConnectionSettings settings;
    settings.createAccount = parser.isSet(create);
    settings.encoding = *typed;
    std::vector<std::unique_ptr<CleanSlateBot>> players;
    int inChannel = 0;
    for (const QString &account : parser.values(player)) {
        auto bot = std::make_unique<CleanSlateBot>();
        const QString name = account.section(QLatin1Char(':'), 0, 0);
        bot->setUsername(name);
        bot->setPassword(account.section(QLatin1Char(':'), 1));
        bot->setProduct(product);
        bot->setServer(parser.value(server));
        bot->setHomeChannel(parser.value(channel));
        bot->setConnectionSettings(settings);
        const bool first = players.empty();
        CleanSlateBot *b = bot.get();
        QObject::connect(b, &CleanSlateBot::HomeChannelEntered, [&inChannel, &players, name] {
            out(QStringLiteral("* in ") + name);
            if (++inChannel == int(players.size()))
                out(QStringLiteral("* ready"));
        });
        QObject::connect(b, &CleanSlateBot::LineSent,
                         [name](const QString &text, bool) { out(QStringLiteral("said ") + name + QStringLiteral(": ") + text); });
        QObject::connect(b, &CleanSlateBot::InfoText,
                         [name](const QString &text, qint32) { out(QStringLiteral("* ") + name + QStringLiteral(": ") + text); });
        QObject::connect(b, &CleanSlateBot::ErrorText,
                         [name](const QString &text, qint32) { out(QStringLiteral("* ") + name + QStringLiteral(": ") + text); });
        QObject::connect(b, &CleanSlateBot::ServerError, [name](qint16 number, const QString &text) {
            out(QStringLiteral("* ") + name + QStringLiteral(": error %1 %2").arg(number).arg(text));
        });
        QObject::connect(b, &CleanSlateBot::ChannelJoined, [name](const QString &channel, qint32, qint32) {
            out(QStringLiteral("channel ") + name + QLatin1Char(' ') + channel);
        });
        QObject::connect(b, &CleanSlateBot::ProfileData, [name](const QString &key, const QString &value) {
            out(QStringLiteral("profile %1 %2=%3").arg(name, key, value));
        });
        if (first) {
            QObject::connect(b, &CleanSlateBot::UserTalk, [](const QString &speaker, qint32, const QString &text, qint32, qint32) {
                out(QStringLiteral("heard ") + speaker + QStringLiteral(": ") + text);
            });
            QObject::connect(b, &CleanSlateBot::UserJoined,
                             [](const QString &who, qint32, const QString &, qint32, const QString &, qint32) {
                                 out(QStringLiteral("joined ") + who);
                             });
            QObject::connect(b, &CleanSlateBot::UserLeft,
                             [](const QString &who, qint32, qint32) { out(QStringLiteral("left ") + who); });
        }
        players.push_back(std::move(bot));
    }

    auto byName = [&players](const QString &name) -> CleanSlateBot * {
        for (const auto &p : players)
            if (p->Username().compare(name, Qt::CaseInsensitive) == 0)
                return p.get();
        return nullptr;
    };
    const auto input = ReadStdinLines([&byName](const QString &line) {
        if (line == QLatin1String("quit"))
            return QCoreApplication::quit();
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        CleanSlateBot *p = byName(line.section(QLatin1Char(' '), 1, 1));
        if (!p)
            return;
        if (command == QLatin1String("say"))
            // A player may type a server command, as a person at a client can.
            p->SendFrom(line.section(QLatin1Char(' '), 2), LineOrigin::game().commanding(true));
        else if (command == QLatin1String("profile"))
            p->RequestProfile(1, line.section(QLatin1Char(' '), 2, 2), {line.section(QLatin1Char(' '), 3)});
    });
    for (const auto &p : players)
        p->Connect();
    return app.exec();
}
