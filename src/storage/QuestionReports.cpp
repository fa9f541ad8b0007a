/*
 * Reports are appended as tab-separated lines, and the same file is read back to count a day's
 * reports per user. The writer and the reader share the column order and the leading date, so a
 * change to either must be made on both sides. A file grown past the limit is renamed after the
 * append, and counting therefore reads both the older file and the current one.
 */
#include "QuestionReports.h"

#include "OneLine.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <filesystem>
#include <system_error>

namespace {
// The date must come first and in ISO form: ReportsOfDay() picks its lines by that prefix.
const QString kWhenFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// Counted from 0 in the field list of AppendReport(): time, set, number, question, user.
constexpr int kUserField = 4;
} // namespace

QString OlderReportsFile(const QString &file)
{
    // The ending keeps its letter case: "Reports.TXT" gives "Reports.1.TXT", and a name without
    // it, "log", gives "log.1".
    const QString txt = QStringLiteral(".txt");
    if (file.endsWith(txt, Qt::CaseInsensitive))
        return file.chopped(txt.size()) + QStringLiteral(".1") + file.right(txt.size());
    return file + QStringLiteral(".1");
}

bool AppendReport(const QString &file, const QuestionReport &report)
{
    // Trimmed after OneLine(), so text made only of tabs or line breaks ends up empty and is
    // refused.
    QString text = OneLine(report.text).trimmed();
    if (text.isEmpty())
        return false;
    if (text.size() > kMaxReportText) {
        // Never half a character: a pair of surrogates stays whole or goes.
        qsizetype cut = kMaxReportText;
        if (text[cut - 1].isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    // Without a question the number and question stay as empty fields, so the user keeps the same
    // column.
    const QStringList fields{
        report.when.toString(kWhenFormat),
        OneLine(report.set),
        report.number > 0 ? QString::number(report.number) : QString(),
        report.number > 0 ? OneLine(report.question) : QString(),
        OneLine(report.user),
        text,
    };
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // One write of the whole line, so reports never interleave.
    const QByteArray line = (fields.join(u'\t') + u'\n').toUtf8();
    // QFile buffers its output, so a full disk may show only at the flush.
    if (out.write(line) != line.size() || !out.flush())
        return false;
    const qint64 size = out.size();
    out.close();
    if (size > kMaxReportsBytes) {
        // A rename within the folder replaces the older file in one step;
        // should it fail, the reports simply go on in this file.
        std::error_code error;
        // QFile::rename() would refuse a target that exists. The error_code overload reports
        // failure without throwing, and the report already written still counts as a success.
        std::filesystem::rename(QFileInfo(file).filesystemAbsoluteFilePath(),
                                QFileInfo(OlderReportsFile(file)).filesystemAbsoluteFilePath(), error);
    }
    return true;
}

QHash<QString, int> ReportsOfDay(const QString &file, const QDate &day)
{
    QHash<QString, int> counts;
    const QByteArray date = day.toString(Qt::ISODate).toLatin1() + ' ';
    // Both files are read because the move can happen in the middle of a day. A file that cannot
    // be opened adds nothing.
    for (const QString &path : {OlderReportsFile(file), file}) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            continue;
        while (!in.atEnd()) {
            const QByteArray line = in.readLine();
            if (!line.startsWith(date))
                continue;
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() > kUserField)
                ++counts[QString::fromUtf8(fields[kUserField]).toCaseFolded()];
        }
    }
    return counts;
}
