#include "SkipVotes.h"

#include <gtest/gtest.h>

namespace {

constexpr qint64 kMinute = 60 * 1000;

TEST(SkipVotes, HalfOfThoseWhoSpokeInTheLastTenMinutesAndAtLeastTwo)
{
    const struct
    {
        int speakers;
        int needed;
    } cases[] = {{0, 2}, {1, 2}, {3, 2}, {4, 2}, {5, 3}, {9, 5}, {10, 5}};
    for (const auto &c : cases) {
        SkipVotes votes;
        for (int i = 0; i < c.speakers; ++i)
            votes.spoke(QStringLiteral("player%1").arg(i), 0);
        EXPECT_EQ(votes.needed(0), c.needed) << c.speakers << " speakers";
    }
}

TEST(SkipVotes, OnlyTheLastTenMinutesCount)
{
    SkipVotes votes;
    for (int i = 0; i < 6; ++i)
        votes.spoke(QStringLiteral("early%1").arg(i), 0);
    votes.spoke("Ann", 5 * kMinute);
    votes.spoke("ANN", 9 * kMinute);  // one player, whatever the case
    votes.spoke("Bob", 9 * kMinute);
    EXPECT_EQ(votes.needed(10 * kMinute), 4);      // all eight spoke within ten minutes
    EXPECT_EQ(votes.needed(10 * kMinute + 1), 2);  // the six early ones have not

    // Pruning quiet names as the table grows keeps who is still active.
    for (int i = 0; i < 1000; ++i)
        votes.spoke(QStringLiteral("crowd%1").arg(i), 15 * kMinute);
    votes.spoke("Late", 24 * kMinute);
    EXPECT_EQ(votes.needed(24 * kMinute), 501);
    EXPECT_EQ(votes.needed(25 * kMinute + 1), 2);
}

TEST(SkipVotes, OneVoteEachAndTheOwnersIsEnough)
{
    SkipVotes votes;
    for (const char *name : {"Ann", "Bob", "Cid", "Dee", "Eve", "Fay"})
        votes.spoke(name, 0);
    SkipVote v = votes.vote("Ann", false, 1);
    EXPECT_TRUE(v.counted && !v.passed);
    EXPECT_EQ(v.votes, 1);
    EXPECT_EQ(v.needed, 3);
    EXPECT_FALSE(votes.vote("ann", false, 2).counted);
    EXPECT_FALSE(votes.vote("Bob", false, 3).passed);
    EXPECT_TRUE(votes.vote("Cid", false, 4).passed);

    votes.clear();
    v = votes.vote("Fay", true, 5);
    EXPECT_TRUE(v.counted && v.passed);
    EXPECT_EQ(v.votes, 1);
}

} // namespace
