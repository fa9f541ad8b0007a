// The window's connect routine, status lines, greeting and channel presence:
// first against a recording stand-in, then against the project's loopback
// server with the real component.
#include "Eventually.h"
#include "BnetTestServer.h"
#include "ChatColours.h"
#include "CleanSlateBot.h"
#include "LogProbe.h"
#include "LoopbackWindow.h"
#include "RecordingBot.h"
#include "SecretStore.h"
#include "SlowKeychain.h"
#include "TriviaGame.h"
#include "frmMain.h"
#include "modINI.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace ChatColour;

namespace {

// Every template newer than the first ones, as a config.ini without them
// has them named at logon.
const QString kNewerTemplates = QStringLiteral(
    "Top, TopWeek, TopMonth, TopDay, TopYear, Stats, Skip, Report, NoSet, NoQuestions, StartUsage, NoHintLeft, "
    "Target, TargetLeader, KaosQuestion, KaosFound, KaosMissed, Scramble, MatchStart, MatchWon, MatchScore, "
    "MatchUsage and ScoreList");

// Texts come back in list order from the top, so a test comparing the result checks the order of
// the entries and any duplicates, not only who is present.
QStringList listEntries(QListWidget *list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

class WindowWithStandIn : public ::testing::Test
{
protected:
    // The folder as a start seeds it: every sample file in place.
    void copySamples()
    {
        // Cutting the root and its slash off each source path keeps the subfolders:
        // samples/questions/trivia.dat becomes questions/trivia.dat in the test's folder, where
        // mkpath has made the parent first.
        const QString samples = QStringLiteral(BRAINWICK_BINARY_DIR "/samples");
        QDirIterator it(samples, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            const QString target = dir.filePath(source.mid(samples.size() + 1));
            QDir().mkpath(QFileInfo(target).path());
            // QFile::copy refuses to overwrite, so a config.ini that a test wrote earlier has to
            // go first. Settings a test wants on top of the samples must therefore be written
            // after this call.
            QFile::remove(target);
            ASSERT_TRUE(QFile::copy(source, target));
        }
    }
    void SetUp() override
    {
        // The window must point at the temporary folder and the memory store before a test acts.
        // The log is emptied last, so tests can compare the whole log with what they caused
        // themselves.
        window.setProgramDirectory(dir.path());
        window.setSecretStore(&store);
        window.rtbChat->emptyLog();
    }
    // Replaces the whole file and keeps the bytes as given, line ends included. The file is closed
    // on return, so the window can read it at once. Folders are not created: a test writing
    // questions/trivia.dat has to make questions first.
    void write(const char *name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The order of these members matters. The window holds pointers to the bot and the store and
    // works in the folder, and since members are destroyed in reverse order, the window declared
    // last goes first, while all three still exist.
    QTemporaryDir dir;
    MemorySecretStore store;
    RecordingBot bot;
    frmMain window{&bot};
};

TEST_F(WindowWithStandIn, ConnectWithNoConfigHandsOverNotSetAndNoProduct)
{
    // The store's entry is named after the program folder, so this must be the same path SetUp
    // gave the window; under another name the connect routine would find no password and stop
    // after Disconnect.
    store.entries.insert(PasswordEntryName(dir.path()), "pw");
    window.mnuConnectItem_Click();
    EXPECT_EQ(bot.calls, (QStringList{"Disconnect", "setHomeChannel n/a", "setPassword pw", "setServer n/a",
                                      "setUsername n/a", "Connect"}));
    EXPECT_EQ(bot.Product(), "RATS");
    EXPECT_TRUE(logLines(window.rtbChat).isEmpty());  // the routine itself writes nothing
}

// No password, or a store that cannot be read where nobody can be asked:
// nothing reaches the server, and the log says what is missing and where
// to give it.
TEST_F(WindowWithStandIn, ConnectWithoutAPasswordStaysOfflineAndSaysWhy)
{
    struct Case
    {
        const char *name;
        bool reachable;
        bool headless;
        const char *says;
    };
    const Case cases[] = {
        {"NoneStored", true, false,
         "BNET: Not connecting: no password is stored. Enter it in Bot Settings, or start the bot with "
         "--password-file FILE."},
        {"NoneStoredHeadless", true, true,
         "BNET: Not connecting: no password is stored. Enter it in Bot Settings, or start the bot with "
         "--password-file FILE."},
        {"UnreadableHeadless", false, true,
         "BNET: Not connecting: The secret store cannot be reached. Start the bot with --password-file FILE."},
    };
    // The cases share one window, so log and calls are emptied before each click. Disconnect is
    // still expected every time: the routine drops the old connection before it looks for a
    // password.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store.reachable = c.reachable;
        window.setHeadless(c.headless);
        window.rtbChat->emptyLog();
        bot.calls.clear();
        window.mnuConnectItem_Click();
        EXPECT_EQ(bot.calls, QStringList{"Disconnect"});
        EXPECT_EQ(logLines(window.rtbChat), QStringList{c.says});
        EXPECT_EQ(colourOf(window.rtbChat, c.says), toQColor(kRed));
        EXPECT_EQ(window.passwordPrompt(), nullptr);
    }
}

// On a desktop whose store cannot be read the window asks, masked, and
// keeps the answer in memory for the rest of the run.
TEST_F(WindowWithStandIn, UnreadableStoreOnADesktopAsksAndKeepsTheAnswerInMemory)
{
    store.reachable = false;
    window.mnuConnectItem_Click();
    ASSERT_NE(window.passwordPrompt(), nullptr);
    EXPECT_EQ(window.passwordPrompt()->textEchoMode(), QLineEdit::Password);
    // The click has already returned while the prompt is open, so the routine does not block on
    // the answer. Only the Disconnect has happened; the settings follow when the prompt is
    // accepted.
    EXPECT_EQ(bot.calls, QStringList{"Disconnect"});

    window.passwordPrompt()->reject();
    EXPECT_EQ(logLines(window.rtbChat).last(), "BNET: Not connecting: no password was entered.");
    EXPECT_EQ(bot.calls, QStringList{"Disconnect"});

    // A rejected prompt leaves nothing behind: the next Connect asks again, and this time the
    // answer carries the routine through to its last call, Connect.
    window.mnuConnectItem_Click();
    ASSERT_NE(window.passwordPrompt(), nullptr);
    window.passwordPrompt()->setTextValue("typed");
    window.passwordPrompt()->accept();
    EXPECT_EQ(window.passwordPrompt(), nullptr);
    EXPECT_TRUE(bot.calls.contains("setPassword typed"));
    EXPECT_EQ(bot.calls.last(), "Connect");

    // The store is still unreachable here, so a password handed over without a prompt can only be
    // the one typed before. The missing config.ini shows that it was not written there either.
    bot.calls.clear();
    window.mnuConnectItem_Click();
    EXPECT_EQ(window.passwordPrompt(), nullptr);
    EXPECT_TRUE(bot.calls.contains("setPassword typed"));
    EXPECT_FALSE(QFile::exists(window.files().configFile()));
}

// A keyring asking on the desktop before it answers: the log says once that
// the bot waits for it, and the password it gives then is used.
TEST_F(WindowWithStandIn, AStoreAskingOnTheDesktopIsWaitedForAndSaidOnce)
{
    SlowKeychain asking(5000, 300, {}, 20);
    asking.readResult = SecretRead{QStringLiteral("pw"), QString()};
    window.setSecretStore(&asking);
    window.mnuConnectItem_Click();
    // The answer comes while the event loop runs, so the test has to wait for it instead of
    // checking right after the click. A store that is merely slow must not bring up the password
    // prompt, which is for one that cannot be read.
    ASSERT_EVENTUALLY(bot.calls.contains("setPassword pw"), 5000);
    EXPECT_EQ(window.passwordPrompt(), nullptr);
    const QStringList lines = logLines(window.rtbChat);
    EXPECT_EQ(lines.filter("Waiting for the secret store").size(), 1) << qPrintable(lines.join('\n'));
    // The keychain is a local and dies at the end of this test, before the fixture's window, so
    // the window is pointed back at the member store first.
    window.setSecretStore(&store);
}

// The store answers later: Connect returns at once, and a second Connect,
// a Disconnect or the window going away meanwhile leaves exactly what the
// operator asked for last.
TEST_F(WindowWithStandIn, StoreReadThatWaitsIsOvertakenSafely)
{
    // With reads held, the store answers only at releaseReads(), which returns how many reads it
    // let go. That lets the test place a click or a destruction exactly between the question and
    // its answer.
    store.holdReads = true;
    store.entries.insert(PasswordEntryName(dir.path()), "pw");
    const QStringList connectOnce{"setHomeChannel n/a", "setPassword pw", "setServer n/a", "setUsername n/a",
                                  "Connect"};

    // Both clicks disconnect at once and both leave a read pending. When the two answers arrive,
    // only one may lead to a connect: two Disconnects are followed by a single run of settings and
    // Connect, not two.
    window.mnuConnectItem_Click();
    window.mnuConnectItem_Click();
    EXPECT_EQ(bot.calls, (QStringList{"Disconnect", "Disconnect"}));
    EXPECT_EQ(store.releaseReads(), 2);
    EXPECT_EQ(bot.calls, QStringList({"Disconnect", "Disconnect"}) + connectOnce);

    // The second Disconnect comes from the operator's own click. The answer released afterwards
    // belongs to an attempt that was called off, so it must not set a password or connect.
    bot.calls.clear();
    window.mnuConnectItem_Click();
    window.mnuDisconnectItem_Click();
    store.releaseReads();
    EXPECT_EQ(bot.calls, (QStringList{"Disconnect", "Disconnect"}));

    // Here the window is destroyed with its read still pending, and the answer must not reach into
    // it. The bot is declared before the window and outlives it, so its calls can still be read
    // afterwards.
    RecordingBot otherBot;
    auto other = std::make_unique<frmMain>(&otherBot);
    other->setProgramDirectory(dir.path());
    other->setSecretStore(&store);
    other->mnuConnectItem_Click();
    other.reset();
    store.releaseReads();
    EXPECT_EQ(otherBot.calls, QStringList{"Disconnect"});
}

// A password file given at start counts before the store.
TEST_F(WindowWithStandIn, PasswordFromFileComesBeforeTheStore)
{
    store.entries.insert(PasswordEntryName(dir.path()), "fromstore");
    // Holding the reads makes the check strict: had the routine asked the store, the password
    // would not be there right after the click, and releaseReads() would count 1 instead of 0.
    store.holdReads = true;
    window.setPasswordFromFile("fromfile", "/home/op/.config/brainwick-password");
    window.mnuConnectItem_Click();
    EXPECT_TRUE(bot.calls.contains("setPassword fromfile"));
    EXPECT_EQ(bot.calls.last(), "Connect");
    EXPECT_EQ(store.releaseReads(), 0);  // never asked
}

TEST_F(WindowWithStandIn, ConnectHandsOverTheSettingsAndTheStoredPassword)
{
    // The Password line in config.ini is a decoy: the call list below must carry "fromstore", not
    // "old". The comparison also fixes the order of the calls, with setProduct between setPassword
    // and setServer and Connect after all settings.
    write("config.ini", "[BotSettings]\r\nUsername=TriviaBot\r\nHomeChannel=Trivia\r\nServer=localhost:6200\r\n"
                        "Client=Diablo 2\r\nPassword=old\r\n");
    store.entries.insert(PasswordEntryName(dir.path()), "fromstore");
    window.mnuConnectItem_Click();
    EXPECT_EQ(bot.calls, (QStringList{"Disconnect", "setHomeChannel Trivia", "setPassword fromstore",
                                      "setProduct VD2D", "setServer localhost:6200", "setUsername TriviaBot",
                                      "Connect"}));

    // A client's name in any letter case is that client.
    WriteINI("BotSettings", "Client", "brood war", window.files().configFile());
    bot.calls.clear();
    window.mnuConnectItem_Click();
    EXPECT_EQ(bot.calls, (QStringList{"Disconnect", "setHomeChannel Trivia", "setPassword fromstore",
                                      "setProduct PXES", "setServer localhost:6200", "setUsername TriviaBot",
                                      "Connect"}));

    // A name that is no client's: the bot says so and stays offline rather
    // than log on as another client.
    WriteINI("BotSettings", "Client", "brood wars", window.files().configFile());
    bot.calls.clear();
    window.mnuConnectItem_Click();
    // The check of the client's name comes after the old connection is dropped but before any
    // setting is handed over, so a bad name leaves Disconnect as the only call.
    EXPECT_EQ(bot.calls, QStringList{"Disconnect"});
    EXPECT_TRUE(logLines(window.rtbChat).last().startsWith("BNET: Not connecting: the Client setting \"brood wars\""));
}

TEST_F(WindowWithStandIn, StatusLinesInOrange)
{
    // The samples go in before the server is set, because copying replaces config.ini as a whole
    // and would undo the change.
    copySamples();  // nothing for the logon to point out
    WriteINI("BotSettings", "Server", "bnet.example.org", window.files().configFile());
    store.entries.insert(PasswordEntryName(dir.path()), "pw");
    window.mnuConnectItem_Click();
    emit bot.ServerConnecting();
    emit bot.ServerConnected();
    emit bot.ServerError(-5, "Connection refused");
    // Of the two logons only the second leaves a "Logged on as" line; the one reporting RATS
    // writes none. That is why eight lines are expected: connecting, established, error, logon,
    // disconnected, cause, retry, and the operator's disconnect.
    emit bot.LoggedOn("TriviaBot", "RATS");
    emit bot.LoggedOn("TriviaBot", "PXES");
    emit bot.ServerDisconnected();
    window.mnuDisconnectItem_Click();
    QStringList lines = logLines(window.rtbChat);
    // A drop right after a logon: the bot names the likely cause and says
    // when it will try again.
    ASSERT_EQ(lines.size(), 8);
    // The later line is taken out first: removing index 5 before index 6 would move the retry line
    // down to 5. What stays in the list is the six lines with fixed wording.
    EXPECT_TRUE(lines.takeAt(6).startsWith("BNET: Reconnecting in ")) << qPrintable(logLines(window.rtbChat).at(6));
    EXPECT_TRUE(lines.takeAt(5).contains("another logon with the same account"));
    EXPECT_EQ(lines, (QStringList{"BNET: Connecting...", "BNET: Connection Established!",
                                  "BNET: Error-5 - Connection refused",
                                  "Logged on as TriviaBot (Client: StarCraft Brood War).", "BNET: Disconnected!",
                                  "BNET: Disconnected!"}));
    EXPECT_EQ(colourOf(window.rtbChat, "BNET: Error-5 - Connection refused"), toQColor(kOrange));
    EXPECT_EQ(colourOf(window.rtbChat, logLines(window.rtbChat).at(6)), toQColor(kOrange));
    EXPECT_EQ(bot.calls.last(), "Disconnect");
}

TEST_F(WindowWithStandIn, DroppedRepliesAreToldInOrange)
{
    emit bot.SendBacklog("BNET: The channel is busy.");
    EXPECT_EQ(logLines(window.rtbChat).last(), "BNET: The channel is busy.");
    EXPECT_EQ(colourOf(window.rtbChat, "BNET: The channel is busy."), toQColor(kOrange));
}

// Each ServerConnected starts the send timer again, here with 2000 ms. The test calls the timer's
// handler directly instead of waiting, and the handler has to stop the timer even when there is no
// greeting, or it would fire again.
TEST_F(WindowWithStandIn, GreetingIsArmedByEachConnectionAndSentOnce)
{
    bot.connected = true;
    EXPECT_FALSE(window.tmrSend->isActive());
    emit bot.ServerConnected();
    EXPECT_TRUE(window.tmrSend->isActive());
    EXPECT_EQ(window.tmrSend->interval(), 2000);
    window.tmrSend_Timer();
    EXPECT_FALSE(window.tmrSend->isActive());
    // No greeting in config.ini: the bot says nothing rather than "n/a".
    EXPECT_EQ(bot.sent, QStringList());

    // A key that is present but empty is another case than the missing key above, and it must keep
    // the bot just as silent.
    write("config.ini", "[Strings]\r\nConnect=\r\n");
    emit bot.ServerConnected();
    window.tmrSend_Timer();
    EXPECT_FALSE(window.tmrSend->isActive());
    EXPECT_EQ(bot.sent, QStringList());

    write("config.ini", "[Strings]\r\nConnect=Hello *user*, trivia here\r\n");
    emit bot.ServerConnected();
    window.tmrSend_Timer();
    EXPECT_EQ(bot.sent, QStringList{"Hello *user*, trivia here"});  // no placeholders in the greeting
    // The bot's own line shows like the operator's.
    EXPECT_EQ(logLines(window.rtbChat).last(), "brainwick: Hello *user*, trivia here");
    EXPECT_EQ(colourOf(window.rtbChat, "brainwick: "), toQColor(kCyan));
}

TEST_F(WindowWithStandIn, ChannelEntryListsThePresentUsersInOrder)
{
    // "Gone" was seen in the first channel, so its absence from the list later shows that joining
    // a channel clears the users of the one before.
    emit bot.ChannelJoined("Old", 0, 0);
    emit bot.UserInChannel("Gone", 0, "RATS", 0, "", 0, 0);
    emit bot.ChannelJoined("Trivia", 0, 0);
    for (const char *name : {"Zed", "alice", "Bob"})
        emit bot.UserInChannel(name, 0, "RATS", 10, "", 0, 0);
    // The users stay in the order they were reported. Sorted without regard to case they would
    // read alice, Bob, Zed. Users already present also write no log line, unlike those who join
    // later.
    EXPECT_EQ(listEntries(window.lstChannel), (QStringList{"Zed", "alice", "Bob"}));
    EXPECT_EQ(window.lblChannel->text(), "Trivia");
    EXPECT_EQ(logLines(window.rtbChat), (QStringList{"Joined channel: Old", "Joined channel: Trivia"}));
    EXPECT_EQ(colourOf(window.rtbChat, "Joined channel: Trivia"), toQColor(kGreen));

    // Offline the bot is in no channel and sees no one: the list's title
    // names none, and Tab must not complete their names.
    emit bot.ServerDisconnected();
    EXPECT_EQ(listEntries(window.lstChannel), QStringList{});
    EXPECT_EQ(window.lblChannel->text(), "");
}

TEST_F(WindowWithStandIn, JoinsBanMarkedUsersAndLeavesRemoveEveryCopy)
{
    // The ban mark is the exact text -1. Zero has -01, the same number in another spelling, and
    // must not be banned, so /ban Evil is the only line sent.
    write("commands.ini", "[UserAccess]\r\nEvil=-1\r\nZero=-01\r\n");
    bot.connected = true;
    emit bot.ChannelJoined("Trivia", 0, 0);
    emit bot.UserInChannel("Bob", 0, "", 0, "", 0, 0);
    emit bot.UserJoined("Evil", 0, "StarCraft", 31, "", 0);
    emit bot.UserJoined("Zero", 0, "", -1, "", 0);
    emit bot.UserJoined("Bob", 0, "", 0, "", 0);
    EXPECT_EQ(bot.sent, QStringList{"/ban Evil"});
    // Bob is listed twice, once as present and once as joined, because entries are added without
    // looking for an earlier one. One leave must therefore remove both, or a name would stay
    // behind for someone who is gone.
    EXPECT_EQ(listEntries(window.lstChannel), (QStringList{"Bob", "Evil", "Zero", "Bob"}));

    emit bot.UserLeft("Bob", 0, 0);  // also the first entry of the list
    // Removing nothing does not silence the line: the leave of "bob" is still logged under the
    // name as it was reported.
    emit bot.UserLeft("bob", 0, 0);  // names compare exactly: nothing to remove
    EXPECT_EQ(listEntries(window.lstChannel), (QStringList{"Evil", "Zero"}));

    const QStringList lines = logLines(window.rtbChat);
    EXPECT_TRUE(lines.contains("Evil has joined the channel. StarCraft Ping: 31"));
    EXPECT_TRUE(lines.contains("Zero has joined the channel.  Ping: -1"));  // empty join text: two blanks
    EXPECT_TRUE(lines.contains("brainwick: /ban Evil"));
    EXPECT_EQ(lines.count("Bob has left the channel."), 1);
    EXPECT_EQ(lines.last(), "bob has left the channel.");
}

TEST_F(WindowWithStandIn, WhispersOfListedUsersReachTheInterpreterFirst)
{
    write("commands.ini", "[UserAccess]\r\nBob=5\r\n[Commands]\r\nscore=0\r\n");
    write("config.ini", "[BotSettings]\r\nTrigger=!\r\n[Strings]\r\nScore=*user* has *score*\r\n");
    bot.connected = true;
    emit bot.WhisperReceived("Bob", 0, "!score", 20);
    emit bot.WhisperReceived("Stranger", 0, "!score", 20);
    // The score command needs access 0, yet Stranger gets no answer: being listed in [UserAccess]
    // is what counts. In the log Bob's reply stands before his whisper, since the interpreter runs
    // before the whisper is written.
    EXPECT_EQ(bot.sent, QStringList{"Bob has 0"});  // answered in the channel
    EXPECT_EQ(logLines(window.rtbChat),
              (QStringList{"brainwick: Bob has 0", "From Bob: !score", "From Stranger: !score",
                           "Stranger is not in [UserAccess] of commands.ini"}));
    EXPECT_EQ(colourOf(window.rtbChat, "From Stranger: "), toQColor(kYellow));
}

// What keeps the bot silent or deaf is said at logon, in orange, one line
// each, with its fix; a folder with the samples in place hears nothing.
TEST_F(WindowWithStandIn, LogonSaysWhatKeepsTheGameSilentOrDeaf)
{
    // Only a user name and an owner are given, so every gap is reported. The Owner setting is what
    // puts Alice into the line suggested for [UserAccess].
    write("config.ini", "[BotSettings]\nUsername=TriviaBot\nOwner=Alice\n");
    emit bot.LoggedOn("TriviaBot", "RATS");
    const QString samples = QDir::toNativeSeparators(QStringLiteral(BRAINWICK_BINARY_DIR "/samples"));
    const QStringList expected = {
        "The game's templates Start, Question, Hint, TimeUp, UserAnswer and Stop in [Strings] of config.ini are "
        "empty, so the channel never hears them; copy them from the sample config.ini in " + samples + ".",
        "[Strings] of config.ini lacks the templates " + kNewerTemplates + ", so the bot says their built-in "
        "texts; copy the lines from the sample config.ini in " + samples + " to word them your own way.",
        "There is no commands.ini, so the bot takes no command from anyone; copy it from the samples in " + samples
            + " and add the line Alice=10 under [UserAccess].",
        "The folder questions/ holds no question set, so no game can start; copy questions/trivia.dat from the "
        "samples in " + samples + ".",
    };
    EXPECT_EQ(logLines(window.rtbChat), expected);
    for (const QString &line : expected)
        EXPECT_EQ(colourOf(window.rtbChat, line), toQColor(kOrange));

    // This also replaces the sparse config.ini from above. The same logon must then add nothing to
    // the log, which shows that the checks look at the files anew at each logon.
    copySamples();
    window.rtbChat->emptyLog();
    emit bot.LoggedOn("TriviaBot", "RATS");
    EXPECT_EQ(logLines(window.rtbChat), QStringList());
}

// Nobody unlisted gets a reply; the operator learns once per user and run
// why, however the command came.
TEST_F(WindowWithStandIn, AnUnlistedUsersCommandsAreNotedOnce)
{
    write("commands.ini", "[UserAccess]\nBob=5\n[Commands]\nscore=0\n");
    write("config.ini", "[BotSettings]\nTrigger=!\n[Strings]\nScore=*user* has *score*\n");
    bot.connected = true;
    emit bot.UserTalk("dave", 0, "!score", 20, 0);
    emit bot.UserTalk("dave", 0, "!start trivia", 20, 0);
    // "Dave" after "dave" brings no second note, so the names already noted are compared without
    // regard to case. Ann's "hello" has no trigger and is no command, so her note comes only with
    // her whispered !score.
    emit bot.WhisperReceived("Dave", 0, "!score", 20);
    emit bot.UserTalk("Ann", 0, "hello", 20, 0);
    emit bot.WhisperReceived("Ann", 0, "!score", 20);
    EXPECT_EQ(bot.sent, QStringList());
    EXPECT_EQ(logLines(window.rtbChat),
              (QStringList{"dave: !score", "dave is not in [UserAccess] of commands.ini", "dave: !start trivia",
                           "From Dave: !score", "Ann: hello", "From Ann: !score",
                           "Ann is not in [UserAccess] of commands.ini"}));
    EXPECT_EQ(colourOf(window.rtbChat, "dave is not in [UserAccess] of commands.ini"), toQColor(kOrange));
}

TEST_F(WindowWithStandIn, TopByWhisperIsAnsweredLikeAnyCommand)
{
    write("commands.ini", "[UserAccess]\r\nBob=5\r\n[Commands]\r\ntop=0\r\n");
    // The places follow the points: Bob with 7 is first, and ann and Cy with 3 each share place 2.
    // With no Top template in config.ini the built-in wording is used, and the reply goes out as a
    // plain channel line.
    write("userscores.ini", "[UserScores]\r\nann=3\r\nBob=7\r\nCy=3\r\n");
    write("config.ini", "[BotSettings]\r\nTrigger=!\r\n");  // no Top template
    bot.connected = true;
    emit bot.WhisperReceived("Bob", 0, "!top 3", 20);
    EXPECT_EQ(bot.sent, QStringList{"Top scores: 1. Bob (7), 2. ann (3), 2. Cy (3)"});
}

TEST_F(WindowWithStandIn, ServerTextsAndWhispersSent)
{
    // A whisper to exactly "Brain.wick_" is kept out of the log. The next line differs only in the
    // case of the first letter and is shown, so the comparison heeds case.
    emit bot.WhisperSent("Brain.wick_", 0, "hidden", 0, 0);
    emit bot.WhisperSent("brain.wick_", 0, "shown", 0, 0);
    emit bot.UserEmote("Bob", 0, "waves", 0);
    emit bot.InfoText("No one hears you.", 0);
    emit bot.ErrorText("That user is not logged on.", 0);
    emit bot.NoticeText("Server restarts soon");
    EXPECT_EQ(logLines(window.rtbChat),
              (QStringList{"To brain.wick_: shown", "EMOTE Bob waves", "No one hears you.",
                           "That user is not logged on.", "Server restarts soon"}));
    EXPECT_EQ(colourOf(window.rtbChat, "To brain.wick_: "), toQColor(kYellow));
    EXPECT_EQ(colourOf(window.rtbChat, "That user is not logged on."), toQColor(kRed));
    EXPECT_EQ(colourOf(window.rtbChat, "No one hears you."), toQColor(kYellow));
}

TEST_F(WindowWithStandIn, TalkGoesToTheGameAndLinesAreLogged)
{
    // Chat text can hold markup. The log must show the tags as typed; taken as rich text, they
    // would vanish and leave a bold hello.
    emit bot.UserTalk("Bob", 0, "<b>hello</b>", 0, 0);
    EXPECT_EQ(logLines(window.rtbChat), QStringList{"Bob: <b>hello</b>"});
    EXPECT_EQ(colourOf(window.rtbChat, "Bob: "), toQColor(kYellow));
}

TEST_F(WindowWithStandIn, StartTriviaMenuUsesThePromptAndNeedsAnExistingSet)
{
    QStringList prompts;
    // The prompt below captures this variable by reference, so the test changes the next answer by
    // assigning to it. An empty optional stands for a cancelled prompt.
    std::optional<QString> answer = QStringLiteral("nosuchset");
    window.setPrompt([&](const QString &message, const QString &title, const QStringList &proposals) {
        prompts << message + '|' + title + '|' + proposals.join(',');
        return answer;
    });
    write("config.ini", "[Strings]\r\nStart=Trivia on!\r\nStop=Trivia off\r\n");
    bot.connected = true;

    window.mnuStartTrivia_Click();
    // The prompt proposes "trivia" although no questions folder exists yet. Whether a set is there
    // is checked only after the answer, and a missing one leaves timer, set and channel untouched.
    EXPECT_EQ(prompts, QStringList{"Question set:|Start Trivia|trivia"});
    EXPECT_FALSE(window.tmrMain->isActive());
    EXPECT_EQ(window.trivia().state().TriviaSet, "");
    EXPECT_TRUE(bot.sent.isEmpty());
    EXPECT_TRUE(logLines(window.rtbChat).contains("No game started: there is no question set nosuchset."));

    QDir(dir.path()).mkdir("questions");
    write("questions/trivia.dat", "[Questions]\r\nQuestions=1\r\nQuestion1=Q\r\nAnswer1=A\r\n");
    answer = QStringLiteral("trivia");
    window.mnuStartTrivia_Click();
    EXPECT_TRUE(window.tmrMain->isActive());
    EXPECT_EQ(window.tmrMain->interval(), 5000);
    EXPECT_EQ(bot.sent, QStringList{"Trivia on!"});

    // A cancelled prompt, or a set that is not there: the game goes on as it was.
    for (const std::optional<QString> &other : {std::optional<QString>(), std::optional<QString>("nosuchset")}) {
        answer = other;
        window.mnuStartTrivia_Click();
        EXPECT_EQ(window.trivia().state().TriviaSet, "trivia");
        EXPECT_TRUE(window.tmrMain->isActive());
    }

    // The second stop comes with no game running and still sends the Stop text. The list also
    // holds just one "Trivia on!", so the cancelled and failed starts before it did not restart
    // the game.
    window.mnuStopTrivia_Click();
    window.mnuStopTrivia_Click();
    EXPECT_FALSE(window.tmrMain->isActive());
    EXPECT_EQ(bot.sent, (QStringList{"Trivia on!", "Trivia off", "Trivia off"}));
}

TEST_F(WindowWithStandIn, StartTriviaMenuTakesTheMatchFromItsField)
{
    QStringList proposed;
    // The second field is the match target as typed text, so the window has to check it. As above,
    // the prompt reads this variable by reference at each click.
    std::optional<frmMain::StartChoice> choice = frmMain::StartChoice{"trivia", "12"};
    window.setStartPrompt([&](const QStringList &sets, const QString &matchTo) {
        proposed << sets.join(',') + '|' + matchTo;
        return choice;
    });
    QDir(dir.path()).mkdir("questions");
    write("questions/trivia.dat", "[Questions]\r\nQuestions=1\r\nQuestion1=Q\r\nAnswer1=A\r\n");
    write("config.ini", "[Game]\r\nMatchTo=30\r\n");

    window.mnuStartTrivia_Click();
    // config.ini's MatchTo only fills in the field: 30 is proposed, but the 12 from the answer
    // becomes the target.
    EXPECT_EQ(proposed, QStringList{"trivia|30"});
    ASSERT_TRUE(window.trivia().match().has_value());
    EXPECT_EQ(window.trivia().match()->target(), 12);

    // A bad N, or a cancel, starts nothing: the match that runs goes on.
    choice = frmMain::StartChoice{"trivia", "1001"};
    // 1001 is one above the highest target allowed. The refusal comes before the running game is
    // touched, so its match to 12 goes on.
    window.mnuStartTrivia_Click();
    EXPECT_EQ(window.trivia().match()->target(), 12);
    EXPECT_TRUE(logLines(window.rtbChat)
                    .contains("No game started: a match is played to a whole number of points from 1 to 1000, not "
                              "1001."));
    choice = std::nullopt;
    window.mnuStartTrivia_Click();
    EXPECT_EQ(window.trivia().match()->target(), 12);

    // An empty field is no match, whatever config.ini proposes.
    choice = frmMain::StartChoice{"trivia", ""};
    window.mnuStartTrivia_Click();
    EXPECT_TRUE(window.trivia().running());
    EXPECT_FALSE(window.trivia().match().has_value());
    // "1e3" is not written as plain digits, so it is not taken for 1000 and the field is proposed
    // empty.
    write("config.ini", "[Game]\r\nMatchTo=1e3\r\n");
    window.mnuStartTrivia_Click();
    EXPECT_EQ(proposed.last(), "trivia|") << "a MatchTo out of range is not proposed";
}

// The real component against the loopback server.
class WindowOnLoopback : public LoopbackWindowTest
{
protected:
    // Keeps only the text of each line the server received, so the greeting can be compared as a
    // plain list.
    QStringList serverLines() const
    {
        QStringList texts;
        for (const auto &l : server.lines())
            texts << l.text;
        return texts;
    }
};

TEST_F(WindowOnLoopback, LogsOnGreetsAndFollowsTheChannel)
{
    WriteINI("Strings", "Connect", "Trivia here", window.files().configFile());
    server.addUser("Alice");
    server.addUser("Bob");
    window.mnuConnectItem_Click();
    ASSERT_EVENTUALLY(window.lblChannel->text() == "Trivia", 10000);
    // The greeting waits for the send timer started when the connection is made, so it reaches the
    // server some time after the channel is joined. Comparing the whole list also shows that
    // nothing else was sent.
    ASSERT_EVENTUALLY_EQ(serverLines(), QStringList{"Trivia here"}, 10000);
    EXPECT_TRUE(listEntries(window.lstChannel).contains("Alice"));
    EXPECT_TRUE(listEntries(window.lstChannel).contains("Bob"));

    const QStringList lines = logLines(window.rtbChat);
    EXPECT_TRUE(lines.contains("BNET: Connecting..."));
    EXPECT_TRUE(lines.contains("BNET: Connection Established!"));
    EXPECT_TRUE(lines.contains("Logged on as TriviaBot (Client: StarCraft Brood War)."));
    EXPECT_TRUE(lines.contains("Joined channel: Trivia"));
    EXPECT_TRUE(lines.contains("TriviaBot: Trivia here"));

    server.userLeave("Alice");
    ASSERT_EVENTUALLY(!listEntries(window.lstChannel).contains("Alice"), 5000);

    // The operator disconnects and the component reports it too: the log
    // says it once, and the user list no longer names the channel.
    window.mnuDisconnectItem_Click();
    EXPECT_EQ(logLines(window.rtbChat).count("BNET: Disconnected!"), 1);
    // The window logs the disconnect within the click, while the component closes later. The test
    // waits for that and then lets events run for 200 ms more, so that a second line from the
    // component's own report would have time to appear.
    ASSERT_EVENTUALLY(!window.CleanSlate->Connected(), 5000);
    QTest::qWait(200);
    EXPECT_EQ(logLines(window.rtbChat).count("BNET: Disconnected!"), 1);
    EXPECT_EQ(window.lblChannel->text(), "");
    EXPECT_FALSE(window.CleanSlate->Connected());
    // "secret" is the password this server accepts, and no line of the log may contain it.
    for (const QString &line : logLines(window.rtbChat))
        EXPECT_FALSE(line.contains("secret")) << qPrintable(line);
}

TEST_F(WindowOnLoopback, WrongPasswordIsReportedAndANewConnectWorks)
{
    store.entries.insert(PasswordEntryName(dir.path()), "wrong");
    window.mnuConnectItem_Click();
    ASSERT_EVENTUALLY(logLines(window.rtbChat).contains("BNET: Disconnected!"), 10000);
    EXPECT_TRUE(window.lblChannel->text().isEmpty());

    // The new entry takes the place of the wrong one under the same name. Logging on now works
    // only if Connect reads the store again instead of reusing the password that failed.
    store.entries.insert(PasswordEntryName(dir.path()), "secret");
    window.mnuConnectItem_Click();
    ASSERT_EVENTUALLY(window.lblChannel->text() == "Trivia", 10000);
}

} // namespace
