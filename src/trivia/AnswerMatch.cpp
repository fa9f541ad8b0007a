#include "AnswerMatch.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <vector>

namespace {

const std::array<QLatin1String, 21> kNumberWords = {
    QLatin1String("zero"),     QLatin1String("one"),     QLatin1String("two"),       QLatin1String("three"),
    QLatin1String("four"),     QLatin1String("five"),    QLatin1String("six"),       QLatin1String("seven"),
    QLatin1String("eight"),    QLatin1String("nine"),    QLatin1String("ten"),       QLatin1String("eleven"),
    QLatin1String("twelve"),   QLatin1String("thirteen"), QLatin1String("fourteen"), QLatin1String("fifteen"),
    QLatin1String("sixteen"),  QLatin1String("seventeen"), QLatin1String("eighteen"), QLatin1String("nineteen"),
    QLatin1String("twenty"),
};

bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

bool isMark(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
           || category == QChar::Mark_Enclosing;
}

// Folded letters and digits, everything else a single blank between words.
QString foldToWords(const QString &text)
{
    // ASCII is its own NFKD form; most lines are ASCII.
    const QString decomposed = isAscii(text) ? text : text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size() + 8);
    bool blank = true;  // no blank at the start
    auto put = [&](char32_t c) {
        if (QChar::requiresSurrogates(c)) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(char16_t(c));
        }
        blank = false;
    };
    auto separator = [&] {
        if (!blank)
            out += u' ';
        blank = true;
    };
    for (const char32_t c : QStringView(decomposed).toUcs4()) {
        if (isMark(c))
            continue;
        if (c == U'&') {
            separator();
            for (const char32_t letter : U"and")
                if (letter)
                    put(letter);
            separator();
            continue;
        }
        const char32_t folded = QChar::toCaseFolded(c);
        if (folded == U'\u00DF') {  // full case folding: ß is "ss"
            put(U's');
            put(U's');
        } else if (QChar::isDigit(folded)) {
            put(U'0' + char32_t(QChar::digitValue(folded)));  // digits of any script are the same number
        } else if (QChar::isLetter(folded)) {
            put(folded);
        } else {
            separator();
        }
    }
    if (out.endsWith(u' '))
        out.chop(1);
    return out;
}

} // namespace

QString NormaliseAnswer(const QString &text)
{
    QStringList words = foldToWords(text).split(u' ', Qt::SkipEmptyParts);
    if (words.size() > 1
        && (words.front() == QLatin1String("the") || words.front() == QLatin1String("a")
            || words.front() == QLatin1String("an")))
        words.removeFirst();
    for (QString &w : words) {
        const auto it = std::find(kNumberWords.begin(), kNumberWords.end(), w);
        if (it != kNumberWords.end())
            w = QString::number(it - kNumberWords.begin());
    }
    return words.join(u' ');
}

QStringList AcceptedAnswers(const QString &stored, MatchMode mode)
{
    if (mode == MatchMode::Exact)
        return {stored};
    QStringList accepted;
    for (const QString &alternative : stored.split(u'|')) {
        const QString trimmed = alternative.trimmed();
        if (!trimmed.isEmpty())
            accepted << trimmed;
    }
    return accepted;
}

QString ShownAnswer(const QString &stored, MatchMode mode)
{
    const QStringList accepted = AcceptedAnswers(stored, mode);
    return accepted.isEmpty() ? QString() : accepted.front();
}

int TyposForgiven(const QString &normalised)
{
    int letters = 0;
    for (const QChar c : normalised) {
        if (c.isDigit())
            return 0;
        if (c.isLetter())
            ++letters;
    }
    return letters >= 10 ? 2 : letters >= 5 ? 1 : 0;
}

bool WithinEdits(const QString &a, const QString &b, int limit)
{
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    if (limit <= 0 || std::abs(n - m) > limit)
        return limit >= 0 && a == b;
    // Optimal string alignment over three rows; a row that is all above the
    // limit ends the search.
    std::vector<int> before(size_t(m + 1)), previous(size_t(m + 1)), row(size_t(m + 1));
    for (qsizetype j = 0; j <= m; ++j)
        previous[size_t(j)] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        row[0] = int(i);
        int best = row[0];
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int d = std::min({previous[size_t(j)] + 1, row[size_t(j - 1)] + 1, previous[size_t(j - 1)] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d = std::min(d, before[size_t(j - 2)] + 1);
            row[size_t(j)] = d;
            best = std::min(best, d);
        }
        if (best > limit)
            return false;
        std::swap(before, previous);
        std::swap(previous, row);
    }
    return previous[size_t(m)] <= limit;
}

bool IsHintedCharacter(QChar c)
{
    return c.isLetterOrNumber();
}

bool AnswerMatcher::matches(const QString &stored, MatchMode mode, const QString &line)
{
    if (mode == MatchMode::Exact) {
        // A question without an answer can never be answered, not even by
        // an empty line.
        return !stored.isEmpty() && stored.toLower() == line.toLower();
    }
    if (!m_prepared || stored != m_stored) {
        m_accepted.clear();
        for (const QString &answer : AcceptedAnswers(stored, mode)) {
            const QString normalised = NormaliseAnswer(answer);
            m_accepted.append({normalised, answer.toLower(), TyposForgiven(normalised)});
        }
        m_stored = stored;
        m_prepared = true;
    }
    const QString said = NormaliseAnswer(line);
    for (const Accepted &a : std::as_const(m_accepted)) {
        if (a.normalised.isEmpty()) {
            // Nothing but punctuation: only the answer as written will do.
            if (a.lower == line.trimmed().toLower())
                return true;
            continue;
        }
        if (WithinEdits(said, a.normalised, a.typos))
            return true;
    }
    return false;
}
