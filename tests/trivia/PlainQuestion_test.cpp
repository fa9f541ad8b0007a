#include "PlainQuestion.h"
#include "DataFiles.h"
#include "ProgramDir.h"

#include <gtest/gtest.h>

#include <cmath>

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
    for (qsizetype i = 0; i < c.hints.size(); ++i) {
        const QString &hint = c.hints[i];
        state.QuestionPhase = qint16(i + 2);  // the step that gives that hint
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

// Balanced hints go by a share of the answer's letters and digits: short
// answers get something, six letters never give the answer away, and a
// number first shows only how many digits it has.
struct BalancedCase
{
    const char *name;
    const char *answer;
    const char *match;
    QList<int> shown;  // letters and digits shown after each hint
    const char *firstHint;  // when it is known whatever the draws
};

void PrintTo(const BalancedCase &c, std::ostream *os) { *os << c.name; }

class BalancedHints : public ::testing::TestWithParam<BalancedCase> {};

TEST_P(BalancedHints, ShowTheirShareAndNeverTheWhole)
{
    const BalancedCase &c = GetParam();
    ProgramDir dir;
    dir.write("config.ini", {"[Game]", "Hints=Balanced"});
    dir.write("questions/one.dat", {"[Questions]", "Questions=1", "UserHints=yes", QString("Match=") + c.match,
                                    "Question1=Say it", QString("Answer1=") + c.answer});
    const DataFiles files(dir.path());
    TriviaState state;
    int draw = 0;
    const RandomSource random = [&draw] { return std::fmod(0.37 * ++draw, 1.0); };
    PlainQuestion question(files, state, "one", 1, random);
    question.said();
    const QString answer = state.CurrentAnswer;
    int hinted = 0;
    for (QChar ch : answer)
        hinted += IsHintedCharacter(ch) ? 1 : 0;
    for (int hint = 0; hint < c.shown.size(); ++hint) {
        SCOPED_TRACE(hint + 1);
        state.QuestionPhase = qint16(hint + 2);
        const QString mask = question.nextHint();
        if (hint == 0 && c.firstHint) {
            EXPECT_EQ(mask, c.firstHint);
        }
        int shown = 0;
        for (qsizetype i = 0; i < answer.size(); ++i) {
            if (!IsHintedCharacter(answer[i])) {
                EXPECT_EQ(mask[i], answer[i]) << "blanks and punctuation show from the start";
            } else if (mask[i] != u'-') {
                ++shown;
                EXPECT_EQ(mask[i], answer[i]);
            }
        }
        EXPECT_EQ(shown, c.shown[hint]) << qPrintable(mask);
        EXPECT_LE(3 * shown, 2 * hinted) << qPrintable(mask);
    }
}

INSTANTIATE_TEST_SUITE_P(Shares, BalancedHints, ::testing::Values(
    BalancedCase{"one_letter_stays_hidden", "8", "Exact", {0, 0, 0}, "-"},
    BalancedCase{"two_letters_show_one_at_last", "Au", "Exact", {0, 0, 1}, "--"},
    BalancedCase{"a_number_shows_its_length_first", "366", "Exact", {0, 1, 2}, "---"},
    BalancedCase{"a_negative_number_keeps_its_sign", "-40", "Lenient", {0, 0, 1}, "---"},
    BalancedCase{"six_letters_keep_two_hidden", "Danube", "Exact", {1, 2, 4}, nullptr},
    BalancedCase{"blanks_show_in_an_exact_set_too", "Gold Coast", "Exact", {2, 4, 6}, nullptr},
    BalancedCase{"a_long_answer", "Mediterranean Sea", "Lenient", {3, 6, 10}, nullptr}
), CaseName());

} // namespace
