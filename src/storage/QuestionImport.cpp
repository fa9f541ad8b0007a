#include "QuestionImport.h"

#include "DataFiles.h"
#include "modINI.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <vector>

namespace {

// One record of the collection: the line it starts on and its fields.
struct Record
{
    int line = 0;
    QStringList fields;
    bool unclosedQuote = false;
};

// The reader drops blanks at both ends of a value, so they are dropped here
// too: what is checked is what the game will see.
using modINI::trimBlanks;

// Moves `pos` past a line end at `pos`, if there is one.
bool skipLineEnd(const QString &text, qsizetype &pos)
{
    if (pos >= text.size() || (text[pos] != u'\r' && text[pos] != u'\n'))
        return false;
    if (text[pos] == u'\r' && pos + 1 < text.size() && text[pos + 1] == u'\n')
        ++pos;
    ++pos;
    return true;
}

// Walks a text line by line, counting lines from 1.
struct LineCursor
{
    const QString &text;
    qsizetype pos = 0;
    int line = 1;

    bool atEnd() const { return pos >= text.size(); }

    // The line at the cursor, without its line end.
    QString current() const { return text.mid(pos, end() - pos); }

    void next()
    {
        pos = end();
        skipLineEnd(text, pos);
        ++line;
    }

    qsizetype end() const
    {
        qsizetype at = pos;
        while (at < text.size() && text[at] != u'\r' && text[at] != u'\n')
            ++at;
        return at;
    }
};

// Blank lines and "#" lines are no entries in either format.
bool isSkippedLine(const QString &line)
{
    return line.startsWith(u'#') || trimBlanks(line).isEmpty();
}

// One CSV record from `pos` (RFC 4180), leaving `pos` at the next record and
// `line` at its line number. A line break inside quotes becomes one blank.
// Text after a closing quote is kept rather than refused, so a hand-edited
// file loses nothing.
Record readCsvRecord(const QString &text, qsizetype &pos, int &line)
{
    Record r;
    r.line = line;
    QString field;
    bool inQuotes = false;
    bool atFieldStart = true;
    const qsizetype n = text.size();
    while (pos < n) {
        const QChar c = text[pos];
        if (inQuotes) {
            if (c == u'"') {
                if (pos + 1 < n && text[pos + 1] == u'"') {
                    field += u'"';
                    pos += 2;
                } else {
                    inQuotes = false;
                    ++pos;
                }
            } else if (skipLineEnd(text, pos)) {
                ++line;
                field += u' ';
            } else {
                field += c;
                ++pos;
            }
            continue;
        }
        if (c == u'"' && atFieldStart) {
            inQuotes = true;
            atFieldStart = false;
            ++pos;
        } else if (c == u',') {
            r.fields << field;
            field.clear();
            atFieldStart = true;
            ++pos;
        } else if (skipLineEnd(text, pos)) {
            ++line;
            break;
        } else {
            field += c;
            atFieldStart = false;
            ++pos;
        }
    }
    r.fields << field;
    r.unclosedQuote = inQuotes;
    return r;
}

// Every CSV record, blank and "#" lines left out.
std::vector<Record> readCsv(const QString &text)
{
    std::vector<Record> records;
    for (LineCursor at{text}; !at.atEnd();) {
        if (isSkippedLine(at.current()))
            at.next();
        else
            records.push_back(readCsvRecord(text, at.pos, at.line));
    }
    return records;
}

// Every "question*answer" line, split at its last "*"; a line without one
// has a single field.
std::vector<Record> readStarLines(const QString &text)
{
    std::vector<Record> records;
    for (LineCursor at{text}; !at.atEnd(); at.next()) {
        const QString body = at.current();
        if (isSkippedLine(body))
            continue;
        const qsizetype star = body.lastIndexOf(u'*');
        Record r;
        r.line = at.line;
        r.fields = star < 0 ? QStringList{body} : QStringList{body.left(star), body.mid(star + 1)};
        records.push_back(std::move(r));
    }
    return records;
}

// Two columns; empty columns after them are what spreadsheets export for
// cells the sheet once used, and mean nothing.
bool hasTwoColumns(const Record &r)
{
    if (r.unclosedQuote || r.fields.size() < 2)
        return false;
    for (qsizetype i = 2; i < r.fields.size(); ++i)
        if (!trimBlanks(r.fields[i]).isEmpty())
            return false;
    return true;
}

bool isHeader(const Record &r)
{
    return hasTwoColumns(r) && trimBlanks(r.fields[0]).compare(QLatin1String("question"), Qt::CaseInsensitive) == 0
           && trimBlanks(r.fields[1]).compare(QLatin1String("answer"), Qt::CaseInsensitive) == 0;
}

// A plain list when more of its lines hold a "*" and do not read as two
// CSV columns than the other way round. Questions often hold commas and
// seldom a "*", so a file where every line could be either is a plain list.
bool looksLikeStarLines(const QString &text)
{
    constexpr int kLinesLooked = 1000;
    int starVotes = 0, csvVotes = 0, looked = 0;
    bool anyStar = false;
    for (LineCursor at{text}; !at.atEnd() && looked < kLinesLooked; at.next()) {
        const QString body = at.current();
        if (isSkippedLine(body))
            continue;
        qsizetype from = 0;
        int unused = 0;
        const Record asCsv = readCsvRecord(body, from, unused);
        if (looked++ == 0 && isHeader(asCsv))
            return false;
        const bool star = body.contains(u'*');
        const bool csv = hasTwoColumns(asCsv);
        anyStar = anyStar || star;
        starVotes += star && !csv;
        csvVotes += csv && !star;
    }
    return starVotes > csvVotes || (starVotes == csvVotes && anyStar);
}

// The reader takes one pair of enclosing quotes off a value; a value that
// has such a pair of its own gets another around it, so it reads back whole.
QString storedForm(const QString &value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return u'"' + value + u'"';
    return value;
}

// Why an entry cannot become a question, or an empty string when it can.
QString refusal(const Record &r, bool csv, const QString &question, const QString &answer)
{
    if (r.unclosedQuote)
        return QStringLiteral("a quoted field is never closed");
    if (csv && !hasTwoColumns(r))
        return r.fields.size() < 2 ? QStringLiteral("one column, a question and an answer are needed")
                                   : QStringLiteral("more than two columns");
    if (!csv && r.fields.size() < 2)
        return QStringLiteral("no \"*\" between question and answer");
    if (question.isEmpty())
        return QStringLiteral("the question is empty");
    if (answer.isEmpty())
        return QStringLiteral("the answer is empty");
    // Longer values would be cut on reading: a question cut short, or an
    // answer nobody could type.
    if (question.size() > modINI::kMaxValueLength)
        return QStringLiteral("the question is longer than %1 characters").arg(modINI::kMaxValueLength);
    if (answer.size() > modINI::kMaxValueLength)
        return QStringLiteral("the answer is longer than %1 characters").arg(modINI::kMaxValueLength);
    return QString();
}

QString decodeCollection(const QByteArray &bytes)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    if (bytes.startsWith(bom))
        return QString::fromUtf8(bytes.mid(bom.size()));
    return modINI::decodeText(bytes);
}

} // namespace

