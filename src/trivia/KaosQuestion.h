#pragma once
// A question with several answers to find (Kind=kaos): its answer lists
// them separated by ";", each with its own alternatives separated by "|"
// in any set ("John Lennon|Lennon; Paul McCartney|McCartney"), each matched
// as a plain answer is in the set's mode. Every answer found pays its
// finder and the question stays open until the last one is found or time is
// up; an answer found already counts for nobody. Its finds make no runs.
// What has been found is the open question's (TriviaState::Finds), so it
// outlives the kind: a question asked again, or resumed, pays no find twice.
//
// Its hints show every answer: those found in full, the others masked, the
// first letters of each word showing, one more each hint but never more
// than half of the word. The answers are read when it is made: an edit of
// the set counts from the next question.
#include "AnswerMatch.h"
#include "QuestionKind.h"

#include <QList>

class KaosQuestion : public QuestionKind
{
public:
    KaosQuestion(const DataFiles &files, TriviaState &state, QString set, int number);

    QString question() const override { return m_question; }
    void said() override;
    QString nextHint() override;
    QString widestHint() const override;
    Heard hear(const QString &line, const ChatEncoding &channel) override;
    // Every answer, found or not.
    QString shownAnswer() const override;

    KindLine asking() const override { return askingLine(m_question, int(m_answers.size())); }
    // KaosFound: the *answer* found last, and the answers *left*.
    KindLine found() const override;
    // KaosMissed: the answers nobody found.
    KindLine timeUp() const override;
    bool makesRuns() const override { return false; }
    QStringList answersToFind() const override;

    static KindLine askingLine(const QString &question, int count);
    // The answers of a stored list, each as its alternatives without the
    // blanks around them; an answer without one is empty.
    static QList<QStringList> Answers(const QString &stored);
    // Why a list of more than one answer cannot be played, "" when it can.
    static QString Unplayable(const QString &stored);
    static constexpr int kMaxAnswers = 20;

private:
    struct Answer
    {
        QStringList alternatives;  // the first is the one shown
        QList<AnswerMatcher> matchers;  // one for each alternative
    };

    // Which answers the open question's finds have found.
    QList<bool> foundFlags() const;
    QString masked(int hint) const;
    QString join(bool foundToo) const;

    TriviaState &m_state;
    QString m_question;
    MatchMode m_mode;
    QList<Answer> m_answers;
    int m_lastFound = -1;
};
