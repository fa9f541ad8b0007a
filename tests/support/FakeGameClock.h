#pragma once
// A game clock a test sets: a fixed local date and time, and a steady count
// that follows whatever virtual time the test gives it.
#include "GameClock.h"

#include <functional>

class FakeGameClock : public GameClock
{
public:
    explicit FakeGameClock(std::function<qint64()> steady = {}) : m_steady(std::move(steady)) {}

    QDateTime localTime() const override { return local; }
    qint64 steadyMs() const override { return m_steady ? m_steady() : 0; }

    QDateTime local{QDate(2026, 12, 17), QTime(20, 15, 30)};

private:
    std::function<qint64()> m_steady;
};
