#pragma once
// Players' reports of wrong or broken questions: reports.txt in the program
// directory, one line per report, UTF-8, fields separated by tabs:
//
//   date and time <TAB> set <TAB> question number <TAB> question <TAB> user <TAB> text
//
// A field never holds a tab or a line break, so a report is always one line
// of six fields, whatever was typed. Once the file passes kMaxReportsBytes
// it becomes reports.1.txt (replacing the one before) and a new file starts,
// so the reports of a busy channel never fill the disk.
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

struct QuestionReport
{
    QDateTime when;     // local time
    QString set;        // empty when no question was asked yet
    int number = 0;     // 0: no question
    QString question;
    QString user;
    QString text;
};

// Longest report text kept; the rest is cut off.
constexpr int kMaxReportText = 200;
// Size past which the reports file moves aside.
constexpr qint64 kMaxReportsBytes = 1024 * 1024;

// Where a full reports file goes: reports.txt -> reports.1.txt.
QString OlderReportsFile(const QString &file);

// Appends the report as one line, then moves the file aside when it has
// passed kMaxReportsBytes. False when the file cannot be written or the
// text is empty once made fit.
bool AppendReport(const QString &file, const QuestionReport &report);

// How many reports each user (by case-folded name) made on `day`, as
// `file` and the file moved aside before it hold them.
QHash<QString, int> ReportsOfDay(const QString &file, const QDate &day);
