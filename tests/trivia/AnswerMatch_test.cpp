#include "AnswerMatch.h"

#include <gtest/gtest.h>

namespace {

struct MatchCase
{
    const char *name;
    MatchMode mode;
    const char *answer;
    const char *line;
    bool counts;
};

constexpr MatchMode kExact = MatchMode::Exact;
constexpr MatchMode kLenient = MatchMode::Lenient;

const MatchCase kCases[] = {
    // An exact set is what it always was: the answer in any letter case.
    {"exact: any letter case", kExact, "Paris", "pARIS", true},
    {"exact: a full stop is too much", kExact, "Paris", "Paris.", false},
    {"exact: a leading blank is too much", kExact, "Paris", " Paris", false},
    {"exact: accents count", kExact, "Caf\u00e9", "cafe", false},
    {"exact: no article dropped", kExact, "The Beatles", "Beatles", false},
    {"exact: a bar is a bar", kExact, "8|eight legs", "8", false},
    {"exact: the whole text with its bar", kExact, "8|eight legs", "8|EIGHT LEGS", true},
    {"exact: an empty answer is never given", kExact, "", "", false},

    {"accents and case", kLenient, "Caf\u00e9 Cr\u00e8me", "CAFE creme", true},
    {"sharp s folds to ss", kLenient, "Stra\u00dfe", "STRASSE", true},
    {"compatibility forms", kLenient, "\uff30\uff41\uff52\uff49\uff53", "paris", true},
    {"punctuation is a blank", kLenient, "Spider-Man", "spider man!", true},
    {"article dropped from the line", kLenient, "Beatles", "The Beatles", true},
    {"article dropped from the answer", kLenient, "An Apple", "apple", true},
    {"an article alone stays", kLenient, "A", "a", true},
    {"ampersand is and", kLenient, "Tom & Jerry", "tom and jerry", true},
    {"and is ampersand", kLenient, "Rock and Roll", "rock&roll", true},
    {"number word for a digit", kLenient, "8", "eight", true},
    {"digit for a number word", kLenient, "Twenty", "20", true},
    {"no number words past twenty", kLenient, "21", "twenty one", false},
    {"first alternative", kLenient, "8|eight legs", "8", true},
    {"second alternative as words", kLenient, "8|eight legs", "Eight legs", true},
    {"second alternative with a digit", kLenient, "8 | eight legs", "8 legs", true},
    {"no alternative", kLenient, "8|eight legs", "legs", false},
    {"4 letters: no typo", kLenient, "Nile", "Nil", false},
    {"5 letters: an insertion", kLenient, "Paris", "Pariss", true},
    {"5 letters: a deletion", kLenient, "Paris", "pars", true},
    {"5 letters: a substitution", kLenient, "Paris", "paros", true},
    {"5 letters: a swap", kLenient, "Paris", "Parsi", true},
    {"5 letters: not two", kLenient, "Paris", "pxros", false},
    {"9 letters: one typo", kLenient, "Cleopatra", "Cleopatr", true},
    {"9 letters: not two", kLenient, "Cleopatra", "kleopatre", false},
    {"blanks are no letters", kLenient, "Gold Coast", "gld cost", false},
    {"10 letters: two typos", kLenient, "Washington", "wasingtn", true},
    {"10 letters: not three", kLenient, "Washington", "wasngtn", false},
    {"chair is not air", kLenient, "air", "chair", false},
    {"air is not chair", kLenient, "chair", "air", false},
    {"digits want the exact number", kLenient, "1985", "1984", false},
    {"digits in a long answer too", kLenient, "Apollo Eleven", "Apollo 12", false},
    {"a line that says more", kLenient, "Paris", "Paris is nice", false},
    {"nothing but punctuation, as written", kLenient, "?!", " ?! ", true},
    {"nothing but punctuation, not nothing", kLenient, "?!", "", false},
    {"an empty answer is never given", kLenient, "", "", false},
};

TEST(AnswerMatch, ChatLinesAgainstAnswers)
{
    AnswerMatcher matcher;
    for (const MatchCase &c : kCases) {
        EXPECT_EQ(matcher.matches(QString::fromUtf8(c.answer), c.mode, QString::fromUtf8(c.line)), c.counts)
            << c.name;
    }
    // The matcher keeps the last answer prepared: a new one must not see the old.
    EXPECT_TRUE(matcher.matches("Rome", kLenient, "rome"));
    EXPECT_FALSE(matcher.matches("Oslo", kLenient, "rome"));
}

TEST(AnswerMatch, AlternativesAndWhatThePlayersSee)
{
    EXPECT_EQ(AcceptedAnswers(" | 8 |eight legs|", kLenient), (QStringList{"8", "eight legs"}));
    EXPECT_EQ(ShownAnswer(" | 8 |eight legs|", kLenient), "8");
    EXPECT_EQ(ShownAnswer("8|eight legs", kExact), "8|eight legs");
    EXPECT_EQ(ShownAnswer("|", kLenient), "");
    EXPECT_EQ(NormaliseAnswer(QString::fromUtf8("  The  Caf\u00e9 & \u00c9CLAIR'S eight ")), "cafe and eclair s 8");
}

} // namespace
