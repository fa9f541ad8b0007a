#include "modAddChat.h"

#include "ChatColours.h"
#include "ChatLogView.h"

namespace {
ChatEcho &chatEcho()
{
    static ChatEcho echo;
    return echo;
}

QString plainLine(const QString &stamp, const QString &first, const QString &second)
{
    QString line = QLatin1Char('[') + stamp + QStringLiteral("] ") + first + (second.size() >= 2 ? second : QString());
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    for (QChar &c : line)
        if (c == u'\r' || c == u'\n')
            c = u' ';
    return line;
}
} // namespace

void SetChatEcho(ChatEcho echo)
{
    chatEcho() = std::move(echo);
}

void AddChat(ChatLogView *view, const QString &firstText, quint32 firstColour,
             const QString &secondText, quint32 secondColour)
{
    if (!view)
        return;
    const QString stamp = view->timeStamp();
    if (chatEcho())
        chatEcho()(plainLine(stamp, firstText, secondText));
    // Each insertion is a change of its own: the view may empty itself after
    // any of them, and the rest of the entry then starts the new log.
    view->moveCaretToEnd();
    view->insertColoured(QLatin1Char('[') + stamp + QStringLiteral("] "), ChatColour::kWhite);
    view->insertColoured(firstText, firstColour);
    if (secondText.size() >= 2) {
        view->moveCaretToEnd();
        view->insertColoured(secondText, secondColour);
    }
    view->moveCaretToEnd();
}
