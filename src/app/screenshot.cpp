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
    frmMain window(&bot);
    ChatLogView *log = window.rtbChat;
    AddChat(log, QStringLiteral("BNET: Connecting..."), kOrange, QStringLiteral("\r\n"), kBlack);
    AddChat(log, QStringLiteral("BNET: Connection Established!"), kOrange, QStringLiteral("\r\n"), kBlack);
    AddChat(log, QStringLiteral("Joined channel: Trivia Lounge"), kGreen, QStringLiteral("\r\n"), kBlack);
    AddChat(log, QStringLiteral("quizzer has joined the channel.  Ping: 47"), kGreen, QStringLiteral("\r\n"), kBlack);
    AddChat(log, QStringLiteral("quizzer: "), kYellow, QStringLiteral("anyone up for a round?\r\n"), kWhite);
    AddChat(log, QStringLiteral("brainwick: "), kCyan, QStringLiteral("Question 12: What colour is a ripe lime?\r\n"), kWhite);
    AddChat(log, QStringLiteral("From quizzer: "), kYellow, QStringLiteral("green?\r\n"), kLightGrey);
    AddChat(log, QStringLiteral("That user is not logged on."), kRed, QStringLiteral("\r\n"), kBlack);
    window.lblChannel->setText(QStringLiteral("Trivia Lounge"));
    window.lstChannel->addItems({QStringLiteral("brainwick"), QStringLiteral("quizzer"), QStringLiteral("lamplighter")});

    window.show();
    QTimer::singleShot(500, &app, [&] {
        const bool saved = window.grab().save(out);
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
