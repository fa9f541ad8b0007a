// The players' commands and a shuffled round, through the window and the
// real component against the loopback server.
#include "BnetTestServer.h"
#include "ChatColours.h"
#include "ConnectionPolicy.h"
#include "Eventually.h"
#include "frmChannel.h"
#include "frmScores.h"
#include "ChatLogView.h"
#include "DataFiles.h"
#include "LogProbe.h"
#include "LoopbackWindow.h"
#include "TriviaGame.h"
#include "frmMain.h"
#include "modINI.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Plays the game through the real connection: the test server speaks as the players and collects
// the lines the bot sends to the channel. SetUp writes the settings, access levels and users
// before a test connects; enterChannel then joins, and ask starts a set and waits until its
// question counts as heard. The game's delays are so long that its timer doesn't fire within a
// test, so each step is a call of tick(). Results arrive through the event loop and have to be
// waited for, not read at once.
class PlayersOnLoopback : public LoopbackWindowTest
{
protected:
    void SetUp() override
    {
        // The base comes first, because the window's folder and files used below have to be in
        // place.
        LoopbackWindowTest::SetUp();
        const QString config = window.files().configFile();
        WriteINI("BotSettings", "Trigger", "!", config);
        // The test gives every tick of the game itself.
        WriteINI("BotSettings", "HintDelay", "65535", config);
        // The value is in milliseconds, as the timer's interval in the test of a drop shows. That
        // is over a minute, well past the 10 s that a wait may take.
        WriteINI("BotSettings", "QuestionDelay", "65535", config);
        WriteINI("Strings", "Connect", "", config);
        WriteINI("Strings", "Question", "Q: *question*", config);
        WriteINI("Strings", "TimeUp", "Time up! It was *answer*.", config);
        WriteINI("Strings", "UserAnswer", "*user* got *answer*!", config);
        const QString commands = window.files().commandsFile();
        // Only these three have access. Tests bring in Dan, Eve, Fay or Dora when they need a
        // player without it.
        for (const char *name : {"Alice", "Bob", "Carl"})
            WriteINI("UserAccess", name, "1", commands);
        for (const char *command : {"skip", "stats", "top", "report"})
            WriteINI("Commands", command, "1", commands);
        // Opening a file for writing doesn't create its folder, so writeSet depends on this one.
        QDir(dir.path()).mkdir("questions");
        for (const char *name : {"Alice", "Bob", "Carl"})
            server.addUser(name);
    }

    void writeSet(const QString &name, const QByteArray &bytes)
    {
        // The file is closed, and its contents flushed, when it goes out of scope. The set is thus
        // complete on disk before the game can read it.
        QFile set(dir.filePath("questions/" + name + ".dat"));
        ASSERT_TRUE(set.open(QIODevice::WriteOnly));
        set.write(bytes);
    }

    // Runs the event loop while it waits, which is what lets the window and the server exchange
    // data. It returns as soon as the condition holds; the 10 s are spent only on a failure.
    static bool waitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, 10000); }

    // Takes the window as a parameter because the restart test connects a second one to the same
    // server.
    bool enterChannel(frmMain &w)
    {
        w.mnuConnectItem_Click();
        return waitFor([&w] { return w.lblChannel->text() == "Trivia"; });
    }

    // Holds the lines of the whole test in order and isn't cleared between steps or by a
    // reconnect. A repeated line therefore has to be checked by its count, not by its presence.
    QStringList heard() const
    {
        QStringList texts;
        for (const auto &l : server.lines())
            texts << l.text;
        return texts;
    }
    // Waits until the channel has heard `text`.
    bool hears(const QString &text) const
    {
        // Compares whole lines, not parts of them; tests that know only part of a line use
        // filter() instead.
        return waitFor([&] { return heard().contains(text); });
    }

    // Starts `set` and asks its first question; true once the channel has it.
    bool ask(frmMain &w, const QString &set)
    {
        w.trivia().StartTrivia(set);
        w.trivia().tick();
        // Looks the text up by the number the game has drawn, since a shuffled set needn't begin
        // with question 1.
        const QString question = "Q: " + w.files().question(set, w.trivia().state().QuestionNumber);
        // The server has the question a moment before the bot learns of it. Both conditions are
        // needed, because an answer sent between the two would come too early to count.
        return waitFor([&] { return heard().contains(question) && w.trivia().state().heard(); });
    }

    // The numbers of the next `count` questions, each asked once the one
    // before has been skipped.
    static QList<qint16> asked(frmMain &w, int count)
    {
        QList<qint16> numbers;
        for (int i = 0; i < count; ++i) {
            // On the first pass no question is open and the skip uses none up. The last question
            // asked is left open on return.
            w.trivia().skipQuestion();
            w.trivia().tick();
            numbers << w.trivia().state().QuestionNumber;
        }
        return numbers;
    }
};

