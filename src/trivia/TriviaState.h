#pragma once
#include <QString>
#include <QStringList>

// The question open now, whole: what the cycle, the kinds and the pay read
// of it, and what resume.ini keeps of it. Everything in it counts from what
// the channel heard, never from what was only queued.
struct OpenQuestion
{
    qint16 QuestionNumber = 0;  // 0: no question open
    qint16 QuestionPhase = 0;   // 0 ask, 1-3 hint steps, 4 time-up
    // Hint lines of it the server has read since it was last asked: a hint
    // still queued, taken back or refused shows nobody anything, and the
    // points pay by these alone.
    int HintsHeard = 0;
    // Its answers found, each as the answer list shows it: a question with
    // several answers pays each once, across a leave and a restart too.
    QStringList Finds;
    // When the channel first heard it, on the game clock's steady count; -1
    // while it has not (or not since it was asked again). Only a question
    // heard can be answered, and answers are timed from here.
    qint64 HeardAtMs = -1;

    bool heard() const { return HeardAtMs >= 0; }
};

// The game's fields; their names are the ones the operator's documentation
// and the data files speak of.
struct TriviaState : OpenQuestion
{
    QString HintMask;           // the answer as revealed so far, "-" hidden
    QString CurrentAnswer;      // read when the question was asked
    QString MessageText;        // the last message filled for sending
    int HintLevel = 0;          // letters per hint, minus one (-1 to 3)
    QString TriviaSet;
    QString LastAnswerer;
    qint16 AnswerRow = 0;       // run length of LastAnswerer, minus one

    OpenQuestion &open() { return *this; }
    const OpenQuestion &open() const { return *this; }
};
