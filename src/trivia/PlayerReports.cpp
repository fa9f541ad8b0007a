/*
 * Takes a report through the once-per-question check, then the daily limit, then the file, and
 * counts it only after the write succeeds.
 */
#include "PlayerReports.h"

#include "OneLine.h"
#include "QuestionReports.h"

PlayerReports::PlayerReports(const DataFiles &files, Note note) : m_files(files), m_note(std::move(note)) {}

void PlayerReports::questionAsked(const AskedQuestion &question)
{
    m_asked = question;
    m_reporters.clear();
}

bool PlayerReports::report(const QString &user, const QString &text, const QDateTime &now)
{
    const QString reporter = user.toCaseFolded();
    if (m_reporters.contains(reporter))
        return false;
    const QString file = m_files.reportsFile();
    // m_day starts null, so the first report also loads the day's counts.
    if (m_day != now.date()) {
        m_day = now.date();
        m_ofDay = ReportsOfDay(file, m_day);
    }
    // A player not yet in the hash is inserted with 0; the twentieth report finds 19 and passes,
    // the next finds 20.
    int &made = m_ofDay[reporter];
    if (made >= kPerPlayerPerDay)
        return false;
    if (!AppendReport(file, {now, m_asked.set, m_asked.number, m_asked.text, user, text}))
        return false;
    ++made;
    m_reporters.insert(reporter);
    if (m_note) {
        const QString about = m_asked.number > 0
            ? QStringLiteral(" on question %1 of %2").arg(m_asked.number).arg(OneLine(m_asked.set))
            : QString();
        m_note(QStringLiteral("Report from ") + OneLine(user) + about + QStringLiteral(": ")
               + OneLine(text).trimmed());
    }
    return true;
}
