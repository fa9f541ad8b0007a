/*
 * Rewrites the leaderboard page when its folder, the scores or the statistics have changed.
 * check() compares a fresh source() with the one kept from the last successful write, and its
 * other fields carry the pace and the failure state from call to call.
 */
#include "LeaderboardPublisher.h"

#include "DataFiles.h"
#include "LeaderboardPage.h"
#include "modINI.h"

#include <QDir>

LeaderboardPublisher::LeaderboardPublisher(const DataFiles &files, Hooks hooks)
    : m_files(files), m_hooks(std::move(hooks))
{
}

QString LeaderboardPublisher::folder() const
{
    const QString value = ReadINI(QStringLiteral("Web"), QStringLiteral("Folder"), QString(), m_files.configFile());
    // An empty value must stop here, since resolving it would give the program directory.
    if (value.isEmpty())
        return QString();
    return QDir::cleanPath(QDir(m_files.programDir()).absoluteFilePath(value));
}

LeaderboardPublisher::Source LeaderboardPublisher::source() const
{
    Source s;
    s.folder = folder();
    s.scores = modINI::revision(m_files.scoresFile());
    s.stats = modINI::revision(m_files.statsFile());
    return s;
}

void LeaderboardPublisher::check()
{
    // Taken before the export, so a change made while the page is being written still differs from
    // m_written and brings another write.
    const Source now = source();
    if (now.folder.isEmpty() || (m_hasWritten && now == m_written))
        return;
    const qint64 clock = m_hooks.clockMs ? m_hooks.clockMs() : 0;
    if (m_attempted && clock - m_lastAttemptMs < kMinGapMs)
        return;
    // Set before the export, so that a failed attempt waits out the gap too.
    m_attempted = true;
    m_lastAttemptMs = clock;

    QString error;
    if (ExportLeaderboard(m_files, now.folder, m_hooks.now ? m_hooks.now() : QDateTime::currentDateTime(), &error)) {
        m_written = now;
        m_hasWritten = true;
        m_failing = false;
        return;
    }
    if (m_failing)
        return;
    m_failing = true;
    if (m_hooks.report)
        m_hooks.report(QStringLiteral("The leaderboard page cannot be written (") + error
                       + QStringLiteral("); the bot goes on and tries again."));
}
