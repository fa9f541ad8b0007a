#include "ConsoleStatus.h"

int SecondsLeft(int ms)
{
    return ms <= 0 ? 0 : (ms + 999) / 1000;
}

QString ConnectionStatusText(const ConnectionStatus &status)
{
    switch (status.state) {
    case ConnectionStatus::State::Offline:
        break;
    case ConnectionStatus::State::Connecting:
        return QStringLiteral("Connecting\u2026");
    case ConnectionStatus::State::Reconnecting:
        return QStringLiteral("Reconnecting in %1 s").arg(SecondsLeft(status.reconnectInMs));
    case ConnectionStatus::State::Online:
        return QStringLiteral("Online as %1 in %2").arg(status.account, status.channel);
    }
    return QStringLiteral("Offline");
}

QString GameStatusText(const GameStatus &status)
{
    if (!status.running)
        return QStringLiteral("Trivia stopped");
    QString text = QStringLiteral("Trivia: ") + status.set;
    if (status.question > 0)
        text += QStringLiteral(", question %1").arg(status.question);
    if (status.waitingForPlayer)
        return text + QStringLiteral(", waiting for a player");
    if (!status.nextLineInMs)
        return text + QStringLiteral(", waiting for the channel");
    const int seconds = SecondsLeft(*status.nextLineInMs);
    return text + (status.question > 0 ? QStringLiteral(", next line in %1 s") : QStringLiteral(", next question in %1 s"))
                      .arg(seconds);
}
