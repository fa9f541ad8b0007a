#pragma once
// The trivia game of the channel: its state, start and stop, the five-step
// question cycle run by the question timer, the hints, and the handler of
// every chat line (log, ban mark, command hand-off, answer test, scoring,
// awards). No widgets: the window injects the data files, the timer, the
// bot's voice, the chat log and the random source, and forwards events.
#include "CommandInterpreter.h"
#include "DataFiles.h"
#include "QuestionOrder.h"

#include <QString>
#include <functional>

class QuestionTimer;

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
};

class TriviaGame : private CommandHost
{
public:
    using SendFunction = std::function<void(const QString &text)>;
    // First piece and its colour, second piece and its colour (0x00BBGGRR).
    using ChatLogFunction = std::function<void(const QString &first, quint32 firstColour,
                                               const QString &second, quint32 secondColour)>;
    // Uniform 0 <= r < 1.
    using RandomSource = std::function<double()>;

    static constexpr int kStartDelayMs = 5000;
    static constexpr int kAfterAnswerDelayMs = 15000;
    static constexpr quint32 kYellow = 0x00FFFF;
    static constexpr quint32 kWhite = 0xFFFFFF;

    TriviaGame(const DataFiles &files, QuestionTimer &timer, SendFunction send,
               ChatLogFunction addChat, RandomSource random);

    void StartTrivia(const QString &setName) override;
    void StopTrivia() override;

    // Start Trivia menu item, after its prompt: the entered text becomes the
    // set at once, the game starts only when that set exists. Returns
    // whether it started.
    bool startFromMenu(const QString &promptResult);

    // One tick of the question timer.
    void tick();
    void SendHint();
    QString BuildHint();

    // The connection's talk event.
    void UserTalk(const QString &name, quint32 flags, const QString &text, quint32 ping, quint32 n);

    // Whispers of listed users go here too; its start and stop reach this game.
    CommandInterpreter &interpreter() { return m_interpreter; }

    const TriviaState &state() const { return m_state; }
    TriviaState &state() { return m_state; }

private:
    void Send(const QString &text) override;
    void sendUnlessEmpty();
    void askQuestion();
    void hintStep();
    void timeUp();
    void countAnswer(const QString &name);
    int drawHiddenPosition();

    const DataFiles &m_files;
    QuestionTimer &m_timer;
    SendFunction m_send;
    ChatLogFunction m_addChat;
    RandomSource m_random;
    QuestionOrder m_order;  // sets with Order=shuffle
    CommandInterpreter m_interpreter;
    TriviaState m_state;
};

// Nearest whole number, a half going to the even neighbour.
qint64 RoundHalfEven(double value);

// Letters each hint reveals, minus one, for an answer of `length` characters.
int HintLevelFor(qsizetype length);
