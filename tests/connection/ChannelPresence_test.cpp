// Keeping the bot in its home channel, against a recording stand-in of the
// component whose events the test plays; the waits run on a virtual clock.
#include "ChannelPresence.h"
#include "RecordingBot.h"
#include "VirtualScheduler.h"

#include <gtest/gtest.h>

namespace {

using State = ChannelPresence::State;

class PresenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bot.setHomeChannel("Trivia");
        QObject::connect(&presence, &ChannelPresence::note, [this](const QString &t) { log << t; });
        emit bot.LoggedOn("TriviaBot", "PXES");
        enter();
    }
    void enter() { emit bot.HomeChannelEntered(); }
    void kick() { emit bot.MovedFromHome("The Void", "TriviaBot has been kicked by op."); }
    void refuse() { emit bot.HomeJoinRefused("You are banned from that channel."); }
    int joins() const { return int(bot.calls.count("JoinHomeChannel")); }
    // Moves the clock to the next join and returns when it came.
    qint64 nextJoin()
    {
        const int before = joins();
        while (joins() == before && clock.runNext()) {
        }
        return clock.now();
    }

    RecordingBot bot;
    VirtualScheduler clock;
    ChannelPresence presence{bot, clock};
    QStringList log;
};

TEST(PresenceWaits, GrowWithEachMoveAndEachRefusal)
{
    const int moves[] = {5000, 30000, 120000, 600000, 600000, 600000};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ChannelPresence::moveWait(i + 1), moves[i]) << "move " << i + 1;
    const int refusals[] = {60000, 120000, 240000, 480000, 960000, 1800000, 1800000};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(ChannelPresence::refusalWait(i + 1), refusals[i]) << "refusal " << i + 1;
}

TEST_F(PresenceTest, AKickBringsAJoinAfterFiveSecondsAndTheLogSaysWhy)
{
    kick();
    EXPECT_EQ(presence.state(), State::Moved);
    EXPECT_EQ(presence.nextTryMs(), 5000);
    EXPECT_EQ(log.last(), "BNET: TriviaBot has been kicked by op. Joining Trivia again in 5 s.");
    clock.advance(4999);
    EXPECT_EQ(joins(), 0);
    clock.advance(1);
    EXPECT_EQ(joins(), 1);
    EXPECT_EQ(presence.nextTryMs(), -1) << "the join waits for its answer";
    enter();
    EXPECT_EQ(presence.state(), State::Home);
    EXPECT_EQ(clock.waiting(), 1) << "only the ten minutes that settle the count";
}

// A channel that kicks the bot at every return gets a join every 10 min
// at most from the fourth kick on; ten quiet minutes start the waits over.
TEST_F(PresenceTest, RepeatedKicksMakeTheWaitsGrowAndTenQuietMinutesStartThemOver)
{
    QList<qint64> waits;
    for (int i = 0; i < 6; ++i) {
        kick();
        const qint64 from = clock.now();
        waits << nextJoin() - from;
        enter();
    }
    EXPECT_EQ(waits, (QList<qint64>{5000, 30000, 120000, 600000, 600000, 600000}));

    clock.advance(ChannelPresence::kSettledMs);
    kick();
    EXPECT_EQ(presence.nextTryMs(), 5000);
    // Nine minutes are not ten.
    clock.advance(5000);
    enter();
    clock.advance(ChannelPresence::kSettledMs - 60000);
    kick();
    EXPECT_EQ(presence.nextTryMs(), 30000);
}

// Banned, then unbanned five minutes later: joins about 5 s, 1 min, 3 min
// and 7 min after the ban, and home at the last.
TEST_F(PresenceTest, ABanIsTriedWithWaitsFromAMinuteDoublingUntilLiftedThenTheCountStartsOver)
{
    kick();  // a ban moves the bot to The Void as a kick does
    QList<qint64> tries;
    for (int i = 0; i < 4; ++i) {
        tries << nextJoin();
        if (clock.now() < 5 * 60000) {
            refuse();
            EXPECT_EQ(presence.state(), State::Refused);
            EXPECT_TRUE(log.last().startsWith("BNET: Trivia refused the bot: You are banned from that channel. "
                                              "Next try in "))
                << qPrintable(log.last());
        }
    }
    EXPECT_EQ(tries, (QList<qint64>{5000, 65000, 185000, 425000}));
    enter();
    EXPECT_EQ(presence.state(), State::Home);
    kick();
    nextJoin();
    refuse();
    EXPECT_EQ(presence.nextTryMs(), 60000) << "refusals count from one again";
}

// A ban never lifted: one try every 30 min at most, for as long as it runs.
TEST_F(PresenceTest, ABanNeverLiftedIsTriedEveryHalfHourAtMost)
{
    kick();
    nextJoin();
    qint64 last = clock.now();
    for (int i = 0; i < 12; ++i) {
        refuse();
        const qint64 at = nextJoin();
        EXPECT_LE(at - last, 30 * 60000);
        if (i >= 5) {
            EXPECT_EQ(at - last, 30 * 60000);
        }
        last = at;
    }
}

TEST_F(PresenceTest, AJoinLeftUnansweredCountsAsRefusedAndGoingOfflineStopsTheTries)
{
    kick();
    nextJoin();
    clock.advance(ChannelPresence::kJoinAnswerMs);
    EXPECT_EQ(presence.state(), State::Refused);
    EXPECT_EQ(presence.nextTryMs(), 60000);
    EXPECT_TRUE(log.last().contains("The server did not answer the join.")) << qPrintable(log.last());

    emit bot.ServerDisconnected();
    EXPECT_EQ(presence.state(), State::Offline);
    EXPECT_EQ(clock.waiting(), 0);
    clock.advance(3600000);
    EXPECT_EQ(joins(), 1);
}

TEST(WaitTextTest, SecondsUnderTwoMinutesThenWholeMinutes)
{
    EXPECT_EQ(WaitText(5000), "5 s");
    EXPECT_EQ(WaitText(4001), "5 s");
    EXPECT_EQ(WaitText(62500), "63 s");
    EXPECT_EQ(WaitText(119001), "120 s");
    EXPECT_EQ(WaitText(120000), "2 min");
    EXPECT_EQ(WaitText(209999), "3 min");
    EXPECT_EQ(WaitText(240000), "4 min");
}

} // namespace
