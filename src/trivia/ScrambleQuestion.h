#pragma once
// A question asked as its answer's letters shuffled (Kind=scramble): the
// letters and digits of each word change places, in lower case, blanks and
// punctuation staying where they are, and never all in the answer's own
// order; the question's text, if the set has one, goes with it as a clue.
// Its hints, its answers and its end are a plain question's.
#include "PlainQuestion.h"

class ScrambleQuestion : public PlainQuestion
{
public:
    ScrambleQuestion(const DataFiles &files, TriviaState &state, QString set, int number, const RandomSource &random);

    // Drawn once, when it is made: asked again, it shows the same letters.
    KindLine asking() const override { return askingLine(m_clue, m_scramble); }

    static KindLine askingLine(const QString &clue, const QString &scramble);
    // What every scramble of `shown` is a shuffle of: `shown` in lower case,
    // as wide as any of them in every encoding.
    static QString Letters(const QString &shown);
    // Shuffles with `random`; when the draws leave every letter in place,
    // the first word that can change turns by one letter instead.
    static QString Scramble(const QString &shown, const RandomSource &random);
    // Why `shown` makes no scramble, "" when it does.
    static QString Unplayable(const QString &shown);
    static constexpr int kFewestLetters = 3;

private:
    QString m_clue;
    QString m_scramble;
};
