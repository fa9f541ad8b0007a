// The connection policy against a recording stand-in of the component, its
// waits on a virtual clock: the test plays the component's events.
#include "ConnectionPolicy.h"
#include "DataFiles.h"
#include "RecordingBot.h"
#include "SecretStore.h"
#include "VirtualScheduler.h"
#include "modINI.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

TEST(ReconnectWaits, DoubleFromFiveSecondsToFiveMinutesWithinTwentyPercent)
{
    const struct
    {
        int attempt;
        int base;
    } cases[] = {{1, 5000}, {2, 10000}, {3, 20000}, {4, 40000}, {5, 80000},
                 {6, 160000}, {7, 300000}, {8, 300000}, {40, 300000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.attempt);
        EXPECT_EQ(ConnectionPolicy::waitFor(c.attempt, 0.0), std::min(300000, int(c.base * 0.8)));
        EXPECT_EQ(ConnectionPolicy::waitFor(c.attempt, 0.5), c.base);
        // Never beyond the five minutes the operator is promised.
        EXPECT_EQ(ConnectionPolicy::waitFor(c.attempt, 0.999999), std::min(300000, int(c.base * 1.2)));
    }
}

TEST(ReconnectWaits, AfterAPassingRefusalDoubleFromAMinuteToHalfAnHour)
{
    const struct
    {
        int refusal;
        int base;
    } cases[] = {{1, 60000}, {2, 120000}, {3, 240000}, {5, 960000}, {6, 1800000}, {30, 1800000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.refusal);
        EXPECT_EQ(ConnectionPolicy::refusalWaitFor(c.refusal, 0.5), c.base);
        EXPECT_EQ(ConnectionPolicy::refusalWaitFor(c.refusal, 0.0), int(c.base * 0.8));
        EXPECT_EQ(ConnectionPolicy::refusalWaitFor(c.refusal, 0.999999), std::min(1800000, int(c.base * 1.2)));
    }
}

TEST(Refusals, OnlyWhatWouldFailTheSameWayAgainIsFinal)
{
    using Cause = CleanSlateBot::Refusal;
    using Kind = ConnectionPolicy::RefusalKind;
    const struct
    {
        Cause cause;
        bool loggedOnBefore;
        Kind kind;
    } cases[] = {
        {Cause::WrongPassword, false, Kind::Final},
        {Cause::WrongPassword, true, Kind::Temporary},
        {Cause::NoSuchAccount, false, Kind::Final},
        {Cause::NoSuchAccount, true, Kind::Final},
        {Cause::VersionOrKey, true, Kind::Final},
        {Cause::KeyInUse, false, Kind::Temporary},
        {Cause::Other, false, Kind::Temporary},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConnectionPolicy::kindOf(c.cause, c.loggedOnBefore), c.kind)
            << int(c.cause) << " logged on before: " << c.loggedOnBefore;
}

class PolicyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString config = files.configFile();
        WriteINI("BotSettings", "Username", "TriviaBot", config);
        WriteINI("BotSettings", "Server", "127.0.0.1:6112", config);
        WriteINI("BotSettings", "Client", "Brood War", config);
        store.entries.insert(PasswordEntryName(dir.path()), "secret");
        QObject::connect(&policy, &ConnectionPolicy::note, [this](const QString &t) { log << t; });
        QObject::connect(&policy, &ConnectionPolicy::problem, [this](const QString &t) { log << t; });
    }

    int connects() const { return int(bot.calls.count("Connect")); }
    // The attempt under way fails before the logon: refused, unreachable...
    void attemptFails()
    {
        emit bot.ServerConnecting();
        emit bot.ServerError(0, "Connection refused");
        emit bot.ServerDisconnected();
    }
    void logOnAndEnter()
    {
        emit bot.ServerConnecting();
        emit bot.ServerConnected();
        emit bot.LoggedOn("TriviaBot", "PXES");
        emit bot.HomeChannelEntered();
    }
    void drop()
    {
        emit bot.HomeChannelLeft();
        emit bot.ServerDisconnected();
    }
    int lastWait() const { return clock.started().isEmpty() ? -1 : clock.started().last(); }

    QTemporaryDir dir;
    DataFiles files{dir.path()};
    MemorySecretStore store;
    VirtualScheduler clock;
    RecordingBot bot;
    ConnectionPolicy policy{bot, files, store, clock, [] { return 0.5; }};
    QStringList log;
};

