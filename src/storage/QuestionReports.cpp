#include "QuestionReports.h"

#include "OneLine.h"

#include <QFile>
#include <QStringList>

QString ReportField(const QString &text)
{
    return OneLine(text);
}

bool AppendReport(const QString &file, const QuestionReport &report)
{
    QString text = ReportField(report.text).trimmed();
    if (text.isEmpty())
        return false;
    if (text.size() > kMaxReportText) {
        // Never half a character: a pair of surrogates stays whole or goes.
        qsizetype cut = kMaxReportText;
        if (text[cut - 1].isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    const QStringList fields{
        report.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
        ReportField(report.set),
        report.number > 0 ? QString::number(report.number) : QString(),
        report.number > 0 ? ReportField(report.question) : QString(),
        ReportField(report.user),
        text,
    };
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // One write of the whole line, so reports never interleave.
    const QByteArray line = (fields.join(u'\t') + u'\n').toUtf8();
    return out.write(line) == line.size() && out.flush();
}