int ImportQuestions(const QuestionImportRequest &request, QTextStream &out, QTextStream &err)
{
    const DataFiles files(request.programDir);
    const QString target = files.questionSetFile(request.setName);
    const QString shownTarget = QStringLiteral("questions/") + request.setName + QStringLiteral(".dat");
    if (target.isEmpty()) {
        err << "brainwick: refused set name \"" << request.setName
            << "\": it must not be empty or hold \"/\", \"\\\", \"..\", a NUL or a line break\n";
        return kImportBadArguments;
    }
    if (!QFileInfo(request.programDir).isDir()) {
        err << "brainwick: no program directory " << request.programDir << "\n";
        return kImportBadArguments;
    }
    if (QFileInfo::exists(target) && !request.replace) {
        err << "brainwick: " << shownTarget << " exists; add --replace to overwrite it\n";
        return kImportBadArguments;
    }
    QFile input(request.inputFile);
    if (!input.open(QIODevice::ReadOnly)) {
        err << "brainwick: cannot read " << request.inputFile << ": " << input.errorString() << "\n";
        return kImportBadArguments;
    }
    const QString text = decodeCollection(input.readAll());

    const bool csv = !looksLikeStarLines(text);
    std::vector<Record> records = csv ? readCsv(text) : readStarLines(text);
    const bool header = csv && !records.empty() && isHeader(records.front());

    modINI::Section set{QStringLiteral("Questions"), {}};
    set.entries.reserve(2 * qsizetype(records.size()) + 2);
    set.entries.append({QStringLiteral("Questions"), QString()});  // the count, once known
    set.entries.append({QStringLiteral("UserHints"), QStringLiteral("yes")});
    int imported = 0, skipped = 0;
    for (size_t i = header ? 1 : 0; i < records.size(); ++i) {
        const Record &r = records[i];
        const QString question = r.fields.size() >= 2 ? trimBlanks(r.fields[0]) : QString();
        const QString answer = r.fields.size() >= 2 ? trimBlanks(r.fields[1]) : QString();
        QString reason = refusal(r, csv, question, answer);
        if (reason.isEmpty() && imported == kMaxSetQuestions)
            reason = QStringLiteral("a set holds at most %1 questions").arg(kMaxSetQuestions);
        if (!reason.isEmpty()) {
            err << "line " << r.line << ": skipped, " << reason << "\n";
            ++skipped;
            continue;
        }
        ++imported;
        set.entries.append({QStringLiteral("Question") + QString::number(imported), storedForm(question)});
        set.entries.append({QStringLiteral("Answer") + QString::number(imported), storedForm(answer)});
    }
    set.entries.front().second = QString::number(imported);

    if (imported > 0) {
        QDir(request.programDir).mkpath(QStringLiteral("questions"));
        if (!modINI::writeFile({set}, target)) {
            err << "brainwick: cannot write " << shownTarget << "\n";
            return kImportNothing;
        }
    }
    out << imported << " questions imported into " << shownTarget << ", " << skipped << " skipped\n";
    return imported > 0 ? kImportDone : kImportNothing;
}
