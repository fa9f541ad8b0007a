/*
 * Decides whether the desktop can show a document or address, and hands it over. Both openers
 * first put a local file's MIME type to DesktopHasProgramFor, which blocks the caller while it
 * runs; other URLs skip that check. One opener returns its result directly, the other reports
 * through a callback that may run before the call returns or up to kHandlerSettledMs later, from
 * the event loop.
 */
#include "UrlOpener.h"

#include <QDesktopServices>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace {
// A handler still running after this long has shown the document, or is
// the program showing it: what it says when it ends is no longer news.
constexpr int kHandlerSettledMs = 10000;
}

bool DesktopHasProgramFor(const QString &mimeType)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return true;
    QProcess process;
    process.start(query, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    // A query that fails to start, crashes or overruns three seconds counts as "yes", so a broken
    // tool never blocks opening a file.
    if (!process.waitForFinished(3000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished(1000);
        return true;
    }
    // Output of only a newline trims to empty and means no program is set.
    return !process.readAllStandardOutput().trimmed().isEmpty();
#else
    Q_UNUSED(mimeType);
    return true;
#endif
}

UrlOpener DesktopUrlOpener()
{
    return [](const QUrl &url) {
        if (url.isLocalFile() && !DesktopHasProgramFor(QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name()))
            return false;
        return QDesktopServices::openUrl(url);
    };
}

DocumentOpener DesktopDocumentOpener()
{
    return [](const QUrl &url, std::function<void(bool opened)> done) {
        if (url.isLocalFile() && !DesktopHasProgramFor(QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name()))
            return done(false);
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
        // QDesktopServices only starts xdg-open and takes that for a
        // success; the handler it picks can still fail (a terminal editor
        // with no terminal): its exit code says so.
        const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (url.isLocalFile() && !xdgOpen.isEmpty()) {
            // Has no parent: it must outlive this call, so the handlers below delete it.
            auto *process = new QProcess;
            process->setProgram(xdgOpen);
            process->setArguments({url.toLocalFile()});
            process->setStandardOutputFile(QProcess::nullDevice());
            process->setStandardErrorFile(QProcess::nullDevice());
            // Shared by every copy of `answer`, so `done` runs once: a handler exiting with 3
            // after 12 s was already reported as opened at 10 s.
            auto answered = std::make_shared<bool>(false);
            auto answer = [answered, done](bool opened) {
                if (*answered)
                    return;
                *answered = true;
                done(opened);
            };
            QObject::connect(process, &QProcess::errorOccurred, process, [process, answer](QProcess::ProcessError e) {
                // Only a failed start is handled here, since no `finished` follows it; a crash
                // also emits `finished`.
                if (e == QProcess::FailedToStart) {
                    answer(false);
                    process->deleteLater();
                }
            });
            QObject::connect(process, &QProcess::finished, process,
                             [process, answer](int code, QProcess::ExitStatus status) {
                                 answer(status == QProcess::NormalExit && code == 0);
                                 process->deleteLater();
                             });
            // With the process as context, the timer dies with it if it ends sooner.
            QTimer::singleShot(kHandlerSettledMs, process, [answer] { answer(true); });
            process->start();
            return;
        }
#endif
        done(QDesktopServices::openUrl(url));
    };
}