TEST_F(PolicyTest, FailuresBeforeTheLogonAreRetriedWithGrowingWaits)
{
    policy.connectNow();
    EXPECT_EQ(connects(), 1);
    EXPECT_EQ(policy.state(), ConnectionPolicy::State::Connecting);
    const int expected[] = {5000, 10000, 20000, 40000, 80000, 160000, 300000, 300000};
    for (int i = 0; i < 8; ++i) {
        attemptFails();
        EXPECT_EQ(policy.state(), ConnectionPolicy::State::Waiting);
        EXPECT_EQ(lastWait(), expected[i]);
        EXPECT_EQ(policy.waitLeftMs(), expected[i]);
        clock.advance(expected[i] - 1);
        EXPECT_EQ(connects(), i + 1) << "never before the wait is over";
        clock.advance(1);
        EXPECT_EQ(connects(), i + 2);
    }
    EXPECT_TRUE(log.contains("BNET: Reconnecting in 5.0 s (attempt 1)."));
    EXPECT_TRUE(log.contains("BNET: Reconnecting (attempt 8)..."));
}

// Two copies on one account knock each other off right after each logon:
// the waits keep growing until the bot has stayed a minute in its channel.
TEST_F(PolicyTest, OnlyAMinuteInTheChannelBringsTheWaitBackToFiveSeconds)
{
    policy.connectNow();
    for (int expected : {5000, 10000, 20000, 40000}) {
        logOnAndEnter();
        clock.advance(1000);
        drop();
        EXPECT_EQ(lastWait(), expected);
        EXPECT_TRUE(log.last().startsWith("BNET: Reconnecting in"));
        EXPECT_TRUE(log.at(log.size() - 2).contains("another logon with the same account")) << qPrintable(log.join('\n'));
        clock.advance(expected);
    }
    logOnAndEnter();
    clock.advance(ConnectionPolicy::kSettledMs);
    drop();
    EXPECT_EQ(lastWait(), 5000);
    EXPECT_FALSE(log.at(log.size() - 2).contains("another logon")) << "a drop after a minute has other causes";

    // Leaving the channel (a !join elsewhere) stops the minute from counting.
    clock.advance(5000);
    logOnAndEnter();
    clock.advance(30000);
    emit bot.HomeChannelLeft();
    clock.advance(40000);
    emit bot.HomeChannelEntered();
    clock.advance(30000);
    drop();
    EXPECT_EQ(lastWait(), 10000);
}

TEST_F(PolicyTest, RefusalsAndSettingMistakesEndTheTrying)
{
    struct Case
    {
        const char *name;
        const char *key;
        const char *value;
        const char *says;
    };
    const Case cases[] = {
        {"UnknownClient", "Client", "SEXP",
         "BNET: Not connecting: the Client setting \"SEXP\" names no client the bot can present. Use one of: "
         "StarCraft, Brood War, Diablo 2, WarCraft 2 (spelled exactly so)."},
        {"ClientMisspelt", "Client", "brood wars", "BNET: Not connecting: the Client setting \"brood wars\""},
        {"NotAServer", "Server", "host:port", "BNET: Not connecting: the Server setting \"host:port\" is no server"},
        // As the samples leave it: the line says where to set one.
        {"NoServer", "Server", "",
         "BNET: Not connecting: the Server setting \"\" is no server address. Write a name or address, with :port "
         "when not 6112, as Server in [BotSettings] of config.ini or in Bot Settings."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteINI("BotSettings", "Server", "127.0.0.1:6112", files.configFile());
        WriteINI("BotSettings", "Client", "Brood War", files.configFile());
        WriteINI("BotSettings", c.key, c.value, files.configFile());
        QSignalSpy gaveUp(&policy, &ConnectionPolicy::gaveUp);
        bot.calls.clear();
        log.clear();
        policy.connectNow();
        EXPECT_EQ(bot.calls, QStringList{"Disconnect"});
        EXPECT_EQ(gaveUp.size(), 1);
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log.first().startsWith(c.says)) << qPrintable(log.first());
        EXPECT_EQ(policy.state(), ConnectionPolicy::State::Offline);
        EXPECT_EQ(clock.waiting(), 0);
    }
}

