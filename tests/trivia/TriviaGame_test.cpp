/*
 * Plays whole trivia games against a virtual clock and checks the lines sent, the log, the scores
 * and the files left behind. Each test writes its own ini and question files, queues the random
 * numbers the game will draw, then moves the clock or lets a player speak; the game reacts through
 * its timer, and takeSent() hands over the lines sent since the last call, each led by its
 * millisecond. Draws must be queued before the clock reaches the step that uses them, and in the
 * order the game takes them. Fixtures build on one another: one writes the standard files, the
 * next also opens a question. Later parts cover games kept across runs, shuffled rounds, points
 * that fall with hints, and matches to a target.
 */
#include "GameOnAVirtualClock.h"
#include "KeptGame.h"
#include "FileBytes.h"

#include <QTextStream>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace {

// [Strings] has to stay the last section: several tests append bare keys such as Score= or
// NoHintLeft= to this list, and those land in whichever section comes last. The two delays set
// most of the expected times, 4000 ms from step to step within a question and 9000 ms from a
// time-up to the next question.
const QStringList kConfig = {
    "[BotSettings]", "Trigger=!", "Owner=", "HintDelay=4000", "QuestionDelay=9000",
    "[Strings]",
    "Start=Trivia on!",
    "Stop=Trivia off.",
    "Question=Q: *question*",
    "Hint=Hint: *hint*",
    "TimeUp=Time up! It was *answer*.",
    "UserAnswer=*user* got *answer*! Score: *score*",
    "AwardScore=*user* reached *score*: *award*",
    "AwardRow=*user* has *row* in a row: *award*",
};

// Three questions turn a draw into a number by thirds: 0.0 asks question 1, 0.4 gives 1.2 and so
// question 2, 0.7 gives 2.1 and so question 3. Some tests replace the text UserHints=yes in a copy
// of this list, so that line must keep its exact spelling.
const QStringList kQuestions = {
    "[Questions]", "Questions=3", "UserHints=yes",
    "Question1=Capital of Australia?", "Answer1=Canberra",
    "Question2=Largest planet?", "Answer2=Jupiter",
    "Question3=Longest river?", "Answer3=Nile",
};

// Supplies the files that the tests below start from. A test that needs other settings writes the
// same file again, which replaces it whole, so it has to repeat each key it still relies on.
class TriviaTest : public GameOnAVirtualClock
{
protected:
    void SetUp() override
    {
        m_dir.write("config.ini", kConfig);
        // Bob's 5 just meets the level that start and stop ask for. Mal's -1 is the level of a
        // banned user, whose lines are logged but reach neither the commands nor the game.
        m_dir.write("commands.ini", {"[UserAccess]", "Bob=5", "Mal=-1", "[Commands]", "start=5", "stop=5"});
        // Bob stands one point below the award at 10, so his first right answer in a test brings a
        // score line and, with the standard awards, an award line as well. That is why many checks
        // look at the first sent line alone.
        m_dir.write("userscores.ini", {"[UserScores]", "Bob=9"});
        m_dir.write("awards.ini", {"[Score]", "10=Ten points", "[Row]", "2=Double", "3=Hat trick"});
        m_dir.write("questions/trivia.dat", kQuestions);
    }

    // Writes a set of one question named "one", so that any draw asks the same question. Calling
    // it again in a test replaces the answer for the next game.
    void setAnswer(const QString &answer, const QString &hints = "yes")
    {
        m_dir.write("questions/one.dat", {"[Questions]", "Questions=1", "UserHints=" + hints,
                                          "Question1=Say it", "Answer1=" + answer});
    }
};

// Draws that reveal C, e / a, n / r, r of "Canberra", including one repeat
// of a shown position and one draw that rounds to the length itself.
const QList<double> kCanberraHints = {0.0, 0.5, 0.0, 0.9, 0.3, 0.99, 0.125, 0.6875};

// Walks through each way a question can go. A start asks after 5000 ms, hints follow at 4000 ms
// steps, and time is up one step after the third hint: 5000, 9000, 13000, 17000, 21000. A right
// answer brings the next question 15000 ms later (18000 to 33000), a time-up only QuestionDelay
// later (85000 to 94000).
TEST_F(TriviaTest, ScriptedGame)
{
    // The queue follows the game step by step. Nile has four letters and shows one at each hint,
    // so the single draw 0.5 gives 4 * 0.5 = 2 and reveals the l. Question 2 is answered after one
    // second, before its first hint, and so needs no hint draws.
    draws << 0.0 << kCanberraHints  // question 1 and its hints
          << 0.4                     // question 2
          << 0.7 << 0.5              // question 3, one hint
          << 0.1 << kCanberraHints   // question 1 again, runs out of time
          << 0.5;                    // question 2

    say(0, "Bob", "!start trivia");
    m_timer.advanceTo(18000);
    say(18000, "Bob", "canberra");
    m_timer.advanceTo(34000);
    say(34000, "Bob", "JUPITER");
    m_timer.advanceTo(54000);
    say(54000, "Bob", "nile");
    m_timer.advanceTo(86000);
    // Time ran out at 85000, so the line at 86000 meets no open question and leaves the score at
    // 12, the 9 from the file plus three answers.
    say(86000, "Bob", "Canberra");  // too late: time is up
    m_timer.advanceTo(95000);
    say(95000, "Bob", "!stop");
    m_timer.advanceTo(200000);

    EXPECT_EQ(takeSent(), (QStringList{
        "0 Trivia on!",
        "5000 Q: Capital of Australia?",
        "9000 Hint: C---e---",
        "13000 Hint: C-n-e--a",
        "17000 Hint: Can-e-ra",
        "18000 Bob got Canberra! Score: 10",
        "18000 Bob reached 10: Ten points",
        "33000 Q: Largest planet?",
        "34000 Bob got Jupiter! Score: 11",
        "34000 Bob has 2 in a row: Double",
        "49000 Q: Longest river?",
        "53000 Hint: --l-",
        "54000 Bob got Nile! Score: 12",
        "54000 Bob has 3 in a row: Hat trick",
        "69000 Q: Capital of Australia?",
        "73000 Hint: C---e---",
        "77000 Hint: C-n-e--a",
        "81000 Hint: Can-e-ra",
        "85000 Time up! It was Canberra.",
        "94000 Q: Largest planet?",
        "95000 Trivia off.",
    }));
    EXPECT_EQ(m_files.score("Bob"), "12");
    EXPECT_FALSE(m_timer.isEnabled());
    // Stopping clears the timer but not the name of the last answerer, and the time-up in between
    // did not clear it either.
    EXPECT_EQ(m_game.state().LastAnswerer, "Bob");
}

// When the game schedules a step it tells the channel what that step will
// say, so that replies leave room for it: the question is drawn only when
// asked, so it is any of the set's; a hint's letters too, so it is the hint
// with all of them shown.
TEST_F(TriviaTest, TheChannelIsToldWhatTheComingStepSays)
{
    const QStringList anyQuestion = {"Q: Capital of Australia?", "Q: Largest planet?", "Q: Longest river?"};
    draws << 0.0 << kCanberraHints;  // question 1 and its hints
    m_game.StartTrivia("trivia");
    EXPECT_EQ(m_channel.nextLines, anyQuestion);
    m_timer.advanceTo(5000);
    // The announced hint shows the whole answer, although the hint that comes at 9000 reads
    // C---e---. The letters are not drawn yet, and the full answer has the length that any mask of
    // it will have.
    EXPECT_EQ(m_channel.nextLines, QStringList{"Hint: Canberra"});
    m_timer.advanceTo(17000);
    // At 17000 the third and last hint has gone out, so the coming step is the time-up. At 21000
    // that has passed too and any question of the set may follow again.
    EXPECT_EQ(m_channel.nextLines, QStringList{"Time up! It was Canberra."});
    m_timer.advanceTo(21000);
    EXPECT_EQ(m_channel.nextLines, anyQuestion);
    m_game.StopTrivia();
    EXPECT_TRUE(m_channel.nextLines.isEmpty());
}

TEST_F(TriviaTest, ChatLineIsLoggedInYellowAndWhite)
{
    // Mal is banned, yet his line is logged. The colours hold red in the lowest byte, which makes
    // 0x00FFFF yellow and not cyan.
    say(0, "Mal", "hello");
    ASSERT_EQ(chatLog.size(), 1);
    EXPECT_EQ(chatLog[0], std::make_tuple(QString("Mal: "), quint32(0x00FFFF), QString("hello\r\n"), quint32(0xFFFFFF)));
}

// Opens question 1 of the standard set ("Canberra") without sending anything
// worth checking.
class AnswerTest : public TriviaTest
{
protected:
    void SetUp() override
    {
        // The base class writes the files first, because the start below reads the question set
        // and the templates.
        TriviaTest::SetUp();
        draws << 0.0;
        m_game.StartTrivia("trivia");
        // The question goes out at 5000 and its first hint is due at 9000. Tests that speak at
        // 6000 therefore need no hint draws, and takeSent() drops the start and question lines so
        // that they see only what they cause themselves.
        m_timer.advanceTo(5000);
        takeSent();
    }
};

// One line of chat and whether it wins the question. The name also becomes part of the test's
// name, so it must be unique in the list and hold only letters, digits and underscores.
struct AnswerCase
{
    const char *name;
    const char *speaker;
    const char *text;
    bool counts;
};

// GoogleTest finds this by the argument's type and prints the case's name in a failure. Without it
// the struct would be shown as raw bytes.
void PrintTo(const AnswerCase &c, std::ostream *os) { *os << c.name; }

class AnswerLines : public AnswerTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerLines, OnlyTheWholeAnswerInAnyCaseCounts)
{
    const AnswerCase &c = GetParam();
    say(6000, c.speaker, c.text);
    if (c.counts) {
        // Bob goes from 9 to 10, whereas Zed has no entry and starts with 1. value(0) takes the
        // first line only, since Bob's 10 also brings an award line. Comparing with a
        // QLatin1String compares the text; two plain char pointers would compare addresses.
        EXPECT_EQ(takeSent().value(0), QString("6000 %1 got Canberra! Score: %2")
                                           .arg(c.speaker, c.speaker == QLatin1String("Bob") ? "10" : "1"));
        // Number 0 means that no question is open. The timer then runs for the 15000 ms that
        // follow an answer, not for the 9000 ms of QuestionDelay.
        EXPECT_EQ(m_game.state().QuestionNumber, 0);
        EXPECT_EQ(m_timer.interval(), 15000);
    } else {
        // A line that does not count gets no reply of any kind, the question stays open, and no
        // score entry appears for someone who had none: Mal still reads as "none".
        EXPECT_TRUE(takeSent().isEmpty());
        EXPECT_EQ(m_game.state().QuestionNumber, 1);
        EXPECT_EQ(m_files.score(c.speaker, "none"), c.speaker == QLatin1String("Bob") ? "9" : "none");
    }
}

