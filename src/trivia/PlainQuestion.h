#pragma once
// A question with one answer, as the set holds it: its hints reveal the
// answer a few letters at a time (in a lenient set letters and digits only),
// and the first line that matches the answer finds all there is.
#include "AnswerMatch.h"
#include "QuestionKind.h"
#include "TriviaState.h"

class PlainQuestion : public QuestionKind
{
public:
    PlainQuestion(const DataFiles &files, TriviaState &state, QString set, int number, const RandomSource &random);

    QString question() const override { return m_question; }
    void said() override;
    QString nextHint() override;
    QString widestHint() const override;
    Heard hear(const QString &line, const ChatEncoding &channel) override;
    QString shownAnswer() const override;

private:
    MatchMode matchMode() const;
    bool hidden(qsizetype position) const;
    int drawHiddenPosition();

    const DataFiles &m_files;
    TriviaState &m_state;
    const RandomSource &m_random;
    QString m_question;  // read when it was asked: said again, it says the same
    AnswerMatcher m_matcher;
    // Hints reveal letters and digits only.
    bool m_lettersOnlyHints = false;
};
