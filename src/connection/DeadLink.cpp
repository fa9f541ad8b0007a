#include "DeadLink.h"

#include <QAbstractSocket>
#include <QVariant>

#if defined(Q_OS_LINUX)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

bool DetectDeadLinks(QAbstractSocket &socket, const DeadLinkTimes &times)
{
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#if defined(Q_OS_LINUX)
    const int fd = int(socket.socketDescriptor());
    if (fd < 0)
        return false;
    auto set = [fd](int option, int value) {
        return setsockopt(fd, IPPROTO_TCP, option, &value, sizeof value) == 0;
    };
    bool ok = set(TCP_KEEPIDLE, times.idleSeconds);
    ok = set(TCP_KEEPINTVL, times.probeSeconds) && ok;
    ok = set(TCP_KEEPCNT, times.probes) && ok;
    ok = set(TCP_USER_TIMEOUT, times.unackedMs) && ok;
    return ok;
#else
    return false;
#endif
}
