#include "OneLine.h"

QString OneLine(const QString &text)
{
    QString line = text;
    for (QChar &c : line) {
        // Line and paragraph separators end a line in some editors too.
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            c = u' ';
    }
    return line;
}
