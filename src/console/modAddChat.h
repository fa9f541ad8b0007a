#pragma once
// The one writer of the chat log.
#include <QString>
#include <QtGlobal>

class ChatLogView;

// Appends "[time] " in white, `firstText` in `firstColour` and, when it has
// at least two characters, `secondText` in `secondColour` (colours
// 0x00BBGGRR). Callers end an entry with "\r\n" in the second piece. The
// caret ends at the end of the log with no selection. A null view is ignored.
void AddChat(ChatLogView *view, const QString &firstText, quint32 firstColour,
             const QString &secondText, quint32 secondColour);
