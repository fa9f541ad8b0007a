#include "ChatEncoding.h"

#include "modINI.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

// Building a transliterator compiles its rules, which takes long enough to
// notice; one is made on first use and kept. Only the UI thread encodes
// and transliterates.
// Cyrillic first goes the way English speakers write it ("Ж" as "Zh", "Х" as
// "Kh"): the general rule would write those as "Z" and "H", and turn some
// words into others.
icu::Transliterator *latinTransliterator()
{
    static const std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Russian-Latin/BGN; Any-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return transliterator.get();
}

} // namespace

QString ChatEncoding::toLatin(const QString &text)
{
    icu::Transliterator *transliterator = latinTransliterator();
    if (!transliterator)
        return text;
    icu::UnicodeString latin(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    transliterator->transliterate(latin);
    return QString(reinterpret_cast<const QChar *>(latin.getBuffer()), latin.length());
}

namespace {

// Characters outside the code page, run by run, so a word keeps its
// context (a syllable of a script is transliterated as part of its word).
QString toCp1252Repertoire(const QString &text)
{
    const QString composed = text.normalized(QString::NormalizationForm_C);
    QString out;
    out.reserve(composed.size());
    qsizetype i = 0;
    while (i < composed.size()) {
        if (modINI::inCp1252(composed.at(i))) {
            out.append(composed.at(i++));
            continue;
        }
        const qsizetype from = i;
        while (i < composed.size() && !modINI::inCp1252(composed.at(i)))
            ++i;
        const QString run = composed.mid(from, i - from);
        const QString latin = ChatEncoding::toLatin(run);
        // What has no transliteration stays as it was (all of it without
        // ICU's data): a "?" for each character of it (a pair of
        // surrogates is one).
        for (qsizetype j = 0; j < latin.size(); ++j) {
            const QChar c = latin.at(j);
            if (modINI::inCp1252(c)) {
                out.append(c);
                continue;
            }
            if (c.isHighSurrogate() && j + 1 < latin.size() && latin.at(j + 1).isLowSurrogate())
                ++j;
            out.append(QLatin1Char('?'));
        }
    }
    return out;
}

} // namespace

std::optional<ChatEncoding> ChatEncoding::fromName(const QString &name)
{
    const QString lower = name.trimmed().toLower();
    if (lower == QLatin1String("windows-1252"))
        return ChatEncoding(Windows1252);
    if (lower == QLatin1String("utf-8"))
        return ChatEncoding(Utf8);
    return std::nullopt;
}

QString ChatEncoding::name() const
{
    return m_kind == Utf8 ? QStringLiteral("utf-8") : QStringLiteral("windows-1252");
}

QByteArray ChatEncoding::encode(const QString &text) const
{
    if (m_kind == Utf8)
        return text.toUtf8();
    return modINI::encodeCp1252(toCp1252Repertoire(text));
}

QString ChatEncoding::decode(const QByteArray &bytes) const
{
    return m_kind == Utf8 ? QString::fromUtf8(bytes) : modINI::decodeCp1252(bytes);
}

bool ChatEncoding::startsCharacter(const QByteArray &bytes, qsizetype at) const
{
    if (m_kind != Utf8 || at <= 0 || at >= bytes.size())
        return true;
    // A UTF-8 continuation byte is 10xxxxxx.
    return (static_cast<unsigned char>(bytes.at(at)) & 0xC0) != 0x80;
}
