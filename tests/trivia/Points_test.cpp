/*
 * Checks how a list of points is read from text and what it pays for a given number of hints. Each
 * row of a table goes through Points::parse, and the values that come back are compared in order.
 * A separate test builds three lists and asks each for its pay after zero to four hints.
 */
#include "Points.h"
#include "ProgramDir.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase
{
    const char *name;
    const char *text;
    QList<int> values;  // empty: no list of points
};

void PrintTo(const ParseCase &c, std::ostream *os) { *os << c.name; }

class PointsParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(PointsParse, TakesOneToFourWholeNumbersFromOneToAHundred)
{
    const ParseCase &c = GetParam();
    const std::optional<Points> points = Points::parse(QString::fromUtf8(c.text));
    // A refused text becomes an empty list here, so a row without values expects parse to return
    // nothing or a list holding nothing.
    EXPECT_EQ(points ? points->values() : QList<int>{}, c.values);
}

INSTANTIATE_TEST_SUITE_P(Values, PointsParse, ::testing::Values(
    ParseCase{"four", "5,3,2,1", {5, 3, 2, 1}},
    ParseCase{"one", "2", {2}},
    ParseCase{"blanks_around", " 10 , 4 ", {10, 4}},
    ParseCase{"bounds", "100,1", {100, 1}},
    ParseCase{"five_values", "5,4,3,2,1", {}},
    ParseCase{"empty", "", {}},
    ParseCase{"empty_item", "5,,1", {}},
    ParseCase{"trailing_comma", "5,3,", {}},
    ParseCase{"zero", "5,0", {}},
    ParseCase{"above_a_hundred", "101", {}},
    ParseCase{"negative", "-3", {}},
    ParseCase{"plus_sign", "+3", {}},
    ParseCase{"fraction", "2.5", {}},
    ParseCase{"exponent", "1e2", {}},
    ParseCase{"fullwidth_digit", "\xEF\xBC\x95", {}},
    ParseCase{"leading_zeros", "005", {5}},
    ParseCase{"minus_zero", "-0", {}},
    ParseCase{"semicolons", "5;3", {}}
), CaseName());

TEST(Points, PaysByHintsTheLastValueBeyondTheList)
{
    const Points full = *Points::parse("5,3,2,1");
    const Points shorter = *Points::parse("4,2");
    const Points none;
    const QList<int> fullPaid{5, 3, 2, 1, 1};
    // The index is the number of hints: "4,2" pays 4 after none, 2 after one, and goes on paying
    // 2.
    const QList<int> shorterPaid{4, 2, 2, 2, 2};
    for (int hints = 0; hints <= 4; ++hints) {
        SCOPED_TRACE(hints);
        EXPECT_EQ(full.forHints(hints), fullPaid[hints]);
        EXPECT_EQ(shorter.forHints(hints), shorterPaid[hints]);
        EXPECT_EQ(none.forHints(hints), 1);
    }
}

} // namespace
