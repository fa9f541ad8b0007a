// Renders windows as the operator sees them to a PNG, for the docs:
//   brainwick_screenshot [console|scores|message|settings|about] OUT.png
// (the console when only OUT.png is given). Run it on a real display (or
// Xvfb), not the offscreen platform, so the fonts and style are the ones an
// operator sees.
#include "ChatColours.h"
#include "ChatLogView.h"
#include "ChosenConnection.h"
#include "frmAbout.h"
#include "frmMain.h"
#include "frmMessage.h"
#include "frmScores.h"
#include "frmSettings.h"
#include "SecretStore.h"
#include "modAddChat.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

using namespace ChatColour;

namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Two windows side by side on the desktop's colour, as they stand on screen.
QPixmap besideEachOther(const QPixmap &left, const QPixmap &right)
{
    constexpr int kGap = 12;
    QPixmap both(left.width() + kGap + right.width(), std::max(left.height(), right.height()));
    both.fill(QColor(0x3a, 0x4a, 0x5a));
    QPainter painter(&both);
    painter.drawPixmap(0, 0, left);
    painter.drawPixmap(left.width() + kGap, 0, right);
    return both;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString what = argc > 2 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("console");
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[argc > 2 ? 2 : 1]) : QStringLiteral("console.png");

    // A program folder of its own, seeded with the sample templates and a
    // few players' scores.
    QTemporaryDir folder;
    QDir(folder.path()).mkdir(QStringLiteral("questions"));
    for (const char *name : {"config.ini", "commands.ini", "awards.ini", "questions/trivia.dat"})
        QFile::copy(QStringLiteral(BRAINWICK_SAMPLES "/") + QLatin1String(name), folder.filePath(QLatin1String(name)));
    write(folder.filePath(QStringLiteral("userscores.ini")),
          "[UserScores]\r\nquizzer=42\r\nlamplighter=37\r\nNightOwl=25\r\nmarble=18\r\nTeaKettle=9\r\n"
          "ostrich=4\r\n");
    write(folder.filePath(QStringLiteral("stats.ini")),
          "[Answers]\r\nquizzer=44\r\nlamplighter=39\r\nNightOwl=26\r\nmarble=18\r\nTeaKettle=9\r\nostrich=4\r\n"
          "[BestRun]\r\nquizzer=6\r\nlamplighter=4\r\nNightOwl=3\r\nmarble=2\r\nTeaKettle=2\r\nostrich=1\r\n"
          "[Fastest]\r\nquizzer=2300\r\nlamplighter=1800\r\nNightOwl=3100\r\nmarble=4200\r\nTeaKettle=5000\r\n"
          "ostrich=6400\r\n");

    MemorySecretStore store;
    store.reachable = false;  // as on a desktop whose keyring cannot be reached
    ChosenConnection bot;
    bot.setUsername(QStringLiteral("brainwick"));
    frmMain window(&bot);
    window.setProgramDirectory(folder.path());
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
    std::function<QPixmap()> picture = [&] { return window.grab(); };
    std::unique_ptr<QWidget> other;
    if (what == QLatin1String("scores")) {
        window.mnuScores_Click();
        picture = [&] { return besideEachOther(window.grab(), window.scoresWindow()->grab()); };
    } else if (what == QLatin1String("message")) {
        other = std::make_unique<frmMessage>(window.files(), &window);
    } else if (what == QLatin1String("settings")) {
        other = std::make_unique<frmSettings>(store, window.files(), &window);
    } else if (what == QLatin1String("about")) {
        // Where an operator's program folder usually is, not the passing one here.
        other = std::make_unique<frmAbout>(&window, UrlOpener(), QStringLiteral("/home/operator/brainwick/readme.txt"));
    }
    if (other) {
        other->show();
        picture = [&] { return other->grab(); };
    }
    QTimer::singleShot(500, &app, [&] {
        const bool saved = picture().save(out);
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
