// The operator's console beyond the chat log: the input line's history and
// name completion, the status bar, the game controls of the Trivia Session
// menu, Start Trivia's proposals and the window's place on the screen.
#include "FileBytes.h"
#include "LogProbe.h"
#include "ModalProbe.h"
#include "RecordingBot.h"
#include "SecretStore.h"
#include "TriviaGame.h"
#include "VirtualScheduler.h"
#include "frmMain.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Drives the main window by keys, menu actions and bot signals, and checks what it shows, logs,
// sends and saves. SetUp ties the window to a temporary folder and an in-memory secret store,
// while the recording bot keeps the lines sent, so no server is needed. The game tests go through
// startWithOpenQuestion, which writes the set before starting it and clears the sent lines at the
// end. Waits of the connection run on the virtual clock, and the status timer's slot is called by
// hand where a label has to be refreshed.
class ConsoleTest : public ::testing::Test
{
protected:
    // The folder is set before anything is read from it, and the password goes in under that
    // folder's own entry name. The log is emptied last, so that a test can compare the whole log
    // with the lines it caused.
    void SetUp() override
    {
        window.setProgramDirectory(dir.path());
        window.setSecretStore(&store);
        store.entries.insert(PasswordEntryName(dir.path()), "pw");
        window.rtbChat->emptyLog();
        bot.connected = true;
    }

    template <typename T>
    T *control(const char *name) const
    {
        // A fatal assertion can't be used in a function that returns a value. A missing control is
        // therefore reported by name and the null pointer goes back to the caller.
        T *found = window.findChild<T *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString connectionText() const { return control<QLabel>("lblConnectionStatus")->text(); }
    QString gameText()
    {
        // Refreshes the label first, unlike connectionText(), which reads what is there. Tests
        // that read lblGameStatus directly are checking that an event refreshed it without the
        // timer.
        window.tmrStatus_Timer();
        return control<QLabel>("lblGameStatus")->text();
    }
    void file(const QString &name, const QByteArray &bytes) { writeBytes(dir.filePath(name), bytes); }
    // A game on "trivia" whose first question is open.
    void startWithOpenQuestion()
    {
        // The answer holds markup characters, so a test that compares it whole also notices any
        // escaping on the way to the channel or the log.
        file("questions/trivia.dat", "[Questions]\r\nQuestions=1\r\nQuestion1=Capital of France?\r\n"
                                     "Answer1=Paris <&>\r\n");
        file("config.ini", "[Strings]\r\nQuestion=Q: *question*\r\nTimeUp=Time up: *answer*\r\n");
        // Replaces the modal prompt, which would otherwise hold up the test, with one that always
        // picks this set.
        window.setPrompt([](const QString &, const QString &, const QStringList &) { return QString("trivia"); });
        window.mnuStartTrivia_Click();
        window.trivia().tick();
        window.tmrStatus_Timer();  // as tmrMain's timeout does after the game's
        // This assertion leaves only the helper when it fails; the calling test still runs on.
        ASSERT_EQ(window.trivia().state().QuestionNumber, 1);
        // Drops the question just asked, so that bot.sent holds only what the test itself brings
        // about.
        bot.sent.clear();
    }

    QTemporaryDir dir;
    RecordingBot bot;
    MemorySecretStore store;
    VirtualScheduler clock;
    // Declared last and so destroyed first: the window holds pointers to the bot, the store and
    // the clock, which have to outlive it.
    frmMain window{&bot, nullptr, &clock};
};

} // namespace

TEST_F(ConsoleTest, UpAndDownWalkTheLinesSentAndEscapeClears)
{
    auto *input = control<QLineEdit>("txtSend");
    for (const char *line : {"hello all", "/who Trivia"}) {
        QTest::keyClicks(input, QLatin1String(line));
        QTest::keyClick(input, Qt::Key_Return);
    }
    // Offline, Return leaves the text in the field and out of the history. It then serves as the
    // unfinished line that Down has to bring back.
    bot.connected = false;
    QTest::keyClicks(input, "never sent");
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(input->text(), "never sent");

    QStringList seen;
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down}) {
        QTest::keyClick(input, key);
        seen << input->text();
    }
    // Two lines were sent, so the third Up stays on the oldest. The first Down returns to the
    // newer line and the second goes past it to the text that was being typed.
    EXPECT_EQ(seen, (QStringList{"/who Trivia", "hello all", "hello all", "/who Trivia", "never sent"}));

    QTest::keyClick(input, Qt::Key_Escape);
    EXPECT_EQ(input->text(), "");
    EXPECT_EQ(bot.sent, (QStringList{"hello all", "/who Trivia"}));
}

