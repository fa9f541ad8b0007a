/*
 * Sends one chat entry to as many as three places: the coloured view, an echo line with a time
 * stamp and a record without one. AddChat joins the two pieces through ChatEntryText for the echo
 * and the record, then inserts them one by one into the view. Both hooks are process-wide and
 * empty until set, and a null view skips them too.
 */
#include "modAddChat.h"

#include "ChatColours.h"
#include "ChatLogView.h"

namespace {
ChatEcho &chatEcho()
{
    static ChatEcho echo;
    return echo;
}

ChatRecord &chatRecord()
{
    static ChatRecord record;
    return record;
}
} // namespace

QString ChatEntryText(const QString &first, const QString &second)
{
    QString line = first + (second.size() >= 2 ? second : QString());
    // Breaks at the end go first, so that they leave no blanks; inside, "a\r\nb" keeps one blank
    // for each character, two in all.
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    for (QChar &c : line)
        if (c == u'\r' || c == u'\n')
            c = u' ';
    return line;
}

void SetChatEcho(ChatEcho echo)
{
    chatEcho() = std::move(echo);
}

void SetChatRecord(ChatRecord record)
{
    chatRecord() = std::move(record);
}

void AddChat(ChatLogView *view, const QString &firstText, quint32 firstColour,
             const QString &secondText, quint32 secondColour)
{
    if (!view)
        return;
    const QString stamp = view->timeStamp();
    // The hooks run before the view is touched, so an entry logged from inside one lands whole
    // above this one.
    if (chatEcho() || chatRecord()) {
        const QString text = ChatEntryText(firstText, secondText);
        if (chatEcho())
            chatEcho()(QLatin1Char('[') + stamp + QStringLiteral("] ") + text);
        if (chatRecord())
            chatRecord()(text);
    }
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
