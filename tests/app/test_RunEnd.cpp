// The end of a run: a running game says its Stop line, is kept for the next
// start, and the bot logs off once the line has gone, or after a few seconds
// at most; the wait runs on the connection's clock.
#include "FileBytes.h"
#include "KeptGame.h"
#include "RecordingBot.h"
#include "RunEnd.h"
#include "SecretStore.h"
#include "TriviaGame.h"
#include "VirtualScheduler.h"
#include "frmMain.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>

namespace {

// Its lines wait in the queue until the test lets them leave.
class QueueingBot : public RecordingBot
{
public:
    quint64 SendFrom(const QString &text, const LineOrigin &origin) override
    {
        const quint64 ticket = RecordingBot::SendFrom(text, origin);
        if (ticket)
            queued.insert(ticket);
        return ticket;
    }
    bool Waiting(quint64 ticket) const override { return queued.contains(ticket); }
    bool Unsettled() const override { return unsettled; }
    bool unsettled = false;
    void leave(quint64 ticket)
    {
        queued.remove(ticket);
        emit LineLeft(ticket);
    }
    QSet<quint64> queued;
};

class RunEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setProgramDirectory(dir.path());
        window.setSecretStore(&store);
        bot.connected = true;
        writeBytes(dir.filePath("questions/trivia.dat"),
                   "[Questions]\r\nQuestions=2\r\nQuestion1=Capital of France?\r\nAnswer1=Paris\r\n"
                   "Question2=Red planet?\r\nAnswer2=Mars\r\n");
        writeBytes(dir.filePath("config.ini"), "[Strings]\r\nStop=Bye for now\r\n[Game]\r\nResume=yes\r\n");
        window.setPrompt([](const QString &, const QString &, const QStringList &) { return QString("trivia"); });
        window.mnuStartTrivia_Click();
        bot.leave(bot.lastTicket);
        window.trivia().tick();
        ASSERT_NE(window.trivia().state().QuestionNumber, 0);
        bot.sent.clear();
    }

    int ended = 0;
    std::function<void()> done = [this] { ++ended; };
    bool loggedOff() const { return bot.calls.contains("Disconnect"); }

    QTemporaryDir dir;
    QueueingBot bot;
    MemorySecretStore store;
    VirtualScheduler clock;
    frmMain window{&bot, nullptr, &clock};
};

} // namespace

TEST_F(RunEndTest, TheBotLogsOffOnceTheStopLineHasLeftWithTheOpenQuestionKept)
{
    const qint16 open = window.trivia().state().QuestionNumber;
    window.endRun(done);
    EXPECT_EQ(bot.sent, QStringList{"Bye for now"});
    const std::optional<KeptGame> kept = ReadKeptGame(dir.filePath("resume.ini"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->question, open);

    clock.advance(RunEnd::kStopLineWaitMs / 2);
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(loggedOff());

    bot.leave(bot.lastTicket);
    clock.advance(RunEnd::kLookEveryMs);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(loggedOff());
    clock.advance(RunEnd::kStopLineWaitMs);
    EXPECT_EQ(ended, 1);
}

// Gone to the server is not yet read by it: a Stop line it refused for its
// quota goes again, and the bot stays until it has.
TEST_F(RunEndTest, TheBotStaysUntilTheServerHasReadTheStopLine)
{
    window.endRun(done);
    bot.unsettled = true;
    bot.leave(bot.lastTicket);
    clock.advance(RunEnd::kLookEveryMs * 4);
    EXPECT_FALSE(loggedOff());
    bot.unsettled = false;
    clock.advance(RunEnd::kLookEveryMs);
    EXPECT_TRUE(loggedOff());
    EXPECT_EQ(ended, 1);
}

// A line the server refused goes again after a whole window, past the
// usual wait: the bot waits once more, and no longer.
TEST_F(RunEndTest, WhatTheServerHasNotReadGetsOneLongerWait)
{
    window.endRun(done);
    bot.unsettled = true;
    clock.advance(RunEnd::kStopLineWaitMs);
    EXPECT_FALSE(loggedOff());
    clock.advance(RunEnd::kUnreadWaitMs - 1);
    EXPECT_FALSE(loggedOff());
    clock.advance(1);
    EXPECT_TRUE(loggedOff());
    EXPECT_EQ(ended, 1);
}

TEST_F(RunEndTest, AStopLineThatNeverLeavesHoldsTheEndNoLongerThanTheWait)
{
    window.endRun(done);
    clock.advance(RunEnd::kStopLineWaitMs - 1);
    EXPECT_EQ(ended, 0);
    clock.advance(1);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(loggedOff());
}

TEST_F(RunEndTest, AskedAgainWhileTheStopLineWaitsTheRunEndsAtOnce)
{
    int first = 0;
    window.endRun([&first] { ++first; });
    window.endRun(done);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(loggedOff());
    clock.advance(RunEnd::kStopLineWaitMs);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(ended, 1);
}

TEST_F(RunEndTest, OfflineTheRunEndsAtOnceWithTheGameKept)
{
    bot.connected = false;
    window.endRun(done);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(ReadKeptGame(dir.filePath("resume.ini")));
}
