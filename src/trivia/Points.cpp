#include "Points.h"

#include <algorithm>

std::optional<Points> Points::parse(const QString &text)
{
    const QStringList items = text.split(u',');
    if (items.size() > kMostValues)
        return std::nullopt;
    QList<int> values;
    for (const QString &item : items) {
        const QString digits = item.trimmed();
        // Three digits reach past 100; a longer run of them is no point
        // value at all, however it would parse.
        if (digits.isEmpty() || digits.size() > 3)
            return std::nullopt;
        int value = 0;
        // QChar::isDigit would take fullwidth and other scripts' digits too.
        for (const QChar c : digits) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value < kLeast || value > kMost)
            return std::nullopt;
        values << value;
    }
    return Points(std::move(values));
}

int Points::forHints(int hintsGiven) const
{
    const qsizetype last = m_values.size() - 1;
    return m_values.at(std::clamp<qsizetype>(hintsGiven, 0, last));
}
