#pragma once
// Keeps the leaderboard page of [Web] Folder current while the bot runs:
// rewritten when the scores have changed, at most once every kMinGapMs, so
// a busy game costs one page every few seconds, not one per answer. No
// timers of its own: the owner calls check() often, and passes the clock.
#include <QDateTime>
#include <QString>
#include <functional>

class DataFiles;

class LeaderboardPublisher
{
public:
    static constexpr qint64 kMinGapMs = 10000;

    struct Hooks
    {
        std::function<qint64()> clockMs;              // steady milliseconds
        std::function<QDateTime()> now;               // the date the page shows
        std::function<void(const QString &why)> report;  // once per run of failures
    };

    LeaderboardPublisher(const DataFiles &files, Hooks hooks);

    // Writes the page when it is due: a folder is set, the scores, the
    // statistics or the folder changed since the last page written, and the last attempt was
    // kMinGapMs ago or more. A failed write is tried again after the gap.
    void check();

    // [Web] Folder of config.ini, relative paths from the program directory;
    // empty when not set.
    QString folder() const;

private:
    struct Source
    {
        QString folder;
        quint64 scores = 0;
        quint64 stats = 0;
        bool operator==(const Source &o) const
        {
            return folder == o.folder && scores == o.scores && stats == o.stats;
        }
    };
    Source source() const;

    const DataFiles &m_files;
    Hooks m_hooks;
    Source m_written;
    bool m_hasWritten = false;
    bool m_attempted = false;
    qint64 m_lastAttemptMs = 0;
    bool m_failing = false;
};
