#include "Products.h"

#include <QList>

namespace {

// A client the bot only meets in the channel.
Product met(const char *wire, const char *name)
{
    Product p{};
    p.wire = wire;
    p.name = name;
    return p;
}

const QList<Product> &products()
{
    static const QList<Product> list = {
        {"RATS", "StarCraft", "StarCraft", "StarCraft", 1, 0xD3, 0x01100101, 0x0A85372D,
         "StarCraft.exe 01/09/09 22:57:43 1220608", 13,
         {QStringLiteral("StarCraft.exe"), QStringLiteral("Storm.dll"), QStringLiteral("Battle.snp")}},
        {"PXES", "StarCraft Brood War", "Brood War", "Brood War", 1, 0xD3, 0x01100101, 0x0A85372D,
         "StarCraft.exe 01/09/09 22:57:43 1220608", 13,
         {QStringLiteral("StarCraft.exe"), QStringLiteral("Storm.dll"), QStringLiteral("Battle.snp")}},
        {"VD2D", "Diablo II", "Diablo 2", "Diablo II", 5, 0x0E, 0x010E0300, 0x6B6A21B5,
         "Game.exe 05/31/16 19:02:32 3614696", 16,
         {QStringLiteral("Game.exe"), QStringLiteral("Bnclient.dll"), QStringLiteral("D2Client.snp")}},
        {"NB2W", "WarCraft II", "WarCraft 2", "WarCraft II", 1, 0x4F, 0x02000201, 0xFF0D4C4A,
         "Warcraft II BNE.exe 05/21/01 21:52:22 712704", 16,
         {QStringLiteral("Warcraft II BNE.exe"), QStringLiteral("Storm.dll"), QStringLiteral("Battle.snp")}},
        met("RHSS", "StarCraft Shareware"),
        met("RTSJ", "Japanese StarCraft"),
        met("PX2D", "Diablo II Lord of Destruction"),
        met("LTRD", "Diablo"),
        met("3RAW", "WarCraft III"),
        met("PX3W", "WarCraft III The Frozen Throne"),
        met("TAHC", "Chat"),
    };
    return list;
}

// People type a client's name in any letter case ("brood war"). Only the
// ASCII letters fold: the names are ASCII, and no other character (a long s,
// which Unicode folds to "s") should pass for one of theirs.
bool sameClientName(const QString &typed, const char *name)
{
    for (const QChar ch : typed)
        if (ch.unicode() > 0x7F)
            return false;
    return typed.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

const Product *FindProduct(const QString &wireCode)
{
    for (const Product &p : products())
        if (wireCode == QLatin1String(p.wire))
            return &p;
    return nullptr;
}

QString ProductCode(const QString &clientName)
{
    for (const Product &p : products())
        if (p.canLogOn() && sameClientName(clientName, p.clientName))
            return QString::fromLatin1(p.wire);
    return QString();
}

QStringList ClientNames()
{
    QStringList names;
    for (const Product &p : products())
        if (p.canLogOn())
            names << QString::fromLatin1(p.clientName);
    return names;
}

QString ProductName(const QString &wireCode)
{
    const Product *p = FindProduct(wireCode);
    return p ? QString::fromLatin1(p->name) : QString();
}
