#include "Points.h"

#include "DataFiles.h"

#include <algorithm>

std::optional<Points> Points::parse(const QString &text)
{
    const QStringList items = text.split(u',');
    if (items.size() > kMostValues)
        return std::nullopt;
    QList<int> values;
    for (const QString &item : items) {
        // ParseInt16 takes ASCII digits alone, never another script's.
        const QString digits = item.trimmed();
        const std::optional<qint16> value = ParseInt16(digits);
        if (!value || digits.startsWith(u'-') || *value < kLeast || *value > kMost)
            return std::nullopt;
        values << *value;
    }
    return Points(std::move(values));
}

int Points::forHints(int hintsGiven) const
{
    const qsizetype last = m_values.size() - 1;
    return m_values.at(std::clamp<qsizetype>(hintsGiven, 0, last));
}

QStringList ScoresReached(qint16 old, const QString &raised)
{
    // The score as read back, in its own spelling, is the last; a score that
    // did not rise (a name the table cannot hold) is looked up as it reads.
    QStringList scores;
    const std::optional<qint16> now = ParseInt16(raised);
    if (now && *now > old)
        for (int score = old + 1; score < *now; ++score)
            scores << QString::number(score);
    scores << raised;
    return scores;
}
