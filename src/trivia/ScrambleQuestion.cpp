#include "ScrambleQuestion.h"
#include "AnswerMatch.h"
#include "DataFiles.h"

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
        found.append({begin, i});
    }
    return found;
}

bool canChange(const QString &text, std::pair<qsizetype, qsizetype> word)
{
    for (qsizetype i = word.first + 1; i < word.second; ++i)
        if (text[i] != text[word.first])
            return true;
    return false;
}

} // namespace

ScrambleQuestion::ScrambleQuestion(const DataFiles &files, TriviaState &state, QString set, int number,
                                   const RandomSource &random)
    : PlainQuestion(files, state, std::move(set), number, random),
      m_clue(files.storedQuestion(this->set(), number)),
      m_scramble(Scramble(shownAnswer(), random))
{
}

KindLine ScrambleQuestion::askingLine(const QString &clue, const QString &scramble)
{
    return {QStringLiteral("Scramble"), {{QStringLiteral("*scramble*"), scramble}, {QStringLiteral("*question*"), clue}}};
}

QString ScrambleQuestion::Letters(const QString &shown)
{
    QString letters = shown;
    for (QChar &c : letters)
        c = c.toLower();
    return letters;
}

QString ScrambleQuestion::Scramble(const QString &shown, const RandomSource &random)
{
    const QString letters = Letters(shown);
    QString scramble = letters;
    const auto runs = words(letters);
    for (const auto &[begin, end] : runs) {
        for (qsizetype i = end - 1; i > begin; --i) {
            const double r = random ? random() : 0.0;
            const qsizetype j = begin + qBound(qsizetype(0), qsizetype(std::floor(r * double(i - begin + 1))), i - begin);
            std::swap(scramble[i], scramble[j]);
        }
    }
    if (scramble != letters)
        return scramble;
    // A rotation by one changes every word that holds two different letters.
    for (const auto &word : runs) {
        if (!canChange(scramble, word))
            continue;
        const QChar first = scramble[word.first];
        for (qsizetype i = word.first; i + 1 < word.second; ++i)
            scramble[i] = scramble[i + 1];
        scramble[word.second - 1] = first;
        break;
    }
    return scramble;
}

QString ScrambleQuestion::Unplayable(const QString &shown)
{
    const QString letters = Letters(shown);
    int hinted = 0;
    for (QChar c : letters)
        hinted += IsHintedCharacter(c) ? 1 : 0;
    if (hinted < kFewestLetters)
        return QStringLiteral("its scramble would have fewer than %1 letters").arg(kFewestLetters);
    for (const auto &word : words(letters))
        if (canChange(letters, word))
            return QString();
    return QStringLiteral("no shuffle of its letters changes them");
}
