/*
 * Checks that questions come in shuffled rounds, using seeded engines, scripted draws and draws
 * out of range. The tests take runs of numbers from one order object, sort them and compare them
 * with the full range, so any order passes but a gap or a duplicate fails. The object remembers
 * its round between calls, so later steps in a test depend on the earlier ones.
 */
#include "QuestionOrder.h"

#include <QList>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

std::vector<int> take(QuestionOrder &order, const QString &set, int count, int n)
{
    std::vector<int> numbers;
    for (int i = 0; i < n; ++i)
        numbers.push_back(order.next(set, count));
    return numbers;
}

std::vector<int> oneToN(int n)
{
    std::vector<int> all(size_t(n), 0);
    for (int i = 0; i < n; ++i)
        all[size_t(i)] = i + 1;
    return all;
}

TEST(QuestionOrder, EveryRoundAsksEachQuestionOnceAndNeverRepeatsAcrossTheBoundary)
{
    std::mt19937 engine(20240521);
    QuestionOrder order([&engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(engine); });
    for (const int count : {1, 2, 3, 7, 40}) {
        SCOPED_TRACE(count);
        constexpr int kRounds = 300;
        const std::vector<int> asked = take(order, QStringLiteral("set%1").arg(count), count, count * kRounds);
        for (int round = 0; round < kRounds; ++round) {
            std::vector<int> numbers(asked.begin() + round * count, asked.begin() + (round + 1) * count);
            if (round > 0 && count > 1) {
                // This has to come before the sort, which loses the drawn order. For a count of 3,
                // round 1 starts at asked[3] and is compared with asked[2]. A single question
                // cannot avoid following itself, so it is exempt.
                ASSERT_NE(numbers.front(), asked[size_t(round * count - 1)]) << "round " << round;
            }
            std::sort(numbers.begin(), numbers.end());
            ASSERT_EQ(numbers, oneToN(count)) << "round " << round;
        }
    }
}

TEST(QuestionOrder, BoundaryRuleMovesTheRepeatedQuestion)
{
    // Two questions: a draw below one half swaps them, one above keeps them.
    QList<double> draws = {0.9,         // round 1: 1, 2
                           0.0, 0.3};   // round 2 would be 2, 1; 2 moves away from the front
    QuestionOrder order([&draws] { return draws.takeFirst(); });
    // Round 1 uses one draw and round 2 uses two, the second going with the move of the repeated
    // 2. Leftover draws fail the check below.
    EXPECT_EQ(take(order, "s", 2, 4), (std::vector<int>{1, 2, 1, 2}));
    EXPECT_TRUE(draws.isEmpty());
}

TEST(QuestionOrder, NewCountOrSetStartsANewRound)
{
    std::mt19937 engine(7);
    QuestionOrder order([&engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(engine); });
    const std::vector<int> started = take(order, "s", 5, 2);

    // The set shrank on disk: a full round of the new count follows at once.
    std::vector<int> shrunk = take(order, "s", 3, 3);
    // The number asked last still counts after the count changes, so the new round may not open
    // with it.
    EXPECT_NE(shrunk.front(), started.back());
    std::sort(shrunk.begin(), shrunk.end());
    EXPECT_EQ(shrunk, oneToN(3));

    // Grown again: every one of the five comes before any repeats.
    std::vector<int> grown = take(order, "s", 5, 5);
    std::sort(grown.begin(), grown.end());
    EXPECT_EQ(grown, oneToN(5));

    // Another set of the same count starts its own round.
    take(order, "s", 5, 2);
    // Set "s" has three numbers left in its round here; carrying them over to "t" could give a
    // duplicate among these five.
    std::vector<int> other = take(order, "t", 5, 5);
    std::sort(other.begin(), other.end());
    EXPECT_EQ(other, oneToN(5));
}

// What the next question is can be told ahead only when no draw decides it.
TEST(QuestionOrder, UpcomingIsTheNextNumberOnceTheRoundIsDrawn)
{
    std::mt19937 engine(11);
    QuestionOrder order([&engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(engine); });
    EXPECT_FALSE(order.upcoming("s", 3)) << "no round yet";
    order.next("s", 3);
    // One of the three numbers is already taken, so two remain whose order is fixed.
    for (int i = 0; i < 2; ++i) {
        const std::optional<qint16> told = order.upcoming("s", 3);
        ASSERT_TRUE(told);
        EXPECT_FALSE(order.upcoming("t", 3)) << "another set's";
        EXPECT_FALSE(order.upcoming("s", 4)) << "another count's";
        // Asking about another set or count just before must not have disturbed the round.
        EXPECT_EQ(order.next("s", 3), *told);
    }
    EXPECT_FALSE(order.upcoming("s", 3)) << "the next round is not drawn yet";
}

TEST(QuestionOrder, SmallCountsAndABrokenRandomSource)
{
    int drawn = 0;
    // With fewer than two questions there is nothing to shuffle, so no draw may be spent.
    QuestionOrder counting([&drawn] { ++drawn; return 0.5; });
    EXPECT_EQ(take(counting, "s", 0, 3), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(take(counting, "s", -4, 1), (std::vector<int>{1}));
    EXPECT_EQ(take(counting, "s", 1, 3), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(drawn, 0);

    // As a fraction of 4 places, 1.0 would give index 4, one past the end, and -0.5 would give -2;
    // NaN has no defined conversion to an integer. The round must still be complete.
    const double wild[] = {1.0, -0.5, 7.0, std::numeric_limits<double>::quiet_NaN()};
    for (const double r : wild) {
        SCOPED_TRACE(r);
        QuestionOrder order([r] { return r; });
        std::vector<int> numbers = take(order, "s", 4, 4);
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, oneToN(4));
    }
}

} // namespace
