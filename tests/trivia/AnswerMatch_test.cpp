/*
 * Feeds tables of stored answers and chat lines to AnswerMatcher and compares its verdicts with
 * the expected ones. The first table sets exact against lenient matching and a Windows-1252
 * channel against a UTF-8 one; the second holds different answers that must not stand for each
 * other. In both table tests a single matcher serves all the rows, so whatever it keeps between
 * calls is exercised too. The last two tests call the free functions directly, to pin how an
 * answer is split into alternatives, what the players are shown and which normalised form a text
 * takes.
 */
#include "AnswerMatch.h"
#include "ChatEncoding.h"

#include <gtest/gtest.h>

namespace {

// One row: `line` is judged against `answer` under `mode`, and `counts` is the verdict expected. A
// row that leaves out the last field runs in a Windows-1252 channel, so a row about UTF-8 has to
// name its channel.
struct MatchCase
{
    // Apart from the two compared verdicts, this is what a failure prints to identify the row, so
    // it should tell the row from its neighbours.
    const char *name;
    MatchMode mode;
    // As stored, in UTF-8. A bar separates alternatives in lenient mode only: "8|eight legs"
    // accepts "8" when lenient, but in exact mode it wants the whole text, bar included.
    const char *answer;
    // Reaches the matcher untrimmed, so blanks are part of the case: " Paris" fails in exact mode
    // because of its leading blank.
    const char *line;
    bool counts;
    // The bot's default, which shows what it lacks in Latin letters.
    ChatEncoding::Kind channel = ChatEncoding::Windows1252;
};

constexpr MatchMode kExact = MatchMode::Exact;
constexpr MatchMode kLenient = MatchMode::Lenient;
// A ChatEncoding object, where the rows hold the bare kind; matches() is called with both.
const ChatEncoding kWindows1252 = ChatEncoding::Windows1252;

// Most rules have a row on each side of their limit, so a change that loosens or tightens one
// shows up here. "Mediterranean" has 13 letters and may differ by two edits: "mediteranian" loses
// an r and turns an e into an i, which passes, while "meditaranian" also turns an e into an a and
// fails. Edits are counted per word: "gld cost" needs one in "Gold" and one in "Coast", and
// neither word is long enough to be allowed any. When adding a rule, add the nearest line that
// must still be refused.
const MatchCase kCases[] = {
    // An exact set is what it always was: the answer in any letter case.
    {"exact: any letter case", kExact, "Paris", "pARIS", true},
    {"exact: a full stop is too much", kExact, "Paris", "Paris.", false},
    {"exact: a leading blank is too much", kExact, "Paris", " Paris", false},
    {"exact: accents count", kExact, "Caf\u00e9", "cafe", false},
    {"exact: no article dropped", kExact, "The Beatles", "Beatles", false},
    {"exact: a bar is a bar", kExact, "8|eight legs", "8", false},
    {"exact: the whole text with its bar", kExact, "8|eight legs", "8|EIGHT LEGS", true},
    {"exact: no blanks dropped", kExact, "AC/DC", "acdc", false},
    {"exact: an empty answer is never given", kExact, "", "", false},
    // What the players saw counts as well as what is stored, and no more.
    {"exact: as shown", kExact, "\u0141\u00f3d\u017a", "l\u00d3DZ", true},
    {"exact: as stored", kExact, "\u0141\u00f3d\u017a", "\u0142\u00f3d\u017a", true},
    {"exact: nothing else", kExact, "\u0141\u00f3d\u017a", "Lodz", false},
    {"exact: Cyrillic as shown", kExact, "\u041c\u043e\u0441\u043a\u0432\u0430", "moskva", true},
    {"exact: a UTF-8 channel shows it as stored", kExact, "\u0141\u00f3d\u017a", "L\u00f3dz", false,
     ChatEncoding::Utf8},

    {"accents and case", kLenient, "Caf\u00e9 Cr\u00e8me", "CAFE creme", true},
    {"sharp s folds to ss", kLenient, "Stra\u00dfe", "STRASSE", true},
    {"compatibility forms", kLenient, "\uff30\uff41\uff52\uff49\uff53", "paris", true},
    {"punctuation is a blank", kLenient, "Spider-Man", "spider man!", true},
    {"article dropped from the line", kLenient, "Beatles", "The Beatles", true},
    {"article dropped from the answer", kLenient, "An Apple", "apple", true},
    {"an article alone stays", kLenient, "A", "a", true},
    {"ampersand is and", kLenient, "Tom & Jerry", "tom and jerry", true},
    {"and is ampersand", kLenient, "Rock and Roll", "rock&roll", true},
    {"first alternative", kLenient, "8|eight legs", "8", true},
    {"second alternative as words", kLenient, "8|eight legs", "Eight legs", true},
    {"second alternative with a digit", kLenient, "8 | eight legs", "8 legs", true},
    {"no alternative", kLenient, "8|eight legs", "legs", false},
    {"a line that says more", kLenient, "Paris", "Paris is nice", false},
    {"a part of the answer", kLenient, "St. Kitts & Nevis", "kitts", false},
    {"nothing but punctuation, as written", kLenient, "?!", " ?! ", true},
    {"nothing but punctuation, not nothing", kLenient, "?!", "", false},
    {"an empty answer is never given", kLenient, "", "", false},

    // Marks are accents in Latin, Greek and Cyrillic; elsewhere they make
    // another letter.
    {"Greek accents", kLenient, "\u0391\u03b8\u03ae\u03bd\u03b1", "\u03b1\u03b8\u03b7\u03bd\u03b1", true},
    {"Cyrillic marks", kLenient, "\u0401\u043b\u043a\u0430", "\u0435\u043b\u043a\u0430", true},
    {"kana: the same word", kLenient, "\u3076\u305f", "\u3076\u305f", true},
    {"kana: half width is full width", kLenient, "\u30d6\u30bf", "\uff8c\uff9e\uff80", true},
    {"letters beyond the BMP", kLenient, "\U00020000\u3099\U00020001", "\U00020000\u3099\U00020001!", true},
    {"and their marks", kLenient, "\U00020000\u3099\U00020001", "\U00020000\U00020001", false},
    {"Devanagari keeps its signs", kLenient, "\u0939\u093f\u0902\u0926\u0940", "\u0939\u093f\u0926\u0940", false},

    // Letters no accent makes are written in Latin on both sides, as the
    // bot writes them for the Windows code page, in any channel.
    {"\u0141\u00f3d\u017a as Lodz", kLenient, "\u0141\u00f3d\u017a", "Lodz", true},
    {"\u0141\u00f3d\u017a as shown", kLenient, "\u0141\u00f3d\u017a", "L\u00f3dz", true},
    {"Lodz for \u0141\u00f3d\u017a", kLenient, "Lodz", "\u0141\u00f3d\u017a", true},
    {"Wa\u0142\u0119sa as Walesa", kLenient, "Wa\u0142\u0119sa", "walesa", true},
    {"S\u00f8ren as Soren", kLenient, "S\u00f8ren", "Soren", true},
    {"\u00e6 as ae", kLenient, "Encyclop\u00e6dia", "encyclopaedia", true},
    {"Cyrillic in Latin", kLenient, "\u041c\u043e\u0441\u043a\u0432\u0430", "Moskva", true},
    {"Cyrillic as stored", kLenient, "\u041c\u043e\u0441\u043a\u0432\u0430", "\u043c\u043e\u0441\u043a\u0432\u0430",
     true},
    {"Latin typed in Cyrillic", kLenient, "Moskva", "\u041c\u043e\u0441\u043a\u0432\u0430", true},
    {"Greek in Latin", kLenient, "\u0391\u03b8\u03ae\u03bd\u03b1", "Athena", true},
    {"Cyrillic in Latin in a UTF-8 channel", kLenient, "\u041c\u043e\u0441\u043a\u0432\u0430", "Moskva", true,
     ChatEncoding::Utf8},
    {"Prussia in Cyrillic is not Russia", kLenient, "\u041f\u0440\u0443\u0441\u0441\u0438\u044f", "Russia", false},
    {"Russia is not Prussia", kLenient, "Russia", "Prussia", false},
    {"-40 in Cyrillic company", kLenient, "\u221240 \u0433\u0440\u0430\u0434\u0443\u0441\u043e\u0432", "40 gradusov",
     false},
    // Other scripts are shown in Latin letters too, but folding them would
    // make different words one (Chinese loses its tones): only what was
    // shown counts in Latin.
    {"Chinese as shown", kLenient, "\u5317\u4eac", "Bei Jing", true},
    {"Chinese is not what its Latin letters say", kLenient, "\u5988", "\u9a6c", false},
    {"Chinese in a UTF-8 channel", kLenient, "\u5317\u4eac", "beijing", false, ChatEncoding::Utf8},

    // Number words as a whole number.
    {"twenty-one for 21", kLenient, "21", "twenty-one", true},
    {"21 for twenty-one", kLenient, "Twenty-one", "21", true},
    {"twenty one for 21", kLenient, "21", "twenty one", true},
    {"forty two for 42", kLenient, "42", "forty two", true},
    {"42 for Forty-Two", kLenient, "Forty-Two", "42", true},
    {"one hundred for 100", kLenient, "100", "one hundred", true},
    {"100 for one hundred", kLenient, "One Hundred", "100", true},
    {"one hundred and five for 105", kLenient, "105", "one hundred and five", true},
    {"105 for one hundred and five", kLenient, "One Hundred and Five", "105", true},
    {"two thousand for 2000", kLenient, "2000", "two thousand", true},
    {"2000 for two thousand", kLenient, "Two Thousand", "2000", true},
    {"the largest in words", kLenient, "999,999", "nine hundred ninety-nine thousand, nine hundred and ninety-nine", true},
    {"number words inside an answer", kLenient, "Twenty One Pilots", "21 pilots", true},
    {"a number each", kLenient, "1, 2, 3", "one two three", true},
    {"not one number", kLenient, "123", "one two three", false},
    {"and between two numbers", kLenient, "1 and 2", "one and two", true},
    {"a hundred alone is a word", kLenient, "100", "hundred", false},
    {"a million is past the words", kLenient, "1,000,000", "one million", false},
    {"and so is a thousand thousand", kLenient, "1000000", "one thousand thousand", false},
    {"grouped digits, to the ungrouped", kLenient, "1000", "1,000", true},
    {"grouped digits, from the ungrouped", kLenient, "1,000", "1000", true},
    {"blank-grouped digits, to the ungrouped", kLenient, "10000", "10 000", true},
    {"blank-grouped digits, from the ungrouped", kLenient, "10 000", "10000", true},
    {"grouped digits and words", kLenient, "1,000", "one thousand", true},
    {"no group of four", kLenient, "1000", "1,0000", false},
    {"a list is no group", kLenient, "123", "1,2,3", false},
    {"a minus sign as typed", kLenient, "\u221240 \u00b0C", "-40 C", true},

    // Apostrophes join; blanks may go.
    {"oceans eleven", kLenient, "Ocean's Eleven", "oceans eleven", true},
    {"Ocean's Eleven for Oceans 11", kLenient, "Oceans 11", "Ocean's Eleven", true},
    {"dont for Don't", kLenient, "Don't", "dont", true},
    {"Don\u2019t for Dont", kLenient, "Dont", "Don\u2019t", true},
    {"acdc for AC/DC", kLenient, "AC/DC", "acdc", true},
    {"AC/DC for ACDC", kLenient, "ACDC", "AC/DC", true},
    {"xmen for X-Men", kLenient, "X-Men", "xmen", true},
    {"X-Men for Xmen", kLenient, "Xmen", "X-Men", true},
    {"davinci for da Vinci", kLenient, "da Vinci", "davinci", true},
    {"da Vinci for DaVinci", kLenient, "DaVinci", "da vinci", true},
    {"some blanks of a longer answer", kLenient, "Leonardo da Vinci", "leonardo davinci", true},
    {"letters and digits join", kLenient, "Catch-22", "catch22", true},
    {"two numbers never join", kLenient, "32", "3-2", false},

    // The typo allowance is a word's own: none below 7 letters, one from 7,
    // two from 12, and none where a number or numeral is.
    {"seven samuri", kLenient, "Seven Samurai", "seven samuri", true},
    {"7 Samurai", kLenient, "Seven Samurai", "7 Samurai", true},
    {"6 letters: no typo", kLenient, "Saturn", "Saturm", false},
    {"7 letters: an insertion", kLenient, "Jupiter", "Jupitter", true},
    {"7 letters: a deletion", kLenient, "Jupiter", "jupter", true},
    {"7 letters: a substitution", kLenient, "Jupiter", "jupitor", true},
    {"7 letters: a swap", kLenient, "Jupiter", "Juptier", true},
    {"7 letters: not two", kLenient, "Jupiter", "jupitr!r", false},
    {"7 letters: never the first letter", kLenient, "Jupiter", "Lupiter", false},
    {"7 letters: nor a first letter left out", kLenient, "Jupiter", "upiter", false},
    {"a doubled first letter may lose one", kLenient, "Llanelli", "lanelli", true},
    {"11 letters: one typo", kLenient, "Mississippi", "Missisippi", true},
    {"11 letters: not two", kLenient, "Mississippi", "misisippi", false},
    {"13 letters: two typos", kLenient, "Mediterranean", "mediteranian", true},
    {"13 letters: not three", kLenient, "Mediterranean", "meditaranian", false},
    {"a typo in the long word of three", kLenient, "Leonardo da Vinci", "Leonadro da Vinci", true},
    {"no typo in the short one", kLenient, "Leonardo da Vinci", "Leonardo da Vinchi", false},
    {"typos are per word, not pooled", kLenient, "Gold Coast", "gld cost", false},
    {"a typo in the words of an article", kLenient, "Canberra", "the canbera", true},
    {"chair is not air", kLenient, "air", "chair", false},
    {"air is not chair", kLenient, "chair", "air", false},
    {"digits in a long answer", kLenient, "Apollo Eleven", "Apollo 12", false},
};

// Different answers that look alike: none counts for the other, either way.
struct LookAlike
{
    // The two fields are interchangeable: each serves once as the stored answer and once as the
    // line. There is no field for the verdict because a pair belongs here only if both directions
    // must be refused.
    const char *one;
    const char *other;
};

// The telling pairs are those an edit count alone would let through. "Northeastern" and
// "Northwestern" have 12 letters and differ in two, just what a word of that length is allowed, so
// compass points must be told apart in another way. "Seventh" and "Seventy" are one letter apart
// at 7 letters, but the second is a number. "LXXVIII" and "LXXVII" are one deletion apart and are
// numerals. Pairs such as "Monet" and "Manet" guard the lower limit instead: at five letters no
// typo is allowed.
const LookAlike kLookAlikes[] = {
    // compass points
    {"North Korea", "South Korea"},
    {"North Dakota", "South Dakota"},
    {"Northern Ireland", "Southern Ireland"},
    {"Northeastern University", "Northwestern University"},
    {"Westmoreland", "Eastmoreland"},
    {"Southeast Asia", "Southwest Asia"},
    {"East Timor", "West Timor"},
    {"Western Sahara", "Eastern Sahara"},
    {"Northampton", "Southampton"},
    {"North-West Passage", "North-East Passage"},
    // Roman numerals
    {"Louis XIV", "Louis XVI"},
    {"Henry VIII", "Henry VII"},
    {"World War I", "World War II"},
    {"Elizabeth II", "Elizabeth I"},
    {"Super Bowl LXXVIII", "Super Bowl LXXVII"},
    {"MCMLXXXIV", "MCMLXXXV"},
    {"MMMDCCCLXXXVIII", "MMMDCCCLXXXIII"},
    // five-letter names
    {"Monet", "Manet"},
    {"Plato", "Pluto"},
    {"Keats", "Yeats"},
    {"Maria", "Mario"},
    {"Lenin", "Lennon"},
    // a word inside a longer one
    {"Prussia", "Russia"},
    {"Austria", "Australia"},
    // numbers a digit apart, in digits or words
    {"1984", "1985"},
    {"1,000", "1,001"},
    {"Apollo 11", "Apollo 12"},
    {"Catch-22", "Catch-21"},
    {"10 000", "100 000"},
    {"-40", "40"},
    {"twenty-one", "twenty-two"},
    {"one hundred and five", "one hundred and fifteen"},
    {"seventeen", "seventy"},
    {"Seventh", "Seventy"},
    // marks that make another letter
    {"\u3076\u305f", "\u3075\u305f"},
};

TEST(AnswerMatch, ChatLinesAgainstAnswers)
{
    // Shared by all rows on purpose: answer, mode and channel change from row to row, so forms
    // left over from an earlier row could turn a later verdict wrong.
    AnswerMatcher matcher;
    for (const MatchCase &c : kCases) {
        // EXPECT rather than ASSERT lets the loop go on after a failure, so one run lists all the
        // rows that broke.
        EXPECT_EQ(matcher.matches(QString::fromUtf8(c.answer), c.mode, QString::fromUtf8(c.line), c.channel), c.counts)
            << c.name;
    }
    // The matcher keeps the last answer prepared: a new one must not see the
    // old, nor a new mode or channel the old forms.
    EXPECT_TRUE(matcher.matches("Rome", kLenient, "rome", kWindows1252));
    // Line, mode and channel are those of the call before and only the answer is new, so a match
    // here would mean that the forms of "Rome" were still in use.
    EXPECT_FALSE(matcher.matches("Oslo", kLenient, "rome", kWindows1252));
    // Now only the mode and the line change. Lenient matching would ignore the exclamation mark
    // and accept this line; exact matching must not.
    EXPECT_FALSE(matcher.matches("Oslo", kExact, "OSLO!", kWindows1252));
    const QString lodz = QStringLiteral("\u0141\u00f3d\u017a");
    EXPECT_TRUE(matcher.matches(lodz, kExact, "L\u00f3dz", kWindows1252));
    // Differs from the call above in the channel alone. UTF-8 shows the answer with all its
    // letters, so this line is neither what is stored nor what was shown.
    EXPECT_FALSE(matcher.matches(lodz, kExact, "L\u00f3dz", ChatEncoding::Utf8));
}

// Both directions are tried because the two sides need not be treated alike: "Prussia" has 7
// letters and "Russia" 6, which puts them on different sides of the typo limit. The last check,
// `one` against itself in capitals, keeps a matcher that refuses everything from passing.
TEST(AnswerMatch, AnswersThatLookAlikeAreDifferentAnswers)
{
    // Within a pair the prepared answer goes from `one` to `other` and back to `one`, so the
    // matcher has to replace it each time.
    AnswerMatcher matcher;
    for (const LookAlike &pair : kLookAlikes) {
        const QString one = QString::fromUtf8(pair.one);
        const QString other = QString::fromUtf8(pair.other);
        // `one` is the stored answer and `other` the line, and the message names the line first:
        // "South Korea for North Korea".
        EXPECT_FALSE(matcher.matches(one, kLenient, other, kWindows1252)) << pair.other << " for " << pair.one;
        EXPECT_FALSE(matcher.matches(other, kLenient, one, kWindows1252)) << pair.one << " for " << pair.other;
        // each is an answer of its own
        EXPECT_TRUE(matcher.matches(one, kLenient, one.toUpper(), kWindows1252)) << pair.one;
    }
}

// The bar has a meaning in lenient mode only, and these functions have to agree on that, or
// players would be shown a text that differs from what is accepted.
TEST(AnswerMatch, AlternativesAndWhatThePlayersSee)
{
    // The text splits into four pieces; the blank first one and the empty last one are dropped,
    // the others are trimmed and keep their order.
    EXPECT_EQ(AcceptedAnswers(" | 8 |eight legs|", kLenient), (QStringList{"8", "eight legs"}));
    // Shows the first alternative that is left, not the blank piece before the first bar.
    EXPECT_EQ(ShownAnswer(" | 8 |eight legs|", kLenient), "8");
    // In exact mode the bar is an ordinary character, so the text is shown whole.
    EXPECT_EQ(ShownAnswer("8|eight legs", kExact), "8|eight legs");
    // A bar with nothing on either side leaves no alternative to show.
    EXPECT_EQ(ShownAnswer("|", kLenient), "");
}

// Pins the form itself. matches() only tells whether two texts agree, so a mistake made alike on
// both sides would go unnoticed there.
TEST(AnswerMatch, NormalisedForm)
{
    const struct
    {
        // Several rules meet in one text, so their order counts too. In the first row the leading
        // article goes, the accents are dropped, "&" becomes "and", the apostrophe joins its
        // neighbours and "eight" becomes 8. Only an article at the front is dropped: "and a
        // thousand" keeps its "a".
        const char *text;
        // Digits are grouped only in proper threes: "1,000,000" becomes 1000000, but "1,2",
        // "1234,567" and "1, 000" fall apart at the comma. "Nineteen Hundred and Eighty-Four" is
        // 19 times 100 plus 84, so 1984, whereas "twenty hundred" stays in words. A minus survives
        // directly before a number that stands alone, not inside "3-2" or before a blank. Cyrillic
        // and Greek turn into Latin letters here; Chinese, kana and Devanagari keep their own
        // script.
        const char *normalised;
    } cases[] = {
        {"  The  Caf\u00e9 & \u00c9CLAIR'S eight ", "cafe and eclairs 8"},
        {"1,000,000 and 10 000, not 1,2 nor 1234,567 nor 1, 000", "1000000 and 10000 not 1 2 nor 1234 567 nor 1 000"},
        {"one hundred and five, twenty-one and a thousand", "105 21 and a thousand"},
        {"seven eleven, one two three", "7 11 1 2 3"},
        {"one million two and hundred and one", "one million two and hundred and one"},
        {"twenty hundred thousand, one thousand thousand", "twenty hundred thousand one thousand thousand"},
        {"Nineteen Hundred and Eighty-Four", "1984"},
        {"-1,000 for Catch-22 at 3-2, or \u2212 5", "-1000 for catch 22 at 3 2 or 5"},
        {"\u0141\u00f3d\u017a, Wa\u0142\u0119sa, S\u00f8ren, \u0110or\u0111e, \u00c6sir, Stra\u00dfe",
         "lodz walesa soren dorde aesir strasse"},
        {"\u041e\u0431\u044a\u0435\u043a\u0442 \u0432 \u0422\u0432\u0435\u0440\u0438, "
         "\u0401\u043b\u043a\u0430 \u0438 \u0416\u0443\u043a, \u0391\u03b8\u03ae\u03bd\u03b1",
         "obyekt v tveri yelka i zhuk athena"},
        {"\u5317\u4eac \u3076\u305f \u0939\u093f\u0902\u0926\u0940",
         "\u5317\u4eac \u3076\u305f \u0939\u093f\u0902\u0926\u0940"},
        {"\u3075\u3099\u305f", "\u3076\u305f"},
    };
    // Converting to std::string gives UTF-8, which compares by content with the literal and stays
    // readable when a row fails.
    for (const auto &c : cases)
        EXPECT_EQ(NormaliseAnswer(QString::fromUtf8(c.text)).toStdString(), c.normalised) << c.text;
}

} // namespace
