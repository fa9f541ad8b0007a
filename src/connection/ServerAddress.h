#pragma once
#include <QString>

// "host", "host:port", "[v6]:port" or a bare IPv6 address; the port is
// `defaultPort` unless given. False for a text that names no server at all.
bool ParseServerAddress(const QString &server, quint16 defaultPort, QString *host, quint16 *port);
