#include "AnswerMatch.h"

#include "ChatEncoding.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <vector>

namespace {

enum class NumberKind { Zero, Unit, Teen, Tens, Hundred, Thousand, Beyond };

struct NumberWord
{
    QLatin1String word;
    int value;
    NumberKind kind;
};

// "million" and above are known only so that a number past what the words
// are read to stays words as a whole rather than becoming "1 million".
const std::array<NumberWord, 33> kNumberWords = {{
    {QLatin1String("zero"), 0, NumberKind::Zero},          {QLatin1String("one"), 1, NumberKind::Unit},
    {QLatin1String("two"), 2, NumberKind::Unit},           {QLatin1String("three"), 3, NumberKind::Unit},
    {QLatin1String("four"), 4, NumberKind::Unit},          {QLatin1String("five"), 5, NumberKind::Unit},
    {QLatin1String("six"), 6, NumberKind::Unit},           {QLatin1String("seven"), 7, NumberKind::Unit},
    {QLatin1String("eight"), 8, NumberKind::Unit},         {QLatin1String("nine"), 9, NumberKind::Unit},
    {QLatin1String("ten"), 10, NumberKind::Teen},          {QLatin1String("eleven"), 11, NumberKind::Teen},
    {QLatin1String("twelve"), 12, NumberKind::Teen},       {QLatin1String("thirteen"), 13, NumberKind::Teen},
    {QLatin1String("fourteen"), 14, NumberKind::Teen},     {QLatin1String("fifteen"), 15, NumberKind::Teen},
    {QLatin1String("sixteen"), 16, NumberKind::Teen},      {QLatin1String("seventeen"), 17, NumberKind::Teen},
    {QLatin1String("eighteen"), 18, NumberKind::Teen},     {QLatin1String("nineteen"), 19, NumberKind::Teen},
    {QLatin1String("twenty"), 20, NumberKind::Tens},       {QLatin1String("thirty"), 30, NumberKind::Tens},
    {QLatin1String("forty"), 40, NumberKind::Tens},        {QLatin1String("fifty"), 50, NumberKind::Tens},
    {QLatin1String("sixty"), 60, NumberKind::Tens},        {QLatin1String("seventy"), 70, NumberKind::Tens},
    {QLatin1String("eighty"), 80, NumberKind::Tens},       {QLatin1String("ninety"), 90, NumberKind::Tens},
    {QLatin1String("hundred"), 100, NumberKind::Hundred},  {QLatin1String("thousand"), 1000, NumberKind::Thousand},
    {QLatin1String("million"), 0, NumberKind::Beyond},     {QLatin1String("billion"), 0, NumberKind::Beyond},
    {QLatin1String("trillion"), 0, NumberKind::Beyond},
}};

const NumberWord *numberWord(const QString &word)
{
    if (word.size() < 3 || word.size() > 9 || word.front().unicode() > 0x7f)
        return nullptr;
    const auto it = std::find_if(kNumberWords.begin(), kNumberWords.end(), [&](const NumberWord &n) {
        return word.size() == n.word.size() && word == n.word;
    });
    return it == kNumberWords.end() ? nullptr : &*it;
}

// Reads a run of number words ("and" is a null entry) as numbers the way
// English writes them up to 999,999, each as long as it goes: "twenty one"
// is 21, "seven eleven" is 7 and 11.
class NumberReader
{
public:
    explicit NumberReader(const std::vector<const NumberWord *> &run) : m_run(run) {}

    bool atEnd() const { return m_next == m_run.size(); }

    // The next number, or -1 where the words form none: a multiplier with
    // nothing to multiply ("hundred", "thousand thousand"), or a number past
    // 999,999.
    int next()
    {
        if (take(NumberKind::Zero))
            return 0;
        int value = group(99);  // "nineteen hundred" reads as a year does
        if (value < 0 || !take(NumberKind::Thousand))
            return value;
        if (value > 999)
            return -1;
        value *= 1000;
        const bool joined = takeAnd();
        if (joined || at(NumberKind::Unit) || at(NumberKind::Teen) || at(NumberKind::Tens)) {
            const int rest = group(9);
            if (rest < 0)
                return -1;
            value += rest;
        }
        return value;
    }

private:
    bool at(NumberKind kind) const { return !atEnd() && m_run[m_next] && m_run[m_next]->kind == kind; }

