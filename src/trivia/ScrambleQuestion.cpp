/*
 * Makes the scrambled line once, in the constructor: the shown answer is lowered, split into runs
 * of letters and digits, and each run is shuffled within its own bounds. The result is compared
 * with the answer as encoded bytes, not as characters, and a word is rotated if the two match.
 * Unplayable applies the same lowering, word split and byte test to an answer without drawing
 * anything.
 */
#include "ScrambleQuestion.h"
#include "AnswerMatch.h"
#include "DataFiles.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The words of the answer: runs of letters and digits, [begin, end).
QList<std::pair<qsizetype, qsizetype>> words(const QString &text)
{
    QList<std::pair<qsizetype, qsizetype>> found;
    for (qsizetype i = 0; i < text.size();) {
        if (!IsHintedCharacter(text[i])) {
            ++i;
            continue;
        }
        const qsizetype begin = i;
        while (i < text.size() && IsHintedCharacter(text[i]))
            ++i;
        // "ab, c" gives {0, 2} and {4, 5}; the end is one past the last character.
        found.append({begin, i});
    }
    return found;
}

// Players see the letters as the channel writes them: two letters that go
// out as the same bytes ("ı" and "i" in Windows-1252) trade places unseen.
bool canChange(const QString &text, std::pair<qsizetype, qsizetype> word, const ChatEncoding &encoding)
{
    const QByteArray first = encoding.encode(QString(text[word.first]));
    for (qsizetype i = word.first + 1; i < word.second; ++i)
        if (encoding.encode(QString(text[i])) != first)
            return true;
    return false;
}

} // namespace

// The base takes `set` by move, so the clue is looked up through this->set(), not the parameter.
ScrambleQuestion::ScrambleQuestion(const DataFiles &files, TriviaState &state, QString set, int number,
                                   const RandomSource &random, const ChatEncoding &encoding)
    : PlainQuestion(files, state, std::move(set), number, random),
      m_clue(files.storedQuestion(this->set(), number)),
      m_scramble(Scramble(shownAnswer(), random, encoding))
{
}

KindLine ScrambleQuestion::askingLine(const QString &clue, const QString &scramble)
{
    return {QStringLiteral("Scramble"), {{QStringLiteral("*scramble*"), scramble}, {QStringLiteral("*question*"), clue}}};
}

QString ScrambleQuestion::Letters(const QString &shown)
{
    // Lowering one character at a time keeps length and positions, where lowering the whole string
    // may expand a character.
    QString letters = shown;
    for (QChar &c : letters)
        c = c.toLower();
    return letters;
}

QString ScrambleQuestion::Scramble(const QString &shown, const RandomSource &random, const ChatEncoding &encoding)
{
    const QString letters = Letters(shown);
    QString scramble = letters;
    const auto runs = words(letters);
    for (const auto &[begin, end] : runs) {
        for (qsizetype i = end - 1; i > begin; --i) {
            const double r = random ? random() : 0.0;
            // A Fisher-Yates step: with begin 4, i 6 and r 0.5 the offset is floor(1.5) = 1, so j
            // is 5. The bound keeps j inside the word even for an r of 1 or more.
            const qsizetype j = begin + qBound(qsizetype(0), qsizetype(std::floor(r * double(i - begin + 1))), i - begin);
            std::swap(scramble[i], scramble[j]);
        }
    }
    const QByteArray answer = encoding.encode(letters);
    if (encoding.encode(scramble) != answer)
        return scramble;
    // A rotation changes a word that holds two letters of different bytes;
    // the first turn that shows on the wire is taken.
    for (const auto &word : runs) {
        if (!canChange(scramble, word, encoding))
            continue;
        QString turned = scramble;
        // One turn fewer than the word's length, as a full circle brings back the start: "aab"
        // becomes "aba" on the first turn.
        for (qsizetype turn = 1; turn < word.second - word.first; ++turn) {
            std::rotate(turned.begin() + word.first, turned.begin() + word.first + 1, turned.begin() + word.second);
            if (encoding.encode(turned) != answer)
                return turned;
        }
    }
    return scramble;
}

QString ScrambleQuestion::Unplayable(const QString &shown, const ChatEncoding &encoding)
{
    const QString letters = Letters(shown);
    int hinted = 0;
    for (QChar c : letters)
        hinted += IsHintedCharacter(c) ? 1 : 0;
    if (hinted < kFewestLetters)
        return QStringLiteral("its scramble would have fewer than %1 letters").arg(kFewestLetters);
    // Enough letters are not enough: "aa bb" has four, but letters never cross words, so no
    // shuffle shows.
    for (const auto &word : words(letters))
        if (canChange(letters, word, encoding))
            return QString();
    return QStringLiteral("no shuffle of its letters changes them");
}