TEST_F(PolicyTest, ARefusedLogonIsNeverRetried)
{
    QSignalSpy gaveUp(&policy, &ConnectionPolicy::gaveUp);
    policy.connectNow();
    attemptFails();
    clock.advance(5000);
    emit bot.LogonRefused("Logon failed: the account \"TriviaBot\" does not exist.",
                          CleanSlateBot::Refusal::NoSuchAccount);
    emit bot.ServerDisconnected();
    EXPECT_EQ(gaveUp.size(), 1);
    EXPECT_EQ(log.last(), "BNET: The logon was refused; not reconnecting.");
    clock.advance(3600 * 1000);
    EXPECT_EQ(connects(), 2);
    EXPECT_EQ(policy.state(), ConnectionPolicy::State::Offline);
}

// A password typed for the run that the server calls wrong is not tried at
// every later Connect: the next one asks again.
TEST_F(PolicyTest, AWrongTypedPasswordIsForgottenAndAStoredOneIsPointedAt)
{
    int asked = 0;
    ConnectionPolicy::Answer pending;
    policy.setPasswordPrompt(
        [&](const QString &, ConnectionPolicy::Answer answer) {
            ++asked;
            pending = std::move(answer);
        },
        {});
    store.reachable = false;
    policy.connectNow();
    ASSERT_EQ(asked, 1);
    pending(QString("wrong"));
    EXPECT_TRUE(bot.calls.contains("setPassword wrong"));
    emit bot.LogonRefused("Logon failed: wrong password", CleanSlateBot::Refusal::WrongPassword);
    emit bot.ServerDisconnected();
    EXPECT_EQ(log.last(), "BNET: The password typed for this run is wrong and forgotten; the next Connect tries "
                          "the secret store, and asks again when it cannot be read.");
    policy.connectNow();
    EXPECT_EQ(asked, 2);

    store.reachable = true;
    policy.connectNow();
    emit bot.LogonRefused("Logon failed: wrong password", CleanSlateBot::Refusal::WrongPassword);
    EXPECT_EQ(log.last(), "BNET: The stored password is wrong; correct it in Bot Settings, then Connect.");
}

// Entered in Bot Settings while the store could not keep it: what the log
// says after a refusal is what the next Connect does.
TEST_F(PolicyTest, AWrongPasswordFromBotSettingsPointsBackThere)
{
    store.entries.clear();
    policy.setTypedPassword(QString("wrong"));
    policy.connectNow();
    EXPECT_TRUE(bot.calls.contains("setPassword wrong"));
    emit bot.LogonRefused("Logon failed: wrong password", CleanSlateBot::Refusal::WrongPassword);
    emit bot.ServerDisconnected();
    EXPECT_EQ(log.last(), "BNET: The password entered in Bot Settings is wrong and forgotten; enter the right one "
                          "in Bot Settings, then Connect.");
    policy.connectNow();
    EXPECT_TRUE(log.last().contains("no password is stored. Enter it in Bot Settings")) << qPrintable(log.last());
}

// A password file names the file the operator wrote: under systemd the bot
// reads a copy, which is not the file to correct.
TEST_F(PolicyTest, AWrongPasswordFromAFileNamesTheFileToCorrect)
{
    policy.setPasswordFromFile("wrong", "/home/op/.config/brainwick-password");
    policy.connectNow();
    EXPECT_TRUE(bot.calls.contains("setPassword wrong"));
    emit bot.LogonRefused("Logon failed: wrong password", CleanSlateBot::Refusal::WrongPassword);
    emit bot.ServerDisconnected();
    EXPECT_TRUE(log.contains("BNET: The password in /home/op/.config/brainwick-password is wrong; correct that file "
                             "and start the bot again."))
        << qPrintable(log.join('\n'));
}