TEST_F(PlayersOnLoopback, TwoListedVotersAmongUnlistedChattersSkipTheQuestion)
{
    writeSet("trivia", "[Questions]\r\nQuestions=1\r\nQuestion1=Capital of France?\r\nAnswer1=Paris\r\n");
    for (const char *name : {"Dan", "Eve", "Fay"})
        server.addUser(name);
    // The three unlisted users were added before the bot joins, so they are in the channel from
    // the start, next to the three listed ones.
    ASSERT_TRUE(enterChannel(window));
    ASSERT_TRUE(ask(window, "trivia"));
    // Three who may not vote speak, and count for nothing.
    for (const char *name : {"Dan", "Eve", "Fay"})
        server.userTalk(name, "no idea");
    server.userTalk("Alice", "!skip");
    // Two votes are needed with six players present, of whom three are listed. Had the chatters
    // counted as possible voters, this line would name another total.
    ASSERT_EVENTUALLY(heard().contains("1 of 2 votes to skip"), 10000);
    server.userTalk("Alice", "!skip");  // a second vote of hers
    server.userTalk("Bob", "!skip");
    ASSERT_EVENTUALLY(heard().contains("Time up! It was Paris."), 10000);
    // Alice's second vote changes nothing and isn't announced again; it is Bob's that makes it
    // two.
    EXPECT_EQ(heard().count("1 of 2 votes to skip"), 1);
    EXPECT_EQ(window.trivia().state().QuestionNumber, 0);
}

// A whisper comes from anywhere on the server: it is no vote.
TEST_F(PlayersOnLoopback, AWhisperedSkipDoesNotCount)
{
    writeSet("trivia", "[Questions]\r\nQuestions=1\r\nQuestion1=Capital of France?\r\nAnswer1=Paris\r\n");
    ASSERT_TRUE(enterChannel(window));
    ASSERT_TRUE(ask(window, "trivia"));
    server.userTalk("Alice", "!skip");
    ASSERT_EVENTUALLY(heard().contains("1 of 2 votes to skip"), 10000);
    server.userWhisper("Carl", "!skip");
    server.userWhisper("Dora", "!skip");  // not even in the channel
    // The log shows that both whispers have come in, since Dora's was sent after Carl's.
    ASSERT_EVENTUALLY(logLines(window.rtbChat).contains("From Dora: !skip"), 10000);
    server.userTalk("Bob", "!stats");  // after the whispers: its reply shows they were handled
    ASSERT_EVENTUALLY(!heard().filter("Bob: 0 points").isEmpty(), 10000);
    EXPECT_NE(window.trivia().state().QuestionNumber, 0);
    // With Alice's vote in, a single whispered vote that counted would have been the second and
    // ended the question.
    EXPECT_EQ(heard().filter("votes to skip"), QStringList{"1 of 2 votes to skip"});
    EXPECT_FALSE(heard().contains("Time up! It was Paris."));
}

