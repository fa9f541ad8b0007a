#include "QtMessageFilter.h"

#include <QString>

namespace {
QtMessageHandler g_next = nullptr;

// Every start without a login session (as root, from cron, over su) has no
// XDG_RUNTIME_DIR, and Qt then uses /tmp/runtime-USER, which it makes with
// mode 0700 itself. Only that notice is dropped: what Qt finds wrong with
// the folder (its owner, its mode, a failure to make it) still comes through.
bool isRuntimeDirNotice(QtMsgType type, const QString &message)
{
    return type == QtWarningMsg
           && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '"));
}

void filter(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!isRuntimeDirNotice(type, message))
        g_next(type, context, message);
}
} // namespace

void InstallQtMessageFilter()
{
    // Qt hands back its default handler when none was installed.
    const QtMessageHandler previous = qInstallMessageHandler(filter);
    if (previous != filter)
        g_next = previous;
}
