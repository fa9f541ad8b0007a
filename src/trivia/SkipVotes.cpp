#include "SkipVotes.h"

#include <algorithm>

void SkipVotes::spoke(const QString &name, qint64 nowMs)
{
    m_lastSpoke.insert(name.toCaseFolded(), nowMs);
    // A busy channel meets many names; the quiet ones need not be kept.
    if (m_lastSpoke.size() > 2 * m_keptAfterPruning + 64)
        forgetQuiet(nowMs);
}

void SkipVotes::forgetQuiet(qint64 nowMs)
{
    m_lastSpoke.removeIf([nowMs](const auto &entry) { return entry.value() < nowMs - kActiveMs; });
    m_keptAfterPruning = m_lastSpoke.size();
}

int SkipVotes::needed(qint64 nowMs)
{
    forgetQuiet(nowMs);
    const int active = int(m_lastSpoke.size());
    return std::max(kLeastNeeded, (active + 1) / 2);
}

SkipVote SkipVotes::vote(const QString &name, bool owner, qint64 nowMs)
{
    const QString voter = name.toCaseFolded();
    if (m_voters.contains(voter))
        return {};
    m_voters.insert(voter);
    SkipVote result;
    result.counted = true;
    result.votes = int(m_voters.size());
    result.needed = needed(nowMs);
    result.passed = owner || result.votes >= result.needed;
    return result;
}
