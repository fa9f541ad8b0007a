#include "modAddChat.h"

#include "ChatColours.h"
#include "ChatLogView.h"

void AddChat(ChatLogView *view, const QString &firstText, quint32 firstColour,
             const QString &secondText, quint32 secondColour)
{
    if (!view)
        return;
    // Each insertion is a change of its own: the view may empty itself after
    // any of them, and the rest of the entry then starts the new log.
    view->moveCaretToEnd();
    view->insertColoured(QLatin1Char('[') + view->timeStamp() + QStringLiteral("] "), ChatColour::kWhite);
    view->insertColoured(firstText, firstColour);
    if (secondText.size() >= 2) {
        view->moveCaretToEnd();
        view->insertColoured(secondText, secondColour);
    }
    view->moveCaretToEnd();
}