// Case is the only difference an exact set forgives. A full stop, a leading blank or words around
// the answer each make the line a miss, and a banned user's correct answer is ignored.
INSTANTIATE_TEST_SUITE_P(Canberra, AnswerLines, ::testing::Values(
    AnswerCase{"lower_case", "Bob", "canberra", true},
    AnswerCase{"upper_case", "Bob", "CANBERRA", true},
    AnswerCase{"unlisted_user", "Zed", "Canberra", true},
    AnswerCase{"full_stop", "Bob", "Canberra.", false},
    AnswerCase{"leading_blank", "Bob", " Canberra", false},
    AnswerCase{"among_other_words", "Bob", "is it Canberra", false},
    AnswerCase{"banned_user", "Mal", "Canberra", false}
), CaseName());

TEST_F(AnswerTest, BannedUserReachesNeitherCommandsNorGame)
{
    // The level asked for stop is -5, which Mal's -1 would meet. The silence therefore comes from
    // the ban itself and not from the comparison of levels.
    m_dir.write("commands.ini", {"[UserAccess]", "Mal=-1", "[Commands]", "stop=-5"});
    say(6000, "Mal", "!stop");
    EXPECT_TRUE(takeSent().isEmpty());
    EXPECT_TRUE(m_timer.isEnabled());
    // The one entry is the chat line itself: a banned user stays visible to the operator.
    EXPECT_EQ(chatLog.size(), 1);
}

TEST_F(AnswerTest, UnlistedSpeakerCannotCommand)
{
    // With no [UserAccess] entry and no Unlisted key Zed has no level at all, so even a command at
    // -5 is out of his reach.
    m_dir.write("commands.ini", {"[Commands]", "stop=-5"});
    say(6000, "Zed", "!stop");
    EXPECT_TRUE(takeSent().isEmpty());
    EXPECT_TRUE(m_timer.isEnabled());
}

TEST_F(AnswerTest, StoppedGameIgnoresLateAnswer)
{
    // The clock stands at 5000 after the set-up, hence the time in the expected line. The late
    // answer at 6000 finds no game, changes no score and does not start the timer again.
    m_game.StopTrivia();
    say(6000, "Bob", "Canberra");
    EXPECT_EQ(takeSent(), QStringList{"5000 Trivia off."});
    EXPECT_EQ(m_files.score("Bob"), "9");
    EXPECT_FALSE(m_timer.isEnabled());
}

TEST_F(AnswerTest, CountsAndRestartsWithoutAnyTemplate)
{
    // The file now has no templates, so nothing can be said, but the score, the last answerer and
    // the timer must move on regardless. An answer that counted only when its line could be sent
    // would leave the game stuck on this question.
    m_dir.write("config.ini", {"[BotSettings]", "QuestionDelay=9000"});
    say(6000, "Bob", "canberra");
    EXPECT_TRUE(takeSent().isEmpty());
    EXPECT_EQ(m_files.score("Bob"), "10");
    EXPECT_EQ(m_game.state().LastAnswerer, "Bob");
    EXPECT_EQ(m_game.state().QuestionPhase, 0);
    EXPECT_TRUE(m_timer.isEnabled());
    EXPECT_EQ(m_timer.interval(), 15000);
    draws << 0.0;
    // The answer came at 6000 and the next question is due 15000 ms later, at 21000. Its draw is
    // queued before the clock gets there.
    m_timer.advanceTo(21000);
    EXPECT_EQ(m_timer.ticks().last(), 21000);
}

// A score as the file holds it before the answer, and as it must read afterwards.
struct ScoreCase
{
    const char *name;
    const char *stored;  // nullptr: no entry
    const char *written;
};

void PrintTo(const ScoreCase &c, std::ostream *os) { *os << c.name; }

class ScoreEdges : public AnswerTest, public ::testing::WithParamInterface<ScoreCase> {};

TEST_P(ScoreEdges, AnswerAlwaysCountsAndNeverWraps)
{
    const ScoreCase &c = GetParam();
    // Writing the file anew removes Bob's standard 9. For the case without an entry it is left
    // with no section either.
    m_dir.write("userscores.ini", c.stored ? QStringList{"[UserScores]", QString("Bob=") + c.stored}
                                           : QStringList{});
    say(6000, "Bob", "canberra");
    EXPECT_EQ(m_files.score("Bob"), c.written);
    EXPECT_EQ(takeSent().value(0), QString("6000 Bob got Canberra! Score: ") + c.written);
}

// Scores live between the limits of a signed 16-bit number. Text, a fraction or 40000, which is
// above 32767, is read as 0, so the answer makes it 1; -5 is a valid score and becomes -4. At
// 32767 the answer still counts and is announced, but the number stays where it is.
INSTANTIATE_TEST_SUITE_P(Stored, ScoreEdges, ::testing::Values(
    ScoreCase{"no_entry", nullptr, "1"},
    ScoreCase{"negative", "-5", "-4"},
    ScoreCase{"text", "lots", "1"},
    ScoreCase{"beyond_16_bits", "40000", "1"},
    ScoreCase{"fraction", "7.5", "1"},
    ScoreCase{"one_below_top", "32766", "32767"},
    ScoreCase{"top_stays", "32767", "32767"}
), CaseName());

// A run belongs to the exact spelling of a name, while scores ignore case. bob at 23000 therefore
// breaks Bob's run, yet all five answers add to one entry: 9 + 5 = 14.
TEST_F(AnswerTest, RunsFollowExactNamesAndSurviveTimeUp)
{
    m_dir.write("awards.ini", {"[Row]", "1=Fresh", "2=Double"});
    m_dir.write("config.ini", {"[BotSettings]", "HintDelay=4000", "QuestionDelay=1000",
                               "[Strings]", "AwardRow=*user* *row* *award*"});
    QStringList noHints = kQuestions;
    noHints.replaceInStrings("UserHints=yes", "UserHints=no");
    m_dir.write("questions/trivia.dat", noHints);
    // Queues the draw for the next question before the clock moves, since say() runs the game up
    // to the given time and the question is asked on the way. Draw 0.0 is question 1 each time, so
    // the answer stays the same.
    auto answerNext = [this](qint64 at, const QString &who) {
        draws << 0.0;
        say(at, who, "canberra");
    };
    say(6000, "Bob", "canberra");  // first answer since start: run 1
    answerNext(23000, "bob");      // shares Bob's score, not his run
    answerNext(40000, "Bob");
    answerNext(57000, "Bob");      // run 2
    // The next question (72000) runs out of time: the run drops back to one.
    draws << 0.0;
    // The question asked at 72000 takes four hint delays to run out, so time is up at 88000, and
    // QuestionDelay=1000 brings the next one at 89000, just before Bob's line at 90000.
    m_timer.advanceTo(88000);
    // AnswerRow holds the answers after the first of a run, so 0 stands for a run of one. The
    // time-up keeps the last answerer, which is why Bob's next answer is announced as run 2 and
    // not as run 1.
    EXPECT_EQ(m_game.state().AnswerRow, 0);
    answerNext(90000, "Bob");      // after a time-up: run 2 again
    EXPECT_EQ(takeSent(), (QStringList{"6000 Bob 1 Fresh", "23000 bob 1 Fresh", "40000 Bob 1 Fresh",
                                       "57000 Bob 2 Double", "90000 Bob 2 Double"}));
    EXPECT_EQ(m_files.score("bob"), "14");
}

TEST_F(AnswerTest, LongRunStaysAtTheTop)
{
    m_dir.write("awards.ini", {"[Row]", "32767=Legend"});
    m_dir.write("config.ini", {"[Strings]", "AwardRow=*row* *award*"});
    m_game.state().LastAnswerer = "Bob";
    // 32766 is a run of 32767 answers, the largest number a signed 16-bit value holds. One more
    // answer must leave the count there and give the award for 32767 again, where counting on
    // would leave the range.
    m_game.state().AnswerRow = 32766;
    say(6000, "Bob", "canberra");
    EXPECT_EQ(m_game.state().AnswerRow, 32766);
    EXPECT_EQ(takeSent(), QStringList{"6000 32767 Legend"});
}

// The two awards differ on purpose. The score award holds the mark for "no entry" and sends
// nothing although its template exists; the run award is present but empty and still sends its
// line, with nothing in place of *award*.
TEST_F(AnswerTest, AwardTextOfSectionSignIsNoAward)
{
    m_dir.write("awards.ini", {"[Score]", QString("10=") + kAbsent, "[Row]", "1="});
    m_dir.write("config.ini", {"[Strings]", "AwardScore=score *award*", "AwardRow=row *award*!"});
    say(6000, "Bob", "canberra");
    EXPECT_EQ(takeSent(), QStringList{"6000 row !"});
}

// --- start and stop ---

TEST_F(TriviaTest, MenuStartNeedsAnExistingSet)
{
    // A refused start must leave no trace: the set's name stays empty and the timer stays off.
    // Otherwise a later step would run on a set that cannot be read.
    EXPECT_FALSE(m_game.startFromMenu("nosuchset"));
    EXPECT_EQ(m_game.state().TriviaSet, "");
    EXPECT_FALSE(m_timer.isEnabled());
    EXPECT_FALSE(m_game.startFromMenu(""));

    EXPECT_TRUE(m_game.startFromMenu("trivia"));
    draws << 0.0;
    m_timer.advanceTo(5000);
    EXPECT_EQ(takeSent(), (QStringList{"0 Trivia on!", "5000 Q: Capital of Australia?"}));
}

