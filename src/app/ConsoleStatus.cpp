/*
 * Builds the status bar's sentences from two structs of facts and keeps no state between calls.
 * The first matching condition picks the wording, so the order of the tests matters where several
 * facts hold at once. Waits come in milliseconds; the away text hands its own to WaitText(), the
 * others are rounded by SecondsLeft().
 */
#include "ConsoleStatus.h"

#include "ChannelPresence.h"

namespace {
QString awayText(const ConnectionStatus &status)
{
    // Lowered so the server's wording matches in any letter case. A ban or kick named there wins
    // even when away is Refused.
    const QString reason = status.reason.toLower();
    QString what;
    if (reason.contains(QLatin1String("banned")))
        what = QStringLiteral("Banned from %1");
    else if (reason.contains(QLatin1String("kicked")))
        what = QStringLiteral("Kicked from %1");
    else if (status.away == ConnectionStatus::Away::Refused && reason.contains(QLatin1String("full")))
        what = QStringLiteral("%1 is full");
    else if (status.away == ConnectionStatus::Away::Refused)
        what = QStringLiteral("Refused by %1");
    else
        what = QStringLiteral("Moved out of %1");
    what = what.arg(status.home);
    if (status.nextTryMs < 0)
        return what + QStringLiteral(", joining\u2026");
    return what + QStringLiteral(", next try in ") + WaitText(status.nextTryMs);
}
} // namespace

int SecondsLeft(int ms)
{
    // Adding 999 makes the division round up: 1 ms shows 1 s, and 4001 ms gives 5000 / 1000 = 5.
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
        if (status.away != ConnectionStatus::Away::No)
            return awayText(status);
        // Both values go into one arg() call: chained, an account name containing %2 would be
        // filled in with the channel.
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
    // Tests for an absent value, not for zero: a wait of 0 ms still reads as 0 s.
    if (!status.nextLineInMs)
        return text + QStringLiteral(", waiting for the channel");
    const int seconds = SecondsLeft(*status.nextLineInMs);
    return text + (status.question > 0 ? QStringLiteral(", next line in %1 s") : QStringLiteral(", next question in %1 s"))
                      .arg(seconds);
}
