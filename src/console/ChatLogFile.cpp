#include "ChatLogFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace {
// Longer spans are no use and would take dates out of the calendar's range.
constexpr int kMostDays = 36525;
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
} // namespace

ChatLogFile::ChatLogFile(QString folder, KeepDays keepDays, Clock clock)
    : m_folder(std::move(folder)), m_keepDays(std::move(keepDays)), m_clock(std::move(clock))
{
}

int ChatLogFile::parseDays(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 9)
        return kDefaultDays;
    for (const QChar c : trimmed)
        if (c < u'0' || c > u'9')
            return kDefaultDays;
    return qMin(trimmed.toInt(), kMostDays);
}

QString ChatLogFile::fileOf(const QDate &day) const
{
    return m_folder + QLatin1Char('/') + day.toString(kDateFormat) + QStringLiteral(".log");
}

void ChatLogFile::setReport(Report report)
{
    m_report = std::move(report);
    if (m_report && m_untold)
        m_report(*std::exchange(m_untold, std::nullopt));
}

void ChatLogFile::write(const QString &text)
{
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    if (now.date() != m_day)
        startDay(now.date());
    if (m_days <= 0)
        return;
    const QByteArray line = (QLatin1Char('[') + now.time().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] ")
                             + text + QLatin1Char('\n'))
                                .toUtf8();
    if (append(line)) {
        m_failing = false;
        return;
    }
    failed(m_file.errorString());
}

void ChatLogFile::startDay(const QDate &day)
{
    m_day = day;
    m_file.close();
    // Read at start and at each change of day, like the retention itself.
    m_days = m_keepDays ? qBound(0, m_keepDays(), kMostDays) : kDefaultDays;
    if (m_days > 0)
        removeOldFiles(day);
}

// Counted by name, not by date: a clock that jumps (a machine without a
// real-time clock at boot) must not make every file look too old. The file
// of `today` is never removed and counts as one of the kept.
void ChatLogFile::removeOldFiles(const QDate &today)
{
    static const QRegularExpression dayFile(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})\\.log$"));
    const QDir folder(m_folder);
    const QString current = QFileInfo(fileOf(today)).fileName();
    QStringList others;
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = dayFile.match(name);
        if (name != current && match.hasMatch() && QDate::fromString(match.captured(1), kDateFormat).isValid())
            others << name;
    }
    // Newest first: the dates in the names sort as text.
    std::sort(others.begin(), others.end(), std::greater<QString>());
    for (qsizetype i = m_days - 1; i < others.size(); ++i)
        QFile::remove(folder.filePath(others.at(i)));
}

bool ChatLogFile::append(const QByteArray &line)
{
    if (!m_file.isOpen()) {
        // Made again if it went away while the program ran.
        QDir().mkpath(m_folder);
        m_file.setFileName(fileOf(m_day));
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
    }
    if (m_file.write(line) == line.size() && m_file.flush())
        return true;
    // Open it afresh for the next entry: the disk may have room again.
    m_file.close();
    return false;
}

void ChatLogFile::failed(const QString &why)
{
    if (m_failing)
        return;
    // Set first: the report is itself a log entry, and comes back here.
    m_failing = true;
    const QString text = QStringLiteral("The log file ") + QDir::toNativeSeparators(fileOf(m_day))
                         + QStringLiteral(" cannot be written (") + why
                         + QStringLiteral("); the log goes on in the window only.");
    if (m_report)
        m_report(text);
    else
        m_untold = text;
}