// A mistyped name used to start a game of questions that do not exist.
TEST_F(TriviaTest, AStartOfASetThatDoesNotExistStartsNothing)
{
    say(0, "Bob", "!start nosuchset");
    m_timer.advanceTo(60000);
    // The clock runs on to 60000 to show that no question follows the refusal. The player gets a
    // reply in the channel, and the operator gets a separate line in the log.
    EXPECT_EQ(takeSent(), QStringList{"0 There is no question set nosuchset."});
    EXPECT_FALSE(m_game.running());
    EXPECT_EQ(m_game.state().QuestionNumber, 0);
    ASSERT_FALSE(chatLog.isEmpty());
    EXPECT_EQ(chatLog.last(), std::make_tuple(QString("No game started: there is no question set nosuchset."),
                                              TriviaGame::kOrange, QString("\r\n"), TriviaGame::kBlack));

    // A running game goes on with its own set and its open question.
    draws << 0.0;
    say(60000, "Bob", "!start trivia");
    m_timer.advanceTo(65000);
    // A name with a path in it is refused like one that does not exist. The refusal comes before
    // anything of the running game is touched, so the question asked at 65000 still takes the
    // answer at 67000.
    say(66000, "Bob", "!start ../trivia");
    EXPECT_EQ(m_game.state().TriviaSet, "trivia");
    say(67000, "Bob", "canberra");
    EXPECT_EQ(takeSent(), (QStringList{"60000 Trivia on!", "65000 Q: Capital of Australia?",
                                       "66000 There is no question set ../trivia.",
                                       "67000 Bob got Canberra! Score: 10", "67000 Bob reached 10: Ten points"}));
}

// A set with nothing to ask used to start a game whose first question was
// the reader's error text.
TEST_F(TriviaTest, AStartOfASetWithoutQuestionsStartsNothing)
{
    // The count claims three questions, but no question has a text. The start has to look at the
    // entries themselves and not trust the count.
    m_dir.write("questions/empty.dat", {"[Questions]", "Questions=3"});
    say(0, "Bob", "!start empty");
    // The menu's attempt is told only in the log. The channel therefore shows a single line, the
    // reply to the command.
    EXPECT_FALSE(m_game.startFromMenu("empty"));
    m_timer.advanceTo(60000);
    EXPECT_EQ(takeSent(), QStringList{"0 The set empty has no questions."});
    EXPECT_FALSE(m_game.running());
    ASSERT_FALSE(chatLog.isEmpty());
    EXPECT_EQ(std::get<0>(chatLog.last()), "No game started: the question set empty has no questions.");
}

// A run of the program after the one in the fixture: a game of its own on
// the same folder, with a clock that goes on from where the last one ended.
struct NextRun
{
    NextRun(const DataFiles &files, qint64 from) : files(files)
    {
        timer.advanceTo(from);
        // The clock is moved before the tick is connected, so the new run begins at its start time
        // without a step of the game.
        timer.onTick = [this] { game.tick(); };
    }
    // Returns the lines and leaves the list empty in one step, so that each check sees only what
    // came after the one before it.
    QStringList takeSent() { return std::exchange(sent, {}); }

    const DataFiles &files;
    QStringList sent;
    QStringList log;
    FakeQuestionTimer timer;
    FakeGameClock clock{[this] { return timer.now(); }};
    ImmediateChannel channel{
        [this](const QString &text, const LineOrigin &) { sent << QString::number(timer.now()) + " " + text; }};
    // Each draw of this game is 0.0, which would ask question 1. When a resumed game asks question
    // 2 instead, the number can only have come from the kept file.
    TriviaGame game{files, timer, channel, [this](const QString &a, quint32, const QString &, quint32) { log << a; },
                    [] { return 0.0; }, clock};
};

// With Resume=yes the game that ran when the program ended starts again at
// the next run's first entry into the channel, its open question asked
// again in full; a game stopped by hand does not come back.
TEST_F(TriviaTest, AGameKeptAtTheEndOfTheProgramResumesAtTheNextLogon)
{
    m_dir.write("config.ini", kConfig + QStringList{"[Game]", "Resume=yes"});
    draws << 0.4;  // question 2
    m_game.StartTrivia("trivia");
    m_timer.advanceTo(5000);
    m_game.UserTalk("Bob", 0, "not it", 0, 0);
    // Says "Trivia off." in the channel as a stop does, but leaves the file that lets the next run
    // go on.
    m_game.suspend();  // SIGTERM in the middle of the question
    EXPECT_EQ(takeSent(), (QStringList{"0 Trivia on!", "5000 Q: Largest planet?", "5000 Trivia off."}));
    EXPECT_FALSE(m_game.running());
    // The kept game names its set, the open question 2, and 0 for a game that is no match.
    EXPECT_EQ(ReadKeptGame(m_files.resumeFile()), (KeptGame{"trivia", 2, 0, {}, OpenQuestion{2, 1, 0, {}, -1}, {}}));

    NextRun next(m_files, 9000);
    next.game.homeChannelEntered();
    // The resumed game starts like any other, so the question follows 5000 ms after the entry at
    // 9000.
    next.timer.advanceTo(14000);
    EXPECT_EQ(next.takeSent(), (QStringList{"9000 Trivia on!", "14000 Q: Largest planet?"}));
    next.game.UserTalk("Ann", 0, "jupiter", 0, 0);
    EXPECT_EQ(next.takeSent(), QStringList{"14000 Ann got Jupiter! Score: 1"});
    // With no question open the kept number is 0. The file is brought up to date by the answer
    // itself, so a program that ended now would resume with a fresh question.
    EXPECT_EQ(ReadKeptGame(m_files.resumeFile()), (KeptGame{"trivia", 0, 0, {}, {}, {}})) << "between questions";
    // A second entry in the same run (after a kick, say) resumes nothing more.
    next.game.StopTrivia();
    // A stop by hand removes the file. This is what separates it from suspend(), and what keeps
    // both the second entry and the third run below silent.
    EXPECT_FALSE(QFile::exists(m_files.resumeFile()));
    next.game.homeChannelEntered();
    EXPECT_FALSE(next.game.running());

    NextRun third(m_files, 20000);
    third.game.homeChannelEntered();
    EXPECT_FALSE(third.game.running()) << "stopped by hand, it stays stopped";
}

// A match goes on where it was: its target, and every player's points in
// the order they were reached, so that equal points rank as before.
TEST_F(TriviaTest, AKeptMatchResumesWithItsPoints)
{
    m_dir.write("config.ini", kConfig + QStringList{"[Game]", "Resume=yes"});
    draws << 0.0 << 0.4;
    say(0, "Bob", "!start trivia 10");
    m_timer.advanceTo(5000);
    say(6000, "Cy", "canberra");
    // The answer at 6000 puts the next question at 21000, and Ann answers it at 22000, before its
    // first hint at 25000. No hint draws are needed.
    m_timer.advanceTo(6000 + TriviaGame::kAfterAnswerDelayMs);
    say(22000, "Ann", "jupiter");
    m_game.suspend();
    // Cy comes before Ann because he reached one point first. Sorted by name they would change
    // places, and the order among equals would be lost over the restart.
    EXPECT_EQ(ReadKeptGame(m_files.resumeFile()), (KeptGame{"trivia", 0, 10, {{"Cy", 1}, {"Ann", 1}}, {}, {}}));

    NextRun next(m_files, 30000);
    next.game.homeChannelEntered();
    ASSERT_TRUE(next.game.match().has_value());
    EXPECT_EQ(next.game.match()->target(), 10);
    // Equal points share rank 1, and the one who got there first is listed first.
    EXPECT_EQ(TopScoresList(next.game.match()->top(3)), "1. Cy (1), 1. Ann (1)");
}

TEST_F(TriviaTest, AKeptGameThatCannotResumeIsForgottenWithOneLine)
{
    // Each file fails for a reason of its own, and the log line must name that reason. The last
    // one is well formed, but Ann already has the 5 points the match is played to, which a running
    // match cannot contain.
    const struct
    {
        const char *name;
        QStringList file;
        const char *line;
    } cases[] = {
        {"set gone", {"[Game]", "Set=music", "Question=3"},
         "No game resumes: its question set music is gone or holds no questions."},
        {"no set", {"[Game]", "Question=3"}, "No game resumes: resume.ini is damaged (it names no question set)."},
        {"question no number", {"[Game]", "Set=trivia", "Question=x"},
         "No game resumes: resume.ini is damaged (its question is no number)."},
        {"a match won already", {"[Game]", "Set=trivia", "Question=0", "MatchTo=5", "[Match]", "Ann=5"},
         "No game resumes: resume.ini is damaged (its match points are not those of a match that runs)."},
    };
    m_dir.write("config.ini", kConfig + QStringList{"[Game]", "Resume=yes"});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_dir.write("resume.ini", c.file);
        NextRun run(m_files, 0);
        run.game.homeChannelEntered();
        run.timer.advanceTo(30000);
        EXPECT_FALSE(run.game.running());
        EXPECT_TRUE(run.takeSent().isEmpty());
        EXPECT_EQ(run.log, QStringList{c.line});
        // The unusable file is deleted after the one line. If it stayed, each later entry into the
        // channel would report it again.
        EXPECT_FALSE(QFile::exists(m_files.resumeFile()));
    }
    // Without Resume=yes nothing is kept, nor resumed.
    m_dir.write("config.ini", kConfig);
    m_dir.write("resume.ini", {"[Game]", "Set=trivia", "Question=3"});
    NextRun run(m_files, 0);
    run.game.homeChannelEntered();
    EXPECT_FALSE(run.game.running());
    // Draw 0.0 asks question 1, while the old file names question 3. Reading 3 back shows that the
    // running game wrote nothing without Resume=yes.
    draws << 0.0;
    m_game.StartTrivia("trivia");
    m_timer.advanceTo(5000);
    EXPECT_EQ(ReadKeptGame(m_files.resumeFile()), (KeptGame{"trivia", 3, 0, {}, {}, {}})) << "the old file, untouched";
}

// The greeting invites everyone to ask for their score.
TEST_F(TriviaTest, AnUnlistedPlayerCommandsOnlyAtTheUnlistedLevel)
{
    // kConfig ends inside [Strings], so the added key becomes a template.
    m_dir.write("config.ini", kConfig + QStringList{"Score=*user* has *score*"});
    // Level 0 for the command is not enough by itself: Zed is not listed and has no level to
    // compare. The second file gives unlisted players level 0, and the same line is then answered.
    m_dir.write("commands.ini", {"[UserAccess]", "Bob=9", "[Commands]", "score=0", "stop=5"});
    say(0, "Zed", "!score");
    EXPECT_TRUE(takeSent().isEmpty());
    m_dir.write("commands.ini", {"[UserAccess]", "Bob=9", "[Defaults]", "Unlisted=0", "[Commands]", "score=0", "stop=5"});
    say(1000, "Zed", "!score");
    EXPECT_EQ(takeSent(), QStringList{"1000 Zed has 0"});
}