// The account or the CD key still logged on elsewhere (the bot's own
// session that a server holds on to after a drop), or an account locked for
// a while: tried again after long waits, until the server takes the logon.
TEST_F(PolicyTest, PassingRefusalsAreTriedAgainAfterLongWaits)
{
    const struct
    {
        const char *reason;
        CleanSlateBot::Refusal cause;
    } cases[] = {
        {"Logon refused for the account \"TriviaBot\": This account is already logged in.",
         CleanSlateBot::Refusal::Other},
        {"Logon failed: The CD key is in use (TriviaBot).", CleanSlateBot::Refusal::KeyInUse},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        QSignalSpy gaveUp(&policy, &ConnectionPolicy::gaveUp);
        policy.connectNow();
        for (int wait : {60000, 120000, 240000, 480000, 960000, 1800000, 1800000}) {
            emit bot.LogonRefused(c.reason, c.cause);
            emit bot.ServerDisconnected();
            EXPECT_EQ(policy.state(), ConnectionPolicy::State::Waiting);
            EXPECT_EQ(lastWait(), wait);
            EXPECT_EQ(log.last(), QString("BNET: The server refused the logon for now; trying again in %1.")
                                      .arg(wait < 120000 ? QString("%1 s").arg(wait / 1000)
                                                         : QString("%1 min").arg(wait / 60000)));
            const int before = connects();
            clock.advance(wait);
            EXPECT_EQ(connects(), before + 1);
        }
        logOnAndEnter();
        EXPECT_EQ(policy.state(), ConnectionPolicy::State::Online);
        EXPECT_EQ(gaveUp.size(), 0);

        // Once logged on, the count starts over.
        drop();
        clock.advance(lastWait());
        emit bot.LogonRefused(c.reason, c.cause);
        EXPECT_EQ(lastWait(), 60000);
    }
}

// PvPGN says "wrong password" for a stale server token too: a password
// that logged on in this run is not wrong later.
TEST_F(PolicyTest, AWrongPasswordAfterALogonWithItIsTriedAgain)
{
    QSignalSpy gaveUp(&policy, &ConnectionPolicy::gaveUp);
    policy.connectNow();
    logOnAndEnter();
    drop();
    clock.advance(lastWait());
    emit bot.LogonRefused("Logon failed: wrong password", CleanSlateBot::Refusal::WrongPassword);
    EXPECT_EQ(gaveUp.size(), 0);
    EXPECT_EQ(policy.state(), ConnectionPolicy::State::Waiting);
    EXPECT_EQ(lastWait(), 60000);
    EXPECT_TRUE(log.at(log.size() - 2).contains("it logged on earlier in this run")) << qPrintable(log.join('\n'));
}

// A store that answers late (a keyring asking to be unlocked at night)
// never holds up a reconnect: the password that logged on serves the run.
TEST_F(PolicyTest, ReconnectsUseThePasswordThatLoggedOnAndNeverTheStore)
{
    store.holdReads = true;
    policy.connectNow();
    EXPECT_EQ(connects(), 0);
    store.releaseReads();
    ASSERT_EQ(connects(), 1);
    logOnAndEnter();
    for (int i = 0; i < 3; ++i) {
        drop();
        clock.advance(lastWait());
        EXPECT_EQ(connects(), i + 2) << "no store read in between";
        EXPECT_EQ(bot.calls.filter("setPassword").last(), "setPassword secret");
        logOnAndEnter();
    }
    // The operator's own Connect reads the store again.
    policy.connectNow();
    EXPECT_EQ(connects(), 4);
    EXPECT_EQ(store.releaseReads(), 1);
    EXPECT_EQ(connects(), 5);
}