// Another set started with a question open: nothing scores against the new
// set's question before the channel has seen it.
TEST_F(PlayersOnLoopback, AStartWithAQuestionOpenEndsItFirst)
{
    writeSet("trivia", "[Questions]\r\nQuestions=1\r\nQuestion1=Capital of France?\r\nAnswer1=Paris\r\n");
    writeSet("chem", "[Questions]\r\nQuestions=1\r\nQuestion1=Symbol of gold?\r\nAnswer1=Au\r\n");
    WriteINI("Commands", "start", "1", window.files().commandsFile());
    WriteINI("Strings", "Start", "Trivia on!", window.files().configFile());
    ASSERT_TRUE(enterChannel(window));
    ASSERT_TRUE(ask(window, "trivia"));
    // The three lines go out without a wait between them, so Bob's and Carl's arrive around the
    // change of sets, when a wrong award would be most likely.
    server.userTalk("Alice", "!start chem");
    server.userTalk("Bob", "Au");
    server.userTalk("Carl", "Paris");
    // Carl spoke last, so once his line is logged the two before it have been handled as well.
    ASSERT_EVENTUALLY(logLines(window.rtbChat).contains("Carl: Paris"), 10000);
    // One announcement is from the start in ask(), the other from Alice's command.
    ASSERT_EVENTUALLY(heard().count("Trivia on!") == 2, 10000);
    // The old question is closed and the new set has not asked yet, so there is nothing that "Au"
    // or "Paris" could score on.
    EXPECT_EQ(window.trivia().state().QuestionNumber, 0);
    EXPECT_EQ(window.trivia().state().TriviaSet, "chem");

    window.trivia().tick();  // the new set's first question
    ASSERT_EVENTUALLY(heard().contains("Q: Symbol of gold?") && window.trivia().state().heard(), 10000);
    server.userTalk("Bob", "au");
    ASSERT_EVENTUALLY(heard().contains("Bob got Au!"), 10000);
    EXPECT_EQ(heard().filter(" got "), QStringList{"Bob got Au!"});
    // Getting the fallback "none" back shows that no score was stored for Carl at all, not even a
    // zero.
    EXPECT_EQ(window.files().score("Carl", "none"), "none");
    EXPECT_EQ(window.files().score("Bob"), "1");
}

TEST_F(PlayersOnLoopback, AStartOfASetThatDoesNotExistSaysSoAndStartsNothing)
{
    WriteINI("Commands", "start", "1", window.files().commandsFile());
    WriteINI("Strings", "Start", "Trivia on!", window.files().configFile());
    ASSERT_TRUE(enterChannel(window));
    server.userTalk("Alice", "!start nosuchset");
    ASSERT_EVENTUALLY(heard().contains("There is no question set nosuchset."), 10000);
    EXPECT_FALSE(window.trivia().running());
    EXPECT_FALSE(window.tmrMain->isActive());
    EXPECT_TRUE(logLines(window.rtbChat).contains("No game started: there is no question set nosuchset."));
    // Leaves time for a line sent by mistake to arrive; without it the check of the whole list
    // could pass too early.
    QTest::qWait(200);
    EXPECT_EQ(heard(), QStringList{"There is no question set nosuchset."});
}

// The window open while a player scores: it shows the point, and the answer
// in the statistics once they are written, at the next question.
TEST_F(PlayersOnLoopback, TheScoresWindowShowsAPointScoredWhileItIsOpen)
{
    writeSet("trivia", "[Questions]\r\nQuestions=1\r\nQuestion1=Capital of France?\r\nAnswer1=Paris\r\n");
    WriteINI("UserScores", "Alice", "5", window.files().scoresFile());
    ASSERT_TRUE(enterChannel(window));
    ASSERT_TRUE(ask(window, "trivia"));
    // Finds the row by name because a new score may reorder the list. A player who isn't shown
    // gives an empty text, so the comparison fails without a crash.
    auto shown = [](frmScores *scores, const QString &name, int column) {
        ScoresModel *model = scores->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, ScoresModel::Name).data().toString() == name)
                return model->index(r, column).data().toString();
        return QString();
    };
    window.mnuScores_Click();
    // A QPointer turns null when its object is deleted, which is how the test sees below that
    // closing the window also destroys it.
    QPointer<frmScores> scores = window.scoresWindow();
    ASSERT_NE(scores, nullptr);
    ASSERT_EQ(shown(scores, "Alice", ScoresModel::Score), "5");
    server.userTalk("Alice", "paris");
    // The score goes from 5 to 6 on the answer itself, while the count of answers waits for the
    // next tick, when the statistics are written.
    ASSERT_EVENTUALLY(shown(scores, "Alice", ScoresModel::Score) == "6", 10000);
    window.trivia().tick();  // the next question: the statistics are written
    ASSERT_EVENTUALLY(shown(scores, "Alice", ScoresModel::Answers) == "1", 10000);

    window.mnuScores_Click();  // a second opening shows the same window
    EXPECT_EQ(window.scoresWindow(), scores.data());
    scores->close();
    // The deletion may come only after close() has returned, so it is waited for.
    ASSERT_EVENTUALLY(scores.isNull(), 2000);
    EXPECT_EQ(window.scoresWindow(), nullptr);
}