// The open question ends, with no winner, before another set starts: a
// line is never checked against a question of the new set nobody has seen.
TEST_F(TriviaTest, AStartWithAQuestionOpenEndsItFirst)
{
    m_dir.write("questions/chem.dat", {"[Questions]", "Questions=1", "Question1=Symbol of gold?", "Answer1=Au"});
    m_dir.write("commands.ini", {"[UserAccess]", "Bob=5", "Ann=1", "[Commands]", "start=5", "skip=1"});
    draws << 0.0;
    say(0, "Bob", "!start trivia");
    m_timer.advanceTo(6000);
    // The new set's first question comes 5000 ms later, at 11000. Until then neither answer may
    // count: Au belongs to a question nobody has seen, and Canberra to one that is over.
    say(6000, "Bob", "!start chem");
    say(6100, "Ann", "Au");
    say(6200, "Ann", "Canberra");
    say(6300, "Ann", "!skip");  // no question to vote on
    // Neither line made a score entry for Ann. Her first point comes from the answer at 11500.
    EXPECT_EQ(m_files.score("Ann", "none"), "none");
    draws << 0.0;
    m_timer.advanceTo(11000);
    say(11500, "Ann", "au");
    EXPECT_EQ(takeSent(), (QStringList{"0 Trivia on!", "5000 Q: Capital of Australia?", "6000 Trivia on!",
                                       "11000 Q: Symbol of gold?", "11500 Ann got Au! Score: 1"}));
}

TEST_F(TriviaTest, AloneTheGameWaitsForThePlayerWhoJoinsFirst)
{
    m_dir.write("config.ini", kConfig + QStringList{"[Game]", "PauseWhenAlone=Yes"});
    ChannelRoster &roster = m_game.roster();
    roster.entered("TriviaBot");
    roster.add("TriviaBot");
    roster.add("Ann");
    m_game.StartTrivia("trivia");
    roster.remove("Ann");
    m_timer.advanceTo(60000);
    // A character's name before the star does not make it another player. If this entry counted as
    // one, the question would be asked here with only the bot in the channel.
    roster.add("Diablo*TriviaBot");  // the bot itself, as a character
    EXPECT_EQ(takeSent(), QStringList{"0 Trivia on!"});
    EXPECT_TRUE(m_game.waitingForPlayer());
    // The waiting game keeps no timer running. It goes on through the roster, when a player is
    // added.
    EXPECT_FALSE(m_timer.isEnabled());
    const auto waits = std::count_if(chatLog.begin(), chatLog.end(), [](const auto &entry) {
        return std::get<0>(entry) == "Nobody is in the channel: the next question waits for a player.";
    });
    EXPECT_EQ(waits, 1);

    // The draw has to be ready before Bob is added, because his entry asks the question at once,
    // at 70000, and not at some later tick.
    draws << 0.0;
    m_timer.advanceTo(70000);
    roster.add("Bob");
    EXPECT_FALSE(m_game.waitingForPlayer());
    EXPECT_EQ(takeSent(), QStringList{"70000 Q: Capital of Australia?"});
    // The first hint of Canberra takes two draws, 0.0 for the C and 0.5 for the e. The hint comes
    // one delay after the question that Bob's entry released.
    draws << kCanberraHints.mid(0, 2);
    m_timer.advanceTo(74000);
    EXPECT_EQ(takeSent(), QStringList{"74000 Hint: C---e---"});

    // Back after a drop: the channel shows who is there only after the
    // entry, so the open question waits for the first one, then starts over.
    m_game.homeChannelLeft();
    roster.clear();
    // Follows a real return to the channel: the roster learns the bot's own name first, then the
    // game hears of the entry, and only then do names appear. The bot's own name must not end the
    // wait.
    roster.entered("TriviaBot");
    m_game.homeChannelEntered();
    roster.add("TriviaBot");
    m_timer.advanceTo(80000);
    EXPECT_TRUE(takeSent().isEmpty());
    EXPECT_TRUE(m_game.waitingForPlayer());
    roster.add("Ann");
    // The same question comes again without a new draw, and its mask is hidden anew although a
    // hint had already gone out at 74000.
    EXPECT_EQ(takeSent(), QStringList{"80000 Q: Capital of Australia?"});
    EXPECT_EQ(m_game.state().HintMask, "--------");
    // The second wait adds no line of its own to the log, so the count is still one for the whole
    // game.
    EXPECT_EQ(std::count_if(chatLog.begin(), chatLog.end(),
                            [](const auto &entry) { return std::get<0>(entry).startsWith("Nobody is in the channel"); }),
              1);
    m_game.StopTrivia();
}

TEST_F(TriviaTest, RestartAndRepeatedStop)
{
    draws << 0.0 << 0.0 << 0.5;
    say(0, "Bob", "!start trivia");
    m_timer.advanceTo(9500);       // question and one hint
    // Starting again replaces the pending step. The hint due at 13000 does not come, and the
    // question follows at 9500 + 5000 = 14500.
    m_game.StartTrivia("trivia");  // back to phase 0, question 5000 ms later
    draws << 0.4;
    m_timer.advanceTo(14500);
    m_game.StopTrivia();
    // A second stop is harmless and sends its line again. The clock then runs to 60000 to show
    // that no step is left over.
    m_game.StopTrivia();
    m_timer.advanceTo(60000);
    EXPECT_EQ(takeSent(), (QStringList{"0 Trivia on!", "5000 Q: Capital of Australia?", "9000 Hint: C---e---",
                                       "9500 Trivia on!", "14500 Q: Largest planet?", "14500 Trivia off.",
                                       "14500 Trivia off."}));
    EXPECT_EQ(m_game.state().QuestionNumber, 0);
}

// --- question cycle and hints ---

TEST_F(TriviaTest, TimeUpReadsTheAnswerAgain)
{
    setAnswer("Paris", "no");
    draws << 0.0;
    m_game.StartTrivia("one");
    m_timer.advanceTo(5000);
    QStringList edited = {"[Questions]", "Questions=1", "Question1=Say it", "Answer1=Lyon"};
    // The file is changed while the question is open. The time-up line reads it again and says
    // Lyon, while the answer that players are checked against stays Paris until the next question.
    m_dir.write("questions/one.dat", edited);
    m_timer.advanceTo(5000 + 4 * 4000);
    // Hints off: no hint lines, yet time-up still takes four hint delays.
    EXPECT_EQ(takeSent(), (QStringList{"0 Trivia on!", "5000 Q: Say it", "21000 Time up! It was Lyon."}));
    EXPECT_EQ(m_game.state().CurrentAnswer, "Paris");
    draws << 0.0;
    m_timer.advanceTo(30000);
    EXPECT_EQ(m_timer.ticks().last(), 30000);  // QuestionDelay after a time-up
}

// `!say` is judged on the bytes the game's channel writes, whatever
// config.ini says: a fullwidth solidus goes out as "/" in Windows-1252.
TEST_F(TriviaTest, SayIsJudgedInTheChannelsEncoding)
{
    m_dir.write("config.ini", kConfig + QStringList{"[Connection]", "Encoding=utf-8"});
    m_dir.write("commands.ini", {"[UserAccess]", "Bob=5", "[Commands]", "say=5"});
    for (const auto encoding : {ChatEncoding::Utf8, ChatEncoding::Windows1252}) {
        // Both turns use the same config.ini, which says utf-8, so only the channel's own encoding
        // can make the difference. In Windows-1252 the text would go out as "/ban Mal", a command
        // to the server, and is held back.
        m_channel.chatEncoding = encoding;
        say(0, "Bob", "!say \uFF0Fban Mal");
        EXPECT_EQ(takeSent().isEmpty(), encoding == ChatEncoding::Windows1252);
    }
}

TEST_F(TriviaTest, AnAnswerCountsAsTheChannelShowedIt)
{
    // Windows-1252 lacks the Polish letters: the players saw "L\u00f3dz".
    m_channel.chatEncoding = ChatEncoding::Windows1252;
    // The file is written as raw UTF-8 bytes, so that the answer on disk keeps letters that the
    // channel cannot show.
    writeBytes(m_dir.path() + "/questions/one.dat",
               QStringLiteral("[Questions]\r\nQuestions=1\r\nQuestion1=Say it\r\n"
                              "Answer1=\u0141\u00f3d\u017a\r\n")
                   .toUtf8());
    draws << 0.0;
    m_game.StartTrivia("one");
    m_timer.advanceTo(5000);
    say(6000, "Bob", "Lodz");  // an exact set takes nothing else
    say(7000, "Bob", "l\u00f3dz");
    EXPECT_EQ(takeSent().filter(" got "), QStringList{"7000 Bob got \u0141\u00f3d\u017a! Score: 10"});
}

TEST_F(TriviaTest, SkipEndsOnlyAnOpenQuestionLikeATimeUp)
{
    setAnswer("Paris", "no");
    // Each refusal has its own reason: no game, a game before its first question, and a question
    // already closed. Only the call at 6000 finds an open question.
    EXPECT_FALSE(m_game.skipQuestion());  // no game
    m_game.StartTrivia("one");
    EXPECT_FALSE(m_game.skipQuestion());  // started, no question yet
    draws << 0.0;
    m_timer.advanceTo(6000);
    EXPECT_TRUE(m_game.skipQuestion());
    EXPECT_FALSE(m_game.skipQuestion());  // closed already
    say(6500, "Bob", "paris");             // too late to score
    EXPECT_EQ(m_files.score("Bob"), "9");
    draws << 0.0;
    m_timer.advanceTo(15000);              // QuestionDelay after the skip
    EXPECT_EQ(takeSent(), (QStringList{"0 Trivia on!", "5000 Q: Say it", "6000 Time up! It was Paris.",
                                       "15000 Q: Say it"}));
}