    bool take(NumberKind kind)
    {
        if (!at(kind))
            return false;
        ++m_next;
        return true;
    }

    bool takeAnd()
    {
        if (atEnd() || m_run[m_next])
            return false;
        ++m_next;
        return true;
    }

    // 1 to 99, or -1.
    int belowHundred()
    {
        if (at(NumberKind::Unit) || at(NumberKind::Teen))
            return m_run[m_next++]->value;
        if (!at(NumberKind::Tens))
            return -1;
        int value = m_run[m_next++]->value;
        if (at(NumberKind::Unit))
            value += m_run[m_next++]->value;
        return value;
    }

    // 1 to 99, or that many hundreds and 0 to 99 more, or -1.
    int group(int mostHundreds)
    {
        int value = belowHundred();
        if (value < 0 || !take(NumberKind::Hundred))
            return value;
        if (value > mostHundreds)
            return -1;
        value *= 100;
        const bool joined = takeAnd();
        const int rest = belowHundred();
        if (rest >= 0)
            value += rest;
        else if (joined)
            return -1;
        return value;
    }

    const std::vector<const NumberWord *> &m_run;
    size_t m_next = 0;
};

// Each run of number words becomes its numbers in digits; a run where some
// words form no number (or a number too large) stays words, all of them, so
// that "one million" is not read as "1 million".
void numbersFromWords(QStringList &words)
{
    if (std::none_of(words.cbegin(), words.cend(), [](const QString &w) { return numberWord(w) != nullptr; }))
        return;
    QStringList out;
    out.reserve(words.size());
    std::vector<const NumberWord *> run;
    QStringList numbers;
    for (qsizetype i = 0; i < words.size();) {
        const NumberWord *first = numberWord(words[i]);
        if (!first) {
            out << words[i++];
            continue;
        }
        run.assign(1, first);
        qsizetype end = i + 1;
        while (end < words.size()) {
            if (const NumberWord *w = numberWord(words[end])) {
                run.push_back(w);
                ++end;
                continue;
            }
            // "and" belongs to a number only after its hundreds or thousands
            // and before the rest: "one hundred and five", not "one and two".
            const NumberWord *next = end + 1 < words.size() ? numberWord(words[end + 1]) : nullptr;
            if (words[end] == QLatin1String("and") && run.back()
                && (run.back()->kind == NumberKind::Hundred || run.back()->kind == NumberKind::Thousand) && next
                && (next->kind == NumberKind::Unit || next->kind == NumberKind::Teen
                    || next->kind == NumberKind::Tens)) {
                run.push_back(nullptr);
                ++end;
                continue;
            }
            break;
        }
        NumberReader reader(run);
        numbers.clear();
        bool formed = true;
        while (formed && !reader.atEnd()) {
            const int value = reader.next();
            formed = value >= 0;
            numbers << QString::number(value);
        }
        out << (formed ? numbers : words.mid(i, end - i));
        i = end;
    }
    words = std::move(out);
}

bool isRomanNumeral(const QString &word)
{
    static constexpr std::array<std::pair<const char *, int>, 13> kSymbols = {{
        {"m", 1000}, {"cm", 900}, {"d", 500}, {"cd", 400}, {"c", 100}, {"xc", 90}, {"l", 50},
        {"xl", 40}, {"x", 10}, {"ix", 9}, {"v", 5}, {"iv", 4}, {"i", 1},
    }};
    if (word.isEmpty() || word.size() > 15)  // MMMDCCCLXXXVIII is the longest
        return false;
    auto digit = [](QChar c) {
        switch (c.unicode()) {
        case u'i': return 1;
        case u'v': return 5;
        case u'x': return 10;
        case u'l': return 50;
        case u'c': return 100;
        case u'd': return 500;
        case u'm': return 1000;
        default: return 0;
        }
    };
    int value = 0;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const int d = digit(word[i]);
        if (d == 0)
            return false;
        value += i + 1 < word.size() && digit(word[i + 1]) > d ? -d : d;
    }
    if (value < 1 || value > 3999)
        return false;
    // Only the usual spelling is a numeral: "iiii" or "vx" are not.
    QString usual;
    for (const auto &[symbol, worth] : kSymbols)
        for (; value >= worth; value -= worth)
            usual += QLatin1String(symbol);
    return usual == word;
}

