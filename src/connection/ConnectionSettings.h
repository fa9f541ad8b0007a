#pragma once
// Further settings of the connection, from the optional section
// "Connection" of config.ini. Every key may be missing: the defaults log on
// to a stock PvPGN server.
#include "ChatEncoding.h"
#include "SendQueue.h"

#include <QString>
#include <QStringList>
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
    // AllowPlainChatApi: yes lets a ws:// chat API URL name another machine,
    // the key travelling in the clear.
    bool allowPlainChatApi = false;
    FloodLimits flood;      // FloodUnits, FloodWindowMs, FloodMarginMs, FloodWrap
    ChatEncoding encoding;  // Encoding: windows-1252 (the default) or utf-8
    // What the operator should hear about values that were not taken.
    QStringList notes;

    static ConnectionSettings load(const QString &configFile);
};

// PackReplies: yes lets score replies that wait together share one line.
// Off unless set.
bool PacksReplies(const QString &configFile);
