#pragma once
// Rounds without repeats: every question of a set once, in a random order,
// then a new random order. The game keeps the round on disk (SavedRound) and
// hands it back after a restart.
#include "DataFiles.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QuestionOrder
{
public:
    // Uniform 0 <= r < 1.
    using RandomSource = std::function<double()>;

    explicit QuestionOrder(RandomSource random);

    // The next question number, 1 to `count`, of the round of `setName`
    // (always 1 for a count below 1). Another set or another count than the
    // round was drawn for starts a new round.
    qint16 next(const QString &setName, int count);
    // What next() will return, when that is known without a draw: the round
    // is of this set and count and not at its end.
    std::optional<qint16> upcoming(const QString &setName, int count) const;

    // The set the round belongs to; empty before the first question.
    const QString &setName() const { return m_setName; }
    // The round as it stands, for keeping.
    SavedRound saved() const;
    // Goes on with a kept round of `setName`, when it was drawn for `count`
    // questions and holds each of them at most once. False, changing
    // nothing, for one that does not fit.
    bool resume(const QString &setName, int count, const SavedRound &round);

private:
    void shuffle(int count);
    // Index from 0 to `bound` - 1, whatever the random source returns.
    int draw(int bound);

    RandomSource m_random;
    QString m_setName;
    std::vector<qint16> m_round;
    size_t m_position = 0;
    qint16 m_last = 0;  // the last number handed out, 0 before the first
};
