#pragma once
#include <QString>
#include <QUrl>

// "host", "host:port", "[v6]:port" or a bare IPv6 address; the port is
// `defaultPort` unless given. False for a text that names no server at all.
bool ParseServerAddress(const QString &server, quint16 defaultPort, QString *host, quint16 *port);

// Where the official servers take bots: the chat API's one endpoint.
inline constexpr char kOfficialChatApiUrl[] = "wss://connect-bot.classic.blizzard.com/v1/rpc/chat";

// A Server setting that starts with ws:// or wss:// names the chat API for
// bots rather than a server of the binary protocol.
bool IsChatApiUrl(const QString &server);
// The URL of such a setting, or an invalid one when it names no host.
QUrl ChatApiUrl(const QString &server);
// Whether the setting names a server at all, in either form.
bool NamesAServer(const QString &server);
// One server however it is written: with or without the default port, its
// name in any letter case.
bool SameServer(const QString &a, const QString &b);
// Whether a host is this machine.
bool IsLoopbackHost(const QString &host);
// Whether connecting to the chat API at `url` would send the key in the
// clear to another machine: plain ws:// goes only to this one unless the
// operator allows it.
bool KeyWouldTravelInTheClear(const QUrl &url, bool plainAllowed);
