#pragma once
// A kind of question: how it is asked, what its next hint shows, what a
// chat line does to it and what its end tells. The game keeps the cycle
// (its steps and their timing, the lines, scoring, the events) and asks the
// open question's kind at each step, as it tells its listeners; a new kind
// comes in through MakeQuestion without touching the cycle.
#include "ChatEncoding.h"
#include "DataFiles.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

struct TriviaState;

// Uniform 0 <= r < 1.
using RandomSource = std::function<double()>;

// What a chat line did to the open question: a kind with several answers
// stays open until the last of them is found.
enum class Heard { Nothing, AnswerFound, AllFound };

// A line the kind has the game say: its template and the placeholders the
// kind fills, in the order they are replaced.
struct KindLine
{
    QString key;
    Replacements replacements;
};

class QuestionKind
{
public:
    QuestionKind(QString set, int number) : m_set(std::move(set)), m_number(number) {}
    virtual ~QuestionKind() = default;
    QuestionKind(const QuestionKind &) = delete;
    QuestionKind &operator=(const QuestionKind &) = delete;

    const QString &set() const { return m_set; }
    int number() const { return m_number; }

    // The *question* of the line that asks it.
    virtual QString question() const = 0;
    // The question has been said, first or again: its hints start afresh.
    virtual void said() = 0;
    // The *hint* of its next hint line; may draw random numbers.
    virtual QString nextHint() = 0;
    // The next hint with everything it could show shown: no draw can make
    // the line longer.
    virtual QString widestHint() const = 0;
    virtual Heard hear(const QString &line, const ChatEncoding &channel) = 0;
    // The *answer* the lines that end it tell (time up, an answer found).
    virtual QString shownAnswer() const = 0;

    // The line that asks it: "Question" with its *question*.
    virtual KindLine asking() const;
    // The line that tells the answer just heard, between the *user* and
    // the *score* the game fills: "UserAnswer" with its *answer*.
    virtual KindLine found() const;
    // The line of its time-up: "TimeUp" with its *answer*.
    virtual KindLine timeUp() const;
    // Whether its answers count in the runs of answers in a row: a find
    // among several answers neither starts, extends nor ends one.
    virtual bool makesRuns() const { return true; }
    // Its answers as a find names them, when it has several to find; none
    // for one whose first right line ends it.
    virtual QStringList answersToFind() const { return {}; }

private:
    QString m_set;
    int m_number;
};

// The kind of question `number` of `set`, asked in a channel whose lines go
// out in `encoding`; it keeps its hints in `state`, which must outlive it,
// as must `random`.
std::unique_ptr<QuestionKind> MakeQuestion(const DataFiles &files, TriviaState &state, const QString &set, int number,
                                           const RandomSource &random, const ChatEncoding &encoding);

// Why question `number` of `set` cannot be played, for the operator's log
// ("" when it can): a Kind the game does not know, a KAOS answer list with an
// empty answer or more than kMaxKaosAnswers, a scramble of fewer than three
// letters and digits or one that no shuffle changes on the wire of
// `encoding`. The game draws another.
QString UnplayableReason(const DataFiles &files, const QString &set, int number, const ChatEncoding &encoding);

// Every line asking a question of `set` may say (question `known` alone when
// the next one is known and playable), each as wide as it can come out.
QStringList AskingLines(const DataFiles &files, const QString &set, std::optional<qint16> known);

// Nearest whole number, a half going to the even neighbour.
qint64 RoundHalfEven(double value);

// Letters each hint reveals, minus one, for an answer of `length` characters.
int HintLevelFor(qsizetype length);
