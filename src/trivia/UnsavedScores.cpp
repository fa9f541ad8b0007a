/*
 * Falls back to memory, under the case-folded name, when the table refuses a score; reads prefer
 * that copy until a write lands.
 */
#include "UnsavedScores.h"

bool UnsavedScores::store(const QString &name, const QString &score)
{
    const QString key = name.toCaseFolded();
    if (m_files.setScore(name, score)) {
        m_kept.remove(key);
        return true;
    }
    m_kept.insert(key, {name, score});
    return false;
}

QString UnsavedScores::of(const QString &name) const
{
    const auto it = m_kept.constFind(name.toCaseFolded());
    return it != m_kept.cend() ? it->second : m_files.score(name, QStringLiteral("0"));
}

void UnsavedScores::retry()
{
    // Iterating a copy keeps the iterators valid while landed entries leave m_kept.
    const auto kept = m_kept;
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (m_files.setScore(it->first, it->second))
            m_kept.remove(it.key());
}
