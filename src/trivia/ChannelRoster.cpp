/*
 * Keeps names case-folded in one set, so adding, removing and looking up fold their argument
 * first, and runs the change callback even when the set ends up the same.
 */
#include "ChannelRoster.h"

void ChannelRoster::entered(const QString &ownName)
{
    m_own = ownName;
    m_names.clear();
    changed();
}

void ChannelRoster::add(const QString &name)
{
    if (name.isEmpty())
        return;
    m_names.insert(name.toCaseFolded());
    changed();
}

void ChannelRoster::remove(const QString &name)
{
    m_names.remove(name.toCaseFolded());
    changed();
}

void ChannelRoster::clear()
{
    m_names.clear();
    changed();
}

bool ChannelRoster::contains(const QString &name) const
{
    return m_names.contains(name.toCaseFolded());
}

int ChannelRoster::others() const
{
    int count = 0;
    for (const QString &name : m_names)
        count += isOwnName(name, m_own) ? 0 : 1;
    return count;
}

bool ChannelRoster::isOwnName(const QString &name, const QString &ownName)
{
    // Without this, an empty own name would match any name ending in its first star.
    if (ownName.isEmpty())
        return false;
    const QString own = ownName.toCaseFolded();
    const QString folded = name.toCaseFolded();
    // "Hero*Bob" has its star at 4, so "bob" is compared.
    const qsizetype star = folded.indexOf(u'*');
    return folded == own || (star >= 0 && folded.mid(star + 1) == own);
}

void ChannelRoster::changed()
{
    if (m_onChange)
        m_onChange();
}
