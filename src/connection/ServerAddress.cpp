#include "ServerAddress.h"

bool ParseServerAddress(const QString &server, quint16 defaultPort, QString *hostOut, quint16 *portOut)
{
    QString host;
    quint16 port = defaultPort;
    const QString s = server.trimmed();
    QString portText;
    if (s.startsWith(QLatin1Char('['))) {
        const int close = int(s.indexOf(QLatin1Char(']')));
        if (close < 0)
            return false;
        host = s.mid(1, close - 1);
        const QString rest = s.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            portText = rest.mid(1);
        }
    } else if (s.count(QLatin1Char(':')) == 1) {
        host = s.section(QLatin1Char(':'), 0, 0);
        portText = s.section(QLatin1Char(':'), 1);
    } else {
        host = s; // a name, IPv4, or a bare IPv6 address
    }
    if (!portText.isEmpty()) {
        bool ok = false;
        const uint p = portText.toUInt(&ok);
        if (!ok || p == 0 || p > 65535)
            return false;
        port = quint16(p);
    }
    if (host.isEmpty())
        return false;
    if (hostOut)
        *hostOut = host;
    if (portOut)
        *portOut = port;
    return true;
}
