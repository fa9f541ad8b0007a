/*
 * Checks how a match reads its target from text and how it adds up points until somebody reaches
 * that target. The parsing cases run from a table, while one scripted match covers winning,
 * ranking and late points.
 */
#include "Match.h"
#include "ProgramDir.h"

#include <gtest/gtest.h>

namespace {

struct TargetCase
{
    const char *name;
    const char *text;
    int target;  // 0: no target
};

void PrintTo(const TargetCase &c, std::ostream *os) { *os << c.name; }

class MatchTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(MatchTarget, IsAWholeNumberFromOneToAThousand)
{
    const TargetCase &c = GetParam();
    // No target becomes 0, which cannot be mistaken for a valid one as the range starts at 1.
    EXPECT_EQ(Match::parseTarget(QString::fromUtf8(c.text)).value_or(0), c.target);
}

// The form counts as well as the value: 1e3 and the zero-padded 10 are refused, though both would
// be in range.
INSTANTIATE_TEST_SUITE_P(Texts, MatchTarget, ::testing::Values(
    TargetCase{"one", "1", 1},
    TargetCase{"thousand", "1000", 1000},
    TargetCase{"zero", "0", 0},
    TargetCase{"above", "1001", 0},
    TargetCase{"negative", "-3", 0},
    TargetCase{"exponent", "1e3", 0},
    TargetCase{"fullwidth", "\xEF\xBC\x95", 0},
    TargetCase{"arabic_indic", "\xD9\xA5", 0},
    TargetCase{"blank_inside", "1 0", 0},
    TargetCase{"long_run", "00000000000010", 0},
    TargetCase{"empty", "", 0}
), CaseName());

TEST(Match, TheFirstToTheTargetWinsAndTheTopRanksByPointsThenWhoCameFirst)
{
    Match match(10);
    EXPECT_FALSE(match.add("Bob", 5));
    EXPECT_FALSE(match.add("Ann", 5));
    EXPECT_FALSE(match.add("Cid", 2));
    EXPECT_FALSE(match.add("Dee", 2));
    // Letter case does not make another player, as in the score table.
    EXPECT_TRUE(match.add("ann", 5));
    EXPECT_TRUE(match.won());
    EXPECT_EQ(match.pointsOf("ANN"), 10);
    EXPECT_FALSE(match.add("Bob", 5)) << "a won match takes no more points";
    EXPECT_EQ(match.pointsOf("Bob"), 5);
    // Cid and Dee both have 2 points; Cid scored first and takes the last of the three places.
    EXPECT_EQ(TopScoresList(match.top(3)), "1. Ann (10), 2. Bob (5), 3. Cid (2)");
    EXPECT_EQ(match.pointsOf("Zed"), 0);
}

} // namespace
