#include "QuestionImport.h"

#include "DataFiles.h"
#include "modINI.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// One record of the collection: the line it starts on and its fields.
struct Record
{
    int line = 0;
    QStringList fields;
    bool unclosedQuote = false;
    bool kaos = false;  // fields: the question, then every answer
};

const QString kKaosPrefix = QStringLiteral("KAOS:");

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
// has a single field. A KAOS line is split at every "*", since its
// question comes first and each "*" starts an answer.
std::vector<Record> readStarLines(const QString &text)
{
    std::vector<Record> records;
    for (LineCursor at{text}; !at.atEnd(); at.next()) {
        const QString body = at.current();
        if (isSkippedLine(body))
            continue;
        Record r;
        r.line = at.line;
        const QString kaos = trimBlanks(body);
        if (kaos.startsWith(kKaosPrefix, Qt::CaseInsensitive)) {
            r.kaos = true;
            r.fields = kaos.mid(kKaosPrefix.size()).split(u'*');
            records.push_back(std::move(r));
            continue;
        }
        const qsizetype star = body.lastIndexOf(u'*');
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

// Why a KAOS line's answers cannot make a question, or an empty string
// when they can. The game reads them back split at ";", so one that holds a
// ";" would come back as two.
QString kaosRefusal(const Record &r)
{
    if (r.fields.size() - 1 > kMostKaosAnswers)
        return QStringLiteral("more than %1 KAOS answers").arg(kMostKaosAnswers);
    for (qsizetype i = 1; i < r.fields.size(); ++i) {
        const QString answer = trimBlanks(r.fields[i]);
        if (answer.isEmpty())
            return QStringLiteral("KAOS answer %1 is empty").arg(i);
        if (answer.contains(u';'))
            return QStringLiteral("KAOS answer %1 holds \";\", which parts the answers").arg(i);
    }
    return QString();
}

QString kaosAnswers(const Record &r)
{
    QStringList answers;
    for (qsizetype i = 1; i < r.fields.size(); ++i)
        answers << trimBlanks(r.fields[i]);
    return answers.join(QStringLiteral("; "));
}

QString decodeCollection(const QByteArray &bytes)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    if (bytes.startsWith(bom))
        return QString::fromUtf8(bytes.mid(bom.size()));
    return modINI::decodeText(bytes);
}

struct Tally
{
    int imported = 0;
    qint64 skipped = 0;
};

void appendQuestion(modINI::Section &set, int number, const QString &question, const QString &answer,
                    const QString &kind = QString())
{
    const QString n = QString::number(number);
    set.entries.append({QStringLiteral("Question") + n, storedForm(question)});
    set.entries.append({QStringLiteral("Answer") + n, storedForm(answer)});
    if (!kind.isEmpty())
        set.entries.append({QStringLiteral("Kind") + n, kind});
}

// The questions of a CSV file or a plain list, into `set`.
Tally collectQuestions(const QByteArray &bytes, modINI::Section &set, QTextStream &err)
{
    const QString text = decodeCollection(bytes);
    const bool csv = !looksLikeStarLines(text);
    std::vector<Record> records = csv ? readCsv(text) : readStarLines(text);
    const bool header = csv && !records.empty() && isHeader(records.front());

    set.entries.reserve(set.entries.size() + 2 * qsizetype(records.size()));
    Tally tally;
    for (size_t i = header ? 1 : 0; i < records.size(); ++i) {
        const Record &r = records[i];
        // A KAOS line of a single answer is a plain question.
        const bool kaos = r.kaos && r.fields.size() > 2;
        const QString question = r.fields.size() >= 2 ? trimBlanks(r.fields[0]) : QString();
        const QString answer = kaos ? kaosAnswers(r) : r.fields.size() >= 2 ? trimBlanks(r.fields[1]) : QString();
        QString reason = kaos ? kaosRefusal(r) : QString();
        if (reason.isEmpty())
            reason = refusal(r, csv, question, answer);
        if (reason.isEmpty() && tally.imported == kMaxSetQuestions)
            reason = QStringLiteral("a set holds at most %1 questions").arg(kMaxSetQuestions);
        if (!reason.isEmpty()) {
            err << "line " << r.line << ": skipped, " << reason << "\n";
            ++tally.skipped;
            continue;
        }
        appendQuestion(set, ++tally.imported, question, answer, kaos ? QStringLiteral("kaos") : QString());
    }
    return tally;
}

// A word list's words, into `set` as scramble questions. The list is read
// as bytes: the words it takes are ASCII, and a large list of other text
// (or none) need not be decoded to be left out.
Tally collectWords(const QByteArray &bytes, modINI::Section &set, QTextStream &err)
{
    enum Reason { NotAWord, Possessive, Duplicate, Reasons };
    const QString why[Reasons] = {
        QStringLiteral("not %1 to %2 lower-case letters a to z").arg(kShortestScrambleWord).arg(kLongestScrambleWord),
        QStringLiteral("possessives"),
        QStringLiteral("duplicates"),
    };
    qint64 count[Reasons] = {};
    qint64 firstLine[Reasons] = {};
    auto skip = [&](Reason reason, qint64 line) {
        if (count[reason]++ == 0)
            firstLine[reason] = line;
    };
    auto isWord = [](std::string_view word) {
        if (word.size() < size_t(kShortestScrambleWord) || word.size() > size_t(kLongestScrambleWord))
            return false;
        for (const char c : word)
            if (c < 'a' || c > 'z')
                return false;
        return true;
    };

    std::string_view rest(bytes.constData(), size_t(bytes.size()));
    if (rest.substr(0, 3) == "\xEF\xBB\xBF")
        rest.remove_prefix(3);
    std::vector<std::string_view> words;
    std::unordered_set<std::string_view> seen;
    // Lines end as in the other formats: at CR LF, LF or CR alone.
    for (qint64 line = 1; !rest.empty(); ++line) {
        const size_t end = rest.find_first_of("\r\n");
        std::string_view word = rest.substr(0, end);
        if (end == std::string_view::npos)
            rest = {};
        else
            rest.remove_prefix(end + (rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n' ? 2 : 1));
        while (!word.empty() && (word.back() == ' ' || word.back() == '\t'))
            word.remove_suffix(1);
        while (!word.empty() && (word.front() == ' ' || word.front() == '\t'))
            word.remove_prefix(1);
        if (word.empty() || word.front() == '#')
            continue;
        if (word.size() > 2 && word.substr(word.size() - 2) == "'s")
            skip(Possessive, line);
        else if (!isWord(word))
            skip(NotAWord, line);
        else if (!seen.insert(word).second)
            skip(Duplicate, line);
        else
            words.push_back(word);
    }

    Tally tally;
    for (int reason = 0; reason < Reasons; ++reason) {
        if (count[reason] > 0)
            err << "skipped " << count[reason] << " lines, " << why[reason] << " (the first at line "
                << firstLine[reason] << ")\n";
        tally.skipped += count[reason];
    }
    // A list of more words than a set holds gives words from all of it, not
    // only those of its first letters.
    const qint64 kept = std::min<qint64>(qint64(words.size()), kMaxSetQuestions);
    if (qint64(words.size()) > kept) {
        const qint64 dropped = qint64(words.size()) - kept;
        err << "skipped " << dropped << " words spread over the list, a set holds at most " << kMaxSetQuestions
            << " questions\n";
        tally.skipped += dropped;
    }
    set.entries.reserve(set.entries.size() + 3 * kept);
    const QString scramble = QStringLiteral("scramble");
    for (qint64 i = 0; i < kept; ++i) {
        const std::string_view word = words[size_t(i * qint64(words.size()) / kept)];
        appendQuestion(set, ++tally.imported, kScrambleClue, QString::fromLatin1(word.data(), qsizetype(word.size())),
                       scramble);
    }
    return tally;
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
    const QByteArray bytes = input.readAll();

    modINI::Section set{QStringLiteral("Questions"), {}};
    set.entries.append({QStringLiteral("Questions"), QString()});  // the count, once known
    set.entries.append({QStringLiteral("UserHints"), QStringLiteral("yes")});
    const Tally tally = request.as == ImportAs::Scramble ? collectWords(bytes, set, err)
                                                         : collectQuestions(bytes, set, err);
    const int imported = tally.imported;
    const qint64 skipped = tally.skipped;
    set.entries.front().second = QString::number(imported);

    if (imported > 0) {
        QDir(request.programDir).mkpath(QStringLiteral("questions"));
        if (!modINI::writeFile({set}, target, modINI::LineEnds::System)) {
            err << "brainwick: cannot write " << shownTarget << "\n";
            return kImportNothing;
        }
    }
    out << imported << " questions imported into " << shownTarget << ", " << skipped << " skipped\n";
    return imported > 0 ? kImportDone : kImportNothing;
}