// A player may call for the next hint: it goes out at once, the timed one
// after it follows a whole hint delay later, calls come at most every 10 s,
// and once every hint is out the reply says so, once.
TEST_F(TriviaTest, AHintCalledForComesAtOnceAndSetsTheClock)
{
    m_dir.write("config.ini", kConfig + QStringList{"NoHintLeft=No hint left."});
    m_dir.write("commands.ini", {"[UserAccess]", "Bob=5", "[Commands]", "start=5", "stop=5", "hint=0"});
    say(0, "Bob", "!hint");  // no game: nothing
    // One draw picks the question and the other eight serve three hints, whether a call or the
    // timer brings them. A hint that is called for takes the same draws as a timed one.
    draws << 0.0 << kCanberraHints;
    say(0, "Bob", "!start trivia");
    // Had this call been counted, the one at 6000 would come only 3 s later and be refused.
    say(3000, "Bob", "!hint");  // no question yet: nothing, and no call spent
    say(6000, "Bob", "!hint");
    say(11000, "Bob", "!hint");  // too soon after the last call
    // Exactly 10 s after the call at 6000, so it is let through again. The hints went out at 6000,
    // 10000 and 14000, and the reply can only say that none is left; the whispered call afterwards
    // gets no second reply.
    say(16000, "Bob", "!hint");  // every hint is out
    say(17000, "Bob", "!hint");
    m_game.interpreter().ProcessCommand("Bob", 0, "!hint", 0, 0, Said::ByWhisper);
    say(20000, "Bob", "!stop");
    EXPECT_EQ(takeSent(), (QStringList{
        "0 Trivia on!",
        "5000 Q: Capital of Australia?",
        "6000 Hint: C---e---",
        "10000 Hint: C-n-e--a",
        "14000 Hint: Can-e-ra",
        "16000 No hint left.",
        "18000 Time up! It was Canberra.",
        "20000 Trivia off.",
    }));
}

TEST_F(TriviaTest, ShuffledSetAsksEveryQuestionBeforeAnyRepeats)
{
    QStringList set = {"[Questions]", "Questions=3", "UserHints=no", "Order=SHUFFLE", "Question1=One",
                       "Answer1=1", "Question2=Two", "Answer2=2", "Question3=Three", "Answer3=3"};
    m_dir.write("questions/mix.dat", set);
    // Two draws shuffle three questions by swapping from the last place down: 0.0 swaps 1 and 3,
    // giving 3, 2, 1, and the next 0.0 swaps 3 and 2, giving 2, 3, 1. In round 2 both 0.9 leave 1,
    // 2, 3 as it is; since 1 was asked last, a third draw moves it off the front.
    draws << 0.0 << 0.0          // round 1: 2, 3, 1
          << 0.9 << 0.9 << 0.0;  // round 2 would open with 1 again: 2, 1, 3
    m_game.StartTrivia("mix");
    // 16000 + 9000 = 25000 ms for a question that nobody answers. With the first at 5000, five
    // cycles more reach the sixth question and so the end of the second round.
    const qint64 cycle = 4 * 4000 + 9000;  // four hint delays, then the question delay
    m_timer.advanceTo(5000 + 5 * cycle);
    const auto asked = [this] {
        QStringList questions;
        for (const QString &line : takeSent())
            if (line.contains(" Q: "))
                questions << line.section(" Q: ", 1);
        return questions;
    };
    EXPECT_EQ(asked(), (QStringList{"Two", "Three", "One", "Two", "One", "Three"}));

    // Any other value: one draw per question, as without the key.
    set[3] = "Order=random";
    // The set is read again for each question, so the change takes effect in the running game. 0.9
    // of three gives 2.7 and asks question 3 twice, which a shuffled round would not allow.
    m_dir.write("questions/mix.dat", set);
    draws << 0.9 << 0.9;
    m_timer.advanceTo(5000 + 7 * cycle);
    EXPECT_EQ(asked(), (QStringList{"Three", "Three"}));
}

// The draws are those for the hints alone, since the test queues the question's own draw. There is
// one mask for each of the three hints.
struct ScriptedHintCase
{
    const char *name;
    const char *answer;
    QList<double> draws;
    QStringList masks;
};

void PrintTo(const ScriptedHintCase &c, std::ostream *os) { *os << c.name; }

class ScriptedHints : public TriviaTest, public ::testing::WithParamInterface<ScriptedHintCase> {};

TEST_P(ScriptedHints, RevealDrawnPositions)
{
    const ScriptedHintCase &c = GetParam();
    setAnswer(c.answer);
    draws << 0.0 << c.draws;
    m_game.StartTrivia("one");
    // 17000 is the time of the third hint. Stopping there keeps the time-up line out of the
    // expected list.
    m_timer.advanceTo(5000 + 3 * 4000);
    QStringList expected = {"0 Trivia on!", "5000 Q: Say it"};
    for (int i = 0; i < c.masks.size(); ++i)
        expected << QString("%1 Hint: %2").arg(9000 + 4000 * i).arg(c.masks[i]);
    EXPECT_EQ(takeSent(), expected);
}

// Gold Coast has ten places and shows two at each hint. 0.4 is place 4, the blank, which uses up
// one of the two, and 0.0 is the G. The second 0.0 is shown already and drawn again, 0.9 is the t,
// 0.55 gives 5.5 and rounds to 6, the o. Then 0.1 and 0.2 show places 1 and 2.
INSTANTIATE_TEST_SUITE_P(Answers, ScriptedHints, ::testing::Values(
    // 2.5 -> 2, 3.5 -> 4, 4.75 -> 5 is the length: drawn again, 0.5 -> 0.
    ScriptedHintCase{"five_letters_half_to_even", "Paris", {0.5, 0.7, 0.95, 0.1},
                     {"--r--", "--r-s", "P-r-s"}},
    // The blank shows only when its position is drawn.
    ScriptedHintCase{"two_words", "Gold Coast", {0.4, 0.0, 0.0, 0.9, 0.55, 0.1, 0.2},
                     {"G--- -----", "G--- -o--t", "Gol- -o--t"}},
    ScriptedHintCase{"three_letters_reveal_nothing", "cat", {}, {"---", "---", "---"}}
), CaseName());

// A hint shows one place more than the level: level 0 shows one, level 3 shows four, and the -1 of
// a three-letter answer shows none.
struct HintCountCase
{
    const char *name;
    const char *answer;
    int level;
    int shownAfterEachHint;
};

void PrintTo(const HintCountCase &c, std::ostream *os) { *os << c.name; }

class HintCounts : public TriviaTest, public ::testing::WithParamInterface<HintCountCase> {};

TEST_P(HintCounts, EachHintShowsItsShareOfTheAnswer)
{
    const HintCountCase &c = GetParam();
    const QString answer = c.answer;
    setAnswer(answer);
    // The scripted cases fix a few orders of draws; 25 seeds try many others, with repeats
    // wherever they happen to fall. The number shown must not depend on them.
    for (unsigned seed = 1; seed <= 25; ++seed) {
        std::mt19937 engine(seed);
        randomEngine = &engine;
        m_game.StartTrivia("one");
        // Ticks are called by hand, so no time passes. The first opens the question with each
        // place hidden, and the next three are its hints.
        m_game.tick();
        ASSERT_EQ(m_game.state().HintLevel, c.level);
        ASSERT_EQ(m_game.state().HintMask, QString(answer.size(), u'-'));
        for (int hint = 1; hint <= 3; ++hint) {
            m_game.tick();
            const QString mask = m_game.state().HintMask;
            ASSERT_EQ(mask.size(), answer.size());
            int shown = 0;
            for (qsizetype i = 0; i < mask.size(); ++i) {
                if (mask[i] != u'-') {
                    ++shown;
                    EXPECT_EQ(mask[i], answer[i]) << "seed " << seed;
                }
            }
            // Hints add up: Sydney shows 2, 4 and then all 6 places, while Saint Petersburg shows
            // 4, 8 and 12 of its 16.
            EXPECT_EQ(shown, qMin<int>(hint * c.shownAfterEachHint, answer.size())) << "seed " << seed;
        }
    }
    // The engine lives only inside the loop, so the fixture must not keep a pointer to it.
    randomEngine = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Lengths, HintCounts, ::testing::Values(
    HintCountCase{"three", "cat", -1, 0},
    HintCountCase{"four", "Nile", 0, 1},
    HintCountCase{"five", "Paris", 0, 1},
    HintCountCase{"six_shown_whole", "Sydney", 1, 2},
    HintCountCase{"ten_with_blank", "Gold Coast", 1, 2},
    HintCountCase{"eleven", "Switzerland", 2, 3},
    HintCountCase{"sixteen_keeps_four_hidden", "Saint Petersburg", 3, 4}
), CaseName());

TEST_F(TriviaTest, BuildHintStopsWhenNothingIsHidden)
{
    // Every draw after the whole answer is shown would be refused forever.
    setAnswer("Sydney");
    // After the question's draw the six others reach places 0 to 5 of Sydney in turn; 0.4 gives
    // 2.4 and so 2, 0.8 gives 4.8 and so 5. The queue is then used up, and BuildHint() has to
    // return the whole answer without drawing again.
    draws << 0.0 << 0.0 << 0.2 << 0.4 << 0.5 << 0.6 << 0.8;
    m_game.StartTrivia("one");
    for (int i = 0; i < 4; ++i)
        m_game.tick();
    EXPECT_EQ(m_game.state().HintMask, "Sydney");
    EXPECT_EQ(m_game.BuildHint(), "Sydney");

    // Dashes in the answer stay hidden-looking once revealed.
    setAnswer("-----");
    // One place for each hint, at 0, 1 and 2. A shown dash looks just like a hidden one, so the
    // mask reads the same before and after.
    draws << 0.0 << 0.0 << 0.2 << 0.4;
    m_game.StartTrivia("one");
    for (int i = 0; i < 4; ++i)
        m_game.tick();
    EXPECT_EQ(m_game.state().HintMask, "-----");
}