// The word before the cursor is matched against the starts of names without regard to case, in the
// order the users were reported. Another Tab puts the next match in place of the last one.
TEST_F(ConsoleTest, TabCompletesAUserOfTheChannelAndCyclesThroughTheMatches)
{
    emit bot.ChannelJoined("Trivia", 0, 0);
    for (const char *name : {"Alice", "bob", "albert", "Al<i>"})
        emit bot.UserInChannel(QLatin1String(name), 0, "", 0, "RATS", 0, 0);
    auto *input = control<QLineEdit>("txtSend");
    QTest::keyClicks(input, "thanks al");
    QStringList seen;
    // Three names start with "al", so the fourth press has to wrap round to Alice.
    for (int press = 0; press < 4; ++press) {
        QTest::keyClick(input, Qt::Key_Tab);
        seen << input->text();
    }
    EXPECT_EQ(seen, (QStringList{"thanks Alice ", "thanks albert ", "thanks Al<i> ", "thanks Alice "}));
    EXPECT_EQ(input->cursorPosition(), input->text().size());
    // Typing ends the cycle: the next Tab completes the new word "B" and leaves the earlier name
    // alone. The name's own spelling replaces the capital.
    QTest::keyClicks(input, "and B");
    QTest::keyClick(input, Qt::Key_Tab);
    EXPECT_EQ(input->text(), "thanks Alice and bob ");
}

TEST_F(ConsoleTest, StatusBarShowsTheConnection)
{
    EXPECT_EQ(connectionText(), "Offline");
    window.mnuConnectItem_Click();
    emit bot.ServerConnecting();
    EXPECT_EQ(connectionText(), QString::fromUtf8("Connecting\u2026"));
    emit bot.LoggedOn("Brain<b>", "RATS");
    // The names carry a tag, a place marker and an ampersand, each of which would change if the
    // text were taken as markup, as a format or as a shortcut.
    emit bot.ChannelJoined("Clan %1 & co", 0, 0);
    EXPECT_EQ(connectionText(), "Online as Brain<b> in Clan %1 & co");
    // Left to itself, a QLabel guesses the format and may render a name with tags as rich text.
    EXPECT_EQ(control<QLabel>("lblConnectionStatus")->textFormat(), Qt::PlainText);

    // A drop after a logon: the wait before the next attempt counts down.
    emit bot.ServerDisconnected();
    // The first wait varies, so the test accepts a range and not one number.
    EXPECT_TRUE(QRegularExpression("^Reconnecting in [4-6] s$").match(connectionText()).hasMatch())
        << qPrintable(connectionText());
    // Three seconds off a shown 4 to 6 leaves 1 to 3, so the next attempt isn't due yet.
    clock.advance(3000);
    window.tmrStatus_Timer();
    EXPECT_TRUE(QRegularExpression("^Reconnecting in [1-3] s$").match(connectionText()).hasMatch())
        << qPrintable(connectionText());
    window.mnuDisconnectItem_Click();
    // One more tick shows that the countdown is really over and doesn't write itself back over
    // "Offline".
    window.tmrStatus_Timer();
    EXPECT_EQ(connectionText(), "Offline");
}

