#pragma once
// The time as the game and the commands see it: the local date and time,
// which name the periods of the statistics and stamp the reports, and a
// steady count of milliseconds that no change of the system clock moves,
// which times the answers. Tests put a virtual clock here.
#include <QDateTime>
#include <QElapsedTimer>

class GameClock
{
public:
    virtual ~GameClock() = default;
    virtual QDateTime localTime() const = 0;
    virtual qint64 steadyMs() const = 0;
};

// The system's clocks.
class SystemGameClock : public GameClock
{
public:
    QDateTime localTime() const override { return QDateTime::currentDateTime(); }
    qint64 steadyMs() const override { return m_started.elapsed(); }

    static const SystemGameClock &instance()
    {
        static const SystemGameClock clock;
        return clock;
    }

private:
    SystemGameClock() { m_started.start(); }
    QElapsedTimer m_started;
};
