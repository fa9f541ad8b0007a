#pragma once
// One game on a virtual clock, for the tests of the game's rules: everything
// it sends is kept as "<virtual ms> <text>", every random number it draws
// comes from `draws` (or, once they are out, from `randomEngine` when one is
// set), and each test fills the program folder in its own SetUp.
#include "FakeGameClock.h"
#include "FakeQuestionTimer.h"
#include "PlayerStats.h"
#include "ProgramDir.h"
#include "TriviaGame.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <utility>

class GameOnAVirtualClock : public ::testing::Test
{
protected:
    GameOnAVirtualClock() { m_timer.onTick = [this] { m_game.tick(); }; }

    void TearDown() override { EXPECT_TRUE(draws.isEmpty()) << "unused random numbers"; }

    double nextDraw()
    {
        if (!draws.isEmpty())
            return draws.takeFirst();
        if (randomEngine)
            return std::uniform_real_distribution<double>(0.0, 1.0)(*randomEngine);
        ADD_FAILURE() << "the game drew more random numbers than the script holds";
        return 0.0;
    }

    void say(qint64 at, const QString &name, const QString &text)
    {
        m_timer.advanceTo(at);
        m_game.UserTalk(name, 0x10, text, 0, 0);
    }

    // Takes the lines sent so far.
    QStringList takeSent() { return std::exchange(sent, {}); }

    QStringList sent;
    QList<std::tuple<QString, quint32, QString, quint32>> chatLog;
    QList<double> draws;
    std::mt19937 *randomEngine = nullptr;

    ProgramDir m_dir;
    DataFiles m_files{m_dir.path()};
    FakeQuestionTimer m_timer;
    FakeGameClock m_clock{[this] { return m_timer.now(); }};
    ImmediateChannel m_channel{
        [this](const QString &text, const LineOrigin &) { sent << QString::number(m_timer.now()) + " " + text; }};
    TriviaGame m_game{
        m_files, m_timer, m_channel,
        [this](const QString &a, quint32 ac, const QString &b, quint32 bc) { chatLog << std::make_tuple(a, ac, b, bc); },
        [this] { return nextDraw(); }, m_clock};
};
