// Any bytes as a profile file, then one write (or removal) of one key: every
// other entry must read as before, the written one as written, and the
// parsed copy kept between calls must agree with a fresh read of the disk.
#include "modINI.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>
#include <fuzzer/FuzzedDataProvider.h>
#include <cstdlib>
#include <cstdio>
#include <unistd.h>

namespace {

// Passed to ReadINI as the default, so an entry that is absent can be told from one whose value is
// empty.
const QString kMissing = QStringLiteral("\x01missing");

// The process id in the folder name keeps fuzzers running side by side off each other's file;
// within one process every input rewrites the same path.
QString path()
{
    static const QString p = [] {
        const QString dir = QDir::tempPath() + QStringLiteral("/bw-fuzz-profile-%1").arg(::getpid());
        QDir().mkpath(dir);
        return dir + QStringLiteral("/data.ini");
    }();
    return p;
}

QString text(const std::string &bytes, bool utf8)
{
    const QByteArray b(bytes.data(), qsizetype(bytes.size()));
    return utf8 ? QString::fromUtf8(b) : QString::fromLatin1(b);
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// Strips spaces and tabs alone; QString::trimmed() would also take line breaks and other Unicode
// blanks, which stay part of the text here.
QString trimBlanks(QString s)
{
    while (!s.isEmpty() && isBlank(s.front()))
        s.remove(0, 1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

// Section and key names as the file spells them, in both readings of its
// bytes; a name that is not really there just reads as missing.
void namesIn(const QByteArray &bytes, QStringList &sections, QStringList &keys)
{
    QSet<QString> s, k;
    // Splitting at both characters ends a line at LF, CR or CRLF; the empty piece a CRLF leaves
    // matches neither branch below.
    for (const QByteArray &raw : bytes.split('\n')) {
        for (const QByteArray &line : raw.split('\r')) {
            for (const QString &t : {trimBlanks(QString::fromUtf8(line)), trimBlanks(QString::fromLatin1(line))}) {
                // The equals sign is looked for first, so [a]=b yields the key [a] and no section.
                const qsizetype eq = t.indexOf(u'=');
                if (eq >= 0)
                    k.insert(trimBlanks(t.left(eq)));
                else if (t.startsWith(u'[') && t.endsWith(u']') && t.size() >= 2)
                    s.insert(trimBlanks(t.mid(1, t.size() - 2)));
            }
        }
    }
    // Every section is paired with every key in three rounds of reads; the cap holds a round to 13
    // * 13 = 169 once the written names are added.
    sections = QStringList(s.begin(), s.end()).mid(0, 12);
    keys = QStringList(k.begin(), k.end()).mid(0, 12);
}

bool isStorableSection(const QString &s)
{
    return !s.isEmpty() && trimBlanks(s) == s && !s.contains(u'=') && !s.contains(u'[') && !s.contains(u']') && !s.contains(u'\r')
           && !s.contains(u'\n') && !s.contains(QChar(0));
}

// The text a read should give after the write. Trimming comes before unquoting, so blanks around
// the quotes go and blanks inside them survive. The length is cut last, so the removed quotes do
// not count towards it.
QString stored(QString value)
{
    for (QChar &c : value)
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            c = u' ';
    value = trimBlanks(value);
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value.left(modINI::kMaxValueLength);
}

// From 0x20 to 0x7E UTF-8 and Latin-1 give the same single byte, so the exact comparison of the
// value does not hang on the file's encoding.
bool printableAscii(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

void fail(const char *what, const QString &section, const QString &key, const QString &got, const QString &want)
{
    std::fprintf(stderr, "%s: [%s] %s: got \"%s\", want \"%s\"\n", what, qPrintable(section), qPrintable(key),
                 qPrintable(got), qPrintable(want));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const bool utf8 = in.ConsumeBool();
    const bool remove = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    const QString section = text(in.ConsumeRandomLengthString(40), utf8);
    const QString key = text(in.ConsumeRandomLengthString(40), utf8);
    const QString value = text(in.ConsumeRandomLengthString(200), utf8);
    // Whatever is left is the file.
    const std::string rest = in.ConsumeRemainingBytesAsString();
    const QByteArray file(rest.data(), qsizetype(rest.size()));

    const QString p = path();
    modINI::setCacheEnabled(true);
    {
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(file);
    }
    QStringList sections, keys;
    namesIn(file, sections, keys);
    sections << section;
    keys << key;

    QList<QString> before;
    for (const QString &s : sections)
        for (const QString &k : keys)
            before << ReadINI(s, k, kMissing, p);

    const bool ok = remove ? modINI::removeKey(section, key, p) : modINI::writeChecked(section, key, value, p);
    const bool storable = modINI::isStorableKey(key) && isStorableSection(section);
    if (!remove && storable && !ok)
        fail("write refused", section, key, QString(), value);

    auto same = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
    // Read twice: from the parsed copy kept since the write, then from disk.
    for (bool cached : {true, false}) {
        modINI::setCacheEnabled(cached);
        qsizetype i = 0;
        for (const QString &s : sections) {
            for (const QString &k : keys) {
                const QString now = ReadINI(s, k, kMissing, p);
                const QString &was = before.at(i++);
                // A key no write could make may still be in a hand-made
                // file, and a removal of it takes it away.
                const bool target = ok && (storable || remove) && same(s.toCaseFolded(), section.toCaseFolded())
                                    && same(k.toCaseFolded(), key.toCaseFolded());
                if (!target && now != was)
                    fail(cached ? "other entry changed (cached)" : "other entry changed (disk)", s, k, now, was);
            }
        }
        const QString written = ReadINI(section, key, kMissing, p);
        if (remove && ok && written != kMissing)
            fail("removed key still there", section, key, written, kMissing);
        if (!remove && storable && printableAscii(value) && written != stored(value))
            fail(cached ? "written value (cached)" : "written value (disk)", section, key, written, stored(value));
    }
    modINI::setCacheEnabled(true);
    return 0;
}
