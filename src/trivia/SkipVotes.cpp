#include "SkipVotes.h"

#include <algorithm>

SkipVotes::SkipVotes(const ChannelRoster &roster, MayVote mayVote) : m_roster(roster), m_mayVote(std::move(mayVote)) {}

void SkipVotes::spoke(const QString &name, qint64 nowMs)
{
    m_lastSpoke.insert(name.toCaseFolded(), {name, nowMs});
    // A busy channel meets many names; the quiet ones need not be kept.
    if (m_lastSpoke.size() > 2 * m_keptAfterPruning + kPruneSlack)
        forgetQuiet(nowMs);
}

void SkipVotes::forgetQuiet(qint64 nowMs)
{
    m_lastSpoke.removeIf([nowMs](const auto &entry) { return entry.value().ms < nowMs - kActiveMs; });
    m_keptAfterPruning = m_lastSpoke.size();
}

int SkipVotes::needed(qint64 nowMs)
{
    forgetQuiet(nowMs);
    // Only those who could vote count: someone who left, or who may not
    // use the command, would make the count one nobody can reach.
    int voters = 0;
    for (auto it = m_lastSpoke.cbegin(); it != m_lastSpoke.cend(); ++it)
        if (m_roster.contains(it.key()) && (!m_mayVote || m_mayVote(it.value().name)))
            ++voters;
    return std::max(kLeastNeeded, (voters + 1) / 2);
}

SkipVote SkipVotes::vote(const QString &name, bool owner, qint64 nowMs)
{
    const QString voter = name.toCaseFolded();
    if (!m_open || m_voters.contains(voter))
        return {};
    m_voters.insert(voter);
    SkipVote result;
    result.counted = true;
    result.votes = int(m_voters.size());
    result.needed = needed(nowMs);
    result.passed = owner || result.votes >= result.needed;
    return result;
}

void SkipVotes::questionAsked(const AskedQuestion &)
{
    m_voters.clear();
    m_open = true;
}
