// Qt's messages reach the handler in place, but for the notice that every
// start without a login session would print.
#include "QtMessageFilter.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {
// A Qt message handler is a plain function pointer and can carry no state, so what it hears goes
// into this global list.
QStringList g_seen;

void record(QtMsgType, const QMessageLogContext &, const QString &message) { g_seen << message; }

TEST(QtMessageFilter, DropsOnlyTheRuntimeFolderNotice)
{
    // Put in before the filter, so that the filter finds record in place and passes on to it
    // whatever it lets through.
    const QtMessageHandler before = qInstallMessageHandler(record);
    InstallQtMessageFilter();
    struct Case
    {
        const char *name;
        const char *warning;
        bool passes;
    };
    const Case cases[] = {
        {"Notice", "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'", false},
        {"WrongOwner", "QStandardPaths: wrong ownership on runtime directory /tmp/runtime-root, 0 instead of 1000",
         true},
        {"WrongMode", "QStandardPaths: wrong permissions on runtime directory /tmp/runtime-root, 0755 instead of 0700",
         true},
        {"CannotMake", "QStandardPaths: error creating runtime directory /tmp/runtime-root: Permission denied", true},
        {"OtherWarning", "QFont::fromString: Invalid description 'x'", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_seen.clear();
        // The text goes in as an argument, so a percent sign in it would not be read as a format.
        qWarning("%s", c.warning);
        // Comparing whole lists checks number and text at once.
        EXPECT_EQ(g_seen, c.passes ? QStringList{QString::fromLatin1(c.warning)} : QStringList{});
    }
    qInstallMessageHandler(before);
}
} // namespace
