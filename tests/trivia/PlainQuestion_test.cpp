#include "PlainQuestion.h"
#include "DataFiles.h"
#include "ProgramDir.h"

#include <gtest/gtest.h>

namespace {

struct PlainCase
{
    const char *name;
    const char *answer;  // as the set holds it
    const char *match;
    QList<double> draws;  // every number the three hints draw, in order
    const char *unhinted;
    QStringList hints;
    const char *widest;  // before the first hint
    const char *right;
    const char *wrong;
    const char *shown;  // what the end tells
};

void PrintTo(const PlainCase &c, std::ostream *os) { *os << c.name; }

class PlainQuestionTest : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainQuestionTest, HintsAnswersAndEnd)
{
    const PlainCase &c = GetParam();
    ProgramDir dir;
    dir.write("questions/one.dat", {"[Questions]", "Questions=1", "UserHints=yes", QString("Match=") + c.match,
                                    "Question1=Say it", QString("Answer1=") + c.answer});
    const DataFiles files(dir.path());
    TriviaState state;
    QList<double> draws = c.draws;
    const RandomSource random = [&draws] {
        if (draws.isEmpty()) {
            ADD_FAILURE() << "drew more random numbers than the script holds";
            return 0.0;
        }
        return draws.takeFirst();
    };
    PlainQuestion question(files, state, "one", 1, random);
    EXPECT_EQ(question.question(), "Say it");

    question.said();
    EXPECT_EQ(state.HintMask, c.unhinted);
    EXPECT_EQ(question.widestHint(), c.widest);
    for (const QString &hint : c.hints) {
        EXPECT_EQ(question.nextHint(), hint);
        EXPECT_EQ(state.HintMask, hint);
    }
    EXPECT_TRUE(draws.isEmpty()) << "unused random numbers";

    EXPECT_EQ(question.hear(c.wrong, ChatEncoding()), Heard::Nothing);
    EXPECT_EQ(question.hear(c.right, ChatEncoding()), Heard::AllFound);
    EXPECT_EQ(question.shownAnswer(), c.shown);

    // Said again, it hints from the start again.
    question.said();
    EXPECT_EQ(state.HintMask, c.unhinted);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainQuestionTest, ::testing::Values(
    // Two letters a hint; a shown position drawn again and a draw that
    // rounds to the length itself are drawn over.
    PlainCase{"exact", "Canberra", "Exact", {0.0, 0.5, 0.0, 0.9, 0.3, 0.99, 0.125, 0.6875}, "--------",
              {"C---e---", "C-n-e--a", "Can-e-ra"}, "Canberra", "CANBERRA", "canberr", "Canberra"},
    // Three letters a hint, for the 12 letters; punctuation shows from the
    // start and a draw on it is drawn over.
    PlainCase{"lenient", "St. Kitts & Nevis | Saint Kitts", "Lenient",
              {0.0, 0.06, 0.24, 0.12, 0.75, 0.7, 0.99, 0.95, 0.3, 0.4, 0.5}, "--. ----- & -----",
              {"St. K---- & -----", "St. K---- & Ne--s", "St. Ki-ts & Ne--s"}, "St. Kitts & Nevis", "saintkitts",
              "kitts", "St. Kitts & Nevis"},
    // Too short for any letter to be given away.
    PlainCase{"three_letters", "cat", "Exact", {}, "---", {"---", "---", "---"}, "---", "Cat", "dog", "cat"}
), CaseName());

} // namespace
