#include "QuestionOrder.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

QuestionOrder::QuestionOrder(RandomSource random) : m_random(std::move(random)) {}

qint16 QuestionOrder::next(const QString &setName, int count)
{
    if (count < 1)
        return 1;
    if (setName != m_setName) {
        m_setName = setName;
        m_last = 0;  // a number of another set says nothing about this one
        m_round.clear();
    }
    // A count changed on disk starts a new round at once; the question just
    // asked still does not open it.
    if (int(m_round.size()) != count || m_position >= m_round.size()) {
        m_round.resize(size_t(count));
        shuffle(count);
        m_position = 0;
    }
    m_last = m_round[m_position++];
    return m_last;
}

std::optional<qint16> QuestionOrder::upcoming(const QString &setName, int count) const
{
    if (count < 1)
        return qint16(1);
    if (setName != m_setName || int(m_round.size()) != count || m_position >= m_round.size())
        return std::nullopt;
    return m_round[m_position];
}

SavedRound QuestionOrder::saved() const
{
    SavedRound round{int(m_round.size()), m_last, {}};
    for (size_t i = m_position; i < m_round.size(); ++i)
        round.rest << m_round[i];
    return round;
}

bool QuestionOrder::resume(const QString &setName, int count, const SavedRound &round)
{
    if (count < 1 || round.count != count || round.last < 0 || round.last > count || round.rest.size() > count)
        return false;
    std::vector<bool> seen(size_t(count) + 1, false);
    for (const qint16 n : round.rest) {
        if (n < 1 || n > count || seen[size_t(n)])
            return false;
        seen[size_t(n)] = true;
    }
    // The numbers already asked stand before the rest, so the round's length
    // stays the set's count and a change of the count is still noticed.
    m_round.clear();
    for (qint16 n = 1; n <= count; ++n)
        if (!seen[size_t(n)])
            m_round.push_back(n);
    m_position = m_round.size();
    m_round.insert(m_round.end(), round.rest.begin(), round.rest.end());
    m_setName = setName;
    m_last = round.last;
    return true;
}

void QuestionOrder::shuffle(int count)
{
    std::iota(m_round.begin(), m_round.end(), qint16(1));
    for (int i = count - 1; i > 0; --i)
        std::swap(m_round[size_t(i)], m_round[size_t(draw(i + 1))]);
    // The question that ended the last round must not open this one.
    if (count > 1 && m_round.front() == m_last)
        std::swap(m_round.front(), m_round[size_t(1 + draw(count - 1))]);
}

int QuestionOrder::draw(int bound)
{
    const double r = m_random ? m_random() : 0.0;
    const double scaled = std::floor(r * bound);
    // A source that strays outside [0, 1) must still give a valid index.
    if (!(scaled >= 0))
        return 0;
    return scaled >= bound ? bound - 1 : int(scaled);
}
