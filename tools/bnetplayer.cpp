// bnetplayer: scripted players for trying the bot against a real chat
// server by hand. Each player is our own connection component logged on
// with its own account; the players say what stdin tells them and print
// what they hear.
//
// Usage: bnetplayer --server HOST[:PORT] --channel NAME [--create] [--client CODE]
//                   NAME:PASSWORD...
//   --server    the chat server (port 6112 unless given)
//   --channel   the channel every player enters
//   --create    create accounts that do not exist yet
//   --client    the product code the players present (RATS, PXES, VD2D, NB2W)
//
// stdout, one line each, flushed at once; <ms> counts from the start:
//   <ms> <player> talk <name>: <text>     a line said in the channel
//   <ms> <player> whisper <name>: <text>
//   <ms> <player> join <name> | leave <name> | channel <name>
//   <ms> <player> info <text> | error <text> | status <text>
//   <ms> <player> sent <text>             a line of the player's own left
//
// stdin, one command per line:
//   <player> say <text>     (a line, or a /command, as typed)
//   <player> profile <account> <key>   (a profile read; prints "profile <key>=<value>")
//   <player> quit           (logs that player off)
//   quit                    (ends the program)
#include "CleanSlateBot.h"
#include "StdinLines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>

#include <cstdio>
#include <memory>

namespace {

QElapsedTimer g_clock;

void out(const QString &player, const QString &what)
{
    const QByteArray bytes = (QString::number(g_clock.elapsed()) + QLatin1Char(' ') + player + QLatin1Char(' ') + what)
                                 .toUtf8()
                             + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

std::unique_ptr<CleanSlateBot> makePlayer(const QString &name, const QString &password, const QString &server,
                                          const QString &channel, const QString &product, bool create)
{
    auto bot = std::make_unique<CleanSlateBot>();
    CleanSlateBot *b = bot.get();
    b->setUsername(name);
    b->setPassword(password);
    b->setServer(server);
    b->setHomeChannel(channel);
    b->setProduct(product);
    ConnectionSettings settings;
    settings.createAccount = create;
    b->setConnectionSettings(settings);
    using B = CleanSlateBot;
    QObject::connect(b, &B::UserTalk, [name](const QString &who, qint32, const QString &text, qint32, qint32) {
        out(name, QStringLiteral("talk %1: %2").arg(who, text));
    });
    QObject::connect(b, &B::WhisperReceived, [name](const QString &who, qint32, const QString &text, qint32) {
        out(name, QStringLiteral("whisper %1: %2").arg(who, text));
    });
    QObject::connect(b, &B::UserJoined, [name](const QString &who, qint32, const QString &, qint32, const QString &,
                                               qint32) { out(name, QStringLiteral("join ") + who); });
    QObject::connect(b, &B::UserLeft, [name](const QString &who, qint32, qint32) { out(name, QStringLiteral("leave ") + who); });
    QObject::connect(b, &B::ChannelJoined, [name](const QString &channel, qint32, qint32) {
        out(name, QStringLiteral("channel ") + channel);
    });
    QObject::connect(b, &B::InfoText, [name](const QString &text, qint32) { out(name, QStringLiteral("info ") + text); });
    QObject::connect(b, &B::ErrorText, [name](const QString &text, qint32) { out(name, QStringLiteral("error ") + text); });
    QObject::connect(b, &B::ServerError, [name](qint16 n, const QString &text) {
        out(name, QStringLiteral("status error %1 %2").arg(n).arg(text));
    });
    QObject::connect(b, &B::LoggedOn, [name](const QString &, const QString &) { out(name, QStringLiteral("status logged on")); });
    QObject::connect(b, &B::ServerDisconnected, [name] { out(name, QStringLiteral("status disconnected")); });
    QObject::connect(b, &B::LineSent, [name](const QString &text, bool) { out(name, QStringLiteral("sent ") + text); });
    QObject::connect(b, &B::ProfileData, [name](const QString &key, const QString &value) {
        out(name, QStringLiteral("profile %1=%2").arg(key, value));
    });
    return bot;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    g_clock.start();
    QString server, channel, product = QStringLiteral("RATS");
    bool create = false;
    QHash<QString, std::shared_ptr<CleanSlateBot>> players;
    const QStringList args = app.arguments();
    QList<QPair<QString, QString>> accounts;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const QString value = i + 1 < args.size() ? args.at(i + 1) : QString();
        if (a == QLatin1String("--server")) {
            server = value;
            ++i;
        } else if (a == QLatin1String("--channel")) {
            channel = value;
            ++i;
        } else if (a == QLatin1String("--client")) {
            product = value;
            ++i;
        } else if (a == QLatin1String("--create")) {
            create = true;
        } else if (a.contains(QLatin1Char(':')) && !a.startsWith(QLatin1Char('-'))) {
            accounts << qMakePair(a.section(QLatin1Char(':'), 0, 0), a.section(QLatin1Char(':'), 1));
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", qPrintable(a));
            return 2;
        }
    }
    if (server.isEmpty() || channel.isEmpty() || accounts.isEmpty()) {
        std::fprintf(stderr, "usage: bnetplayer --server HOST[:PORT] --channel NAME [--create] NAME:PASSWORD...\n");
        return 2;
    }
    for (const auto &[name, password] : accounts) {
        std::shared_ptr<CleanSlateBot> p = makePlayer(name, password, server, channel, product, create);
        p->Connect();
        players.insert(name.toLower(), std::move(p));
    }

    const auto input = ReadStdinLines([&players](const QString &line) {
        if (line == QLatin1String("quit"))
            return QCoreApplication::quit();
        const QString who = line.section(QLatin1Char(' '), 0, 0).toLower();
        const QString command = line.section(QLatin1Char(' '), 1, 1);
        CleanSlateBot *p = players.value(who).get();
        if (!p)
            return;
        if (command == QLatin1String("say"))
            p->SendFrom(line.section(QLatin1Char(' '), 2), LineOrigin::game());
        else if (command == QLatin1String("profile"))
            p->RequestProfile(1, line.section(QLatin1Char(' '), 2, 2), {line.section(QLatin1Char(' '), 3)});
        else if (command == QLatin1String("quit"))
            p->Disconnect();
    });
    return app.exec();
}
