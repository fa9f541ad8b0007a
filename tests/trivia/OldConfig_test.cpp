// A config.ini from before the newer kinds and matches: it holds the first
// templates alone, as every operator's file does after an upgrade. A game
// of every kind, played as a match, must still be heard whole.
#include "GameOnAVirtualClock.h"

#include <gtest/gtest.h>

namespace {

const QStringList kOldConfig = {
    "[BotSettings]", "Trigger=!", "HintDelay=4000", "QuestionDelay=9000",
    "[Strings]",
    "Connect=Hello!",
    "Start=Trivia time!",
    "Stop=Trivia is over.",
    "Score=*user* has *score* points.",
    "Question=Question: *question*",
    "Hint=Hint: *hint*",
    "TimeUp=Time is up! The answer was: *answer*",
    "UserAnswer=*user* got it: *answer* (*score* points)",
    "Ban=/ban *user*",
    "Kick=/kick *user*",
    "Whois=*user* has access level *access*.",
    "AwardScore=*user* reached *score* points: *award*!",
    "AwardRow=*user* answered *row* in a row: *award*!",
    "[Game]", "Hints=balanced",
};

const QStringList kMixed = {
    "[Questions]", "Questions=3", "UserHints=yes",
    "Question1=Name the primary colours of light", "Answer1=Red; Green; Blue", "Kind1=kaos",
    "Question2=A planet", "Answer2=Jupiter", "Kind2=scramble",
    "Question3=Capital of Australia?", "Answer3=Canberra",
};

// Draws that ask question 1, 2 or 3 of the three.
constexpr double kKaos = 0.0, kScramble = 0.4, kPlain = 0.7;

class OldConfigTest : public GameOnAVirtualClock
{
protected:
    void SetUp() override
    {
        m_dir.write("config.ini", kOldConfig);
        m_dir.write("commands.ini", {"[UserAccess]", "Bob=5", "[Commands]", "start=5"});
        m_dir.write("questions/mixed.dat", kMixed);
    }
};

TEST_F(OldConfigTest, AMixedMatchIsHeardWholeWithTheBuiltInTexts)
{
    draws << kKaos;
    say(0, "Bob", "!start mixed 3");
    ASSERT_TRUE(m_game.match().has_value());
    say(6000, "Ann", "green");
    draws << kScramble << QList<double>(6, 0.99);  // the KAOS question's time-up draws the next
    m_timer.advanceTo(30000);
    say(31000, "Bob", "jupiter");
    draws << kPlain << 0.0;  // the question, and the letter its hint opens
    m_timer.advanceTo(50000);
    say(51000, "Ann", "canberra");
    draws << kScramble << QList<double>(6, 0.99) << 0.0;
    m_timer.advanceTo(70000);
    say(71000, "Ann", "jupiter");
    m_timer.advanceTo(100000);
    EXPECT_FALSE(m_game.running());
    EXPECT_EQ(takeSent(), (QStringList{
        "0 Trivia time!",
        "0 This game is a match: the first to 3 points wins!",
        "5000 KAOS! Name the primary colours of light: 3 answers to find.",
        "6000 Ann found Green! Score: 1. 2 still to find.",
        "9000 Hint: R--, Green, B---",
        "13000 Hint: R--, Green, Bl--",
        "17000 Hint: R--, Green, Bl--",
        "21000 Time is up! Nobody found Red, Blue.",
        "30000 Unscramble upiterj (A planet)",
        "31000 Bob got it: Jupiter (1 points)",
        "46000 Question: Capital of Australia?",
        "50000 Hint: C-------",
        "51000 Ann got it: Canberra (2 points)",
        "66000 Unscramble upiterj (A planet)",
        "70000 Hint: J------",
        "71000 Ann got it: Jupiter (3 points)",
        "71000 Ann wins the match to 3 with 3 points! Top 3: 1. Ann (3), 2. Bob (1)",
    }));
}

} // namespace
