#pragma once
// Players' reports of wrong or broken questions: reports.txt in the program
// directory, one line per report, UTF-8, fields separated by tabs:
//
//   date and time <TAB> set <TAB> question number <TAB> question <TAB> user <TAB> text
//
// A field never holds a tab or a line break, so a report is always one line
// of six fields, whatever was typed.
#include <QDateTime>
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

// `text` fit for one field: tabs, line breaks and every other control
// character become blanks.
QString ReportField(const QString &text);

// Appends the report as one line. False when the file cannot be written or
// the text is empty once made fit.
bool AppendReport(const QString &file, const QuestionReport &report);