// The window is no dialog that holds up the console: with it open, the
// input line sends, and no modal window stands in the way.
TEST_F(PlayersOnLoopback, TheConsoleSendsWhileTheScoresWindowIsOpen)
{
    WriteINI("UserScores", "Alice", "5", window.files().scoresFile());
    // The console has to be shown, or it could be neither activated nor covered by the other
    // window.
    window.show();
    ASSERT_TRUE(enterChannel(window));
    window.mnuScores_Click();
    frmScores *scores = window.scoresWindow();
    ASSERT_NE(scores, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scores));
    EXPECT_TRUE(scores->isVisible());
    EXPECT_FALSE(scores->isModal());
    // Asks the application as well, since a modal window other than this one would block the input
    // line just the same.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    window.activateWindow();
    QTest::keyClicks(window.txtSend, "still here");
    QTest::keyClick(window.txtSend, Qt::Key_Return);
    EXPECT_TRUE(hears("still here"));
    EXPECT_EQ(window.scoresWindow(), scores);
    EXPECT_TRUE(scores->isVisible());
}

// The Scores window is a window of the desktop like the console: no
// dialog kept above it, so the console with focus is on top. Set Score
// from the user menu shows in it at once.
TEST_F(PlayersOnLoopback, TheScoresWindowStaysBelowTheFocusedConsoleAndShowsSetScoreAtOnce)
{
    WriteINI("UserScores", "Alice", "5", window.files().scoresFile());
    window.show();
    window.mnuScores_Click();
    frmScores *scores = window.scoresWindow();
    ASSERT_NE(scores, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scores));
    EXPECT_EQ(scores->windowType(), Qt::Window);
    // A widget has no window handle until its native window exists; the next check goes through
    // this pointer.
    ASSERT_NE(scores->windowHandle(), nullptr);
    // A transient parent would make the desktop keep this window above the console, whatever its
    // type and flags say.
    EXPECT_EQ(scores->windowHandle()->transientParent(), nullptr) << "a transient window stays above the console";
    EXPECT_FALSE(scores->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(scores->isVisible());

    auto shownScore = [scores](const QString &name) {
        ScoresModel *model = scores->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, ScoresModel::Name).data().toString() == name)
                return model->index(r, ScoresModel::Score).data().toString();
        return QString();
    };
    ASSERT_EQ(shownScore("Alice"), "5");
    QString asked;
    // Stands in for the input dialog: it keeps the message to show that the current score was
    // offered, and answers 12.
    window.channelWindow()->setPrompt([&](const QString &message, const QString &, const QString &) {
        asked = message;
        return std::optional<QString>("12");
    });
    window.channelWindow()->setSelectedName("Alice");
    window.channelWindow()->mnuScore->trigger();
    EXPECT_EQ(asked, "Score of Alice (now 5):");
    // There is neither a tick nor a wait between the menu action and this check, so the model has
    // to be updated within the call.
    EXPECT_EQ(shownScore("Alice"), "12") << "at once, not at the game's next write";
}

TEST_F(PlayersOnLoopback, AloneTheGameAsksNothingUntilSomeoneJoins)
{
    writeSet("trivia", "[Questions]\r\nQuestions=1\r\nQuestion1=Capital of France?\r\nAnswer1=Paris\r\n");
    WriteINI("Game", "PauseWhenAlone", "yes", window.files().configFile());
    ASSERT_TRUE(enterChannel(window));
    for (const char *name : {"Alice", "Bob", "Carl"})
        server.userLeave(name);
    // The departures reach the window one by one. A tick before the list is down to the bot would
    // still find players and ask the question.
    ASSERT_EVENTUALLY(window.lstChannel->count() == 1, 10000);  // the bot alone
    window.trivia().StartTrivia("trivia");
    window.trivia().tick();  // a question is due
    EXPECT_TRUE(window.trivia().waitingForPlayer());
    // While the game waits for a player its timer stands still, so no question runs out unseen.
    EXPECT_FALSE(window.tmrMain->isActive());
    ASSERT_EVENTUALLY(window.lblGameStatus->text().endsWith("waiting for a player"), 2000);
    // Gives a question asked by mistake time to reach the server before its absence is checked.
    QTest::qWait(300);
    EXPECT_TRUE(heard().filter("Q: ").isEmpty());
    EXPECT_EQ(logLines(window.rtbChat).count("Nobody is in the channel: the next question waits for a player."), 1);

    // Dora has no access level: anyone who joins ends the wait. The question follows from the join
    // alone, without another tick.
    server.userJoin("Dora");
    ASSERT_EVENTUALLY(heard().contains("Q: Capital of France?"), 10000);
    EXPECT_FALSE(window.trivia().waitingForPlayer());
    // The game's clock runs from when the server has read the question,
    // which the bot learns a moment after the players see it.
    ASSERT_EVENTUALLY(window.tmrMain->isActive(), 2000);
}