TEST_F(TriviaTest, LenientSetHidesLettersOnlyAndForgivesWhatPlayersType)
{
    m_dir.write("questions/one.dat", {"[Questions]", "Questions=1", "UserHints=yes", "Match=Lenient",
                                      "Question1=Say it", "Answer1=St. Kitts & Nevis | Saint Kitts"});
    // The part before the bar is the answer that hints and replies show. The other spelling only
    // counts when a player types it.
    const QString shown = "St. Kitts & Nevis";
    for (unsigned seed = 1; seed <= 10; ++seed) {
        std::mt19937 engine(seed);
        randomEngine = &engine;
        m_game.StartTrivia("one");
        m_game.tick();
        // Blanks and punctuation show from the start; the 12 letters set the
        // size of each hint.
        ASSERT_EQ(m_game.state().HintMask, "--. ----- & -----");
        // Two, five and five letters make 12, and level 2 means three letters a hint. Counting all
        // 17 characters would let blanks and punctuation, which are open anyway, add to the share.
        ASSERT_EQ(m_game.state().HintLevel, 2);
        for (int hint = 1; hint <= 3; ++hint) {
            m_game.tick();
            const QString mask = m_game.state().HintMask;
            int letters = 0;
            for (qsizetype i = 0; i < mask.size(); ++i) {
                EXPECT_TRUE(mask[i] == u'-' || mask[i] == shown[i]) << "seed " << seed;
                letters += mask[i] != u'-' && shown[i].isLetter();
            }
            // Three letters more each time, so 9 of the 12 are out after the last hint. Only
            // letters are counted, because the other signs were visible from the start.
            EXPECT_EQ(letters, 3 * hint) << "seed " << seed;
        }
        m_game.tick();  // time is up
    }
    randomEngine = nullptr;
    EXPECT_EQ(takeSent().filter("Time up!").value(0), "0 Time up! It was St. Kitts & Nevis.");

    draws << 0.0;
    m_game.StartTrivia("one");
    m_timer.advanceTo(m_timer.now() + 5000);
    takeSent();
    say(m_timer.now(), "Zed", "kitts");  // a part never counts
    // The second spelling counts although its blank is missing. The reply names the first spelling
    // all the same.
    say(m_timer.now(), "Zed", "saintkitts");
    EXPECT_EQ(takeSent().value(0).section(' ', 1), "Zed got St. Kitts & Nevis! Score: 1");

    // The operator's default for every set, and a set's own key above it.
    m_dir.write("config.ini", kConfig + QStringList{"[Game]", "Match=LENIENT"});
    setAnswer("Canberra");
    // One draw for each of the two games that follow, the lenient one and the exact one.
    draws << 0.0 << 0.0;
    m_game.StartTrivia("one");
    m_timer.advanceTo(m_timer.now() + 5000);
    // In a lenient set the leading "the" and the missing r are both forgiven. The same line is
    // tried again below, where the set's own Match=exact overrides the default and the score stays
    // at 2.
    say(m_timer.now(), "Zed", "the canbera");
    EXPECT_EQ(m_files.score("Zed"), "2");
    m_dir.write("questions/one.dat", {"[Questions]", "Questions=1", "Match=exact", "Question1=Say it", "Answer1=Canberra"});
    m_game.StartTrivia("one");
    m_timer.advanceTo(m_timer.now() + 5000);
    say(m_timer.now(), "Zed", "the canbera");
    EXPECT_EQ(m_files.score("Zed"), "2");
}

TEST_F(AnswerTest, SkipVotesEndTheQuestionLikeATimeUp)
{
    m_dir.write("commands.ini", {"[UserAccess]", "Bob=5", "Ann=1", "Cid=1", "Dee=1", "Eve=1", "Boss=1", "Low=0",
                                 "[Commands]", "skip=1"});
    QStringList config = kConfig;
    // Fills the empty Owner key. The owner is written in small letters here and as Boss in the
    // access list; both must lead to the same player.
    config.replaceInStrings("Owner=", "Owner=boss");
    m_dir.write("config.ini", config);
    ChannelRoster &roster = m_game.roster();
    roster.entered("TriviaBot");
    for (const char *name : {"TriviaBot", "Bob", "Ann", "Cid", "Dee", "Eve", "Zed", "Low", "boss"})
        roster.add(name);
    // Five players who may vote have spoken: three votes are needed. Zed is
    // not listed, Low may not skip, Fay is not in the channel.
    for (const char *name : {"Ann", "Cid", "Dee", "Eve", "Zed", "Low", "Fay"})
        say(6000, name, "hmm");
    // Bob's own command makes him the fifth speaker. Half of five, rounded up, is three.
    say(6001, "Bob", "!skip");
    say(6002, "BOB", "!skip");  // the same vote
    say(6003, "Ann", "!skip");
    say(6004, "Cid", "!skip");
    // The third vote has closed the question, so this one gets no reply. A vote carried over would
    // show at 15005, where the count starts at one again.
    say(6005, "Dee", "!skip");  // the question is over
    EXPECT_EQ(takeSent(), (QStringList{"6001 1 of 3 votes to skip", "6003 2 of 3 votes to skip",
                                       "6004 Time up! It was Canberra."}));
    EXPECT_EQ(m_game.state().QuestionNumber, 0);

    // The next question starts without votes; the owner's is enough.
    draws << 0.0;
    // A passed vote is followed by QuestionDelay, as a time-up is: 6004 + 9000 = 15004. The 15000
    // ms after an answer do not apply.
    m_timer.advanceTo(6004 + 9000);
    say(15005, "Bob", "!skip");
    say(15006, "boss", "!skip");
    EXPECT_EQ(takeSent(), (QStringList{"15004 Q: Capital of Australia?", "15005 1 of 3 votes to skip",
                                       "15006 Time up! It was Canberra."}));
}

// A run goes on across a question nobody answered, as the run awards count
// it: a time-up, Skip Question and a passing vote each set it back to one.
TEST_F(AnswerTest, BestRunCountsAsTheRunAwardsDo)
{
    m_dir.write("commands.ini", {"[UserAccess]", "Bob=5", "Ann=1", "[Commands]", "skip=1"});
    m_dir.write("config.ini", {"[BotSettings]", "Trigger=!", "HintDelay=4000", "QuestionDelay=1000",
                               "[Strings]", "AwardRow=*user* *row*"});
    m_dir.write("awards.ini", {"[Row]", "1=", "2=", "3="});
    QStringList noHints = kQuestions;
    noHints.replaceInStrings("UserHints=yes", "UserHints=no");
    m_dir.write("questions/trivia.dat", noHints);
    // Queues question 1 and runs up to the time at which it is asked. The times passed in have to
    // match the game's: 15000 ms after an answer, and 1000 ms after a time-up or a skip.
    auto nextAt = [this](qint64 ms) {
        draws << 0.0;
        m_timer.advanceTo(ms);
    };
    say(6000, "Bob", "canberra");    // run 1
    nextAt(21000);
    say(21000, "Bob", "canberra");   // run 2
    nextAt(36000);
    say(36000, "Bob", "canberra");   // run 3
    nextAt(51000);
    // Moves the clock without a draw, because the question asked at 51000 only runs out here and
    // the next one is drawn at 68000.
    m_timer.advanceTo(67000);        // time is up
    nextAt(68000);
    say(68000, "Bob", "canberra");   // back to one answer, and this one: 2
    nextAt(83000);
    m_game.skipQuestion();           // Skip Question, as a time-up
    nextAt(84000);
    say(84000, "Bob", "canberra");
    nextAt(99000);
    say(99000, "Ann", "!skip");
    // Two votes are the least that can pass, and with just Ann and Bob that is enough. The next
    // question follows at 100000.
    say(99000, "Bob", "!skip");      // a passing vote, as a time-up
    nextAt(100000);
    say(100000, "Bob", "canberra");
    EXPECT_EQ(takeSent().filter(" Bob "), (QStringList{"6000 Bob 1", "21000 Bob 2", "36000 Bob 3", "68000 Bob 2",
                                                       "84000 Bob 2", "100000 Bob 2"}));
    // The three answers in a row at the start remain the best. Each later run ends at 2, since it
    // carries on from one after an unanswered question.
    EXPECT_EQ(m_game.statistics().record("Bob").value_or(PlayerRecord{}).bestRun, 3);
}

TEST_F(AnswerTest, CorrectAnswersFeedTheStatisticsAtTheNextQuestion)
{
    // The last day of the year puts the answer into an ISO week of the old year, and so tests the
    // week and month headings at their edge.
    m_clock.local = QDateTime(QDate(2026, 12, 31), QTime(23, 59));
    say(8400, "Bob", "canberra");  // 3.4 s after the channel saw the question
    const QString statsFile = m_files.statsFile();
    EXPECT_FALSE(QFile::exists(statsFile)) << "written when the next question is asked";
    draws << 0.4;
    // The answer at 8400 brings the next question at 23400. Writing at that moment, and not at the
    // answer, is what the check above this step and the one below it show together.
    m_timer.advanceTo(8400 + 15000);
    EXPECT_EQ(readBytes(statsFile), QByteArray("[Answers]\r\nBob=1\r\n[BestRun]\r\nBob=1\r\n[Fastest]\r\nBob=3400\r\n"
                                               "[Week 2026-W53]\r\nBob=1\r\n[Month 2026-12]\r\nBob=1\r\n"));
    // This answer takes 3600 ms, so the fastest time stays 3400 while the answers and the run both
    // rise to 2. The stop below writes it out, since no further question comes to do so.
    say(8400 + 15000 + 3600, "Bob", "jupiter");  // a second in a row, slower
    m_game.StopTrivia();
    const auto bob = PlayerStats(statsFile).record("Bob");
    ASSERT_TRUE(bob.has_value());
    EXPECT_EQ(bob->answers, 2);
    EXPECT_EQ(bob->bestRun, 2);
    EXPECT_EQ(bob->fastestMs, 3400);
}