// Words a typo must not touch: a different number is a different answer.
bool isNumeral(const QString &word)
{
    return std::any_of(word.cbegin(), word.cend(), [](QChar c) { return c.isDigit(); }) || isRomanNumeral(word)
           || numberWord(word) != nullptr;
}

// The compass points a word holds. Two edits turn "northeastern" into
// "northwestern"; a typo may lose a point but never bring in another one.
int compassPoints(const QString &word)
{
    static const std::array<QLatin1String, 4> kPoints = {
        QLatin1String("north"), QLatin1String("south"), QLatin1String("east"), QLatin1String("west")};
    int points = 0;
    for (size_t i = 0; i < kPoints.size(); ++i)
        if (word.contains(kPoints[i]))
            points |= 1 << i;
    return points;
}

bool wordsAlike(const QString &said, const QString &word, int typos)
{
    if (said == word)
        return true;
    if (typos == 0 || (compassPoints(said) & ~compassPoints(word)) != 0)
        return false;
    // A word is known by its first letter: players seldom miss it, and a
    // word that differs there is most often another word (Russia is no
    // typo of Prussia).
    if (said.isEmpty() || word.isEmpty() || said.front() != word.front())
        return false;
    return WithinEdits(said, word, typos);
}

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

bool isApostrophe(char32_t c)
{
    switch (c) {
    case U'\'':
    case U'`':
    case U'\u00B4':  // acute accent
    case U'\u02BB':  // modifier letter turned comma, as in Hawai'i
    case U'\u02BC':  // modifier letter apostrophe
    case U'\u2018':
    case U'\u2019':
    case U'\u201B':
    case U'\u2032':  // prime
    case U'\uFF07':  // fullwidth apostrophe
    case U'\uFF40':  // fullwidth grave accent
        return true;
    default:
        return false;
    }
}

// Scripts whose marks are accents players leave out. Elsewhere a mark makes
// another letter: ぶ (pig) is not ふ (lid).
bool dropsMarks(QChar::Script script)
{
    return script == QChar::Script_Latin || script == QChar::Script_Greek || script == QChar::Script_Cyrillic;
}

// True when three digits start at `from` and no fourth follows.
bool groupOfThree(QStringView text, qsizetype from)
{
    if (from + 3 > text.size())
        return false;
    for (qsizetype i = from; i < from + 3; ++i)
        if (!text[i].isDigit())
            return false;
    return from + 3 == text.size() || !text[from + 3].isDigit();
}

bool isHangulJamo(char32_t c)
{
    return c >= 0x1100 && c <= 0x11FF;
}

char32_t codePointAt(QStringView text, qsizetype at, qsizetype *size)
{
    if (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
        *size = 2;
        return QChar::surrogateToUcs4(text[at], text[at + 1]);
    }
    *size = 1;
    return text[at].unicode();
}

bool isAlphabetLetter(char32_t c)
{
    return QChar::isLetter(c) && dropsMarks(QChar::script(c));
}

// A letter no accent makes: ł, ø, æ, and every Greek and Cyrillic letter.
// The rest of Latin is an ASCII letter and marks once decomposed.
bool needsTransliteration(char32_t c)
{
    if (c < 0x80 || !isAlphabetLetter(c))
        return false;
    const QString parts = QChar::decomposition(c);
    return parts.isEmpty() || parts.front().unicode() >= 0x80;
}

