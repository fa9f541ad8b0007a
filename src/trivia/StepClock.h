#pragma once
// The wait before each step of the question cycle, on the channel's clock:
// it runs from the moment the line before it has been heard in full, and
// only while the bot is in its channel. The connection is told all along
// when the game's next line comes, and what it says, so replies leave room
// for it.
#include "GameChannel.h"
#include "QuestionTimer.h"

#include <QStringList>

class StepClock
{
public:
    StepClock(QuestionTimer &timer, GameChannel &channel) : m_timer(timer), m_channel(channel) {}

    // The next step comes `intervalMs` after line `after` has been heard in
    // full (0: a line heard already, or none), and says one of `nextLines`.
    void arm(quint64 after, int intervalMs, const QStringList &nextLines);
    // Line `serial` has been heard in full, or is done with.
    void lineDone(quint64 serial);
    // Line `serial` was dropped unheard: a wait for it is a wait for nothing.
    void lineDropped(quint64 serial);
    // The bot left its channel: a wait in progress starts over once it is
    // back, and no game line is coming until then.
    void channelLeft();
    // Back in the channel, with the line waited for still unheard or not.
    void channelEntered(bool afterUnheard);
    // The next step waits for a player to come in: no line until then.
    void waitForPlayer();
    // No more steps.
    void halt();

    int interval() const { return m_interval; }

private:
    void start();

    QuestionTimer &m_timer;
    GameChannel &m_channel;
    // The timer waits for the channel, or for line m_after to be heard.
    bool m_waits = false;
    quint64 m_after = 0;
    int m_interval = 0;
    QStringList m_nextLines;  // of the coming step
};