TEST_F(TriviaTest, ReportsNoteTheQuestionAskedLastOncePerPlayer)
{
    m_dir.write("commands.ini", {"[UserAccess]", "Bob=5", "Ann=1", "[Commands]", "report=1", "start=5"});
    const QString reports = m_files.reportsFile();
    // With no question asked yet the set, the number and the question stay empty in the file, but
    // their tabs are kept. The tab that the player typed becomes a blank; otherwise it would add a
    // column to the line.
    say(0, "Bob", "!report nothing asked\tyet");
    draws << 0.0 << kCanberraHints;
    say(100, "Bob", "!start trivia");
    m_timer.advanceTo(5100);
    say(6000, "Ann", "!report The capital is\r\nSydney!");
    say(6100, "ANN", "!report again");  // once per question
    // A report without text leaves no line and does not use up Bob's one report for this question,
    // so his next one at 22500 is still taken.
    say(6200, "Bob", "!report   ");    // no text
    m_timer.advanceTo(22000);           // time is up; the question is still the one asked last
    // 250 characters are cut to 200. The time-up at 21000 does not close the question to reports:
    // it is the last one asked until the next goes out at 30000.
    say(22500, "Bob", "!report " + QString(250, u'x'));
    const QStringList lines = QString::fromUtf8(readBytes(reports)).split('\n');
    EXPECT_EQ(lines, (QStringList{
                         "2026-12-17 20:15:30\t\t\t\tBob\tnothing asked yet",
                         "2026-12-17 20:15:30\ttrivia\t1\tCapital of Australia?\tAnn\tThe capital is  Sydney!",
                         "2026-12-17 20:15:30\ttrivia\t1\tCapital of Australia?\tBob\t" + QString(200, u'x'),
                         "",
                     }));
    const QStringList thanks = takeSent().filter("noted");
    EXPECT_EQ(thanks, (QStringList{"0 Thanks Bob, noted.", "6000 Thanks Ann, noted.", "22500 Thanks Bob, noted."}));
    // Each report is shown to the operator in orange.
    int orange = 0;
    for (const auto &entry : chatLog)
        orange += std::get<1>(entry) == TriviaGame::kOrange && std::get<0>(entry).startsWith("Report from ");
    // Bob's two reports and Ann's one. The repeated and the empty report are not shown to the
    // operator either.
    EXPECT_EQ(orange, 3);
}

// Tests of a shuffled round kept in a file between games. Each answer is the number of its
// question, so a list of answers reads directly as the order in which the questions were asked.
class KeptRound : public TriviaTest
{
protected:
    void SetUp() override
    {
        TriviaTest::SetUp();
        m_dir.write("questions/mix.dat", {"[Questions]", "Questions=4", "Order=shuffle", "Question1=One", "Answer1=1",
                                          "Question2=Two", "Answer2=2", "Question3=Three", "Answer3=3",
                                          "Question4=Four", "Answer4=4"});
    }

    // The questions `game` asks, one full cycle each.
    QStringList ask(TriviaGame &game, int questions)
    {
        game.StartTrivia("mix");
        QStringList asked;
        for (int i = 0; i < questions; ++i) {
            // Five steps make a full question: the question itself, three hint steps that stay
            // silent in this set, and the time-up. The current answer can still be read after the
            // last of them.
            for (int step = 0; step < 5; ++step)
                game.tick();
            asked << game.state().CurrentAnswer;
        }
        game.StopTrivia();
        return asked;
    }
    TriviaGame restarted()
    {
        // A new game on the same files and the same queue of draws. It shares no memory with the
        // earlier one, so whatever it knows of the round comes from the order file.
        return TriviaGame(m_files, m_timer, m_channel, nullptr, [this] { return nextDraw(); }, m_clock);
    }
    QString orderFile() const { return m_files.questionOrderFile("mix"); }
};

TEST_F(KeptRound, GoesOnAfterARestart)
{
    // Three draws for four questions, swapping from the end: 4, 2, 3, 1, then 3, 2, 4, 1, then 2,
    // 3, 4, 1.
    draws << 0.0 << 0.0 << 0.0;  // the round 2, 3, 4, 1
    EXPECT_EQ(ask(m_game, 2), (QStringList{"2", "3"}));
    // The file keeps what is still to come, in order, and the question asked last. Last matters
    // once the rest is empty: it lets the next round avoid opening with that question.
    EXPECT_EQ(readBytes(orderFile()), QByteArray("[Round]\r\nQuestions=4\r\nLast=3\r\n[Rest]\r\n1=4\r\n2=1\r\n"));
    {
        TriviaGame next = restarted();
        // No draws are queued here, because the rest of the round is taken from the file.
        EXPECT_EQ(ask(next, 2), (QStringList{"4", "1"}));
    }
    // The round ended with 1: the next, drawn as 1, 2, 3, 4, must not open with it.
    TriviaGame third = restarted();
    // Three times 0.9 leaves the order 1, 2, 3, 4. Question 1 was the last one asked, so a fourth
    // draw swaps it with a later place, and 0.0 picks the nearest: 2, 1, 3, 4.
    draws << 0.9 << 0.9 << 0.9 << 0.0;
    EXPECT_EQ(ask(third, 2), (QStringList{"2", "1"}));
}

// Within a drawn round the next question is known before it is asked; the
// hint steps of a set without hints say nothing.
TEST_F(KeptRound, TheRoundsNextQuestionIsToldAhead)
{
    draws << 0.0 << 0.0 << 0.0;  // the round 2, 3, 4, 1
    m_game.StartTrivia("mix");
    // Before the first question no order exists, so any of the four may come and all are
    // announced. After a round is drawn the list shrinks to the one that is next.
    EXPECT_EQ(m_channel.nextLines.size(), 4) << "no round drawn yet";
    m_game.tick();
    EXPECT_TRUE(m_channel.nextLines.isEmpty());
    for (int step = 1; step < 5; ++step)
        m_game.tick();
    EXPECT_EQ(m_channel.nextLines, QStringList{"Q: Three"});
    m_game.StopTrivia();
}

TEST_F(KeptRound, ADamagedRoundIsIgnored)
{
    // In the files that are nearly right the round would go on with question 4. An answer of 2
    // shows that the whole file was dropped and a new round drawn, without keeping the part that
    // could be read.
    const struct
    {
        const char *name;
        QStringList file;
    } cases[] = {
        {"another count", {"[Round]", "Questions=5", "Last=3", "[Rest]", "1=4", "2=1"}},
        {"an unknown number", {"[Round]", "Questions=4", "Last=3", "[Rest]", "1=4", "2=7"}},
        {"a number twice", {"[Round]", "Questions=4", "Last=3", "[Rest]", "1=4", "2=4"}},
        {"a gap in the places", {"[Round]", "Questions=4", "Last=3", "[Rest]", "1=4", "3=1"}},
        {"no number", {"[Round]", "Questions=4", "Last=3", "[Rest]", "1=four"}},
        {"no last question", {"[Round]", "Questions=4", "[Rest]", "1=4"}},
        {"not a round at all", {"garbage"}},
    };
    for (const auto &c : cases) {
        // Written anew in each turn, since the game before has replaced the file with its own
        // round.
        m_dir.write("questions/mix.order", c.file);
        TriviaGame next = restarted();
        draws << 0.0 << 0.0 << 0.0;  // a new round: 2, 3, 4, 1
        EXPECT_EQ(ask(next, 1), QStringList{"2"}) << c.name;
    }
}

// A half goes to the even neighbour, so 0.5 gives 0 and both 1.5 and 2.5 give 2. The places
// revealed by the scripted hint draws depend on this rule.
TEST(HintMath, RoundHalfToEven)
{
    EXPECT_EQ(RoundHalfEven(0.5), 0);
    EXPECT_EQ(RoundHalfEven(1.5), 2);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(2.51), 3);
    EXPECT_EQ(RoundHalfEven(3.49), 3);
}

// ---------------------------------------------------------------------------
// Points by hints, and matches
// ---------------------------------------------------------------------------

// kConfig with *points* in the answer line and the lines of a match.
QStringList pointsConfig(const QStringList &game)
{
    QStringList config = kConfig;
    config.replaceInStrings("UserAnswer=*user* got *answer*! Score: *score*",
                            "UserAnswer=*user* got *answer* for *points*! Score: *score*");
    // These keys follow kConfig directly and so belong to its last section, [Strings]. The [Game]
    // heading comes after them, and the caller's lines go below it.
    config << "Score=*user* has *score*"
           << "MatchScore=*user*: *points* of *target* in the match, *score* in all"
           << "MatchWon=*user* wins the match to *target* with *points*! Top: *top*"
           << "MatchUsage=Type !start SET N, N a whole number from 1 to 1000.";
    return config + QStringList{"[Game]"} + game;
}

// Picks the first part of each orange entry. Chat lines are logged in other colours, so what
// remains is what the game tells the operator.
QStringList orangeLines(const QList<std::tuple<QString, quint32, QString, quint32>> &chatLog)
{
    QStringList lines;
    for (const auto &[first, colour, second, secondColour] : chatLog)
        if (colour == TriviaGame::kOrange)
            lines << first;
    return lines;
}

struct PointsCase
{
    const char *name;
    const char *points;  // [Game] Points; nullptr: no key
    int hints;           // hints out before the answer
    bool askedHint;      // the one hint came by !hint, not by the timer
    bool hintsOn;
    int paid;
};

void PrintTo(const PointsCase &c, std::ostream *os) { *os << c.name; }

class PointsByHints : public AnswerTest, public ::testing::WithParamInterface<PointsCase> {};

TEST_P(PointsByHints, AnAnswerPaysWhatItsHintsLeave)
{
    const PointsCase &c = GetParam();
    m_dir.write("config.ini", pointsConfig(c.points ? QStringList{QString("Points=") + c.points} : QStringList{}));
    m_dir.write("commands.ini", {"[UserAccess]", "Bob=5", "[Commands]", "hint=0"});
    // The question is open already, but with hints off its hint steps only let time pass. The case
    // with three such steps must still pay the full 5.
    if (!c.hintsOn)
        m_dir.write("questions/trivia.dat", QStringList(kQuestions).replaceInStrings("UserHints=yes", "UserHints=no"));
    // Two draws for the first hint of Canberra, three for each of the others.
    if (c.hintsOn)
        draws << kCanberraHints.mid(0, c.hints == 0 ? 0 : 3 * c.hints - 1);
    // Half a second after the last hint and before the next step: with two hints 5000 + 8000 + 500
    // = 13500, where the third hint is due at 17000.
    qint64 at = 5000 + 4000 * c.hints + 500;
    if (c.askedHint) {
        // The call brings the first hint before the timer does, and the answer at 6000 comes
        // before a second one. It pays 3, like an answer after one timed hint.
        say(5500, "Bob", "!hint");
        at = 6000;
    }
    say(at, "Bob", "canberra");
    EXPECT_EQ(takeSent().filter("got").value(0),
              QString("%1 Bob got Canberra for %2! Score: %3").arg(at).arg(c.paid).arg(9 + c.paid));
    EXPECT_EQ(m_files.score("Bob"), QString::number(9 + c.paid));
    // A value that is no list of points is named in the log.
    EXPECT_EQ(orangeLines(chatLog).size(), c.points && !Points::parse(c.points) ? 1 : 0);
}

