// The kinds of question in a running game: KAOS questions with several
// answers to find, scrambles, and the questions a game passes over.
#include "KaosQuestion.h"
#include "ScrambleQuestion.h"
#include "GameOnAVirtualClock.h"

#include <gtest/gtest.h>

namespace {

const QStringList kConfig = {
    "[BotSettings]", "Trigger=!", "HintDelay=4000", "QuestionDelay=9000",
    "[Strings]",
    "Question=Q: *question*",
    "Hint=Hint: *hint*",
    "TimeUp=Time up! It was *answer*.",
    "UserAnswer=*user* got *answer*! Score: *score*",
    "AwardScore=*user* reached *score*: *award*",
    "AwardRow=*user* has *row* in a row: *award*",
    "KaosQuestion=KAOS (*count*): *question*",
    "KaosFound=*user* found *answer* (*score*), *left* left",
    "KaosMissed=Nobody found *answer*.",
    "Scramble=Unscramble *scramble*: *question*",
};

const QStringList kKinds = {
    "[Questions]", "Questions=3", "UserHints=yes",
    "Question1=Name the Beatles",
    "Answer1=John Lennon|Lennon; Paul McCartney|McCartney; George Harrison|Harrison; Ringo Starr|Starr",
    "Kind1=kaos",
    "Question2=Capital of Australia?", "Answer2=Canberra",
    "Question3=A planet", "Answer3=Jupiter", "Kind3=Scramble",
};

// Draws that ask question 1, 2 or 3 of a set of three.
constexpr double kFirst = 0.0, kSecond = 0.4, kThird = 0.7;

class KindsTest : public GameOnAVirtualClock
{
protected:
    void SetUp() override
    {
        m_dir.write("config.ini", kConfig);
        m_dir.write("userscores.ini", {"[UserScores]", "Bob=9"});
        m_dir.write("awards.ini", {"[Score]", "10=Ten points", "[Row]", "2=Double", "3=Hat trick"});
        m_dir.write("questions/kinds.dat", kKinds);
    }

    QStringList logged() const
    {
        QStringList lines;
        for (const auto &entry : chatLog)
            if (std::get<1>(entry) == TriviaGame::kOrange)
                lines << std::get<0>(entry);
        return lines;
    }

