#pragma once
// The chat log on disk: one file a day, logs/YYYY-MM-DD.log in UTF-8, one
// "[HH:MM:SS] text" line per entry. Each line is flushed as it is written,
// so a crash of the program loses nothing the window had shown. At the first
// entry and at each change of day, the newest files by name are kept (as
// many as the days to keep, today's among them) and older ones deleted;
// other files in the folder are never touched.
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <functional>
#include <optional>

class ChatLogFile
{
public:
    using Clock = std::function<QDateTime()>;
    // Days of files to keep, today's included; 0 writes no files at all.
    using KeepDays = std::function<int()>;
    // One line for the operator, in the window's log.
    using Report = std::function<void(const QString &why)>;

    static constexpr int kDefaultDays = 30;

    ChatLogFile(QString folder, KeepDays keepDays, Clock clock = {});

    // Where a failure goes. One that happened before a report was set (the
    // window's own first line) is told as soon as one is.
    void setReport(Report report);

    // Appends one entry, stamped with the clock's time of day.
    void write(const QString &text);

    // The file of `day`.
    QString fileOf(const QDate &day) const;

    // `days` read from config.ini ("[Logging] Days"): kDefaultDays unless a
    // whole number from 0 on.
    static int parseDays(const QString &text);

private:
    void startDay(const QDate &day);
    void removeOldFiles(const QDate &today);
    bool append(const QByteArray &line);
    void failed(const QString &why);

    QString m_folder;
    KeepDays m_keepDays;
    Clock m_clock;
    Report m_report;
    QFile m_file;
    QDate m_day;
    int m_days = kDefaultDays;
    // A failure is told once, and again only after a write has worked.
    bool m_failing = false;
    std::optional<QString> m_untold;
};
