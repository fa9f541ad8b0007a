#include "ServerAddress.h"
#include <QHostAddress>

bool ParseServerAddress(const QString &server, quint16 defaultPort, QString *hostOut, quint16 *portOut)
{
    QString host;
    quint16 port = defaultPort;
    const QString s = server.trimmed();
    QString portText;
    // Brackets keep the colons of an IPv6 address apart from the port's: [::1]:6113 gives ::1 and
    // 6113. After the bracket only a colon may follow.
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
    // An empty port text keeps the default, so "host:" reads like "host".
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

namespace {
constexpr quint16 kBinaryPort = 6112;
}

bool IsChatApiUrl(const QString &server)
{
    const QString s = server.trimmed();
    return s.startsWith(QLatin1String("ws://"), Qt::CaseInsensitive)
           || s.startsWith(QLatin1String("wss://"), Qt::CaseInsensitive);
}

QUrl ChatApiUrl(const QString &server)
{
    if (!IsChatApiUrl(server))
        return {};
    QUrl url(server.trimmed(), QUrl::StrictMode);
    // A user name or password in the URL makes the whole setting invalid.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return {};
    url.setScheme(url.scheme().toLower());
    return url;
}

bool NamesAServer(const QString &server)
{
    if (IsChatApiUrl(server))
        return ChatApiUrl(server).isValid();
    return ParseServerAddress(server, kBinaryPort, nullptr, nullptr);
}

bool SameServer(const QString &a, const QString &b)
{
    if (IsChatApiUrl(a) || IsChatApiUrl(b)) {
        const QUrl ua = ChatApiUrl(a), ub = ChatApiUrl(b);
        // A missing port counts as the scheme's own, so a wss URL without one equals the same URL
        // with 443.
        return ua.isValid() && ub.isValid() && ua.scheme() == ub.scheme()
               && ua.host().compare(ub.host(), Qt::CaseInsensitive) == 0
               && ua.port(ua.scheme() == QLatin1String("wss") ? 443 : 80)
                      == ub.port(ub.scheme() == QLatin1String("wss") ? 443 : 80)
               && ua.path() == ub.path();
    }
    QString hostA, hostB;
    quint16 portA = 0, portB = 0;
    return ParseServerAddress(a, kBinaryPort, &hostA, &portA) && ParseServerAddress(b, kBinaryPort, &hostB, &portB)
           && portA == portB && hostA.compare(hostB, Qt::CaseInsensitive) == 0;
}

bool IsLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Only literal addresses parse here; any name but localhost gives a null address and counts as
    // another machine.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool KeyWouldTravelInTheClear(const QUrl &url, bool plainAllowed)
{
    return url.scheme() == QLatin1String("ws") && !IsLoopbackHost(url.host()) && !plainAllowed;
}
