// Bytes from a hostile server, fed to the connection at any logon step: the
// frame splitter, the decoders and every handler of a decoded message run
// exactly as they would on a socket, without one.
//
// Input: byte 0 picks the logon step, byte 1 the size of the pieces the
// rest arrives in (a frame split across reads is the common case).
#include "CleanSlateBot.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>

namespace {

// Touches every text an event hands out, so a dangling or broken string is
// read by the sanitizer here rather than later in the window.
qsizetype g_sink = 0;
void use(const QString &s) { g_sink += s.size() + (s.isEmpty() ? 0 : s.front().unicode()); }

void wire(CleanSlateBot &bot, bool &idle)
{
    QObject::connect(&bot, &CleanSlateBot::ServerDisconnected, [&idle] { idle = true; });
    QObject::connect(&bot, &CleanSlateBot::ServerError, [](qint16, const QString &t) { use(t); });
    QObject::connect(&bot, &CleanSlateBot::LoggedOn, [](const QString &a, const QString &p) { use(a), use(p); });
    QObject::connect(&bot, &CleanSlateBot::ChannelJoined, [](const QString &c, qint32, qint32) { use(c); });
    QObject::connect(&bot, &CleanSlateBot::UserInChannel,
                     [](const QString &n, qint32, const QString &s, qint32, const QString &p, qint32, qint32) {
                         use(n), use(s), use(p);
                     });
    QObject::connect(&bot, &CleanSlateBot::UserJoined,
                     [](const QString &n, qint32, const QString &j, qint32, const QString &p, qint32) {
                         use(n), use(j), use(p);
                     });
    QObject::connect(&bot, &CleanSlateBot::UserLeft, [](const QString &n, qint32, qint32) { use(n); });
    // A bot that answers every line: outgoing traffic while frames arrive.
    QObject::connect(&bot, &CleanSlateBot::UserTalk, [&bot](const QString &n, qint32, const QString &t, qint32, qint32) {
        use(n), use(t);
        bot.Send(t);
    });
    QObject::connect(&bot, &CleanSlateBot::UserEmote, [](const QString &n, qint32, const QString &t, qint32) { use(n), use(t); });
    QObject::connect(&bot, &CleanSlateBot::WhisperReceived,
                     [](const QString &n, qint32, const QString &t, qint32) { use(n), use(t); });
    QObject::connect(&bot, &CleanSlateBot::WhisperSent,
                     [](const QString &n, qint32, const QString &t, qint32, qint32) { use(n), use(t); });
    QObject::connect(&bot, &CleanSlateBot::ProfileData, [](const QString &k, const QString &v) { use(k), use(v); });
    QObject::connect(&bot, &CleanSlateBot::InfoText, [](const QString &t, qint32) { use(t); });
    QObject::connect(&bot, &CleanSlateBot::ErrorText, [](const QString &t, qint32) { use(t); });
    QObject::connect(&bot, &CleanSlateBot::NoticeText, [](const QString &t) { use(t); });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int step = data[0] % 6;
    const size_t piece = 1 + data[1];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    CleanSlateBot bot;
    bot.setUsername(QStringLiteral("Brainwick"));
    bot.setPassword(QStringLiteral("hunter2"));
    bot.setHomeChannel(QStringLiteral("Trivia"));
    bool idle = false;
    wire(bot, idle);

    bot.receiveForTest(step, QByteArray());
    if (step == 5)  // so a profile reply has a request to answer
        bot.RequestProfile(1, QStringLiteral("Someone"),
                           {QStringLiteral("profile\\sex"), QStringLiteral("profile\\age"),
                            QStringLiteral("profile\\location"), QStringLiteral("profile\\description")});
    for (qsizetype at = 0; at < bytes.size() && !idle; at += qsizetype(piece))
        bot.receiveForTest(step, bytes.mid(at, qsizetype(piece)));

    // Once the bot has hung up it must say it is not connected.
    if (idle && bot.Connected())
        std::abort();
    bot.Disconnect();
    if (bot.Connected())
        std::abort();
    return 0;
}
