#include "modINI.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <vector>

namespace {

// Windows-1252 for 0x80..0x9F; the five undefined bytes map to the C1
// controls of the same value, as Windows does, so every byte round-trips.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decodeCp1252(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.append(b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(b));
    }
    return out;
}

QByteArray encodeCp1252(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(static_cast<char>(u));
            continue;
        }
        char mapped = '?';
        for (int i = 0; i < 32; ++i) {
            if (kCp1252High[i] == u) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        }
        out.append(mapped);
    }
    return out;
}

enum class Encoding { Utf8, Cp1252 };

Encoding detectEncoding(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);  // the decoder is lazy: convert to see errors
    Q_UNUSED(decoded);
    return utf8.hasError() ? Encoding::Cp1252 : Encoding::Utf8;
}

QString decode(const QByteArray &bytes, Encoding enc)
{
    if (enc == Encoding::Utf8)
        return QString::fromUtf8(bytes);
    return decodeCp1252(bytes);
}

QByteArray encode(const QString &text, Encoding enc)
{
    return enc == Encoding::Utf8 ? text.toUtf8() : encodeCp1252(text);
}

// One physical line: its bytes without the terminator, and the terminator
// as it was, so untouched lines are written back byte for byte.
struct RawLine
{
    QByteArray body;
    QByteArray eol;
};

std::vector<RawLine> splitLines(const QByteArray &bytes)
{
    std::vector<RawLine> lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r')
            continue;
        RawLine line{bytes.mid(start, i - start), {}};
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') {
            line.eol = "\r\n";
            ++i;
        } else {
            line.eol = QByteArray(1, c);
        }
        lines.push_back(std::move(line));
        start = i + 1;
    }
    if (start < n)
        lines.push_back({bytes.mid(start), {}});
    return lines;
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

QString trimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

enum class LineKind { Other, Section, Key };

struct ParsedLine
{
    LineKind kind = LineKind::Other;
    QString name;   // section or key name, trimmed
    QString value;  // raw text after the first '=' (keys only)
};

