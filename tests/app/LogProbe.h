#pragma once
// Reading the chat log back in tests: the colour of a piece, and the
// entries without their time stamps.
#include "ChatLogView.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBlock>

// Colour of the piece whose text is exactly `text` (pieces of one colour
// next to each other merge, so ask for a whole piece).
inline QColor colourOf(ChatLogView *log, const QString &text)
{
    for (QTextBlock block = log->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().text() == text)
                return it.fragment().charFormat().foreground().color();
    return QColor();
}

// Every non-empty line of the log with its "[time] " stamp taken off.
inline QStringList logLines(ChatLogView *log)
{
    static const QRegularExpression stamp(QStringLiteral("^\\[[^\\]]*\\] "));
    QStringList lines;
    for (QString line : log->toPlainText().split(QLatin1Char('\n'))) {
        line.remove(stamp);
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}
