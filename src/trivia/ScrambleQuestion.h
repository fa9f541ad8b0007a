#pragma once
// A question asked as its answer's letters shuffled (Kind=scramble): the
// letters and digits of each word change places, in lower case, blanks and
// punctuation staying where they are, and never all in the answer's own
// order as the channel writes them; the question's text, if the set has
// one, goes with it as a clue.
// Its hints, its answers and its end are a plain question's.
#include "PlainQuestion.h"

class ScrambleQuestion : public PlainQuestion
{
public:
    // `encoding`: what the channel's lines go out in.
    ScrambleQuestion(const DataFiles &files, TriviaState &state, QString set, int number, const RandomSource &random,
                     const ChatEncoding &encoding);

    // Drawn once, when it is made: asked again, it shows the same letters.
    KindLine asking() const override { return askingLine(m_clue, m_scramble); }

    static KindLine askingLine(const QString &clue, const QString &scramble);
    // What every scramble of `shown` is a shuffle of: `shown` in lower case,
    // as wide as any of them in every encoding.
    static QString Letters(const QString &shown);
    // Shuffles with `random`; when the draws leave the line's bytes in
    // `encoding` as the answer's, the first word that can change turns until
    // they differ instead.
    static QString Scramble(const QString &shown, const RandomSource &random, const ChatEncoding &encoding);
    // Why `shown` makes no scramble in `encoding`, "" when it does.
    static QString Unplayable(const QString &shown, const ChatEncoding &encoding);
    static constexpr int kFewestLetters = 3;

private:
    QString m_clue;
    QString m_scramble;
};
