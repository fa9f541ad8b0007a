#include "SkipVotes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr qint64 kMinute = 60 * 1000;

// Votes on an open question, with everyone who speaks in the channel and
// allowed to vote unless a test says otherwise.
class SkipVotesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        roster.entered("TriviaBot");
        roster.add("TriviaBot");
        votes.questionAsked({"trivia", 1, "Q?"});
    }

    void speak(const QString &name, qint64 ms, bool inChannel = true)
    {
        if (inChannel)
            roster.add(name);
        votes.spoke(name, ms);
    }

    ChannelRoster roster;
    QStringList barred;
    SkipVotes votes{roster, [this](const QString &name) { return !barred.contains(name, Qt::CaseInsensitive); }};
};

TEST_F(SkipVotesTest, HalfOfThoseWhoCouldVoteAndAtLeastTwo)
{
    const struct
    {
        int speakers;
        int needed;
    } cases[] = {{0, 2}, {1, 2}, {3, 2}, {4, 2}, {5, 3}, {9, 5}, {10, 5}};
    for (const auto &c : cases) {
        ChannelRoster here;
        SkipVotes counted(here, {});
        for (int i = 0; i < c.speakers; ++i) {
            here.add(QStringLiteral("player%1").arg(i));
            counted.spoke(QStringLiteral("player%1").arg(i), 0);
        }
        EXPECT_EQ(counted.needed(0), c.needed) << c.speakers << " speakers";
    }
}

TEST_F(SkipVotesTest, OnlyThoseInTheChannelWhoMayVoteAndSpokeInTheLastTenMinutesCount)
{
    for (const char *name : {"Ann", "Bob", "Cid", "Dee", "Eve", "Fay"})
        speak(name, 0);
    EXPECT_EQ(votes.needed(0), 3);
    barred << "Dee" << "Eve" << "Fay";  // unlisted, or their level is too low
    EXPECT_EQ(votes.needed(0), 2);
    barred.clear();
    roster.remove("Eve");  // left
    roster.remove("fay");
    EXPECT_EQ(votes.needed(0), 2);
    speak("Gus", 0, false);  // a name the channel never showed
    EXPECT_EQ(votes.needed(0), 2);

    speak("Hal", 5 * kMinute);
    speak("HAL", 9 * kMinute);  // one player, whatever the case
    speak("Ivy", 9 * kMinute);
    speak("Jo", 9 * kMinute);
    EXPECT_EQ(votes.needed(10 * kMinute), 4);      // Ann, Bob, Cid, Dee, Hal, Ivy, Jo
    EXPECT_EQ(votes.needed(10 * kMinute + 1), 2);  // the first four have not spoken since

    // Pruning quiet names as the table grows keeps who is still active.
    for (int i = 0; i < 1000; ++i)
        speak(QStringLiteral("crowd%1").arg(i), 15 * kMinute);
    speak("Late", 24 * kMinute);
    EXPECT_EQ(votes.needed(24 * kMinute), 501);
    EXPECT_EQ(votes.needed(25 * kMinute + 1), 2);
}

TEST_F(SkipVotesTest, OneVoteEachWhileAQuestionIsOpenAndTheOwnersIsEnough)
{
    for (const char *name : {"Ann", "Bob", "Cid", "Dee", "Eve", "Fay"})
        speak(name, 0);
    SkipVote v = votes.vote("Ann", false, 1);
    EXPECT_TRUE(v.counted && !v.passed);
    EXPECT_EQ(v.votes, 1);
    EXPECT_EQ(v.needed, 3);
    EXPECT_FALSE(votes.vote("ann", false, 2).counted);
    EXPECT_FALSE(votes.vote("Bob", false, 3).passed);
    EXPECT_TRUE(votes.vote("Cid", false, 4).passed);

    votes.questionAsked({"trivia", 2, "Q2?"});
    v = votes.vote("Fay", true, 5);
    EXPECT_TRUE(v.counted && v.passed);
    EXPECT_EQ(v.votes, 1);

    // However the question ended, it takes no more votes.
    const std::function<void()> endings[] = {
        [this] { votes.questionAnswered({"Ann", 1, 2000, {}}); },
        [this] { votes.questionTimedOut(); },
        [this] { votes.questionSkipped(); },
        [this] { votes.questionDropped(); },
    };
    for (const auto &end : endings) {
        votes.questionAsked({"trivia", 3, "Q3?"});
        EXPECT_TRUE(votes.vote("Ann", false, 6).counted);
        end();
        EXPECT_FALSE(votes.vote("Bob", false, 7).counted);
    }
}

} // namespace

TEST_F(SkipVotesTest, AStreamOfNewNamesIsForgottenOnceQuiet)
{
    // A new name every 30 s for a day: never more than 21 of them spoke
    // within the last ten minutes, both ends included, so the speakers held
    // stay within twice that and the slack, however many names came by.
    const int within = int(SkipVotes::kActiveMs / (kMinute / 2)) + 1;
    int most = 0;
    for (int i = 0; i < 2 * 24 * 60; ++i) {
        speak(QStringLiteral("Guest%1").arg(i), i * kMinute / 2, false);
        most = std::max(most, votes.speakersHeld());
    }
    EXPECT_LE(most, 2 * within + SkipVotes::kPruneSlack);
    EXPECT_GT(most, within);
}
