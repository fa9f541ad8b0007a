#pragma once
// What happens to the game's questions, for the parts that follow the game
// without running it (skip votes, statistics, reports, the Scores window).
// The game calls its listeners in the order they were added, after its own
// state has moved on.
#include <QDateTime>
#include <QString>

#include <functional>

struct AskedQuestion
{
    QString set;
    int number = 0;
    QString text;  // as the set holds it
};

struct CorrectAnswer
{
    QString user;         // as the server spelled the name
    int run = 1;          // answers in a row, as the run awards count them; 0: it makes no run
    qint64 answerMs = -1; // from the moment the channel had the question; -1 unknown
    QDateTime when;       // local time
    int points = 1;       // paid for it, as the score table counts them
};

class GameListener
{
public:
    virtual ~GameListener() = default;
    // A new question: said, or waiting to be said.
    virtual void questionAsked(const AskedQuestion &) {}
    virtual void questionAnswered(const CorrectAnswer &) {}
    // One of the answers of a question that has several, which stays open:
    // its finder is paid as for an answer that ends one.
    virtual void answerFound(const CorrectAnswer &) {}
    virtual void questionTimedOut() {}
    // Ended early, with its answer told (Skip Question, a passing vote).
    virtual void questionSkipped() {}
    // Ended with no winner and nothing told: the game stopped or started
    // again with it open.
    virtual void questionDropped() {}
    virtual void gameStopped() {}
};

// Calls `wrote` after each event at which the game has written its files:
// the score table at an answer, the statistics when the next question is
// asked and when the game stops. Added after the game's own listeners, so
// the statistics are on disk by then.
class GameWrites : public GameListener
{
public:
    explicit GameWrites(std::function<void()> wrote) : m_wrote(std::move(wrote)) {}
    void questionAsked(const AskedQuestion &) override { m_wrote(); }
    void questionAnswered(const CorrectAnswer &) override { m_wrote(); }
    void answerFound(const CorrectAnswer &) override { m_wrote(); }
    void gameStopped() override { m_wrote(); }

private:
    std::function<void()> m_wrote;
};
