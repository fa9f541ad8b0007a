#pragma once
// Runs of right answers in a row, by one player: the game's LastAnswerer
// and AnswerRow. A question that makes no runs (a find among several
// answers) neither starts, extends nor ends one.
#include "TriviaState.h"

class AnswerRuns
{
public:
    explicit AnswerRuns(TriviaState &state) : m_state(state) {}

    // `name` answered a question that makes runs: the length of their run now.
    int answered(const QString &name);
    // A question that makes runs ended unanswered: the run drops back to one
    // answer, and the last answerer keeps it going with the next question.
    void unanswered() { m_state.AnswerRow = 0; }

private:
    TriviaState &m_state;
};
