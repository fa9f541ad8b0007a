#include "Reconnector.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

TEST(ReconnectWaits, DoubleFromFiveSecondsToFiveMinutesWithinTwentyPercent)
{
    const struct
    {
        int attempt;
        int base;
    } cases[] = {{1, 5000}, {2, 10000}, {3, 20000}, {4, 40000}, {5, 80000},
                 {6, 160000}, {7, 300000}, {8, 300000}, {40, 300000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.attempt);
        EXPECT_EQ(Reconnector::waitFor(c.attempt, 0.0), std::min(300000, int(c.base * 0.8)));
        EXPECT_EQ(Reconnector::waitFor(c.attempt, 0.5), c.base);
        // Never beyond the five minutes the operator is promised.
        EXPECT_EQ(Reconnector::waitFor(c.attempt, 0.999999), std::min(300000, int(c.base * 1.2)));
    }
}

class ReconnectorTest : public ::testing::Test
{
protected:
    ReconnectorTest()
        : reconnector({[this] { return enabled; }, [] { return 0.5; }, [this](int ms) { waits << ms; },
                       [this] { ++stops; }, nullptr, [this](int attempt) { attempts << attempt; }})
    {
    }
    bool enabled = true;
    QList<int> waits;
    QList<int> attempts;
    int stops = 0;
    Reconnector reconnector;
};

TEST_F(ReconnectorTest, DropAfterLogonRetriesUntilLoggedOnAgain)
{
    reconnector.disconnected();  // never logged on: the operator's Connect failed
    EXPECT_TRUE(waits.isEmpty());

    reconnector.loggedOn();
    reconnector.disconnected();
    reconnector.disconnected();  // reported twice, waited once
    EXPECT_EQ(waits, QList<int>{5000});
    reconnector.waitOver();
    EXPECT_EQ(attempts, QList<int>{1});
    reconnector.disconnected();  // still down
    reconnector.waitOver();
    reconnector.disconnected();
    EXPECT_EQ(waits, (QList<int>{5000, 10000, 20000}));

    reconnector.waitOver();
    reconnector.loggedOn();      // back: the next drop starts at 5 s again
    reconnector.disconnected();
    EXPECT_EQ(waits.last(), 5000);
}

TEST_F(ReconnectorTest, RefusalsTheOperatorAndTheSettingStopIt)
{
    reconnector.loggedOn();
    reconnector.disconnected();
    reconnector.waitOver();
    reconnector.logonRefused();  // wrong password now: trying again would not help
    reconnector.disconnected();
    EXPECT_EQ(waits.size(), 1);

    reconnector.loggedOn();
    reconnector.disconnected();
    reconnector.stop();          // Disconnect during the wait
    EXPECT_EQ(stops, 1);
    reconnector.waitOver();      // a timer that fires anyway changes nothing
    EXPECT_EQ(attempts, QList<int>{1});

    enabled = false;
    reconnector.loggedOn();
    reconnector.disconnected();
    EXPECT_EQ(waits.size(), 2);
}

} // namespace
