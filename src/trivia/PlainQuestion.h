#pragma once
// A question with one answer, as the set holds it: its hints reveal the
// answer a few letters at a time (in a lenient set letters and digits only),
// and the first line that matches the answer finds all there is.
//
// Balanced hints ([Game] Hints=balanced) reveal letters and digits only, in
// every set, by a share of the answer rather than a count: the three hints
// together show two thirds of them at most, and at least one of an answer
// of two or more; a number's first hint shows only how many digits it has.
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

    // Letters and digits that balanced hints show once hint `hint` (1 to 3)
    // of an answer with `hinted` of them is given; `number`: the answer is
    // digits only.
    static int BalancedShown(int hinted, int hint, bool number);
    static constexpr int kHints = 3;

private:
    MatchMode matchMode() const;
    QString nextBalancedHint();
    bool hidden(qsizetype position) const;
    int drawHiddenPosition();

    const DataFiles &m_files;
    TriviaState &m_state;
    const RandomSource &m_random;
    QString m_question;  // read when it was asked: said again, it says the same
    AnswerMatcher m_matcher;
    // Hints reveal letters and digits only.
    bool m_lettersOnlyHints = false;
    bool m_balanced = false;
    bool m_numberAnswer = false;
    int m_hinted = 0;      // letters and digits of the answer
};