    PlayerRecord record(const QString &name)
    {
        return m_game.statistics().record(name).value_or(PlayerRecord{});
    }
};

// Two players share the answers; one finds an answer already found, which
// counts for nobody; the hints show the found answers whole and open the
// others a letter a word at a time; time-up names what nobody found.
TEST_F(KindsTest, KaosPaysEveryFindAndNamesWhatWasMissed)
{
    draws << kFirst;
    m_game.StartTrivia("kinds");
    say(6000, "Ann", "lennon");
    say(7000, "Bob", "Paul McCartney");
    say(8000, "Bob", "John Lennon");  // found already
    say(10000, "Ann", "RINGO STARR");
    m_timer.advanceTo(21000);

    EXPECT_EQ(takeSent(), (QStringList{
        "5000 KAOS (4): Name the Beatles",
        "6000 Ann found John Lennon (1), 3 left",
        "7000 Bob found Paul McCartney (10), 2 left",
        "7000 Bob reached 10: Ten points",
        "9000 Hint: John Lennon, Paul McCartney, G----- H-------, R---- S----",
        "10000 Ann found Ringo Starr (2), 1 left",
        "13000 Hint: John Lennon, Paul McCartney, Ge---- Ha------, Ringo Starr",
        "17000 Hint: John Lennon, Paul McCartney, Geo--- Har-----, Ringo Starr",
        "21000 Nobody found George Harrison.",
    }));
    EXPECT_EQ(m_files.score("Ann"), "2");
    EXPECT_EQ(m_files.score("Bob"), "10");
    EXPECT_EQ(record("Ann").answers, 2);
    EXPECT_EQ(record("Bob").answers, 1);
    EXPECT_EQ(record("Ann").bestRun, 0);
    // The next question follows the question delay, as after any time-up.
    draws << kSecond;
    m_timer.advanceTo(30000);
    EXPECT_EQ(takeSent(), QStringList{"30000 Q: Capital of Australia?"});
}

// Bob's run of plain answers goes on through a KAOS question that Ann
// answers in full, and through one whose time runs out: KAOS finds neither
// start, extend nor end a run. The last find ends the question as an answer
// would, with nothing missed.
TEST_F(KindsTest, KaosFindsLeaveTheRunAlone)
{
    draws << kSecond;
    m_game.StartTrivia("kinds");
    say(5500, "Bob", "canberra");
    draws << kFirst;
    say(21000, "Ann", "Lennon");
    say(21100, "Ann", "McCartney");
    say(21200, "Ann", "Harrison");
    say(21300, "Ann", "Starr");
    draws << kSecond;
    say(36500, "Bob", "canberra");
    draws << kFirst;
    m_timer.advanceTo(51500 + 16000);  // the KAOS question's time runs out
    draws << kSecond;
    say(76500 + 500, "Bob", "canberra");

    EXPECT_EQ(takeSent(), (QStringList{
        "5000 Q: Capital of Australia?",
        "5500 Bob got Canberra! Score: 10",
        "5500 Bob reached 10: Ten points",
        "20500 KAOS (4): Name the Beatles",
        "21000 Ann found John Lennon (1), 3 left",
        "21100 Ann found Paul McCartney (2), 2 left",
        "21200 Ann found George Harrison (3), 1 left",
        "21300 Ann found Ringo Starr (4), 0 left",
        "36300 Q: Capital of Australia?",
        "36500 Bob got Canberra! Score: 11",
        "36500 Bob has 2 in a row: Double",
        "51500 KAOS (4): Name the Beatles",
        "55500 Hint: J--- L-----, P--- M--------, G----- H-------, R---- S----",
        "59500 Hint: Jo-- Le----, Pa-- Mc-------, Ge---- Ha------, Ri--- St---",
        "63500 Hint: Jo-- Len---, Pa-- McC------, Geo--- Har-----, Ri--- St---",
        "67500 Nobody found John Lennon, Paul McCartney, George Harrison, Ringo Starr.",
        "76500 Q: Capital of Australia?",
        "77000 Bob got Canberra! Score: 12",
        "77000 Bob has 3 in a row: Hat trick",
    }));
    EXPECT_EQ(m_game.state().LastAnswerer, "Bob");
    EXPECT_EQ(record("Ann").answers, 4);
    EXPECT_EQ(record("Ann").bestRun, 0);
    EXPECT_EQ(record("Bob").bestRun, 3);
}

// Draws that would leave every letter where it is: the word turns by one
// letter instead. The hints are a plain question's, the answer too.
TEST_F(KindsTest, ScrambleNeverShowsTheAnswerInItsOwnOrder)
{
    draws << kThird << QList<double>(6, 0.99)  // Fisher-Yates leaving "jupiter" as it is
          << 0.0 << 0.5;                       // its first hint
    m_game.StartTrivia("kinds");
    m_timer.advanceTo(9000);
    say(9500, "Bob", "JUPITER");
    EXPECT_EQ(takeSent(), (QStringList{
        "5000 Unscramble upiterj: A planet",
        "9000 Hint: J---t--",
        "9500 Bob got Jupiter! Score: 10",
        "9500 Bob reached 10: Ten points",
    }));
}

// The clue is the set's own text: a scramble without one is asked with
// nothing in its place, where a plain question would say it is missing.
TEST_F(KindsTest, AScrambleWithoutAQuestionHasNoClue)
{
    m_dir.write("questions/one.dat", {"[Questions]", "Questions=1", "Answer1=Jupiter", "Kind1=scramble"});
    draws << 0.0 << QList<double>(6, 0.99);
    m_game.StartTrivia("one");
    EXPECT_EQ(m_channel.nextLines, QStringList{"Unscramble jupiter: "});
    m_timer.advanceTo(5000);
    EXPECT_EQ(takeSent(), QStringList{"5000 Unscramble upiterj: "});
}

// What the channel is told the coming question may say: every kind's line
// as wide as it can come out (a scramble as its letters in order, which
// any shuffle of them matches), and at a KAOS question's time-up the line
// that names what is missed.
TEST_F(KindsTest, TheChannelIsToldEveryKindsComingLine)
{
    draws << kFirst;
    m_game.StartTrivia("kinds");
    EXPECT_EQ(m_channel.nextLines, (QStringList{"KAOS (4): Name the Beatles", "Q: Capital of Australia?",
                                                "Unscramble jupiter: A planet"}));
    m_timer.advanceTo(5000);
    EXPECT_EQ(m_channel.nextLines, QStringList{"Hint: John Lennon, Paul McCartney, George Harrison, Ringo Starr"});
    say(6000, "Ann", "ringo starr");
    m_timer.advanceTo(17000);
    EXPECT_EQ(m_channel.nextLines, QStringList{"Nobody found John Lennon, Paul McCartney, George Harrison."});
}

// Questions that cannot be played are passed over, each named in the log,
// and the next one in turn is tried; a KAOS question of one answer is a
// plain one.
TEST_F(KindsTest, UnplayableQuestionsAreSkipped)
{
    QStringList many;
    for (int i = 1; i <= 21; ++i)
        many << QString::number(i);
    m_dir.write("questions/bad.dat", {"[Questions]", "Questions=6",
                                      "Question1=Count", "Answer1=" + many.join(";"), "Kind1=KAOS",
                                      "Question2=Gap", "Answer2=a;;b", "Kind2=kaos",
                                      "Question3=Short", "Answer3=ox", "Kind3=scramble",
                                      "Question4=Same", "Answer4=Aaa", "Kind4=scramble",
                                      "Question5=Riddle", "Answer5=x", "Kind5=riddle",
                                      "Question6=One Beatle", "Answer6=Lennon", "Kind6=kaos"});
    draws << 0.0;
    m_game.StartTrivia("bad");
    m_timer.advanceTo(5000);
    say(5500, "Ann", "lennon");
    EXPECT_EQ(takeSent(), (QStringList{"5000 Q: One Beatle", "5500 Ann got Lennon! Score: 1"}));
    EXPECT_EQ(logged(), (QStringList{
        "Question 1 of set bad is skipped: it has 21 KAOS answers, more than 20.",
        "Question 2 of set bad is skipped: one of its KAOS answers is empty.",
        "Question 3 of set bad is skipped: its scramble would have fewer than 3 letters.",
        "Question 4 of set bad is skipped: no shuffle of its letters changes them.",
        "Question 5 of set bad is skipped: its Kind riddle is none the game knows.",
    }));
}

// A set of nothing but unplayable questions, drawn at random or in rounds,
// stops the game once each has been tried, rather than look forever.
TEST_F(KindsTest, ASetWithNothingPlayableStopsTheGame)
{
    for (const char *order : {"random", "shuffle"}) {
        SCOPED_TRACE(order);
        m_dir.write("questions/bad.dat", {"[Questions]", "Questions=2", QString("Order=") + order,
                                          "Question1=Short", "Answer1=ox", "Kind1=scramble",
                                          "Question2=Gap", "Answer2=a;", "Kind2=kaos"});
        chatLog.clear();
        draws << 0.0 << 0.0;  // a draw, or a round's order
        m_game.StartTrivia("bad");
        m_timer.advanceTo(m_timer.now() + 5000);
        draws.clear();
        EXPECT_FALSE(m_game.running());
        EXPECT_FALSE(m_timer.isEnabled());
        ASSERT_FALSE(logged().isEmpty());
        EXPECT_EQ(logged().size(), 3);
        EXPECT_EQ(logged().back(), "No question of set bad can be played: the game stops.");
        EXPECT_EQ(m_game.state().QuestionNumber, 0);
    }
}

struct ScrambleCase
{
    const char *name;
    const char *shown;
    QList<double> draws;
    const char *scramble;  // "" for one that cannot be played
    ChatEncoding encoding = ChatEncoding::Utf8;
};

void PrintTo(const ScrambleCase &c, std::ostream *os) { *os << c.name; }

class Scrambles : public ::testing::TestWithParam<ScrambleCase> {};

TEST_P(Scrambles, ShuffleEachWordAndNeverKeepTheOrder)
{
    const ScrambleCase &c = GetParam();
    EXPECT_EQ(ScrambleQuestion::Unplayable(c.shown, c.encoding).isEmpty(), QString(c.scramble) != "");
    if (QString(c.scramble).isEmpty())
        return;
    QList<double> draws = c.draws;
    const RandomSource random = [&draws] { return draws.isEmpty() ? 0.0 : draws.takeFirst(); };
    const QString scramble = ScrambleQuestion::Scramble(QString::fromUtf8(c.shown), random, c.encoding);
    EXPECT_EQ(scramble, QString::fromUtf8(c.scramble));
    EXPECT_TRUE(draws.isEmpty());
    // Whatever the draws, the channel never reads the answer itself.
    EXPECT_NE(c.encoding.encode(scramble), c.encoding.encode(ScrambleQuestion::Letters(QString::fromUtf8(c.shown))));
}

INSTANTIATE_TEST_SUITE_P(Cases, Scrambles, ::testing::Values(
    // Position 4 takes 0, then 3 takes 0, 2 takes 1, 1 stays.
    ScrambleCase{"shuffled", "Paris", {0.0, 0.0, 0.4, 0.9}, "irasp"},
    // Blanks and punctuation stay; a word of one letter cannot change.
    ScrambleCase{"words", "St. Kitts & Nevis", {0.9, 0.9, 0.9, 0.9, 0.9, 0.0, 0.0, 0.0, 0.0}, "st. kitts & evisn"},
    // Every draw keeps the order, and the first word cannot change: the
    // second turns by one.
    ScrambleCase{"turned", "Oo Lala", {0.9, 0.9, 0.9, 0.9}, "oo alal"},
    ScrambleCase{"same_letters", "Aaa aa", {}, ""},
    ScrambleCase{"two_letters", "O-x", {}, ""},
    // Dotless and dotted i trade places: new in Unicode, yet both go out as
    // "i" in Windows-1252, so the shuffle turns until the bytes differ.
    ScrambleCase{"same_on_the_wire_utf8", "Iğdır", {0.9, 0.0, 0.9, 0.9}, "ığdir"},
    ScrambleCase{"same_on_the_wire_1252", "Iğdır", {0.9, 0.0, 0.9, 0.9}, "ğdirı", ChatEncoding::Windows1252},
    ScrambleCase{"one_letter_on_the_wire_utf8", "Iıi", {0.0, 0.0}, "ıii"},
    ScrambleCase{"one_letter_on_the_wire_1252", "Iıi", {}, "", ChatEncoding::Windows1252}
), CaseName());

} // namespace
