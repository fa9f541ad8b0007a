#pragma once
// Every game client the bot knows by its four-letter code: the four it can
// present itself as (with what their logon needs), and the others it only
// meets in the channel.
#include <QString>
#include <QStringList>

struct Product
{
    const char *wire;        // the code as statstrings carry it, e.g. "RATS"
    const char *name;        // shown in join lines
    // Only for the clients the bot can log on as:
    const char *clientName = nullptr;  // as the settings name it, e.g. "StarCraft"
    const char *firstJoin = nullptr;   // channel of the first join
    quint32 firstJoinFlags = 0;
    quint32 versionByte = 0;
    // Version values PvPGN ships as known good for its default formula.
    quint32 exeVersion = 0;
    quint32 exeHash = 0;
    const char *exeInfo = nullptr;
    int keyLength = 0;
    QStringList hashFiles;

    bool canLogOn() const { return clientName != nullptr; }
};

// The product with this code, or nullptr.
const Product *FindProduct(const QString &wireCode);

// "StarCraft" -> "RATS" and so on for the four clients the bot presents, their
// names in any letter case ("brood war" -> "PXES"); an empty string for
// anything else.
QString ProductCode(const QString &clientName);

// The clients the bot can present itself as, by the names the settings use
// ("StarCraft", "Brood War", "Diablo 2", "WarCraft 2").
QStringList ClientNames();

// "StarCraft Brood War" for "PXES"; an empty string for an unknown code.
QString ProductName(const QString &wireCode);
