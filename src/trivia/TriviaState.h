#pragma once
#include <QString>

// The game's fields; their names are the ones the operator's documentation
// and the data files speak of.
struct TriviaState
{
    qint16 QuestionNumber = 0;  // 0: no question open
    qint16 QuestionPhase = 0;   // 0 ask, 1-3 hint steps, 4 time-up
    QString HintMask;           // the answer as revealed so far, "-" hidden
    QString CurrentAnswer;      // read when the question was asked
    QString MessageText;        // the last message filled for sending
    int HintLevel = 0;          // letters per hint, minus one (-1 to 3)
    QString TriviaSet;
    QString LastAnswerer;
    qint16 AnswerRow = 0;       // run length of LastAnswerer, minus one
    // The channel has seen the open question (the first piece of its line
    // has left for the server): only from then on can it be answered.
    bool QuestionSeen = false;
    // When QuestionSeen became true, on the game clock's steady count;
    // -1 while it is not known. Answers are timed from here.
    qint64 QuestionSeenMs = -1;
};