// The channel after a drop may hold other people, and nobody heard the
// question meanwhile: it is asked again in full, with its whole time.
TEST_F(PlayersOnLoopback, AQuestionOpenAtADropIsAskedAgainInFull)
{
    writeSet("trivia", "[Questions]\r\nQuestions=1\r\nUserHints=yes\r\nQuestion1=Capital of France?\r\n"
                       "Answer1=Paris\r\n");
    WriteINI("Strings", "Hint", "Hint: *hint*", window.files().configFile());
    ASSERT_TRUE(enterChannel(window));
    ASSERT_TRUE(ask(window, "trivia"));
    window.trivia().tick();
    window.trivia().tick();  // two hints
    ASSERT_EVENTUALLY(heard().filter("Hint: ").size() == 2, 10000);

    server.closeClients();
    // The clock may be advanced only once the policy is waiting; before that there is no wait for
    // the advance to run out.
    ASSERT_EVENTUALLY(window.connectionPolicy().state() == ConnectionPolicy::State::Waiting, 10000);
    clock.advance(7000);  // the first wait before trying again
    ASSERT_EVENTUALLY(window.CleanSlate->InHomeChannel(), 10000);
    // The server's list goes back to before the drop, so the second asking shows as a count of 2.
    ASSERT_EVENTUALLY(heard().count("Q: Capital of France?") == 2 && window.trivia().state().heard(), 10000);
    const TriviaState &state = window.trivia().state();
    EXPECT_EQ(state.QuestionPhase, 1) << "three hints and the time-up still to come";
    // Five dashes for the five letters of Paris: what the two earlier hints revealed is covered
    // again.
    EXPECT_EQ(state.HintMask, "-----");
    EXPECT_TRUE(window.tmrMain->isActive());
    EXPECT_EQ(window.tmrMain->interval(), 65535);
    // Almost the whole 65535 ms are left, so the question didn't take over the time remaining from
    // before the drop.
    EXPECT_GT(window.tmrMain->remainingTime(), 60000);

    window.trivia().tick();
    ASSERT_EVENTUALLY(heard().filter("Hint: ").size() == 3, 10000);
    // Four dashes mean one letter of five is shown, as in a first hint. Had the old hints been
    // carried on, this third one would reveal more.
    EXPECT_EQ(heard().filter("Hint: ").last().count('-'), 4) << "the first hint again";
    server.userTalk("Alice", "paris");
    ASSERT_EVENTUALLY(heard().contains("Alice got Paris!"), 10000);
}

TEST_F(PlayersOnLoopback, AnAnswerShowsInStatsAndInTheWeeksTop)
{
    // Two accepted spellings are divided by a bar. "PARIS!" matches in spite of its case and its
    // exclamation mark, and the channel is told the first spelling.
    writeSet("trivia", "[Questions]\r\nQuestions=1\r\nMatch=lenient\r\nQuestion1=Capital of France?\r\n"
                       "Answer1=Paris|Paree\r\n");
    ASSERT_TRUE(enterChannel(window));
    ASSERT_TRUE(ask(window, "trivia"));
    server.userTalk("Alice", "PARIS!");
    EXPECT_TRUE(hears("Alice got Paris!"));
    // A running game keeps room in the quota for its next lines; replies are
    // quicker without it.
    window.trivia().StopTrivia();

    server.userTalk("Alice", "!stats");
    ASSERT_TRUE(waitFor([this] { return !heard().filter("Alice: 1 points").isEmpty(); }));
    const QString stats = heard().filter("Alice: 1 points").first();
    // Stops before the time, which depends on how fast the test runs; the check below covers only
    // its unit.
    EXPECT_TRUE(stats.startsWith("Alice: 1 points, rank 1, 1 answers, best run 1, fastest ")) << qPrintable(stats);
    EXPECT_TRUE(stats.endsWith(" s")) << qPrintable(stats);
    server.userTalk("Bob", "!stats Carl");
    // A player without points gets a shorter line, with no rank, run or fastest time.
    EXPECT_TRUE(hears("Carl: 0 points, 0 answers"));
    server.userTalk("Carl", "!top week");
    EXPECT_TRUE(hears("Top this week: 1. Alice (1)"));
}