// The kept password belongs to the account and server it was used with:
// once the operator names another, the next attempt reads the password
// anew, and a "wrong password" there is the operator's to mend.
TEST_F(PolicyTest, AnotherAccountOrServerEndsTheKeptPassword)
{
    const struct
    {
        const char *name;
        const char *key;
        const char *value;
        bool kept;
    } cases[] = {
        {"another account", "Username", "QuizBot", false},
        {"another server", "Server", "10.0.0.2:6112", false},
        {"another port", "Server", "127.0.0.1:6113", false},
        {"the account in other letters", "Username", "TRIVIABOT", true},
        {"the server with its port left to the default", "Server", "127.0.0.1", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteINI("BotSettings", "Username", "TriviaBot", files.configFile());
        WriteINI("BotSettings", "Server", "127.0.0.1:6112", files.configFile());
        QSignalSpy gaveUp(&policy, &ConnectionPolicy::gaveUp);
        store.holdReads = true;
        policy.connectNow();
        ASSERT_EQ(store.releaseReads(), 1);
        logOnAndEnter();
        WriteINI("BotSettings", c.key, c.value, files.configFile());
        drop();
        clock.advance(lastWait());
        EXPECT_EQ(store.releaseReads(), c.kept ? 0 : 1) << "the store is read for a stranger only";
        EXPECT_EQ(log.filter("the password is read anew").size(), c.kept ? 0 : 1);
        emit bot.LogonRefused("Logon failed: wrong password", CleanSlateBot::Refusal::WrongPassword);
        emit bot.ServerDisconnected();
        EXPECT_EQ(gaveUp.size(), c.kept ? 0 : 1);
        EXPECT_EQ(policy.state(), c.kept ? ConnectionPolicy::State::Waiting : ConnectionPolicy::State::Offline);
        log.clear();
    }
}

// A move of the bot's own makes that channel home for the reconnects; the
// operator's next Connect goes back to config.ini's.
TEST_F(PolicyTest, AChannelMoveOfTheBotsOwnIsHomeUntilTheNextConnect)
{
    WriteINI("BotSettings", "HomeChannel", "Trivia", files.configFile());
    policy.connectNow();
    logOnAndEnter();
    emit bot.HomeChannelChanged("Quiz");
    drop();
    clock.advance(lastWait());
    EXPECT_EQ(bot.calls.filter("setHomeChannel").last(), "setHomeChannel Quiz");
    policy.connectNow();
    EXPECT_EQ(bot.calls.filter("setHomeChannel").last(), "setHomeChannel Trivia");
}

TEST_F(PolicyTest, DisconnectAndTheSettingStopTheRetries)
{
    policy.connectNow();
    attemptFails();
    ASSERT_EQ(clock.waiting(), 1);
    policy.disconnect();
    EXPECT_EQ(clock.waiting(), 0);
    EXPECT_EQ(policy.state(), ConnectionPolicy::State::Offline);
    clock.advance(600000);
    EXPECT_EQ(connects(), 1);

    WriteINI("Connection", "Reconnect", "no", files.configFile());
    QSignalSpy stopped(&policy, &ConnectionPolicy::stoppedAfterDrop);
    policy.connectNow();
    attemptFails();
    EXPECT_EQ(clock.waiting(), 0);
    EXPECT_EQ(policy.state(), ConnectionPolicy::State::Offline);
    EXPECT_EQ(stopped.size(), 1);
    EXPECT_EQ(log.last(), "BNET: Not reconnecting: Reconnect=no in [Connection] of config.ini.");

    // The operator's Disconnect is no drop.
    policy.connectNow();
    logOnAndEnter();
    policy.disconnect();
    emit bot.ServerDisconnected();
    EXPECT_EQ(stopped.size(), 1);
}

// A password read that answers after the operator moved on is ignored.
TEST_F(PolicyTest, ALateStoreAnswerBelongsToNobody)
{
    store.holdReads = true;
    policy.connectNow();
    policy.disconnect();
    store.releaseReads();
    EXPECT_EQ(connects(), 0);
    policy.connectNow();
    policy.connectNow();
    store.releaseReads();
    EXPECT_EQ(connects(), 1);
}

// A setting of the connection that is not taken is told once, in the
// progress lines, and the attempt goes on with the default.
TEST_F(PolicyTest, AnUnknownEncodingIsToldAndTheAttemptGoesOn)
{
    WriteINI("Connection", "Encoding", "latin1", files.configFile());
    policy.connectNow();
    EXPECT_EQ(connects(), 1);
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.first(), "BNET: The Encoding setting \"latin1\" names no encoding the bot knows, so it sends "
                           "windows-1252. Use windows-1252 or utf-8.");
    EXPECT_EQ(bot.connectionSettings().encoding.kind(), ChatEncoding::Windows1252);
}

} // namespace