// The place in the list is the number of hints out: 5 with none, 3 after one, 2 after two, 1 after
// three. A shorter list goes on paying its last value. A list of five values, or one with a 0 in
// it, is refused as a whole and each answer pays 1, not the part that would be valid.
INSTANTIATE_TEST_SUITE_P(Table, PointsByHints, ::testing::Values(
    PointsCase{"no_key_pays_one", nullptr, 0, false, true, 1},
    PointsCase{"before_the_first_hint", "5,3,2,1", 0, false, true, 5},
    PointsCase{"after_one_hint", "5,3,2,1", 1, false, true, 3},
    PointsCase{"after_two_hints", "5,3,2,1", 2, false, true, 2},
    PointsCase{"after_three_hints", "5,3,2,1", 3, false, true, 1},
    PointsCase{"a_hint_called_for_counts", "5,3,2,1", 1, true, true, 3},
    PointsCase{"a_short_list_pays_its_last", "4,2", 3, false, true, 2},
    PointsCase{"no_hints_no_drop", "5,3,2,1", 3, false, false, 5},
    PointsCase{"five_values_pay_one", "5,4,3,2,1", 0, false, true, 1},
    PointsCase{"zero_pays_one", "5,0", 0, false, true, 1}
), CaseName());

TEST_F(TriviaTest, ABadPointsValueIsNamedOnceAGameAndPaysOne)
{
    m_dir.write("config.ini", pointsConfig({"Points=5,3,x"}));
    draws << 0.0 << 0.4;
    m_game.StartTrivia("trivia");
    const QString named =
        "[Game] Points=5,3,x in config.ini is not a list of 1 to 4 whole numbers from 1 to 100: each answer pays "
        "1 point.";
    // Checked before the answers and again after them. Two answers at one point each take Bob from
    // 9 to 11 without a second line in the log.
    EXPECT_EQ(orangeLines(chatLog), QStringList{named}) << "told when the game starts";
    say(6000, "Bob", "canberra");
    say(22000, "Bob", "jupiter");
    EXPECT_EQ(m_files.score("Bob"), "11");
    EXPECT_EQ(orangeLines(chatLog), QStringList{named});
}

TEST_F(AnswerTest, AScoreThatJumpsPastAwardsGivesEachOnceInOrder)
{
    m_dir.write("config.ini", pointsConfig({"Points=5"}));
    m_dir.write("userscores.ini", {"[UserScores]", "Bob=8"});
    // The score goes from 8 to 13, so awards above 8 and up to 13 are due. Eight was reached
    // before and 14 is not reached yet. Looking only at the new score would lose Ten and Twelve.
    m_dir.write("awards.ini", {"[Score]", "8=Eight", "10=Ten", "12=Twelve", "13=Thirteen", "14=Fourteen",
                               "[Row]"});
    say(6000, "Bob", "canberra");
    EXPECT_EQ(takeSent(), (QStringList{
        "6000 Bob got Canberra for 5! Score: 13",
        "6000 Bob reached 10: Ten",
        "6000 Bob reached 12: Twelve",
        "6000 Bob reached 13: Thirteen",
    }));
}

TEST_F(AnswerTest, TheStatisticsCountThePointsPaid)
{
    m_dir.write("config.ini", pointsConfig({"Points=5,3"}));
    m_clock.local = QDateTime(QDate(2026, 12, 31), QTime(23, 59));
    say(6000, "Bob", "canberra");
    m_game.StopTrivia();
    const PlayerStats stats(m_files.statsFile());
    // One answer is one answer however much it pays; the tables of the week and the month add up
    // points, here 5.
    EXPECT_EQ(stats.record("Bob")->answers, 1);
    const QList<ScoreEntry> week = stats.topOfWeek(QDate(2026, 12, 31), 0);
    ASSERT_EQ(week.size(), 1);
    EXPECT_EQ(week.first().score, 5);
    EXPECT_EQ(stats.topOfMonth(QDate(2026, 12, 31), 0).value(0).score, 5);
}

TEST_F(TriviaTest, AMatchEndsWithItsWinnerAndTheTopThree)
{
    m_dir.write("config.ini", pointsConfig({"Points=5,3,2,1"}));
    m_dir.write("commands.ini", {"[UserAccess]", "Bob=5", "Ann=0", "[Commands]", "start=5", "score=0"});
    m_dir.write("userscores.ini", {"[UserScores]", "Bob=9", "Ann=20"});
    // Three questions and a single hint draw, for Nile. The other two are answered within a second
    // of being asked.
    draws << 0.0 << 0.4 << 0.7 << 0.5;
    say(0, "Bob", "!start trivia 8");
    ASSERT_TRUE(m_game.match().has_value());
    say(6000, "Bob", "canberra");  // 5
    say(6500, "Ann", "!score");
    // ANN and Ann are one player in the match and in the scores, and the first spelling stays in
    // the top list. For run awards the spelling counts, so her two answers in a row bring no
    // "Double" line.
    say(22000, "ANN", "jupiter");  // 5
    say(23000, "Bob", "!score Ann");
    // The hint at 41000 lowers the pay to 3, and 5 + 3 = 8 just reaches the target. The game ends
    // there without a "Trivia off." line.
    say(42000, "Ann", "nile");     // 3, after one hint: 8 wins
    // With the match over, the same command answers with the plain score line again.
    say(43000, "Ann", "!score");
    m_timer.advanceTo(100000);
    EXPECT_EQ(takeSent(), (QStringList{
        "0 Trivia on!",
        "0 This game is a match: the first to 8 points wins!",  // built in: pointsConfig has no MatchStart
        "5000 Q: Capital of Australia?",
        "6000 Bob got Canberra for 5! Score: 14",
        "6000 Bob reached 10: Ten points",
        "6500 Ann: 0 of 8 in the match, 20 in all",
        "21000 Q: Largest planet?",
        "22000 ANN got Jupiter for 5! Score: 25",
        "23000 Ann: 5 of 8 in the match, 25 in all",
        "37000 Q: Longest river?",
        "41000 Hint: --l-",
        "42000 Ann got Nile for 3! Score: 28",
        "42000 Ann wins the match to 8 with 8! Top: 1. ANN (8), 2. Bob (5)",
        "43000 Ann has 28",
    }));
    EXPECT_FALSE(m_game.running());
    EXPECT_FALSE(m_timer.isEnabled());
    EXPECT_FALSE(m_game.match().has_value());
}

struct BadMatchCase
{
    const char *name;
    const char *n;
};

void PrintTo(const BadMatchCase &c, std::ostream *os) { *os << c.name; }

class BadMatchTo : public TriviaTest, public ::testing::WithParamInterface<BadMatchCase> {};

TEST_P(BadMatchTo, IsToldWhatNMustBeAndStartsNothing)
{
    m_dir.write("config.ini", pointsConfig({}));
    // The value is held as UTF-8 bytes and decoded here, so that digits from other scripts reach
    // the command as a player would send them.
    say(0, "Bob", QString("!start trivia ") + QString::fromUtf8(GetParam().n));
    EXPECT_EQ(takeSent(), QStringList{"0 Type !start SET N, N a whole number from 1 to 1000."});
    EXPECT_FALSE(m_game.running());
    EXPECT_FALSE(m_timer.isEnabled());
}

// The number must be written in plain digits 0 to 9: a fullwidth 5 or a superscript 2 is refused,
// though both are digits of a kind. In the case with the solidus the literal is split in two,
// because a hex escape takes in each hex digit that follows and would swallow the 5.
INSTANTIATE_TEST_SUITE_P(Values, BadMatchTo, ::testing::Values(
    BadMatchCase{"zero", "0"},
    BadMatchCase{"negative", "-3"},
    BadMatchCase{"exponent", "1e3"},
    BadMatchCase{"above_a_thousand", "1001"},
    BadMatchCase{"fullwidth_digit", "\xEF\xBC\x95"},
    BadMatchCase{"fullwidth_solidus_and_digit", "\xEF\xBC\x8F" "5"},
    BadMatchCase{"superscript_two", "\xC2\xB2"},
    BadMatchCase{"fraction", "2.5"}
), CaseName());

TEST_F(TriviaTest, MatchToInConfigMakesEveryStartAMatchUnlessOutOfRange)
{
    const struct
    {
        const char *value;
        int target;  // 0: no match, and the log names the value
    } cases[] = {{"12", 12}, {"0", 0}, {"1001", 0}, {"ten", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // The log is emptied in each turn, so that the count of orange lines belongs to this value
        // alone.
        chatLog.clear();
        m_dir.write("config.ini", pointsConfig({QString("MatchTo=") + c.value}));
        // A bad MatchTo does not prevent the start. The game runs as a plain one and the log names
        // the value, unlike a bad N in the command, which starts nothing.
        ASSERT_TRUE(m_game.StartTrivia("trivia"));
        EXPECT_EQ(m_game.match() ? m_game.match()->target() : 0, c.target);
        EXPECT_EQ(orangeLines(chatLog).size(), c.target ? 0 : 1);
        // The command's N comes first; without one, the key counts.
        m_game.StopTrivia();
        // The given 3 wins over the key, whether the key holds a valid 12 or a value that cannot
        // be used.
        EXPECT_EQ(m_game.StartMatch("trivia", "3"), Started::Yes);
        EXPECT_EQ(m_game.match()->target(), 3);
        m_game.StopTrivia();
    }
    m_dir.write("config.ini", pointsConfig({}));
    m_game.StartTrivia("trivia");
    EXPECT_FALSE(m_game.match().has_value());
    EXPECT_EQ(m_game.StartMatch("nosuchset", "3"), Started::NoSet);
    EXPECT_TRUE(m_game.startFromMenu("trivia", "20"));
    EXPECT_EQ(m_game.match()->target(), 20);
    // An empty field in the menu means no N was given, and without a MatchTo key the result is a
    // plain game. Text that is no number is refused instead, with a line for the operator.
    EXPECT_TRUE(m_game.startFromMenu("trivia", ""));
    EXPECT_FALSE(m_game.match().has_value());
    EXPECT_FALSE(m_game.startFromMenu("trivia", "lots"));
    EXPECT_TRUE(orangeLines(chatLog).contains(
        "No game started: a match is played to a whole number of points from 1 to 1000, not lots."));
}

} // namespace