// A section line is a whole line made of a name in brackets; anything with
// an '=' is a key line, so a clan-style name such as "[AoA]Bob" stays a key.
ParsedLine parseLine(const QString &text)
{
    ParsedLine p;
    const QString t = trimBlanks(text);
    if (t.isEmpty() || t.startsWith(u';'))
        return p;
    const qsizetype eq = t.indexOf(u'=');
    if (eq < 0) {
        if (t.size() >= 2 && t.startsWith(u'[') && t.endsWith(u']')) {
            p.kind = LineKind::Section;
            p.name = trimBlanks(t.mid(1, t.size() - 2));
        }
        return p;
    }
    p.kind = LineKind::Key;
    p.name = trimBlanks(t.left(eq));
    p.value = t.mid(eq + 1);
    return p;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString cut(const QString &s)
{
    return s.left(modINI::kMaxValueLength);
}

QString cleanValue(QString raw)
{
    raw = trimBlanks(raw);
    if (raw.size() >= 2) {
        const QChar first = raw.front();
        if ((first == u'"' || first == u'\'') && raw.back() == first)
            raw = raw.mid(1, raw.size() - 2);
    }
    return raw;
}

struct LoadedFile
{
    bool exists = false;
    Encoding encoding = Encoding::Utf8;
    std::vector<RawLine> raw;
    std::vector<ParsedLine> parsed;
};

LoadedFile load(const QString &path)
{
    LoadedFile f;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return f;
    const QByteArray bytes = file.readAll();
    f.exists = true;
    f.encoding = detectEncoding(bytes);
    f.raw = splitLines(bytes);
    f.parsed.reserve(f.raw.size());
    for (const RawLine &line : f.raw)
        f.parsed.push_back(parseLine(decode(line.body, f.encoding)));
    return f;
}

// Index of the first section named `section`, or -1.
qsizetype findSection(const LoadedFile &f, const QString &section)
{
    for (size_t i = 0; i < f.parsed.size(); ++i)
        if (f.parsed[i].kind == LineKind::Section && sameName(f.parsed[i].name, section))
            return qsizetype(i);
    return -1;
}

// One past the last line that belongs to the section starting at `sec`.
qsizetype sectionEnd(const LoadedFile &f, qsizetype sec)
{
    qsizetype i = sec + 1;
    while (i < qsizetype(f.parsed.size()) && f.parsed[i].kind != LineKind::Section)
        ++i;
    return i;
}

qsizetype findKey(const LoadedFile &f, qsizetype sec, qsizetype end, const QString &key)
{
    for (qsizetype i = sec + 1; i < end; ++i)
        if (f.parsed[i].kind == LineKind::Key && sameName(f.parsed[i].name, key))
            return i;
    return -1;
}

bool save(const QString &path, const std::vector<RawLine> &lines)
{
    QByteArray out;
    for (const RawLine &l : lines) {
        out += l.body;
        out += l.eol;
    }
    // Write beside the file, then rename over it: a crash or a full disk
    // never leaves a half-written file behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Check the flush too: a short write can surface only there, and a
    // failed write must never be renamed over the good file.
    if (file.write(out) != out.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// A value always stays on its own line.
QString oneLine(QString value)
{
    for (QChar &c : value)
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            c = u' ';
    return value;
}

bool isStorableSection(const QString &section)
{
    return !section.isEmpty() && trimBlanks(section) == section
           && !section.contains(u'[') && !section.contains(u']')
           && !section.contains(u'\r') && !section.contains(u'\n') && !section.contains(QChar(0));
}

} // namespace

bool modINI::isStorableKey(const QString &key)
{
    if (key.isEmpty() || trimBlanks(key) != key || key.startsWith(u';'))
        return false;
    for (QChar c : key)
        if (c == u'=' || c == u'\r' || c == u'\n' || c == QChar(0))
            return false;
    return true;
}

QString ReadINI(const QString &section, const QString &key, const QString &defaultValue, const QString &file)
{
    if (!modINI::isStorableKey(key))
        return cut(defaultValue);
    const LoadedFile f = load(file);
    const qsizetype sec = findSection(f, section);
    if (sec < 0)
        return cut(defaultValue);
    const qsizetype i = findKey(f, sec, sectionEnd(f, sec), key);
    if (i < 0)
        return cut(defaultValue);
    return cut(cleanValue(f.parsed[i].value));
}

bool modINI::writeChecked(const QString &section, const QString &key, const QString &value, const QString &file)
{
    if (!isStorableKey(key) || !isStorableSection(section))
        return false;
    LoadedFile f = load(file);
    if (!f.exists && QFile::exists(file))
        return false;  // there but unreadable: never replace what we could not read
    const QByteArray keyLine = encode(key + u'=' + oneLine(value), f.encoding);
    const QByteArray crlf("\r\n");

    const qsizetype sec = findSection(f, section);
    if (sec < 0) {
        if (!f.raw.empty() && f.raw.back().eol.isEmpty())
            f.raw.back().eol = crlf;
        f.raw.push_back({encode(u'[' + section + u']', f.encoding), crlf});
        f.raw.push_back({keyLine, crlf});
        return save(file, f.raw);
    }
    const qsizetype end = sectionEnd(f, sec);
    const qsizetype i = findKey(f, sec, end, key);
    if (i >= 0) {
        // Keep the stored spelling of the key: only the value changes.
        f.raw[i].body = encode(f.parsed[i].name + u'=' + oneLine(value), f.encoding);
        return save(file, f.raw);
    }
    // After the section's last non-blank line, so blank lines that separate
    // it from the next section stay where they are.
    qsizetype at = end;
    while (at - 1 > sec && trimBlanks(decode(f.raw[at - 1].body, f.encoding)).isEmpty())
        --at;
    if (f.raw[at - 1].eol.isEmpty())
        f.raw[at - 1].eol = crlf;
    f.raw.insert(f.raw.begin() + at, RawLine{keyLine, crlf});
    return save(file, f.raw);
}

void WriteINI(const QString &section, const QString &key, const QString &value, const QString &file)
{
    modINI::writeChecked(section, key, value, file);
}

bool modINI::removeKey(const QString &section, const QString &key, const QString &file)
{
    LoadedFile f = load(file);
    if (!f.exists)
        return !QFile::exists(file);
    bool removed = false;
    for (qsizetype sec = findSection(f, section); sec >= 0;) {
        qsizetype end = sectionEnd(f, sec);
        for (qsizetype i = end - 1; i > sec; --i) {
            if (f.parsed[i].kind == LineKind::Key && sameName(f.parsed[i].name, key)) {
                f.raw.erase(f.raw.begin() + i);
                f.parsed.erase(f.parsed.begin() + i);
                removed = true;
                --end;
            }
        }
        // Later sections of the same name too: no copy of the key may survive.
        qsizetype next = -1;
        for (qsizetype j = end; j < qsizetype(f.parsed.size()); ++j)
            if (f.parsed[j].kind == LineKind::Section && sameName(f.parsed[j].name, section)) {
                next = j;
                break;
            }
        sec = next;
    }
    return removed ? save(file, f.raw) : true;
}
