#include "LineReads.h"

#include <gtest/gtest.h>

TEST(LineReads, AnAnswerSaysTheLinesUpToItWereRead)
{
    LineReads reads;
    for (quint32 id : {7u, 8u, 9u})
        reads.sent(id);
    EXPECT_EQ(reads.answered(8), 2) << "it passes over the answer to 7";
    EXPECT_EQ(reads.answered(7), 0) << "answered already";
    EXPECT_EQ(reads.answered(42), 0) << "a read of another kind";
    EXPECT_EQ(reads.answered(9), 1);
}

TEST(LineReads, AServerThatTalksOnWithoutAnsweringIsGivenUpAfterItsPatience)
{
    LineReads reads;
    EXPECT_FALSE(reads.heard(0)) << "nothing waits";
    reads.sent(1);
    EXPECT_FALSE(reads.heard(1000));
    EXPECT_FALSE(reads.heard(1000 + LineReads::kPatienceMs));
    EXPECT_TRUE(reads.heard(1001 + LineReads::kPatienceMs));

    // An answer starts the patience over.
    reads.sent(2);
    EXPECT_EQ(reads.answered(2), 2);
    reads.sent(3);
    EXPECT_FALSE(reads.heard(50000));
    EXPECT_FALSE(reads.heard(50000 + LineReads::kPatienceMs));
}
