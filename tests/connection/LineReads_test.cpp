#include "LineReads.h"

#include <gtest/gtest.h>

TEST(LineReads, AnAnswerSaysTheLinesUpToItWereRead)
{
    LineReads reads;
    for (quint32 id : {7u, 8u, 9u})
        reads.sent(id, 0);
    EXPECT_EQ(reads.answered(8), 2) << "it passes over the answer to 7";
    EXPECT_EQ(reads.answered(7), 0) << "answered already";
    EXPECT_EQ(reads.answered(42), 0) << "a read of another kind";
    EXPECT_EQ(reads.answered(9), 1);
    EXPECT_FALSE(reads.waiting());
}

// The patience runs from the sending of the oldest read that waits, not
// from whatever the server says meanwhile.
TEST(LineReads, ThePatienceRunsFromTheOldestReadThatWaits)
{
    LineReads reads;
    EXPECT_EQ(reads.dueMs(), -1) << "nothing waits";
    reads.sent(1, 1000);
    reads.sent(2, 5000);
    EXPECT_EQ(reads.dueMs(), 1000 + LineReads::kPatienceMs);
    EXPECT_EQ(reads.answered(1), 1);
    EXPECT_EQ(reads.dueMs(), 5000 + LineReads::kPatienceMs) << "the next oldest";
    reads.clear();
    EXPECT_EQ(reads.dueMs(), -1);
}
