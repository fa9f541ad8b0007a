#pragma once
// Players' reports of the question asked last (!report), noted in
// reports.txt (see QuestionReports.h) and shown to the operator. A player
// reports a question once, and makes at most kPerPlayerPerDay reports a
// day (local time), so one player cannot fill the file or the log.
//
// It follows the game's questions as a listener: a report is about the
// question asked last, or none before the first.
#include "DataFiles.h"
#include "GameEvents.h"

#include <QDate>
#include <QHash>
#include <QSet>

#include <functional>

class PlayerReports : public GameListener
{
public:
    static constexpr int kPerPlayerPerDay = 20;

    // `note` shows a noted report to the operator.
    using Note = std::function<void(const QString &text)>;
    PlayerReports(const DataFiles &files, Note note);

    // `user` reports the question asked last, at `now`. False when nothing
    // was noted: reported already, the day's reports used up, no text, or
    // the file could not be written.
    bool report(const QString &user, const QString &text, const QDateTime &now);

    void questionAsked(const AskedQuestion &question) override;

    // Players who reported the question asked last, and players counted
    // for the day of the last report.
    int reporters() const { return int(m_reporters.size()); }
    int reportersOfDay() const { return int(m_ofDay.size()); }

private:
    const DataFiles &m_files;
    Note m_note;
    AskedQuestion m_asked;
    QSet<QString> m_reporters;  // of the question asked last, folded names
    // The reports of each player (folded name) on m_day, counted from the
    // files once a day so that a restart does not hand out a new allowance.
    QDate m_day;
    QHash<QString, int> m_ofDay;
};