TEST_F(ConsoleTest, StatusBarShowsTheGameItsQuestionAndTheNextLine)
{
    EXPECT_EQ(gameText(), "Trivia stopped");
    startWithOpenQuestion();
    // The config written by the helper sets no delays, so the 7 s come from the program's
    // defaults, as do the 15 s after a skip.
    EXPECT_EQ(gameText(), "Trivia: trivia, question 1, next line in 7 s");

    // Away from its channel the game waits, and says so.
    bot.connected = false;
    emit bot.HomeChannelLeft();
    // Read without running the status timer: leaving the channel has to update the label itself,
    // and so does stopping the game below.
    EXPECT_EQ(control<QLabel>("lblGameStatus")->text(), "Trivia: trivia, question 1, waiting for the channel");

    window.mnuStopTrivia_Click();
    EXPECT_EQ(control<QLabel>("lblGameStatus")->text(), "Trivia stopped");
}

TEST_F(ConsoleTest, SkipQuestionEndsTheOpenQuestionAsATimeUp)
{
    startWithOpenQuestion();
    control<QAction>("mnuSkipQuestion")->trigger();
    EXPECT_EQ(bot.sent, QStringList{"Time up: Paris <&>"});
    // Number 0 means that no question is open; the game itself goes on running.
    EXPECT_EQ(window.trivia().state().QuestionNumber, 0);
    EXPECT_TRUE(window.trivia().running());
    EXPECT_EQ(gameText(), "Trivia: trivia, next question in 15 s");

    // Nothing open: the item is greyed, and the window says why if asked.
    EXPECT_FALSE(control<QAction>("mnuSkipQuestion")->isEnabled());
    EXPECT_FALSE(control<QAction>("mnuShowAnswer")->isEnabled());
    EXPECT_TRUE(control<QAction>("mnuStopTrivia")->isEnabled());
    // Calls the slot directly, past the greyed menu item, to reach its own check for an open
    // question.
    window.mnuSkipQuestion_Click();
    EXPECT_EQ(bot.sent, QStringList{"Time up: Paris <&>"});
    EXPECT_EQ(logLines(window.rtbChat).last(), "No question is open.");
}

TEST_F(ConsoleTest, ShowAnswerTellsTheOperatorAloneTheOpenQuestionsAnswer)
{
    EXPECT_FALSE(control<QAction>("mnuShowAnswer")->isEnabled());
    window.mnuShowAnswer_Click();
    EXPECT_EQ(logLines(window.rtbChat), QStringList{"No question is open."});

    startWithOpenQuestion();
    EXPECT_TRUE(control<QAction>("mnuShowAnswer")->isEnabled());
    // Starting a game may log lines too; they are cleared so that the answer has to be the only
    // line left.
    window.rtbChat->emptyLog();
    control<QAction>("mnuShowAnswer")->trigger();
    EXPECT_EQ(logLines(window.rtbChat), QStringList{"Answer to question 1: Paris <&>"});
    EXPECT_TRUE(bot.sent.isEmpty());
    EXPECT_EQ(window.trivia().state().QuestionNumber, 1) << "the question stays open";
}

TEST_F(ConsoleTest, StartTriviaHasAFieldForTheMatch)
{
    file("questions/trivia.dat", "[Questions]\r\nQuestions=1\r\nQuestion1=Q?\r\nAnswer1=A\r\n");
    file("config.ini", "[Game]\r\nMatchTo=25\r\n");
    auto startWith = [this](const QString &matchTo) {
        QString proposed;
        // The probe has to exist before the action is triggered, because trigger() doesn't return
        // until the dialog is closed. The callback acts on the dialog in the meantime.
        ModalProbe probe([&](QWidget *w) {
            auto *field = w->findChild<QLineEdit *>("txtMatchTo");
            ASSERT_NE(field, nullptr);
            // indexOf gives -1 for a widget that the layout doesn't manage.
            EXPECT_GE(w->layout()->indexOf(field), 0) << "laid out with the set, not on top of it";
            proposed = field->text();
            field->setText(matchTo);
            qobject_cast<QDialog *>(w)->accept();
        });
        control<QAction>("mnuStartTrivia")->trigger();
        EXPECT_EQ(probe.seen(), 1);
        return proposed;
    };
    // The field proposes 25 from MatchTo, but what the operator enters wins: the target is 7.
    EXPECT_EQ(startWith("7"), "25");
    ASSERT_TRUE(window.trivia().match().has_value());
    EXPECT_EQ(window.trivia().match()->target(), 7);
    EXPECT_EQ(window.trivia().state().TriviaSet, "trivia");
    startWith("");
    EXPECT_TRUE(window.trivia().running());
    EXPECT_FALSE(window.trivia().match().has_value());
}

