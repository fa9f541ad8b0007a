#pragma once
// The clock of the question cycle. The game only sets an interval and an
// enabled flag; who ticks (the window's QTimer, or a test's virtual clock)
// is the owner's business. Setting an interval or enabling starts the wait
// afresh, so the next tick is one full interval after that call.
#include <QPointer>
#include <QTimer>

class QuestionTimer
{
public:
    virtual ~QuestionTimer() = default;
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    // Milliseconds until the next tick, -1 while disabled. A timer that
    // cannot tell says a full interval.
    virtual int remainingMs() const { return isEnabled() ? interval() : -1; }
};

// Drives a QTimer (the main window's tmrMain). Connecting its timeout to
// TriviaGame::tick is left to the window.
// A timer that only keeps its settings and never ticks by itself: for
// driving the game by hand, one tick() at a time.
class ManualQuestionTimer : public QuestionTimer
{
public:
    void setInterval(int ms) override { m_interval = ms; }
    int interval() const override { return m_interval; }
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    bool isEnabled() const override { return m_enabled; }

private:
    int m_interval = 0;
    bool m_enabled = false;
};

class QTimerQuestionTimer : public QuestionTimer
{
public:
    explicit QTimerQuestionTimer(QTimer *timer);

    void setInterval(int ms) override;
    int interval() const override;
    void setEnabled(bool enabled) override;
    bool isEnabled() const override;
    int remainingMs() const override;

private:
    QPointer<QTimer> m_timer;
};
