#pragma once
// Further settings of the connection, from the optional section
// "Connection" of config.ini. Every key may be missing: the defaults log on
// to a stock PvPGN server.
#include "SendQueue.h"

#include <QString>
#include <optional>

struct ConnectionSettings
{
    QString cdKey;          // CDKey: empty sends no key
    QString keyOwner;       // KeyOwner: empty uses the account name
    QString gameFiles;      // GameFiles: folder with the game's own files
    std::optional<quint32> versionByte; // VersionByte
    std::optional<quint32> exeVersion;  // ExeVersion
    std::optional<quint32> exeHash;     // ExeHash
    QString exeInfo;        // ExeInfo
    bool createAccount = false; // CreateAccount: yes creates a missing account
    bool reconnect = true;  // Reconnect: no keeps the bot offline after a drop
    FloodLimits flood;      // FloodUnits, FloodWindowMs, FloodMarginMs, FloodWrap

    static ConnectionSettings load(const QString &configFile);
};