TEST_F(ConsoleTest, StartTriviaProposesTheSetsWithTheLastPlayedFirst)
{
    // "a..b" has the right extension but is missing from the expected lists, as is the text file
    // below.
    for (const char *set : {"trivia", "music", "Zoo", "alpha", "a..b"})
        file(QStringLiteral("questions/%1.dat").arg(QLatin1String(set)),
             "[Questions]\r\nQuestions=1\r\nQuestion1=Q?\r\nAnswer1=A\r\n");
    file("questions/notes.txt", "not a set");

    // Picks what `typed` says from the real prompt; returns what it offered.
    auto startWith = [this](const QString &typed) {
        QStringList offered;
        ModalProbe probe([&](QWidget *w) {
            auto *dialog = qobject_cast<QDialog *>(w);
            ASSERT_NE(dialog, nullptr);
            auto *sets = dialog->findChild<QComboBox *>();
            ASSERT_NE(sets, nullptr);
            EXPECT_TRUE(sets->isEditable());
            for (int i = 0; i < sets->count(); ++i)
                offered << sets->itemText(i);
            EXPECT_EQ(sets->currentText(), offered.value(0));
            sets->setEditText(typed);
            dialog->accept();
        });
        control<QAction>("mnuStartTrivia")->trigger();
        EXPECT_EQ(probe.seen(), 1);
        return offered;
    };

    // Before any game "trivia" leads; the others follow in alphabetical order without regard to
    // case, so Zoo comes last. After "music" was played it leads, and "trivia" falls back into its
    // alphabetical place.
    EXPECT_EQ(startWith("music"), (QStringList{"trivia", "alpha", "music", "Zoo"}));
    EXPECT_EQ(window.trivia().state().TriviaSet, "music");
    EXPECT_TRUE(window.trivia().running());
    EXPECT_EQ(startWith("Zoo"), (QStringList{"music", "alpha", "trivia", "Zoo"}));
    EXPECT_EQ(window.trivia().state().TriviaSet, "Zoo");
}

TEST_F(ConsoleTest, StartTriviaStillProposesTriviaWithNoSetsAtAll)
{
    EXPECT_EQ(window.startTriviaProposals(), QStringList{"trivia"});
    file("questions/music.dat", "[Questions]\r\n");
    // One set file is enough to drop the fallback, even though this one holds no questions.
    EXPECT_EQ(window.startTriviaProposals(), QStringList{"music"});
}

TEST_F(ConsoleTest, TheWindowComesBackWhereItWasAndOntoAVisibleScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Places the window beyond the right and bottom edges, as if it had been saved on a screen
    // since unplugged. Its size must survive the move back.
    file("config.ini", QStringLiteral("[Window]\r\nX=%1\r\nY=%2\r\nWidth=500\r\nHeight=350\r\nMaximized=no\r\n")
                           .arg(screen.right() + 2000)
                           .arg(screen.bottom() + 900)
                           .toLatin1());
    window.restoreWindowPlacement();
    EXPECT_EQ(window.geometry().size(), QSize(500, 350));
    EXPECT_TRUE(screen.contains(window.geometry())) << "moved back from a screen that is gone";

    window.setGeometry(QRect(screen.topLeft() + QPoint(10, 20), QSize(420, 330)));
    window.saveWindowPlacement();
    // The whole file is compared byte for byte, so the keys have to be rewritten in place, without
    // duplicates and with their line ends kept.
    EXPECT_EQ(readBytes(dir.filePath("config.ini")),
              QStringLiteral("[Window]\r\nX=%1\r\nY=%2\r\nWidth=420\r\nHeight=330\r\nMaximized=no\r\n")
                  .arg(screen.x() + 10)
                  .arg(screen.y() + 20)
                  .toLatin1());
}
