// The two rules the chaos run holds the game's lines to, on transcripts of
// what a channel heard, with the samples' templates and their Points=5,3,2,1.
#include "HeardGame.h"
#include "KaosQuestion.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>

#include <ostream>
#include <vector>

namespace {

// One line of a transcript. `who` tells three kinds of line apart: nullptr for the bot, the
// pointer kNeverHeard for a line named as never heard, and otherwise a player's name.
struct Heard
{
    // The test compares this as a pointer, so a row uses kNeverHeard itself and not a second empty
    // literal, whose address need not be the same.
    const char *who;  // nullptr: the bot
    const char *text;
};

// Lines played in their order into a fresh HeardGame, and what it has to say of them at the end. A
// case breaks the rules once or not at all, so a transcript with two breaches has to be split in
// two.
struct Transcript
{
    // Becomes the last part of the test's name, so it holds letters, digits or underscores and
    // differs from the others in the table; GoogleTest refuses blanks, punctuation and duplicates.
    const char *name;
    std::vector<Heard> lines;
    // Sought as a part of the violation's text, which may hold more than this line. Where a
    // question is asked again after its time-up, for instance, the line given is the time-up and
    // not the second asking.
    const char *offending;  // a line the one violation names; nullptr: none
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name with
// it; without one a struct like this is shown as raw bytes.
void PrintTo(const Transcript &t, std::ostream *out)
{
    *out << t.name;
}

const char *const kBot = nullptr;
// A line of the bot's the ending program named as never heard.
const char *const kNeverHeard = "";

// With Points=5,3,2,1 an answer pays 5 before any hint, 3 after one and 2 after two. A credit line
// states its pay, but a KAOS find states the new score, so the pay is the rise from the player's
// score before: Ann at 5 who then finds Blue with score 8 was paid 3, which fits the one hint
// heard. In the cases of a find paid twice the rise is the right 5, so that the repeated answer is
// the one breach left.
const Transcript kTranscripts[] = {
    {"AnAnswerBeforeAnyHintPaysTheMost",
     {{kBot, "Question: What is the capital of France?"}, {"Ann", "paris"}, {kBot, "Ann got it: Paris! +5, score: 5"}},
     nullptr},
    {"AHintHeardBeforeTheAnswerCounts",
     {{kBot, "Question: What is the capital of France?"},
      {kBot, "Hint: P----"},
      {"Ann", "Paris"},
      {kBot, "Ann got it: Paris! +3, score: 3"}},
     nullptr},
    {"AHintTheChannelHeardOnlyAfterTheAnswerDoesNot",
     {{kBot, "Question: What is the capital of France?"},
      {"Ann", "paris"},
      {kBot, "Hint: P----"},
      {kBot, "Ann got it: Paris! +3, score: 3"}},
     "Ann got it: Paris! +3, score: 3"},
    {"AHintNeverHeardDoesNot",
     {{kBot, "Question: What is the capital of France?"}, {"Ann", "paris"}, {kBot, "Ann got it: Paris! +3, score: 3"}},
     "Ann got it: Paris! +3, score: 3"},
    // A typo first: the line that is the answer is the one paid.
    {"TheAnsweringLineIsTheOneThatIsTheAnswer",
     {{kBot, "Question: What is the capital of France?"},
      {"Ann", "Prais"},
      {kBot, "Hint: P----"},
      {"Bob", "paris"},
      {"Ann", "PARIS"},
      {kBot, "Ann got it: Paris! +3, score: 3"}},
     nullptr},
    {"AQuestionAskedAgainInFullCountsItsHintsAfresh",
     {{kBot, "Question: What is the capital of France?"},
      {kBot, "Hint: P----"},
      {kBot, "Question: What is the capital of France?"},
      {"Ann", "paris"},
      {kBot, "Ann got it: Paris! +5, score: 5"}},
     nullptr},
    {"EachFindOfAKaosQuestionAgainstTheHintsBeforeIt",
     {{kBot, "KAOS! Name the three primary colours of light: 3 answers to find."},
      {"Ann", "red"},
      {kBot, "Ann found Red! Score: 5. 2 still to find."},
      {kBot, "Hint: ---, G----, B---"},
      {"Bob", "green"},
      {kBot, "Bob found Green! Score: 3. 1 still to find."},
      {"Ann", "blue"},
      {kBot, "Ann found Blue! Score: 8. 0 still to find."}},
     nullptr},
    {"AFindPaidForAHintHeardAfterIt",
     {{kBot, "KAOS! Name the three primary colours of light: 3 answers to find."},
      {"Ann", "red"},
      {kBot, "Ann found Red! Score: 5. 2 still to find."},
      {"Bob", "green"},
      {kBot, "Hint: ---, G----, B---"},
      {kBot, "Bob found Green! Score: 3. 1 still to find."}},
     "Bob found Green! Score: 3. 1 still to find."},
    {"AnAnswerOfAKaosQuestionFoundTwice",
     {{kBot, "KAOS! Name the three primary colours of light: 3 answers to find."},
      {"Ann", "red"},
      {kBot, "Ann found Red! Score: 5. 2 still to find."},
      {"Bob", "RED"},
      {kBot, "Bob found Red! Score: 5. 1 still to find."}},
     "Bob found Red! Score: 5. 1 still to find."},
    // The program ended and the next start went on with the question.
    {"AFindPaidAgainAfterTheProgramsEnd",
     {{kBot, "KAOS! Name the three primary colours of light: 3 answers to find."},
      {"Ann", "red"},
      {kBot, "Ann found Red! Score: 5. 2 still to find."},
      {kBot, "Trivia stopped. Thanks for playing!"},
      {kBot, "Trivia started! Type the answer in the channel."},
      {kBot, "KAOS! Name the three primary colours of light: 3 answers to find."},
      {"Ann", "red"},
      {kBot, "Ann found Red! Score: 10. 2 still to find."}},
     "Ann found Red! Score: 10. 2 still to find."},
    {"AFindPaidAgainOnTheBotsReturn",
     {{kBot, "KAOS! Name the three primary colours of light: 3 answers to find."},
      {"Ann", "red"},
      {kBot, "Ann found Red! Score: 5. 2 still to find."},
      {kBot, "KAOS! Name the three primary colours of light: 3 answers to find."},
      {"Bob", "red"},
      {kBot, "Bob found Red! Score: 5. 2 still to find."}},
     "Bob found Red! Score: 5. 2 still to find."},
    // Over, it is a question of its own when it comes again.
    {"TheSameFindInALaterAskingOfTheQuestion",
     {{kBot, "KAOS! Name the three primary colours of light: 3 answers to find."},
      {"Ann", "red"},
      {kBot, "Ann found Red! Score: 5. 2 still to find."},
      {kBot, "Time is up! Nobody found Green, Blue."},
      {kBot, "Question: What is the capital of France?"},
      {kBot, "Time is up! The answer was Paris."},
      {kBot, "KAOS! Name the three primary colours of light: 3 answers to find."},
      {"Ann", "red"},
      {kBot, "Ann found Red! Score: 10. 2 still to find."}},
     nullptr},
    // Said in another spelling before a hint, with chatter after it.
    {"AFindSaidInAnotherSpelling",
     {{kBot, "KAOS! Name the four Beatles: 4 answers to find."},
      {kBot, "Hint: J--- L-----, P--- M--------, G----- H-------, R---- S----"},
      {"Ann", "starr"},
      {kBot, "Hint: Jo-- Le----, Pa-- Mc-------, Ge---- Ha------, Ri--- St---"},
      {"Ann", "Paris"},
      {kBot, "Ann found Ringo Starr! Score: 3. 3 still to find."}},
     nullptr},
    {"AScrambleIsPaidAsAnyQuestion",
     {{kBot, "Unscramble TIJPERU (A planet)"},
      {kBot, "Hint: J------"},
      {kBot, "Hint: J-----R"},
      {"Ann", "jupiter"},
      {kBot, "Ann got it: Jupiter! +2, score: 2"}},
     nullptr},
    {"AHintAfterTheCredit",
     {{kBot, "Question: What is the capital of France?"},
      {"Ann", "paris"},
      {kBot, "Ann got it: Paris! +5, score: 5"},
      {kBot, "Hint: P----"}},
     "Hint: P----"},
    {"ATimeUpAfterTheLastFind",
     {{kBot, "KAOS! Name the three primary colours of light: 3 answers to find."},
      {"Ann", "red"},
      {kBot, "Ann found Red! Score: 5. 0 still to find."},
      {kBot, "Time is up! Nobody found Green, Blue."}},
     "Time is up! Nobody found Green, Blue."},
    {"TheQuestionAskedAgainAfterItsTimeUp",
     {{kBot, "Question: What is the capital of France?"},
      {kBot, "Time is up! The answer was Paris."},
      {kBot, "Question: What is the capital of France?"}},
     "Time is up! The answer was Paris."},
    {"AHintAfterTheStopLine",
     {{kBot, "Question: What is the capital of France?"},
      {kBot, "Trivia stopped. Thanks for playing!"},
      {kBot, "Hint: P----"}},
     "Hint: P----"},
    // The question a kept game had open, asked anew by the game that
    // takes it up.
    {"TheKeptQuestionInTheNextGame",
     {{kBot, "Question: What is the capital of France?"},
      {kBot, "Trivia stopped. Thanks for playing!"},
      {kBot, "Trivia started! Type the answer in the channel."},
      {kBot, "Question: What is the capital of France?"},
      {kBot, "Hint: P----"}},
     nullptr},
    // Thrown out with the find on its way, and the program ended before
    // the bot was back: the find was paid all the same.
    {"AnAnswerFoundInAFindNeverHeardIsFound",
     {{kBot, "KAOS! Name the three primary colours of light: 3 answers to find."},
      {"Ann", "red"},
      {kNeverHeard, "Ann found Red! Score: 5. 2 still to find."},
      {kBot, "Trivia started! Type the answer in the channel."},
      {kBot, "KAOS! Name the three primary colours of light: 3 answers to find."},
      {"Bob", "red"},
      {kBot, "Bob found Red! Score: 5. 2 still to find."}},
     "Bob found Red! Score: 5. 2 still to find."},
    {"AFindAfterOneNeverHeardPaysFromItsScore",
     {{kBot, "KAOS! Name the three primary colours of light: 3 answers to find."},
      {"Ann", "red"},
      {kNeverHeard, "Ann found Red! Score: 5. 2 still to find."},
      {kBot, "Trivia started! Type the answer in the channel."},
      {kBot, "KAOS! Name the three primary colours of light: 3 answers to find."},
      {"Ann", "green"},
      {kBot, "Ann found Green! Score: 10. 1 still to find."}},
     nullptr},
    // Heard by nobody, it answers to no hint the channel heard.
    {"AFindNeverHeardIsHeldToNoHint",
     {{kBot, "KAOS! Name the three primary colours of light: 3 answers to find."},
      {kBot, "Hint: ---, G----, B---"},
      {kNeverHeard, "Ann found Red! Score: 5. 2 still to find."}},
     nullptr},
    // The last find ends the question: asked in a later game, it is new.
    {"ALastFindNeverHeardEndsTheQuestion",
     {{kBot, "KAOS! Name the three primary colours of light: 3 answers to find."},
      {"Ann", "red"},
      {kBot, "Ann found Red! Score: 5. 1 still to find."},
      {kNeverHeard, "Bob found Green! Score: 5. 0 still to find."},
      {kBot, "Trivia started! Type the answer in the channel."},
      {kBot, "KAOS! Name the three primary colours of light: 3 answers to find."},
      {"Ann", "red"},
      {kBot, "Ann found Red! Score: 10. 2 still to find."}},
     nullptr},
    {"AnotherQuestionEndsTheOneBefore",
     {{kBot, "Question: What is the capital of France?"},
      {kBot, "Question: Which planet is known as the Red Planet?"},
      {kBot, "Hint: M---"},
      {"Ann", "mars"},
      {kBot, "Ann got it: Mars! +3, score: 3"}},
     nullptr},
};

class HeardGameRules : public ::testing::TestWithParam<Transcript>
{
};

// Feeds the transcript to a HeardGame line by line, then compares its violations with the one the
// case expects, or with none. They are read once, after the last line, so a case does not show at
// which line a breach was noticed.
TEST_P(HeardGameRules, JudgeWhatTheChannelHeard)
{
    // The bot's lines are recognised by the samples' templates and held to the samples' points, so
    // a change to either has to be followed in the table above.
    const DataFiles samples(QStringLiteral(BRAINWICK_SAMPLES));
    // The answers of the samples' set of every kind.
    QHash<QString, QList<QStringList>> answers;
    const QString set = QStringLiteral("mixed");
    // Questions are numbered from 1 and the last number is the count itself, hence the <=. The key
    // is the question's text, as that is what a HeardGame asks with.
    for (int i = 1; i <= samples.questionCount(set); ++i)
        answers.insert(samples.question(set, i), KaosQuestion::Answers(samples.answer(set, i)));
    // Names are given back as shown, since the transcripts' names need no mapping to real ones.
    // The second function holds `answers` by reference; the hash is declared before `heard` and so
    // outlives it. A question it lacks gets an empty list.
    chaos::HeardGame heard(
        samples, [](const QString &shown) { return shown; },
        [&answers](const QString &question) { return answers.value(question); });
    qint64 ms = 0;
    for (const Heard &line : GetParam().lines) {
        // Time goes on a second a line, the first at 1000 ms, so no two lines share a time and the
        // table's order is also the order in time.
        ms += 1000;
        // Compared by address, and tested first: kNeverHeard is not null, so the next branch would
        // take the line for one said by a player with an empty name.
        if (line.who == kNeverHeard)
            heard.unheardLine(ms, QString::fromUtf8(line.text));
        else if (line.who)
            heard.playerLine(ms, QString::fromUtf8(line.who), QString::fromUtf8(line.text));
        else
            heard.botLine(ms, QString::fromUtf8(line.text));
    }
    const QStringList violations = heard.takeViolations();
    // A case with nothing to name wants an empty list; returning here keeps it from the check for
    // exactly one violation.
    if (!GetParam().offending) {
        EXPECT_TRUE(violations.isEmpty()) << qPrintable(violations.join(u'\n'));
        return;
    }
    // An assertion that ends the test, as first() may not be called on an empty list. The count
    // matters too: one breach reported twice fails the case.
    ASSERT_EQ(violations.size(), 1) << qPrintable(violations.join(u'\n'));
    EXPECT_TRUE(violations.first().contains(QString::fromUtf8(GetParam().offending))) << qPrintable(violations.first());
}

INSTANTIATE_TEST_SUITE_P(Transcripts, HeardGameRules, ::testing::ValuesIn(kTranscripts),
                         [](const ::testing::TestParamInfo<Transcript> &info) { return info.param.name; });

} // namespace