// Players type what the channel showed them, and classic clients can type
// nothing but the code page: so words with a letter no accent makes go to
// Latin as the bot writes them for the Windows code page. A word goes
// whole, since a letter's transliteration may depend on its place in it
// ("е" starts one as "ye"). The hard sign's double quote goes, as the soft
// sign's apostrophe will: both stand inside a word. Other scripts stay as
// they are, whose transliterations would make one word of two (Chinese
// loses its tones).
QString alphabetsToLatin(const QString &text)
{
    const QString composed = text.normalized(QString::NormalizationForm_C);
    const QStringView chars(composed);
    QString out;
    qsizetype copied = 0;  // chars before this are in `out`
    qsizetype size = 0;
    for (qsizetype i = 0; i < chars.size();) {
        if (!isAlphabetLetter(codePointAt(chars, i, &size))) {
            i += size;
            continue;
        }
        const qsizetype from = i;
        bool transliterate = false;
        while (i < chars.size()) {
            const char32_t c = codePointAt(chars, i, &size);
            if (!isAlphabetLetter(c) && !isMark(c))
                break;
            transliterate = transliterate || needsTransliteration(c);
            i += size;
        }
        if (!transliterate)
            continue;
        out += chars.mid(copied, from - copied);
        out += ChatEncoding::toLatin(composed.mid(from, i - from)).remove(u'"');
        copied = i;
    }
    if (copied == 0)
        return composed;
    out += chars.mid(copied);
    return out;
}

