#include "modINI.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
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

} // namespace

namespace modINI {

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

bool inCp1252(QChar ch)
{
    const char16_t u = ch.unicode();
    return u < 0x80 || (u >= 0xA0 && u <= 0xFF) || std::find(kCp1252High.begin(), kCp1252High.end(), u) != kCp1252High.end();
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

} // namespace modINI

namespace {

using modINI::decodeCp1252;
using modINI::encodeCp1252;

bool fitsCp1252(const QString &text)
{
    return std::all_of(text.begin(), text.end(), modINI::inCp1252);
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

// Names match without regard to letter case.
QString fold(const QString &name)
{
    return name.toCaseFolded();
}

// When a file was last seen, and how big it was. Any edit changes at least
// one of these, except an edit of equal size within one timestamp tick: the
// racy-timestamp rule below covers that one. A file replaced by a rename
// gets a new change time, so it is seen too. Qt gives these times to the
// millisecond on every system, well inside the racy window.
struct FileIdentity
{
    bool exists = false;
    qint64 size = 0;
    qint64 mtimeMs = 0;
    qint64 ctimeMs = 0;

    bool operator==(const FileIdentity &o) const
    {
        return exists == o.exists && size == o.size && mtimeMs == o.mtimeMs && ctimeMs == o.ctimeMs;
    }
};

FileIdentity identityOf(const QString &path)
{
    FileIdentity id;
    const QFileInfo info(path);
    if (!info.isFile())
        return id;
    id.exists = true;
    id.size = info.size();
    id.mtimeMs = info.lastModified().toMSecsSinceEpoch();
    id.ctimeMs = info.metadataChangeTime().toMSecsSinceEpoch();
    return id;
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Every parse and every change of a cached document takes the next number,
// so equal revisions mean equal content.
quint64 lastRevision = 0;

} // namespace

// A parsed file with its lookup tables: section name to its first line,
// and per section line, key name to its first line (first occurrence wins).
struct modINI::Document
{
    Encoding encoding = Encoding::Utf8;
    std::vector<RawLine> raw;
    std::vector<ParsedLine> parsed;
    QHash<QString, qsizetype> sections;
    QHash<qsizetype, QHash<QString, qsizetype>> keys;

    // Cache bookkeeping: the file as it was read or written.
    quint64 revision = 0;
    FileIdentity identity;
    qint64 seenAtMs = 0;
    QByteArray bytes;
    // Lines were dropped and `bytes` not yet joined again: a pass of edit()
    // that removes sections joins them once at its end instead of moving
    // the rest of a large file once per line.
    bool bytesStale = false;

    void parse(const QByteArray &content)
    {
        revision = ++lastRevision;
        bytes = content;
        encoding = detectEncoding(content);
        raw = splitLines(content);
        parsed.clear();
        parsed.reserve(raw.size());
        for (const RawLine &line : raw)
            parsed.push_back(parseLine(decode(line.body, encoding)));
        reindex();
    }

    // The same text stored as UTF-8: every line reads as it did before.
    void convertToUtf8()
    {
        joinBytes();
        parse(decodeCp1252(bytes).toUtf8());
    }

    void joinBytes()
    {
        if (bytesStale)
            serialize(bytes);
        bytesStale = false;
    }

    void reindex()
    {
        sections.clear();
        keys.clear();
        qsizetype current = -1;
        for (qsizetype i = 0; i < qsizetype(parsed.size()); ++i) {
            const ParsedLine &p = parsed[i];
            if (p.kind == LineKind::Section) {
                current = i;
                const QString name = fold(p.name);
                if (!sections.contains(name))
                    sections.insert(name, i);
            } else if (p.kind == LineKind::Key && current >= 0) {
                QHash<QString, qsizetype> &k = keys[current];
                const QString name = fold(p.name);
                if (!k.contains(name))
                    k.insert(name, i);
            }
        }
    }

    qsizetype findSection(const QString &section) const { return sections.value(fold(section), -1); }

    qsizetype findKey(qsizetype sec, const QString &key) const
    {
        const auto it = keys.constFind(sec);
        return it == keys.constEnd() ? -1 : it->value(fold(key), -1);
    }

    // One past the last line that belongs to the section starting at `sec`.
    qsizetype sectionEnd(qsizetype sec) const
    {
        qsizetype i = sec + 1;
        while (i < qsizetype(parsed.size()) && parsed[i].kind != LineKind::Section)
            ++i;
        return i;
    }

    // Byte offset in `bytes` where line `i` starts.
    qsizetype offsetOf(qsizetype i) const
    {
        qsizetype offset = 0;
        for (qsizetype j = 0; j < i; ++j)
            offset += raw[j].body.size() + raw[j].eol.size();
        return offset;
    }

    // Changes keep `bytes` in step with the lines, so saving writes it as
    // it stands instead of joining every line again.
    void replaceBody(qsizetype i, QByteArray body)
    {
        if (!bytesStale)
            bytes.replace(offsetOf(i), raw[i].body.size(), body);
        raw[i].body = std::move(body);
    }

    void setEol(qsizetype i, QByteArray eol)
    {
        if (!bytesStale)
            bytes.replace(offsetOf(i) + raw[i].body.size(), raw[i].eol.size(), eol);
        raw[i].eol = std::move(eol);
    }

    void insertLine(qsizetype at, RawLine line, ParsedLine p)
    {
        if (!bytesStale)
            bytes.insert(offsetOf(at), line.body + line.eol);
        raw.insert(raw.begin() + at, std::move(line));
        parsed.insert(parsed.begin() + at, std::move(p));
        // Everything from `at` on moved down one line.
        for (auto &v : sections)
            if (v >= at)
                ++v;
        QHash<qsizetype, QHash<QString, qsizetype>> moved;
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            for (auto &v : *it)
                if (v >= at)
                    ++v;
            moved.insert(it.key() >= at ? it.key() + 1 : it.key(), std::move(*it));
        }
        keys = std::move(moved);
    }

    // The line end a new line gets: the file's own (that of its first
    // ended line), so that a file edited on Linux with LF line ends stays
    // one that line tools such as sed and grep read as they expect; CR LF
    // for a file that has none yet, as the format has it.
    QByteArray lineEnd() const
    {
        for (const RawLine &l : raw)
            if (!l.eol.isEmpty())
                return l.eol;
        return QByteArrayLiteral("\r\n");
    }

    // The whole file, into `out` (whose buffer is reused).
    void serialize(QByteArray &out) const
    {
        qsizetype total = 0;
        for (const RawLine &l : raw)
            total += l.body.size() + l.eol.size();
        out.resize(total);
        char *at = out.data();
        for (const RawLine &l : raw) {
            std::memcpy(at, l.body.constData(), size_t(l.body.size()));
            at += l.body.size();
            std::memcpy(at, l.eol.constData(), size_t(l.eol.size()));
            at += l.eol.size();
        }
    }
};

namespace {

using modINI::Document;

bool cacheEnabled = true;
// The timestamp granularity of the slowest file systems we may sit on.
constexpr qint64 kRacyWindowMs = 2000;
constexpr int kMaxCachedFiles = 64;

QHash<QString, std::shared_ptr<Document>> &cache()
{
    static QHash<QString, std::shared_ptr<Document>> files;
    return files;
}

bool sameContent(QFile &file, const QByteArray &expected)
{
    // Not mapped: a file cut short by someone else while mapped would
    // bring the program down.
    static char chunk[64 * 1024];
    qsizetype at = 0;
    for (;;) {
        const qint64 n = file.read(chunk, sizeof chunk);
        if (n < 0)
            return false;
        if (n == 0)
            return at == expected.size();
        if (at + n > expected.size() || std::memcmp(chunk, expected.constData() + at, size_t(n)) != 0)
            return false;
        at += n;
    }
}

// The file as it is on disk now: nullptr when missing or unreadable.
std::shared_ptr<Document> open(const QString &path)
{
    const FileIdentity id = identityOf(path);
    if (!id.exists) {
        cache().remove(path);
        return nullptr;
    }
    std::shared_ptr<Document> known = cacheEnabled ? cache().value(path) : nullptr;
    // Safely older than the moment we last read it: no edit can hide behind
    // an unchanged identity.
    if (known && known->identity == id && id.mtimeMs < known->seenAtMs - kRacyWindowMs)
        return known;

    const qint64 seenAt = nowMs();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        cache().remove(path);
        return nullptr;
    }
    if (known && known->bytes.size() == id.size) {
        // Most likely our own last write: compare it piece by piece in a
        // small buffer, so a large file costs a read, not a parse.
        if (sameContent(file, known->bytes)) {
            known->identity = id;
            known->seenAtMs = seenAt;
            return known;
        }
        file.seek(0);
    }
    const QByteArray bytes = file.readAll();
    auto doc = std::make_shared<Document>();
    doc->parse(bytes);
    doc->identity = id;
    doc->seenAtMs = seenAt;
    if (cacheEnabled) {
        if (cache().size() >= kMaxCachedFiles)
            cache().clear();
        cache().insert(path, doc);
    }
    return doc;
}

// The same as writeBytes below without waiting for the disk: written beside
// the file, then renamed over it, with the old file's permissions.
bool writeBytesUnsynced(const QString &path, const QByteArray &out)
{
    const QFileInfo info(path);
    QTemporaryFile file(info.absolutePath() + u'/' + info.fileName() + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return false;
    if (file.write(out) != out.size() || !file.flush() || file.error() != QFileDevice::NoError)
        return false;
    file.setPermissions(info.isFile() ? info.permissions()
                                      : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                            | QFileDevice::ReadOther);
    file.close();
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(file.fileName().toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), error);
    if (error)
        return false;
    file.setAutoRemove(false);
    return true;
}

bool writeBytes(const QString &path, const QByteArray &out, modINI::Sync sync = modINI::Sync::Synced)
{
    if (sync == modINI::Sync::Unsynced)
        return writeBytesUnsynced(path, out);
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

// Writes the changed document and keeps the cache in step with the disk.
bool save(const QString &path, const std::shared_ptr<Document> &doc, modINI::Sync sync = modINI::Sync::Synced)
{
    doc->joinBytes();
    // Overwriting the last byte that kept a Windows-1252 file from reading
    // as valid UTF-8 would change how every other accented entry reads.
    if (doc->encoding == Encoding::Cp1252 && detectEncoding(doc->bytes) == Encoding::Utf8)
        doc->convertToUtf8();
    const qint64 before = nowMs();
    // doc->bytes is what the disk holds once the write succeeds; on failure
    // the document leaves the cache and is read afresh next time.
    if (!writeBytes(path, doc->bytes, sync)) {
        cache().remove(path);
        return false;
    }
    doc->revision = ++lastRevision;
    doc->identity = identityOf(path);
    doc->seenAtMs = before;
    if (cacheEnabled)
        cache().insert(path, doc);
    return true;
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
    // An '=' would make the section line read as a key line, and its keys
    // would land in the section before it.
    return !section.isEmpty() && trimBlanks(section) == section && !section.contains(u'=')
           && !section.contains(u'[') && !section.contains(u']')
           && !section.contains(u'\r') && !section.contains(u'\n') && !section.contains(QChar(0));
}

} // namespace

namespace {

// Stores the value in the document (not on disk yet); false for a name that
// cannot be stored.
bool setValue(Document &doc, const QString &section, const QString &key, const QString &value)
{
    if (!modINI::isStorableKey(key) || !isStorableSection(section))
        return false;
    // A name or value the old code page cannot hold would be stored with
    // '?' in it and read back as another entry.
    if (doc.encoding == Encoding::Cp1252 && !fitsCp1252(section + key + value))
        doc.convertToUtf8();
    const QString line = key + u'=' + oneLine(value);
    const QByteArray eol = doc.lineEnd();

    const qsizetype sec = doc.findSection(section);
    if (sec < 0) {
        if (!doc.raw.empty() && doc.raw.back().eol.isEmpty())
            doc.setEol(qsizetype(doc.raw.size()) - 1, eol);
        const qsizetype at = qsizetype(doc.raw.size());
        doc.insertLine(at, {encode(u'[' + section + u']', doc.encoding), eol}, parseLine(u'[' + section + u']'));
        doc.sections.insert(fold(section), at);
        doc.insertLine(at + 1, {encode(line, doc.encoding), eol}, parseLine(line));
        doc.keys[at].insert(fold(key), at + 1);
        return true;
    }
    const qsizetype i = doc.findKey(sec, key);
    if (i >= 0) {
        // Keep the stored spelling of the key: only the value changes.
        const QString replaced = doc.parsed[i].name + u'=' + oneLine(value);
        doc.replaceBody(i, encode(replaced, doc.encoding));
        doc.parsed[i] = parseLine(replaced);
        return true;
    }
    // After the section's last non-blank line, so blank lines that separate
    // it from the next section stay where they are.
    qsizetype at = doc.sectionEnd(sec);
    while (at - 1 > sec && trimBlanks(decode(doc.raw[at - 1].body, doc.encoding)).isEmpty())
        --at;
    if (doc.raw[at - 1].eol.isEmpty())
        doc.setEol(at - 1, eol);
    doc.insertLine(at, {encode(line, doc.encoding), eol}, parseLine(line));
    doc.keys[sec].insert(fold(key), at);
    return true;
}

QString valueOf(const Document &doc, const QString &section, const QString &key, const QString &defaultValue)
{
    const qsizetype sec = doc.findSection(section);
    const qsizetype i = sec < 0 ? -1 : doc.findKey(sec, key);
    if (i < 0)
        return cut(defaultValue);
    return cut(cleanValue(doc.parsed[i].value));
}

// Drops every line for which `drop` holds, given the line and the folded
// name of the section it belongs to (nullptr before the first), and indexes
// the rest afresh. True when a line was dropped.
template <typename Predicate>
bool dropLines(Document &doc, Predicate drop)
{
    bool dropped = false;
    qsizetype out = 0;
    QString section;
    bool inSection = false;
    for (qsizetype i = 0; i < qsizetype(doc.parsed.size()); ++i) {
        if (doc.parsed[i].kind == LineKind::Section) {
            section = fold(doc.parsed[i].name);
            inSection = true;
        }
        if (drop(doc.parsed[i], inSection ? &section : nullptr)) {
            dropped = true;
            continue;
        }
        if (out != i) {
            doc.raw[out] = std::move(doc.raw[i]);
            doc.parsed[out] = std::move(doc.parsed[i]);
        }
        ++out;
    }
    if (!dropped)
        return false;
    doc.raw.resize(size_t(out));
    doc.parsed.resize(size_t(out));
    doc.reindex();
    return true;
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

void modINI::setCacheEnabled(bool enabled)
{
    cacheEnabled = enabled;
    if (!enabled)
        cache().clear();
}

QString ReadINI(const QString &section, const QString &key, const QString &defaultValue, const QString &file)
{
    if (!modINI::isStorableKey(key))
        return cut(defaultValue);
    const std::shared_ptr<Document> doc = open(file);
    if (!doc)
        return cut(defaultValue);
    return valueOf(*doc, section, key, defaultValue);
}

bool modINI::writeChecked(const QString &section, const QString &key, const QString &value, const QString &file)
{
    if (!isStorableKey(key) || !isStorableSection(section))
        return false;
    std::shared_ptr<Document> doc = open(file);
    if (!doc) {
        if (QFileInfo::exists(file))
            return false;  // there but unreadable: never replace what we could not read
        doc = std::make_shared<Document>();
    }
    setValue(*doc, section, key, value);
    return save(file, doc);
}

void WriteINI(const QString &section, const QString &key, const QString &value, const QString &file)
{
    modINI::writeChecked(section, key, value, file);
}

bool modINI::removeKey(const QString &section, const QString &key, const QString &file)
{
    const std::shared_ptr<Document> found = open(file);
    if (!found)
        return !QFileInfo::exists(file);
    Document doc = *found;
    // Every section of that name: no copy of the key may survive.
    const QString foldedSection = fold(section);
    const QString foldedKey = fold(key);
    const bool removed = dropLines(doc, [&](const ParsedLine &line, const QString *lineSection) {
        return line.kind == LineKind::Key && lineSection && *lineSection == foldedSection
               && fold(line.name) == foldedKey;
    });
    if (!removed)
        return true;
    doc.serialize(doc.bytes);
    return save(file, std::make_shared<Document>(std::move(doc)));
}

QString modINI::Edit::value(const QString &section, const QString &key, const QString &defaultValue) const
{
    if (!isStorableKey(key))
        return cut(defaultValue);
    return valueOf(m_document, section, key, defaultValue);
}

bool modINI::Edit::set(const QString &section, const QString &key, const QString &value)
{
    if (!isStorableKey(key) || !isStorableSection(section))
        return false;
    setValue(m_document, section, key, value);
    m_changed = true;
    return true;
}

void modINI::Edit::removeSection(const QString &section)
{
    if (section.isEmpty())
        return;
    const QString folded = fold(section);
    const auto inIt = [&](const ParsedLine &, const QString *lineSection) { return lineSection && *lineSection == folded; };
    if (dropLines(m_document, inIt)) {
        m_document.bytesStale = true;
        m_changed = true;
    }
}

QStringList modINI::Edit::sectionNames() const
{
    QList<qsizetype> lines = m_document.sections.values();
    std::sort(lines.begin(), lines.end());
    QStringList names;
    names.reserve(lines.size());
    for (const qsizetype line : lines)
        names << m_document.parsed[line].name;
    return names;
}

bool modINI::edit(const QString &file, const std::function<void(Edit &)> &change, Sync sync)
{
    std::shared_ptr<Document> doc = open(file);
    if (!doc) {
        if (QFileInfo::exists(file))
            return false;
        doc = std::make_shared<Document>();
    }
    Edit pass(*doc);
    change(pass);
    if (!pass.m_changed) {
        doc->joinBytes();
        return true;
    }
    return save(file, doc, sync);
}

quint64 modINI::revision(const QString &file)
{
    const std::shared_ptr<Document> doc = open(file);
    return doc ? doc->revision : 0;
}

quint64 modINI::forEachKey(const QString &section, const QString &file,
                           const std::function<void(const QString &key, const QString &value)> &visit)
{
    const std::shared_ptr<Document> doc = open(file);
    if (!doc)
        return 0;
    const qsizetype sec = doc->findSection(section);
    const auto keys = doc->keys.constFind(sec);
    if (keys == doc->keys.constEnd())
        return doc->revision;
    // Walked in file order: the lines, and the texts parsed from them, lie
    // in memory in that order, which a walk in hash order would jump across.
    const qsizetype first = sec + 1;
    std::vector<bool> firstOfItsKey(size_t(doc->sectionEnd(sec) - first), false);
    for (const qsizetype line : *keys)
        firstOfItsKey[size_t(line - first)] = true;
    for (size_t i = 0; i < firstOfItsKey.size(); ++i) {
        const ParsedLine &p = doc->parsed[first + qsizetype(i)];
        // A parsed name is trimmed and holds no '=' or line break; what is
        // left of isStorableKey is whether ReadINI could be asked for it.
        if (firstOfItsKey[i] && !p.name.isEmpty() && !p.name.contains(QChar(0)))
            visit(p.name, cut(cleanValue(p.value)));
    }
    return doc->revision;
}

QString modINI::trimBlanks(const QString &text)
{
    return ::trimBlanks(text);
}

QString modINI::decodeText(const QByteArray &bytes)
{
    return decode(bytes, detectEncoding(bytes));
}

bool modINI::writeFile(const QList<Section> &sections, const QString &file, LineEnds ends)
{
#ifdef Q_OS_WIN
    constexpr bool systemCrLf = true;
#else
    constexpr bool systemCrLf = false;
#endif
    const bool crlf = systemCrLf || ends == LineEnds::CrLf;
    const QString eol = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    for (const Section &section : sections) {
        if (!isStorableSection(section.name))
            return false;
        text += u'[' + section.name + u']' + eol;
        for (const auto &[key, value] : section.entries) {
            if (!isStorableKey(key))
                return false;
            text += key + u'=' + oneLine(value) + eol;
        }
    }
    // Dropped rather than parsed here: a file written whole is mostly a
    // large one that this process does not read again.
    cache().remove(file);
    return writeBytes(file, text.toUtf8());
}
