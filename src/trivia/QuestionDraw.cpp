/*
 * Picks a set's next playable question, from its shuffled round or by a random start followed by
 * the numbers in turn. The round in memory is taken up from disk when the set changes, and written
 * back after each step.
 */
#include "QuestionDraw.h"

#include "OneLine.h"

#include <QSet>

#include <cmath>

std::optional<qint16> QuestionDraw::draw(const QString &set, int count, const ChatEncoding &encoding)
{
    const bool shuffled = m_files.shuffled(set);
    const int numbers = qMax(count, 1);
    QSet<qint16> tried;
    qint16 number = 0;
    // What is left of a round and the whole next one hold every question.
    for (int attempt = 0; attempt <= 2 * numbers && tried.size() < numbers; ++attempt) {
        if (shuffled) {
            number = nextOfRound(set, count);
        } else if (attempt == 0) {
            const double r = m_random ? m_random() : 0.0;
            // With count 10, r = 0.37 gives floor(4.7) = 4; the bound below turns an r of 1.0 from
            // 11 into 10.
            const qint64 drawn = static_cast<qint64>(std::floor(count * r + 1));
            number = static_cast<qint16>(qBound(qint64(1), drawn, qint64(numbers)));
        } else {
            // The next one in turn: no draw, so each is tried once.
            number = static_cast<qint16>(number % numbers + 1);
        }
        const QString why = UnplayableReason(m_files, set, number, encoding);
        if (why.isEmpty())
            return number;
        // A shuffled draw can run into the next round and meet a number again; it is logged once.
        if (!tried.contains(number))
            m_log(QStringLiteral("Question %1 of set %2 is skipped: %3.").arg(number).arg(OneLine(set), why));
        tried.insert(number);
    }
    return std::nullopt;
}

std::optional<qint16> QuestionDraw::upcoming(const QString &set, int count)
{
    if (!m_files.shuffled(set))
        return std::nullopt;
    resumeRound(set, count);
    return m_order.upcoming(set, count);
}

void QuestionDraw::resumeRound(const QString &set, int count)
{
    if (m_order.setName() == set)
        return;
    if (const std::optional<SavedRound> kept = m_files.savedRound(set))
        m_order.resume(set, count, *kept);
}

qint16 QuestionDraw::nextOfRound(const QString &set, int count)
{
    resumeRound(set, count);
    const qint16 number = m_order.next(set, count);
    // For an empty set next() returns 1 and leaves the round alone, which may still be another
    // set's.
    if (count >= 1)
        m_files.saveRound(set, m_order.saved());
    return number;
}
