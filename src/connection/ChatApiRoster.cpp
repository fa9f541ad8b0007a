#include "ChatApiRoster.h"

#include "ChatApiBot.h"

namespace {

QString folded(const QString &name) { return name.toLower(); }

// A toon name without the tag the service puts before some ("[B]name").
QString untagged(const QString &name)
{
    if (!name.startsWith(QLatin1Char('[')))
        return name;
    const qsizetype close = name.indexOf(QLatin1Char(']'));
    return close < 0 ? name : name.mid(close + 1);
}

} // namespace

const ChatApiRoster::User *ChatApiRoster::find(const QString &name) const
{
    const auto it = m_byName.constFind(folded(name));
    if (it != m_byName.constEnd())
        return find(*it);
    const User *found = nullptr;
    for (const User &u : m_byId) {
        if (untagged(u.name).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (found)
            return nullptr; // two tags before one name: which one was meant is anybody's guess
        found = &u;
    }
    return found;
}

bool ChatApiRoster::update(const capi::UserUpdateEvent &e, bool *added)
{
    auto it = m_byId.find(e.userId);
    *added = it == m_byId.end();
    if (*added) {
        if (!e.toonName || e.toonName->isEmpty())
            return false;
        it = m_byId.insert(e.userId, User{e.userId, *e.toonName, 0, QLatin1String(ChatApiBot::kChatClientCode)});
    } else if (e.toonName && !e.toonName->isEmpty() && *e.toonName != it->name) {
        m_byName.remove(folded(it->name));
        it->name = *e.toonName;
    }
    m_byName.insert(folded(it->name), e.userId);
    if (e.flags)
        it->flags = flagBits(*e.flags);
    if (e.attributes) {
        const QString code = productCode(*e.attributes);
        if (!code.isEmpty())
            it->product = code;
    }
    return true;
}

void ChatApiRoster::remove(qint64 id)
{
    const auto it = m_byId.find(id);
    if (it == m_byId.end())
        return;
    m_byName.remove(folded(it->name));
    m_byId.erase(it);
}

// The bits of the binary protocol's chat events, which the window and the
// game read: the API's names for the same standing.
qint32 ChatApiRoster::flagBits(const QStringList &flags)
{
    static const struct
    {
        const char *name;
        qint32 bit;
    } kBits[] = {
        {"Blizzard", 0x01},  {"Moderator", 0x02}, {"Operator", 0x02}, {"Speaker", 0x04},
        {"Admin", 0x08},     {"Squelch", 0x20},   {"Squelched", 0x20}, {"Guest", 0x40},
    };
    qint32 bits = 0;
    for (const QString &flag : flags)
        for (const auto &b : kBits)
            if (flag.compare(QLatin1String(b.name), Qt::CaseInsensitive) == 0)
                bits |= b.bit;
    return bits;
}

// The API names a product as its id reads ("W2BN"); the binary protocol's
// statstrings, and so the rest of the program, carry it reversed ("NB2W").
QString ChatApiRoster::productCode(const QList<capi::Attribute> &attributes)
{
    for (const capi::Attribute &a : attributes) {
        if (a.key.compare(QLatin1String("ProgramId"), Qt::CaseInsensitive) != 0)
            continue;
        const QString id = a.value.trimmed().toUpper();
        if (id.size() != 4)
            return {};
        QString code;
        for (qsizetype i = id.size() - 1; i >= 0; --i)
            code += id.at(i);
        return code;
    }
    return {};
}
