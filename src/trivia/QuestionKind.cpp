#include "QuestionKind.h"
#include "PlainQuestion.h"

#include <cmath>

std::unique_ptr<QuestionKind> MakeQuestion(const DataFiles &files, TriviaState &state, const QString &set, int number,
                                           const RandomSource &random)
{
    return std::make_unique<PlainQuestion>(files, state, set, number, random);
}

qint64 RoundHalfEven(double value)
{
    const double down = std::floor(value);
    const double rest = value - down;
    qint64 result = static_cast<qint64>(down);
    if (rest > 0.5 || (rest == 0.5 && (result % 2) != 0))
        ++result;
    return result;
}

int HintLevelFor(qsizetype length)
{
    if (length >= 16)
        return 3;
    if (length >= 11)
        return 2;
    if (length >= 6)
        return 1;
    if (length >= 4)
        return 0;
    return -1;
}