TEST_F(PlayersOnLoopback, AReportIsNotedOncePerPlayerAndQuestion)
{
    writeSet("trivia", "[Questions]\r\nQuestions=1\r\nQuestion1=Capital of France?\r\nAnswer1=Lyon\r\n");
    ASSERT_TRUE(enterChannel(window));
    ASSERT_TRUE(ask(window, "trivia"));
    // The tab inside the text is deliberate: tabs divide the fields of the reports file, so it has
    // to be stored as a space.
    server.userTalk("Bob", "!report It is Paris,\tnot Lyon");
    EXPECT_TRUE(hears("Thanks Bob, noted."));
    server.userTalk("Bob", "!report again");
    server.userTalk("Carl", "!report ");
    // Alice reports last, so her reply shows that Bob's repeat and Carl's report without text were
    // handled before the file is read.
    server.userTalk("Alice", "!report me too");
    EXPECT_TRUE(hears("Thanks Alice, noted."));
    EXPECT_EQ(heard().count("Thanks Bob, noted."), 1);

    QFile reports(window.files().reportsFile());
    ASSERT_TRUE(reports.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(reports.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // section('\t', 1) leaves out the first field and compares all the rest, so a stray tab in the
    // text would show here too.
    EXPECT_EQ(lines[0].section('\t', 1), "trivia\t1\tCapital of France?\tBob\tIt is Paris, not Lyon");
    EXPECT_EQ(lines[1].section('\t', 1), "trivia\t1\tCapital of France?\tAlice\tme too");
    const QString logged = "Report from Bob on question 1 of trivia: It is Paris, not Lyon";
    EXPECT_TRUE(logLines(window.rtbChat).contains(logged));
    EXPECT_EQ(colourOf(window.rtbChat, logged), ChatColour::toQColor(ChatColour::kOrange));
}

TEST_F(PlayersOnLoopback, AShuffledRoundGoesOnAfterARestart)
{
    // Builds six questions whose answers are their own numbers, for example "Question 4" with the
    // answer 4.
    QByteArray set = "[Questions]\r\nQuestions=6\r\nOrder=shuffle\r\n";
    for (int i = 1; i <= 6; ++i)
        set += "Question" + QByteArray::number(i) + "=Question " + QByteArray::number(i) + "\r\nAnswer"
               + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    writeSet("six", set);
    ASSERT_TRUE(enterChannel(window));
    window.trivia().StartTrivia("six");
    const QList<qint16> first = asked(window, 3);
    const std::optional<SavedRound> kept = window.files().savedRound("six");
    ASSERT_TRUE(kept.has_value());
    // Three of six remain although the third question is still open: a question leaves the saved
    // round when it is asked, not when it ends.
    EXPECT_EQ(kept->rest.size(), 3);
    // The first window goes offline before the second one connects to the same server from the
    // same folder.
    window.mnuDisconnectItem_Click();

    // The program starts again on the same folder.
    frmMain again;
    again.setProgramDirectory(dir.path());
    again.setSecretStore(&store);
    store.entries.insert(PasswordEntryName(dir.path()), "secret");
    ASSERT_TRUE(enterChannel(again));
    again.trivia().StartTrivia("six");
    const QList<qint16> second = asked(again, 3);
    // Compares the order too, so the second run has to carry on the saved sequence and not shuffle
    // the three left over.
    EXPECT_EQ(second, kept->rest);
    QList<qint16> all = first + second;
    std::sort(all.begin(), all.end());
    // Sorted together, the two halves give each number once. If the first run asked 4, 1 and 6,
    // the second has to ask 2, 3 and 5.
    EXPECT_EQ(all, (QList<qint16>{1, 2, 3, 4, 5, 6}));
    again.mnuDisconnectItem_Click();
}

// One game of every kind of question, played as a match to 5 by two
// players through the real connection: KAOS answers found by both, a
// scramble, plain questions, and a hint called for.
TEST_F(PlayersOnLoopback, AMatchToFiveOverEveryKindOfQuestionWithAHintCalledFor)
{
    const QString config = window.files().configFile();
    WriteINI("Strings", "Hint", "Hint: *hint*", config);
    WriteINI("Strings", "KaosQuestion", "KAOS: *question* (*count*)", config);
    WriteINI("Strings", "KaosFound", "*user* found *answer*", config);
    WriteINI("Strings", "Scramble", "Unscramble *scramble*", config);
    WriteINI("Strings", "MatchWon", "*user* wins with *points*: *top*", config);
    for (const char *command : {"start", "hint"})
        WriteINI("Commands", command, "1", window.files().commandsFile());
    // One question of each kind: a single answer, a KAOS question with three answers divided by
    // semicolons, and a scramble. A full shuffled round therefore meets them all.
    writeSet("mixed", "[Questions]\r\nQuestions=3\r\nUserHints=yes\r\nOrder=shuffle\r\n"
                      "Question1=Capital of Italy?\r\nAnswer1=Rome\r\n"
                      "Question2=Primary colours of light\r\nAnswer2=Red; Green; Blue\r\nKind2=kaos\r\n"
                      "Question3=A planet\r\nAnswer3=Jupiter\r\nKind3=scramble\r\n");
    ASSERT_TRUE(enterChannel(window));
    // The number after the set's name is the target of the match.
    server.userTalk("Alice", "!start mixed 5");
    ASSERT_TRUE(waitFor([this] { return window.trivia().running(); }));
    ASSERT_TRUE(window.trivia().match().has_value());

    TriviaGame &game = window.trivia();
    QSet<QString> kinds;
    bool hinted = false;
    // Ten questions are a ceiling: if the match is never won, the loop still ends and the check of
    // running() after it fails.
    for (int round = 0; round < 10 && game.running(); ++round) {
        game.tick();
        const int number = game.state().QuestionNumber;
        ASSERT_GT(number, 0);
        // Answers and the call for a hint make sense only once the channel has the question, so
        // each round waits for that first.
        ASSERT_TRUE(waitFor([&] { return game.state().heard(); }));
        const QString kind = window.files().questionKind("mixed", number);
        kinds << kind;
        if (!hinted) {
            // Asked for once in the whole game, on whichever kind of question the shuffle puts
            // first.
            server.userTalk("Bob", "!hint");
            ASSERT_TRUE(waitFor([&] {
                const QStringList h = heard();
                return !h.isEmpty() && h.last().startsWith("Hint: ");
            }));
            hinted = true;
        }
        // Alice finds the first answer, Bob the rest of a KAOS question.
        const QStringList answers = window.files().answer("mixed", number).split("; ");
        // The match can be won halfway through a KAOS question; the answers left over are then not
        // sent.
        for (qsizetype i = 0; i < answers.size() && game.running(); ++i) {
            server.userTalk(i == 0 ? "Alice" : "Bob", answers.at(i));
            // An answer is done when the question has closed, the match is over or the last line
            // names the answer. The last case covers a KAOS answer that leaves others to be found.
            // value() gives an empty text while nothing has been heard, where at() would fail.
            ASSERT_TRUE(waitFor([&] { return game.state().QuestionNumber != number || !game.running()
                                              || heard().value(heard().size() - 1).contains(answers.at(i)); }));
        }
        // Waits for the question to close, so that the tick of the next round asks a new one.
        ASSERT_TRUE(waitFor([&] { return game.state().QuestionNumber == 0 || !game.running(); }));
    }
    EXPECT_FALSE(game.running()) << "the match was won";
    EXPECT_EQ(kinds, (QSet<QString>{"", "kaos", "scramble"}));
    auto winner = [this] {
        const QStringList lines = heard();
        return std::find_if(lines.begin(), lines.end(), [](const QString &l) { return l.contains(" wins with 5: "); })
            != lines.end();
    };
    ASSERT_TRUE(waitFor(winner)) << qPrintable(heard().join('\n'));
    // Kept in a variable because heard() builds a new list on each call, and the iterators below
    // have to belong to one and the same list.
    const QStringList lines = heard();
    const auto won = std::find_if(lines.begin(), lines.end(), [](const QString &l) { return l.contains(" wins with 5: "); });
    // Either may win, depending on how the shuffle falls. The iterator can be dereferenced because
    // the wait above has already found such a line.
    EXPECT_TRUE(won->startsWith("Alice wins") || won->startsWith("Bob wins")) << qPrintable(*won);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &l) { return l.startsWith("KAOS: "); }));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &l) { return l.startsWith("Unscramble "); }));
    // The server turned none of the bot's lines away, although questions, hints and awards
    // followed closely on each other.
    EXPECT_EQ(server.refusedLines(), 0);
    window.mnuDisconnectItem_Click();
}

} // namespace
