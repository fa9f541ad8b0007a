// Renders the console with a few sample entries to a PNG, for the docs.
// Run it on a real display (or Xvfb), not the offscreen platform, so the
// fonts and style are the ones an operator sees.
#include "ChatColours.h"
#include "ChatLogView.h"
#include "CleanSlateBot.h"
#include "frmMain.h"
#include "modAddChat.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QTimer>

using namespace ChatColour;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("console.png");

    CleanSlateBot bot;
    bot.setUsername(QStringLiteral("brainwick"));
    frmMain window(&bot);
    ChatLogView *log = window.rtbChat;
    // The component's own events, so the log, the list and the status bar
    // show what an operator sees.
    emit bot.ServerConnecting();
    emit bot.ServerConnected();
    window.tmrSend->stop();
    emit bot.LoggedOn(QStringLiteral("brainwick"), QStringLiteral("RATS"));
    emit bot.ChannelJoined(QStringLiteral("Trivia Lounge"), 0, 0);
    for (const char *name : {"brainwick", "lamplighter"})
        emit bot.UserInChannel(QLatin1String(name), 0, QString(), 0, QStringLiteral("RATS"), 0, 0);
    emit bot.UserJoined(QStringLiteral("quizzer"), 0, QString(), 47, QStringLiteral("RATS"), 0);
    emit bot.UserTalk(QStringLiteral("quizzer"), 0, QStringLiteral("anyone up for a round?"), 0, 0);
    AddChat(log, QStringLiteral("brainwick: "), kCyan, QStringLiteral("Question 12: What colour is a ripe lime?\r\n"), kWhite);
    emit bot.WhisperReceived(QStringLiteral("quizzer"), 0, QStringLiteral("green?"), 0);
    emit bot.ErrorText(QStringLiteral("That user is not logged on."), 0);

    window.show();
    QTimer::singleShot(500, &app, [&] {
        const bool saved = window.grab().save(out);
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