// Folded letters and digits, everything else a single blank between words.
QString foldToWords(const QString &text)
{
    const bool ascii = isAscii(text);
    QString source = text;
    if (!ascii) {
        // Dropped before the decomposition, which turns an acute accent into
        // a blank and a mark.
        source.removeIf([](QChar c) { return isApostrophe(c.unicode()); });
        source = alphabetsToLatin(source).normalized(QString::NormalizationForm_KD);  // ASCII is its own NFKD form
    }
    const QStringView chars(source);
    QString out;
    out.reserve(chars.size() + 8);
    bool blank = true;          // no blank at the start
    qsizetype wordStart = 0;    // where the last word of `out` starts
    bool digitsOnly = false;    // that word is all digits
    bool grouped = false;       // and it took a group of three after a separator
    bool keepMarks = false;     // the last letter is of a script that keeps its marks
    bool recompose = false;     // a mark was kept, or Hangul was decomposed
    auto put = [&](char32_t c, bool digit) {
        if (blank) {
            wordStart = out.size();
            digitsOnly = true;
            grouped = false;
        }
        digitsOnly = digitsOnly && digit;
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
    // A minus sign at the start of a number makes another number (-40 is
    // not 40); between letters or digits it is a hyphen ("Catch-22", "3-2").
    auto minusSign = [&](qsizetype at) {
        if (!blank || at + 1 >= chars.size() || !chars[at + 1].isDigit())
            return false;
        put(U'-', true);
        wordStart = out.size();  // digits are grouped after the sign
        return true;
    };
    for (qsizetype i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i].unicode();
        if (c < 0x80) {  // most lines are ASCII, and so is most of the rest
            keepMarks = false;
            if (c >= U'a' && c <= U'z') {
                put(c, false);
            } else if (c >= U'A' && c <= U'Z') {
                put(c - U'A' + U'a', false);
            } else if (c >= U'0' && c <= U'9') {
                put(c, true);
            } else if (c == U'\'' || c == U'`') {
                // an apostrophe joins the letters around it
            } else if (c == U'-' && minusSign(i)) {
            } else if (c == U'&') {
                separator();
                for (const char32_t letter : {U'a', U'n', U'd'})
                    put(letter, false);
                separator();
            } else if (!blank && digitsOnly && (c == U',' || c == U' ') && (grouped || out.size() - wordStart <= 3)
                       && groupOfThree(chars, i + 1)) {
                grouped = true;  // "10 000" and "1,000" are one number
            } else {
                separator();
            }
            continue;
        }
        if (chars[i].isHighSurrogate() && i + 1 < chars.size() && chars[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(chars[i], chars[i + 1]), ++i;
        if (c == U'\u2212' && minusSign(i))
            continue;
        if (isMark(c)) {
            if (keepMarks && !blank) {
                put(c, false);
                recompose = true;
            }
            continue;
        }
        if (isApostrophe(c))
            continue;
        keepMarks = false;
        const char32_t folded = QChar::toCaseFolded(c);
        if (folded == U'\u00DF') {  // full case folding: ß is "ss"
            put(U's', false);
            put(U's', false);
        } else if (QChar::isDigit(folded)) {
            put(U'0' + char32_t(QChar::digitValue(folded)), true);  // digits of any script are the same number
        } else if (QChar::isLetter(folded)) {
            put(folded, false);
            keepMarks = !dropsMarks(QChar::script(folded));
            recompose = recompose || isHangulJamo(folded);
        } else {
            separator();
        }
    }
    if (out.endsWith(u' '))
        out.chop(1);
    // Marks kept on other scripts, and Hangul, go back to their composed
    // letters, so that a typo counts letters as players see them.
    return recompose ? out.normalized(QString::NormalizationForm_C) : out;
}

QStringList normalisedWords(const QString &text)
{
    QStringList words = foldToWords(text).split(u' ', Qt::SkipEmptyParts);
    if (words.size() > 1
        && (words.front() == QLatin1String("the") || words.front() == QLatin1String("a")
            || words.front() == QLatin1String("an")))
        words.removeFirst();
    numbersFromWords(words);
    return words;
}

// The words without the blanks between them, except between two numbers:
// "3 2" is no 32.
QString joinedWords(const QStringList &words)
{
    QString out;
    for (const QString &w : words) {
        if (!out.isEmpty() && out.back().isDigit() && w.front().isDigit())
            out += u' ';
        out += w;
    }
    return out;
}

} // namespace

QString NormaliseAnswer(const QString &text)
{
    return normalisedWords(text).join(u' ');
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

int TyposForgiven(const QString &word)
{
    if (isNumeral(word))
        return 0;
    const auto letters = std::count_if(word.cbegin(), word.cend(), [](QChar c) { return c.isLetter(); });
    return letters >= 12 ? 2 : letters >= 7 ? 1 : 0;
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

void AnswerMatcher::prepare(const QString &stored, MatchMode mode, const ChatEncoding &channel)
{
    if (m_prepared && stored == m_stored && mode == m_mode && channel == m_channel)
        return;
    m_exact.clear();
    m_accepted.clear();
    for (const QString &answer : AcceptedAnswers(stored, mode)) {
        for (const QString &form : {answer, channel.asShown(answer)}) {
            // A question without an answer can never be answered, not even
            // by an empty line.
            if (form.isEmpty())
                continue;
            if (mode == MatchMode::Exact) {
                if (const QString lower = form.toLower(); !m_exact.contains(lower))
                    m_exact << lower;
                continue;
            }
            Accepted a;
            a.words = normalisedWords(form);
            a.lower = form.toLower();
            const bool known = std::any_of(m_accepted.cbegin(), m_accepted.cend(), [&](const Accepted &b) {
                return b.words == a.words && (!a.words.isEmpty() || b.lower == a.lower);
            });
            if (known)
                continue;
            for (const QString &word : std::as_const(a.words))
                a.typos << TyposForgiven(word);
            a.joined = joinedWords(a.words);
            m_accepted.append(a);
        }
    }
    m_stored = stored;
    m_mode = mode;
    m_channel = channel;
    m_prepared = true;
}

AnswerMatcher::Line AnswerMatcher::takeApart(const QString &line, MatchMode mode)
{
    Line taken;
    if (mode == MatchMode::Exact) {
        taken.lower = line.toLower();
        return taken;
    }
    taken.said = normalisedWords(line);
    taken.saidJoined = joinedWords(taken.said);
    taken.trimmedLower = line.trimmed().toLower();
    return taken;
}

bool AnswerMatcher::matches(const QString &stored, MatchMode mode, const QString &line, const ChatEncoding &channel)
{
    return matches(stored, mode, takeApart(line, mode), channel);
}

bool AnswerMatcher::matches(const QString &stored, MatchMode mode, const Line &line, const ChatEncoding &channel)
{
    prepare(stored, mode, channel);
    if (mode == MatchMode::Exact)
        return m_exact.contains(line.lower);
    const QStringList &said = line.said;
    for (const Accepted &a : std::as_const(m_accepted)) {
        if (a.words.isEmpty()) {
            // Nothing but punctuation: only the answer as written will do.
            if (a.lower == line.trimmedLower)
                return true;
            continue;
        }
        if (line.saidJoined == a.joined)
            return true;
        if (said.size() != a.words.size())
            continue;
        bool alike = true;
        for (qsizetype i = 0; alike && i < said.size(); ++i)
            alike = wordsAlike(said[i], a.words[i], a.typos[i]);
        if (alike)
            return true;
    }
    return false;
}
