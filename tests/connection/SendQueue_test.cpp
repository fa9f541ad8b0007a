#include "SendQueue.h"

#include <QStringDecoder>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>

namespace {

QString words(int count, const QString &word = QStringLiteral("word"))
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << word + QString::number(i);
    return list.join(QLatin1Char(' '));
}

} // namespace

TEST(SplitOutgoing, ShortLinesPassWithControlCharactersStripped)
{
    EXPECT_EQ(splitOutgoing(QStringLiteral("hello")).lines, QStringList{QStringLiteral("hello")});
    EXPECT_EQ(splitOutgoing(QStringLiteral("a\r\nb\tc\x01")).lines, QStringList{QStringLiteral("abc")});
    const SplitResult empty = splitOutgoing(QStringLiteral("\r\n"));
    EXPECT_TRUE(empty.lines.isEmpty());
    EXPECT_TRUE(empty.error.isEmpty());
}

TEST(SplitOutgoing, LongLinesAreCutWithinTheLimit)
{
    struct Case
    {
        const char *name;
        QString text;
        QString prefix; // every piece starts with it
        int limit;      // bytes as sent
        ChatEncoding encoding;
    };
    const ChatEncoding utf8 = ChatEncoding::Utf8;
    const Case cases[] = {
        {"plain text", words(80), QString(), 160, utf8},
        {"whisper", QStringLiteral("/w Bob ") + words(60), QStringLiteral("/w Bob "), 160, utf8},
        {"whisper spelt /msg", QStringLiteral("/msg Bob ") + words(60), QStringLiteral("/msg Bob "), 160, utf8},
        {"whisper spelt /whisper", QStringLiteral("/whisper Bob ") + words(60), QStringLiteral("/whisper Bob "), 160, utf8},
        {"emote, charged twice", QStringLiteral("/me ") + words(30), QStringLiteral("/me "), 80, utf8},
        {"one long word", QString(400, QLatin1Char('x')), QString(), 160, utf8},
        {"multi-byte text without blanks", QString(150, QChar(0x00E9)), QString(), 160, utf8},
        // One byte a letter in the code page: half as many pieces.
        {"accented text in Windows-1252", QString(170, QChar(0x00E9)), QString(), 160, ChatEncoding::Windows1252},
        {"whisper in Windows-1252", QStringLiteral("/w Zo\u00eb ") + words(60, QStringLiteral("cr\u00e8me")),
         QStringLiteral("/w Zo\u00eb "), 160, ChatEncoding::Windows1252},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SplitResult r = splitOutgoing(c.text, {}, c.encoding);
        ASSERT_TRUE(r.error.isEmpty());
        ASSERT_GT(r.lines.size(), 1);
        ASSERT_EQ(r.pieces.size(), r.lines.size());
        QString rebuilt;
        for (qsizetype i = 0; i < r.lines.size(); ++i) {
            const QString &line = r.lines.at(i);
            EXPECT_LE(r.pieces.at(i).size(), c.limit) << qPrintable(line);
            EXPECT_EQ(c.encoding.decode(r.pieces.at(i)), line);
            ASSERT_TRUE(line.startsWith(c.prefix)) << qPrintable(line);
            if (c.encoding == utf8) {
                QStringDecoder decoder(QStringDecoder::Utf8);
                decoder.decode(r.pieces.at(i));
                EXPECT_FALSE(decoder.hasError());
            }
            rebuilt += line.mid(c.prefix.size());
        }
        // Nothing lost but the blanks at the cuts.
        QString original = c.text.mid(c.prefix.size());
        EXPECT_EQ(rebuilt.remove(QLatin1Char(' ')), original.remove(QLatin1Char(' ')));
    }
}

TEST(SplitOutgoing, LongCommandsAreRefusedAndContinuationsNeverBecomeCommands)
{
    const SplitResult ban = splitOutgoing(QStringLiteral("/ban ") + QString(200, QLatin1Char('x')));
    EXPECT_TRUE(ban.lines.isEmpty());
    EXPECT_FALSE(ban.error.isEmpty());

    const SplitResult r = splitOutgoing(QString(150, QLatin1Char('a')) + QStringLiteral(" /ban Bob ") + words(5));
    ASSERT_GT(r.lines.size(), 1);
    for (int i = 1; i < r.lines.size(); ++i)
        EXPECT_FALSE(r.lines.at(i).startsWith(QLatin1Char('/'))) << qPrintable(r.lines.at(i));
    // Nor does a long line whose slash only follows blanks.
    const SplitResult blanks = splitOutgoing(QStringLiteral("  /ban Bob ") + words(40));
    ASSERT_GT(blanks.lines.size(), 1);
    for (const QString &line : blanks.lines)
        EXPECT_FALSE(line.startsWith(QLatin1Char('/'))) << qPrintable(line);
}

// A whisper prefix that leaves less room than the next character needs used
// to loop forever; two blanks before the name used to send the second piece
// to the first word of the text.
TEST(SplitOutgoing, WhispersKeepTheirTargetOrAreRefused)
{
    const QString name(153, QLatin1Char('n'));
    const SplitResult tight = splitOutgoing(QStringLiteral("/w ") + name + QStringLiteral(" ") + QString::fromUtf8("\U0001F600 hi"),
                                            {}, ChatEncoding::Utf8);
    EXPECT_TRUE(tight.lines.isEmpty());
    EXPECT_FALSE(tight.error.isEmpty());

    const SplitResult doubled = splitOutgoing(QStringLiteral("/w  Bob ") + words(60));
    ASSERT_GT(doubled.lines.size(), 1);
    for (const QString &line : doubled.lines)
        EXPECT_TRUE(line.startsWith(QStringLiteral("/w Bob word"))) << qPrintable(line);

    // The server splits at plain blanks only: other white space is part of
    // the name, in every piece.
    const QString odd = QStringLiteral("\u00a0Bob");
    const SplitResult spaced = splitOutgoing(QStringLiteral("/w ") + odd + QStringLiteral(" ") + words(60));
    ASSERT_GT(spaced.lines.size(), 1);
    for (const QString &line : spaced.lines)
        EXPECT_TRUE(line.startsWith(QStringLiteral("/w ") + odd + QStringLiteral(" word"))) << qPrintable(line);
}

TEST(FloodRuleTest, CostsAndVerdictsFollowTheServer)
{
    const FloodRule rule;
    EXPECT_EQ(rule.cost(""), 1);
    EXPECT_EQ(rule.cost(QByteArray(40, 'x')), 1);
    EXPECT_EQ(rule.cost(QByteArray(41, 'x')), 2);
    EXPECT_EQ(rule.cost(QByteArray(160, 'x')), 4);
    EXPECT_EQ(rule.cost("/me waves"), 2);
    EXPECT_EQ(rule.longestLine(), kMaxLineBytes);

    using V = FloodLedger::Verdict;
    // The length rule counts bytes: 100 two-byte letters pass it (and cost
    // five units, refused on their own), 101 do not.
    EXPECT_EQ(FloodLedger().charge(0, QString(100, QChar(0x00E9)).toUtf8()), V::Refused);
    EXPECT_EQ(FloodLedger().charge(0, QString(101, QChar(0x00E9)).toUtf8()), V::LineTooLong);
    FloodLedger fresh;
    EXPECT_EQ(fresh.charge(0, QByteArray(201, 'x')), V::LineTooLong);
    EXPECT_EQ(fresh.charge(0, QByteArray(120, 'x')), V::Accepted);  // 3 units
    EXPECT_EQ(fresh.charge(999, "a"), V::Accepted);                // 4
    EXPECT_EQ(fresh.charge(4999, "b"), V::Refused);                // 5, charged all the same
    EXPECT_EQ(fresh.charge(5000, "c"), V::Accepted);               // second 0 is over: 2
    EXPECT_EQ(fresh.charge(6000, QByteArray(160, 'x')), V::Refused); // 6
    EXPECT_EQ(fresh.charge(6001, QByteArray(160, 'x')), V::Disconnect); // 10
}

class SendQueueTest : public ::testing::TestWithParam<bool>
{
protected:
    SendQueueTest()
    {
        queue.setClock([this] { return now; });
        QObject::connect(&queue, &SendQueue::lineReady, [this](const QByteArray &line) { sent.push_back({now, line}); });
    }
    // Runs the queue's clock forward to each moment a line is due.
    void drain()
    {
        for (int guard = 0; guard < 1000 && queue.pending() > 0; ++guard) {
            now = qMax(now, queue.nextDue());
            queue.pump();
        }
    }
    qint64 now = 1'000'000 + 999; // just before a whole second turns
    SendQueue queue;
    std::vector<std::pair<qint64, QByteArray>> sent;
};

TEST_P(SendQueueTest, BurstOfLinesNeverTripsTheServerQuota)
{
    // The stock rule; or a server that keeps units a second longer, met
    // with the wide margin the connection takes after a refusal.
    if (GetParam()) {
        FloodLimits wide;
        wide.marginMs = FloodLimits::kWideMarginMs;
        queue.setLimits(wide);
    }
    const int lengths[] = {1, 5, 40, 41, 80, 160, 3, 3, 3, 3, 120, 2, 39, 81, 1, 1, 1, 1, 160, 7};
    for (int len : lengths)
        queue.enqueue(QByteArray(len, 'x'));
    queue.enqueue("/me waves");
    drain();

    ASSERT_EQ(sent.size(), std::size(lengths) + 1);
    FloodRule rule;
    rule.quotaSeconds = GetParam() ? 6 : 5;
    FloodLedger server(rule);
    for (size_t i = 0; i < sent.size(); ++i) {
        if (i < std::size(lengths)) {
            EXPECT_EQ(sent[i].second.size(), lengths[i]) << "order kept";
        }
        EXPECT_EQ(server.charge(sent[i].first, sent[i].second), FloodLedger::Verdict::Accepted)
            << "line " << i << " at " << sent[i].first;
    }
    // ...and the queue does not dawdle: 4 units at once, then as they expire.
    EXPECT_EQ(sent[1].first, sent[0].first);
}

INSTANTIATE_TEST_SUITE_P(ServerCounting, SendQueueTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Strict" : "Stock"; });

TEST(SendQueue, HeldLinesWaitAndClearDropsThem)
{
    SendQueue queue;
    qint64 now = 0;
    queue.setClock([&] { return now; });
    QList<QByteArray> sent;
    QObject::connect(&queue, &SendQueue::lineReady, [&](const QByteArray &l) { sent << l; });
    queue.setHeld(true);
    queue.enqueue("one");
    queue.enqueue("two");
    EXPECT_TRUE(sent.isEmpty());
    queue.setHeld(false);
    EXPECT_EQ(sent, (QList<QByteArray>{"one", "two"}));

    queue.setHeld(true);
    queue.enqueue("three");
    queue.clear();
    queue.setHeld(false);
    EXPECT_EQ(sent.size(), 2);
}

// A queue on a virtual clock that keeps every line it lets out.
class OriginQueue : public ::testing::Test
{
protected:
    OriginQueue()
    {
        // The cases count in windows of 6.1 s: the wide margin's.
        FloodLimits wide;
        wide.marginMs = FloodLimits::kWideMarginMs;
        queue.setLimits(wide);
        queue.setClock([this] { return now; });
        QObject::connect(&queue, &SendQueue::lineReady,
                         [this](const QByteArray &line, const LineOrigin &) { sent << QString::fromUtf8(line); });
        QObject::connect(&queue, &SendQueue::lineLeft, [this](quint64 ticket) { left << ticket; });
        QObject::connect(&queue, &SendQueue::repliesDropped, [this](qint64) { ++backlogNotices; });
    }
    void runTo(qint64 end)
    {
        while (queue.pending() > 0 && queue.nextDue() <= end) {
            now = qMax(now, queue.nextDue());
            queue.pump();
        }
        now = qMax(now, end);
    }
    // Four one-unit lines: the window is full until 6100.
    void fillWindow() { queue.enqueue({"a", "b", "c", "d"}, LineOrigin::operatorLine()); }

    qint64 now = 0;
    SendQueue queue;
    QStringList sent;
    QList<quint64> left;
    int backlogNotices = 0;
};

TEST_F(OriginQueue, OperatorThenModerationThenGameThenReplies)
{
    fillWindow();
    queue.enqueue("reply", LineOrigin::replyTo("Bob"));
    queue.enqueue("game", LineOrigin::game());
    queue.enqueue("ban", LineOrigin::moderation());
    queue.enqueue("typed", LineOrigin::operatorLine());
    runTo(60000);
    EXPECT_EQ(sent, (QStringList{"a", "b", "c", "d", "typed", "ban", "game", "reply"}));
}

TEST_F(OriginQueue, OneReplyPerQuestionAndNoneWhenFarBehind)
{
    fillWindow();
    const quint64 first = queue.enqueue("for Bob", LineOrigin::replyTo("Bob"));
    const quint64 again = queue.enqueue("Bob again", LineOrigin::replyTo("BOB"));
    EXPECT_NE(first, 0u);
    EXPECT_NE(again, 0u) << "the newer text takes the waiting one's place, any case";
    EXPECT_NE(queue.enqueue("for Ann", LineOrigin::replyTo("Ann")), 0u);

    // 20 units of game lines: 30.5 s of quota wait.
    for (int i = 0; i < 20; ++i)
        queue.enqueue(QByteArray("game ") + QByteArray::number(i), LineOrigin::game());
    EXPECT_GT(queue.waitingMs(), SendQueue::kReplyBacklogMs);
    EXPECT_EQ(queue.enqueue("for Cy", LineOrigin::replyTo("Cy")), 0u);
    EXPECT_EQ(queue.enqueue("for Di", LineOrigin::replyTo("Di")), 0u);
    EXPECT_EQ(backlogNotices, 1) << "said once per backlog";
    EXPECT_NE(queue.enqueue("the operator still speaks", LineOrigin::operatorLine()), 0u);

    runTo(600000);
    EXPECT_FALSE(sent.contains("for Bob"));
    EXPECT_TRUE(sent.contains("for Ann"));
    EXPECT_EQ(sent.count("Bob again"), 1);
    EXPECT_TRUE(left.contains(first) && left.contains(again)) << "one line answers both asks";
    // Caught up: the next backlog is told again.
    for (int i = 0; i < 24; ++i)
        queue.enqueue(QByteArray("more ") + QByteArray::number(i), LineOrigin::game());
    EXPECT_EQ(queue.enqueue("for Ed", LineOrigin::replyTo("Ed")), 0u);
    EXPECT_EQ(backlogNotices, 2);
}

TEST_F(OriginQueue, LeftOnceTheLastPieceIsOutAndWithdrawnLinesNever)
{
    fillWindow();
    const QByteArray firstHalf(160, 'x'); // four units: the second piece waits a whole window
    const quint64 split = queue.enqueue({firstHalf, "second half"}, LineOrigin::game());
    const quint64 dropped = queue.enqueue("never", LineOrigin::game());
    EXPECT_TRUE(queue.waiting(split));
    queue.withdraw(dropped);
    EXPECT_FALSE(queue.waiting(dropped));
    runTo(6100);
    EXPECT_EQ(sent.mid(4), QStringList{QString::fromLatin1(firstHalf)});
    EXPECT_FALSE(left.contains(split)) << "not while a piece waits";
    runTo(60000);
    EXPECT_EQ(sent.mid(5), QStringList{"second half"});
    EXPECT_EQ(left.count(split), 1);
    EXPECT_FALSE(left.contains(dropped));
}

// While a game runs, a reply never takes the room the game's announced lines
// need, and always leaves a unit for the stop line.
TEST_F(OriginQueue, RepliesLeaveTheGameItsRoom)
{
    queue.setGameRunning(true, 3000, 3000, {"hint"}); // hints at 3000, 6000, ...
    for (const char *user : {"A", "B", "C", "D", "E"})
        queue.enqueue(QByteArray("reply to ") + user, LineOrigin::replyTo(user));
    runTo(2999);
    // One game line at 3000 and one at 6000 must still fit the window.
    EXPECT_EQ(sent, (QStringList{"reply to A", "reply to B"}));
    now = 3000;
    queue.enqueue("hint", LineOrigin::game());
    EXPECT_EQ(sent.last(), "hint") << "the hint leaves on time";
    queue.setGameRunning(false, 0, 0, {});
    runTo(60000);
    EXPECT_EQ(sent.size(), 6);
}

// A marked user who rejoins in a loop, or several at once: one ban per name
// at a time, never more than ten waiting, and told once per backlog.
TEST_F(OriginQueue, ModerationRepeatsAndFloodsAreDropped)
{
    int notices = 0;
    QObject::connect(&queue, &SendQueue::moderationDropped, [&](int) { ++notices; });
    fillWindow();
    EXPECT_NE(queue.enqueue("/ban Mal", LineOrigin::moderation()), 0u);
    EXPECT_EQ(queue.enqueue("/ban Mal", LineOrigin::moderation()), 0u) << "the same line waits already";
    runTo(6100);
    EXPECT_EQ(sent.last(), "/ban Mal");
    now += SendQueue::kModerationRepeatMs - 1;
    EXPECT_EQ(queue.enqueue("/ban Mal", LineOrigin::moderation()), 0u) << "it has just left";
    now += 1;
    EXPECT_NE(queue.enqueue("/ban Mal", LineOrigin::moderation()), 0u);
    EXPECT_EQ(queue.enqueue("/kick Mal", LineOrigin::operatorLine()) != 0, true) << "the operator is never deduplicated";

    fillWindow();
    int accepted = 0;
    for (int i = 0; i < 15; ++i)
        accepted += queue.enqueue(QByteArray("/ban Name") + QByteArray::number(i), LineOrigin::moderation()) ? 1 : 0;
    EXPECT_EQ(accepted, SendQueue::kMaxModerationWaiting);
    EXPECT_EQ(notices, 1);
    runTo(now + 600000);
    fillWindow();
    for (int i = 0; i < 15; ++i)
        queue.enqueue(QByteArray("/ban Other") + QByteArray::number(i), LineOrigin::moderation());
    EXPECT_EQ(notices, 2) << "a new backlog is told again";
}

// While a game runs, moderation takes at most half of the quota: the game's
// lines go between the bans, on time.
TEST_F(OriginQueue, ModerationLeavesAGameHalfTheQuota)
{
    std::vector<std::pair<qint64, QString>> timed;
    QObject::connect(&queue, &SendQueue::lineReady,
                     [&](const QByteArray &line, const LineOrigin &) { timed.emplace_back(now, QString::fromUtf8(line)); });
    // Two hints in any window of the quota: the half moderation leaves them.
    queue.setGameRunning(true, 0, 3500, {"hint 0"});
    for (int i = 0; i < 10; ++i)
        queue.enqueue(QByteArray("/ban Name") + QByteArray::number(i), LineOrigin::moderation());
    for (qint64 t = 0; t <= 35000; t += 3500) {
        runTo(t);
        queue.enqueue(QByteArray("hint ") + QByteArray::number(t), LineOrigin::game());
        queue.setGameRunning(true, 3500, 3500, {"hint " + QString::number(t + 3500)});
    }
    runTo(120000);
    const qint64 span = queue.limits().spanMs();
    for (const auto &line : timed) {
        int bans = 0;
        for (const auto &other : timed)
            bans += other.first <= line.first && line.first - other.first < span && other.second.startsWith("/ban") ? 1 : 0;
        EXPECT_LE(bans, queue.limits().units / 2) << "window ending at " << line.first;
        if (line.second.startsWith("hint ")) {
            const qint64 said = line.second.mid(5).toLongLong();
            EXPECT_LE(line.first - said, 0) << "hint said at " << said << " left at " << line.first;
        }
    }
    int bansSent = 0;
    for (const auto &line : timed)
        bansSent += line.second.startsWith("/ban") ? 1 : 0;
    EXPECT_EQ(bansSent, 10);
}

// Replies are not held for a game that waits outside its channel, and a
// reply that waits for the game's line waits for it, not for the clock.
TEST_F(OriginQueue, RepliesWaitForAGameLineOnlyWhileOneIsComing)
{
    const QString whole(160, QLatin1Char('g'));  // the whole allowance
    queue.setGameRunning(true, 0, 3000, {whole});
    queue.enqueue(whole.toLatin1(), LineOrigin::game());
    queue.setGameRunning(true, 0, 3000, {whole});  // the next one any moment
    queue.enqueue("reply", LineOrigin::replyTo("Bob"));
    runTo(7000);
    EXPECT_FALSE(sent.contains("reply"));
    EXPECT_EQ(queue.nextDue(), SendQueue::kNever) << "nothing to look at again until the game speaks";
    queue.setGameRunning(true, -1, 3000, {whole});  // the bot left the game's channel
    runTo(7000);
    EXPECT_TRUE(sent.contains("reply"));
}

// A long reply that does not fit the room there is never holds back a short
// one behind it: the short one leaves at once, the long one when its piece
// fits.
TEST_F(OriginQueue, ShortRepliesPassALongOneThatDoesNotFitYet)
{
    std::vector<std::pair<qint64, QString>> timed;
    QObject::connect(&queue, &SendQueue::lineReady,
                     [&](const QByteArray &line, const LineOrigin &) { timed.emplace_back(now, QString::fromUtf8(line)); });
    queue.enqueue({"a", "b", "c"}, LineOrigin::operatorLine());  // one unit free until 6100
    const QString list = words(30);                              // about 200 bytes
    ASSERT_NE(queue.enqueue(list.toUtf8(), LineOrigin::replyTo("Ann")), 0u);
    ASSERT_NE(queue.enqueue("Bob has 3 points.", LineOrigin::replyTo("Bob")), 0u);
    runTo(60000);

    QStringList ann;
    qint64 bobAt = -1;
    for (const auto &[at, line] : timed) {
        if (line.startsWith("word"))
            ann << line;
        if (line.startsWith("Bob"))
            bobAt = at;
    }
    EXPECT_EQ(bobAt, 0) << "the short reply leaves at once";
    EXPECT_EQ(ann.join(' '), list) << "cut at blanks, nothing lost";
    FloodLedger server;
    for (const auto &[at, line] : timed) {
        EXPECT_LE(line.toUtf8().size(), kMaxLineBytes);
        EXPECT_EQ(server.charge(at, line.toUtf8()), FloodLedger::Verdict::Accepted) << qPrintable(line);
    }
}

// While a game runs a long reply goes in pieces as small as the room. Its
// asker may ask again once it has begun to leave; that user's replies keep
// their order, while another user's short one passes.
TEST_F(OriginQueue, AUsersOwnRepliesKeepTheirOrder)
{
    queue.setGameRunning(true, 30000, 30000, {"hint"});
    queue.enqueue("a", LineOrigin::operatorLine());
    const QString list = words(30);
    ASSERT_NE(queue.enqueue(list.toUtf8(), LineOrigin::replyTo("Ann")), 0u);
    ASSERT_EQ(sent.size(), 2) << "a first piece left at once";
    EXPECT_LE(sent.last().toUtf8().size(), 80);
    EXPECT_NE(queue.enqueue("Ann has 2 points.", LineOrigin::replyTo("ann")), 0u) << "her first reply has begun";
    EXPECT_NE(queue.enqueue("Ann has 3 points.", LineOrigin::replyTo("Ann")), 0u) << "and takes the unbegun one's place";
    ASSERT_NE(queue.enqueue("Bob has 5 points.", LineOrigin::replyTo("Bob")), 0u);
    runTo(60000);

    qsizetype lastPiece = -1;
    QStringList pieces;
    for (qsizetype i = 0; i < sent.size(); ++i)
        if (sent.at(i).startsWith("word")) {
            lastPiece = i;
            pieces << sent.at(i);
        }
    EXPECT_EQ(pieces.join(' '), list);
    EXPECT_FALSE(sent.contains("Ann has 2 points."));
    const qsizetype annScore = sent.indexOf("Ann has 3 points.");
    const qsizetype bobScore = sent.indexOf("Bob has 5 points.");
    ASSERT_GE(annScore, 0);
    ASSERT_GE(bobScore, 0);
    EXPECT_GT(annScore, lastPiece) << "after the rest of her list";
    EXPECT_LT(bobScore, lastPiece) << "another user's short reply passes";
}

// While a game speaks, a reply of two units waits for room for all of it
// rather than leave in mid-phrase; a longer one goes in pieces that end at
// its clauses.
TEST_F(OriginQueue, ShortRepliesGoWholeAndLongOnesAreCutAtClauses)
{
    std::vector<std::pair<qint64, QString>> timed;
    QObject::connect(&queue, &SendQueue::lineReady,
                     [&](const QByteArray &line, const LineOrigin &) { timed.emplace_back(now, QString::fromUtf8(line)); });
    queue.setGameRunning(true, 30000, 30000, {"hint"});
    queue.enqueue({"a", "b", "c"}, LineOrigin::operatorLine());  // one unit free until 6100
    const QString stats = "mona: 1 points, rank 2, 1 answers, best run 1, fastest 11.9 s";
    ASSERT_EQ(FloodLimits{}.cost(stats.toUtf8()), 2);
    ASSERT_NE(queue.enqueue(stats.toUtf8(), LineOrigin::replyTo("mona")), 0u);
    QStringList clauses;
    for (int i = 1; i <= 10; ++i)
        clauses << QString("player%1 (%2)").arg(i, 2, 10, QChar('0')).arg(100 - i);
    const QString top = clauses.join(", ");
    ASSERT_NE(queue.enqueue(top.toUtf8(), LineOrigin::replyTo("Ann")), 0u);
    runTo(60000);

    QStringList pieces;
    for (const auto &[at, line] : timed) {
        if (line.startsWith("mona")) {
            EXPECT_EQ(line, stats);
            EXPECT_GE(at, 6100) << "it waited for room";
        }
        if (line.startsWith("player"))
            pieces << line;
    }
    ASSERT_GT(pieces.size(), 1);
    EXPECT_EQ(pieces.join(' '), top);
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
        EXPECT_TRUE(pieces.at(i).endsWith(')' + QString(','))) << qPrintable(pieces.at(i));
}

// No reply waits forever: a game that leaves replies no room still lets one
// through once it has waited kReplyPatienceMs, before its next line, which
// is then late by at most a second; then the next waits for a game line.
TEST_F(OriginQueue, AReplyThatWaitedLongGoesBeforeTheGamesNextLine)
{
    std::vector<std::pair<qint64, QString>> timed;
    QObject::connect(&queue, &SendQueue::lineReady,
                     [&](const QByteArray &line, const LineOrigin &) { timed.emplace_back(now, QString::fromUtf8(line)); });
    // A line every 2 s: four in every window, the whole quota. Like the game,
    // each wait counts from when the line before actually left.
    constexpr int kCadence = 2000;
    qint64 nextLine = 0;
    queue.setGameRunning(true, 0, kCadence, {"game 0"});
    for (int i = 0; now < 80000; ++i) {
        runTo(nextLine);
        if (i == 1) {
            queue.enqueue("for Bob", LineOrigin::replyTo("Bob"));
            queue.enqueue("for Cy", LineOrigin::replyTo("Cy"));
        }
        const quint64 line = queue.enqueue(QByteArray("game ") + QByteArray::number(i), LineOrigin::game());
        while (queue.waiting(line))
            runTo(queue.nextDue());
        nextLine = now + kCadence;
        queue.setGameRunning(true, kCadence, kCadence, {"game " + QString::number(i + 1)});
    }

    qint64 previousGame = -1;
    int repliesSince = 0;
    qint64 bobAt = -1;
    FloodLedger server;
    for (const auto &[at, text] : timed) {
        EXPECT_EQ(server.charge(at, text.toUtf8()), FloodLedger::Verdict::Accepted) << qPrintable(text);
        if (text.startsWith("for ")) {
            ++repliesSince;
            EXPECT_LE(repliesSince, 1) << "two replies before one game line, at " << at;
            if (text == "for Bob")
                bobAt = at;
            continue;
        }
        if (previousGame >= 0) {
            EXPECT_GE(at - previousGame, kCadence);
            EXPECT_LE(at - previousGame, kCadence + (repliesSince ? SendQueue::kMostLateGameLineMs : 0))
                << qPrintable(text);
        }
        previousGame = at;
        repliesSince = 0;
    }
    EXPECT_GE(bobAt, 2000 + SendQueue::kReplyPatienceMs);
    EXPECT_LE(bobAt, 2000 + SendQueue::kReplyPatienceMs + 2 * kCadence);
    EXPECT_TRUE(std::any_of(timed.begin(), timed.end(), [](const auto &t) { return t.second == "for Cy"; }));
}

// A burst of game lines queued at once (the credits of many finds) holds
// the quota for longer than a reply may wait: the replies that waited their
// patience go between its lines, one at a time, and the burst still goes in
// order with nothing refused.
TEST_F(OriginQueue, ARepliesPatienceHoldsInABurstOfGameLines)
{
    std::vector<std::pair<qint64, QString>> timed;
    QObject::connect(&queue, &SendQueue::lineReady,
                     [&](const QByteArray &line, const LineOrigin &) { timed.emplace_back(now, QString::fromUtf8(line)); });
    queue.setGameRunning(true, 0, 3000, {"hint"});
    fillWindow();
    queue.enqueue("Bob has 3 points.", LineOrigin::replyTo("Bob"));
    queue.enqueue("Cy has 9 points.", LineOrigin::replyTo("Cy"));
    for (int i = 0; i < 40; ++i)
        queue.enqueue(QByteArray("Player") + QByteArray::number(i) + " found answer number " + QByteArray::number(i)
                          + " for 4 points.",
                      LineOrigin::game());
    runTo(200000);

    FloodLedger server{[] {
        FloodRule strict;
        strict.quotaSeconds = 6;  // the wide margin's window
        return strict;
    }()};
    qint64 bobAt = -1, cyAt = -1;
    int gameSeen = 0, repliesSince = 0;
    for (const auto &[at, text] : timed) {
        EXPECT_EQ(server.charge(at, text.toUtf8()), FloodLedger::Verdict::Accepted) << qPrintable(text);
        if (text.size() == 1)
            continue;  // the window's filling
        if (text.startsWith("Bob") || text.startsWith("Cy")) {
            (text.startsWith("Bob") ? bobAt : cyAt) = at;
            EXPECT_LE(++repliesSince, 1) << "two replies in a row, at " << at;
            continue;
        }
        EXPECT_TRUE(text.startsWith(QStringLiteral("Player%1 ").arg(gameSeen))) << "the burst keeps its order";
        ++gameSeen;
        repliesSince = 0;
    }
    EXPECT_EQ(gameSeen, 40);
    ASSERT_GE(bobAt, 0);
    ASSERT_GE(cyAt, 0);
    // Bob waits his patience, and then for a unit of room; Cy for one
    // line of the burst more.
    EXPECT_GE(bobAt, SendQueue::kReplyPatienceMs);
    EXPECT_LE(bobAt, SendQueue::kReplyPatienceMs + queue.limits().spanMs());
    EXPECT_LE(cyAt, bobAt + queue.limits().spanMs());
}

// The game tells each line when it schedules it, as the trivia game does:
// once the line before has left, it says what comes after which wait, and
// queues it when the wait is over. Three users ask for a reply every 1.3 s
// throughout. Under the stock quota every game line leaves within a second
// of its moment, however dear it is against the lines before it.
TEST(GameLineCosts, EachGameLineLeavesOnTimeAmongReplies)
{
    struct Line
    {
        int waitMs;  // after the line before has left
        QString text;
    };
    struct Case
    {
        const char *name;
        std::vector<Line> lines;
    };
    // "Q: " and filler: a question line of `bytes` bytes, four units.
    auto question = [](int bytes) { return QStringLiteral("Q: ") + QString(bytes - 3, QLatin1Char('x')); };
    const QString hint = QStringLiteral("Hint: --------");
    const Case cases[] = {
        {"a 150-byte first question, replies asked in the start pause",
         {{0, "Trivia started!"}, {5000, question(150)}, {7000, hint}}},
        {"a 155-byte question after six lines of one unit",
         {{0, "Trivia started!"}, {5000, "Q: What is 2+2?"}, {7000, hint}, {7000, hint}, {7000, hint},
          {7000, "Time is up! It was four."}, {15000, question(155)}, {7000, hint}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = 0;
        SendQueue queue;
        queue.setClock([&now] { return now; });
        FloodLedger server;
        int refused = 0;
        int replies = 0;
        QObject::connect(&queue, &SendQueue::lineReady, [&](const QByteArray &line, const LineOrigin &origin) {
            refused += server.charge(now, line) == FloodLedger::Verdict::Accepted ? 0 : 1;
            replies += origin.kind == LineOrigin::Reply ? 1 : 0;
        });
        qint64 nextAsk = 100;
        int asks = 0;
        // Asks what falls due up to `end`, and lets out what may leave.
        auto runTo = [&](qint64 end) {
            for (;;) {
                const qint64 due = queue.pending() > 0 ? qMax(now, queue.nextDue()) : SendQueue::kNever;
                const qint64 next = qMin(due, nextAsk);
                if (next > end)
                    break;
                now = next;
                if (now == nextAsk) {
                    const QString user = QStringLiteral("User%1").arg(asks++ % 3);
                    queue.enqueueText(user + QStringLiteral(" has 3 points."), LineOrigin::replyTo(user));
                    nextAsk += 1300 / 3;
                }
                queue.pump();
            }
            now = end;
        };

        qint64 lastLeft = 0;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            const Line &line = c.lines[i];
            queue.setGameRunning(true, line.waitMs, line.waitMs, {line.text});
            const qint64 due = lastLeft + line.waitMs;
            runTo(due);
            const quint64 ticket = queue.enqueueText(line.text, LineOrigin::game());
            while (queue.waiting(ticket))
                runTo(queue.nextDue());
            EXPECT_LT(now - due, 1000) << qPrintable(line.text);
            lastLeft = now;
        }
        EXPECT_GT(replies, 0) << "replies still go between the game's lines";
        EXPECT_EQ(refused, 0);
    }
}

// A move to another channel is never dropped: not behind ten bans, nor as a
// repeat of one that has just left.
TEST_F(OriginQueue, ChannelMovesAreNeverDropped)
{
    fillWindow();
    for (int i = 0; i < SendQueue::kMaxModerationWaiting; ++i)
        ASSERT_NE(queue.enqueue(QByteArray("/ban Name") + QByteArray::number(i), LineOrigin::moderation()), 0u);
    EXPECT_EQ(queue.enqueue("/ban Other", LineOrigin::moderation()), 0u) << "ten bans wait";
    EXPECT_NE(queue.enqueue("/join Elsewhere", LineOrigin::channelMove()), 0u);
    runTo(now + 120000);
    EXPECT_TRUE(sent.contains("/join Elsewhere"));
    EXPECT_NE(queue.enqueue("/join Trivia", LineOrigin::channelMove()), 0u);
    EXPECT_NE(queue.enqueue("/join Elsewhere", LineOrigin::channelMove()), 0u) << "back again at once";
    runTo(now + 60000);
    EXPECT_EQ(sent.count("/join Elsewhere"), 2);
}

// An asker who asks faster than the replies go costs the others one line:
// the second of their questions waits for everyone's first, a fourth is
// dropped, and two askers whose replies say the same hear it once.
TEST_F(OriginQueue, RepliesGoRoundByRoundAndEqualOnesOnce)
{
    fillWindow();
    QList<quint64> sam;
    for (const char *ask : {"!score a", "!score b", "!score c"})
        sam << queue.enqueue(QByteArray("Sam ") + ask, LineOrigin::replyTo("Sam", ask));
    EXPECT_FALSE(sam.contains(0u));
    EXPECT_EQ(queue.enqueue("Sam !score d", LineOrigin::replyTo("Sam", "!score d")), 0u);
    for (const char *user : {"Ann", "Bob"})
        ASSERT_NE(queue.enqueue(QByteArray("for ") + user, LineOrigin::replyTo(user, "!score")), 0u);
    const quint64 cy = queue.enqueue("Top: Ann, Bob", LineOrigin::replyTo("Cy", "!top"));
    const quint64 di = queue.enqueue("Top: Ann, Bob", LineOrigin::replyTo("Di", "!top"));
    ASSERT_NE(di, 0u);
    runTo(120000);
    EXPECT_EQ(sent.mid(4), (QStringList{"Sam !score a", "for Ann", "for Bob", "Top: Ann, Bob", "Sam !score b",
                                        "Sam !score c"}));
    EXPECT_TRUE(left.contains(cy) && left.contains(di));
}

// A reply is never said after a minute's wait: behind more than a minute of
// the game's lines it is dropped, and that is told.
TEST_F(OriginQueue, AReplyThatWaitedAMinuteIsDropped)
{
    fillWindow();
    const quint64 reply = queue.enqueue("for Bob", LineOrigin::replyTo("Bob"));
    // The operator's lines go before everything else, however long a reply
    // has waited.
    for (int i = 0; i < 48; ++i)
        queue.enqueue(QByteArray("line ") + QByteArray::number(i), LineOrigin::operatorLine());
    ASSERT_GT(queue.waitingMs(), SendQueue::kOldestReplyMs);
    runTo(120000);
    EXPECT_FALSE(sent.contains("for Bob"));
    EXPECT_FALSE(left.contains(reply));
    EXPECT_EQ(backlogNotices, 1);
    EXPECT_EQ(queue.pending(), 0);
}

// Score replies that wait together leave as one line of the ScoreList
// template, filled as far as the room allows and never past the longest
// line, whatever the askers' names turn into on the way out.
TEST(ListedReplies, ShareLinesThatFitTheQuotaAndAnswerEveryAsker)
{
    const struct
    {
        const char *name;
        ChatEncoding encoding;
        QString listTemplate;
        QStringList askers;
        bool shared;
    } cases[] = {
        {"names of ten letters", ChatEncoding::Utf8, "Scores: *list*",
         {"Asker00001", "Asker00002", "Asker00003", "Asker00004", "Asker00005", "Asker00006"}, true},
        {"names of fifteen characters of two bytes each", ChatEncoding::Utf8, "Scores: *list*",
         {QString(15, QChar(0xE5)), QString(15, QChar(0xE9)), QString(15, QChar(0xF1)), QString(15, QChar(0xFC)),
          QString(15, QChar(0xF8)), QString(15, QChar(0xE7))},
         true},
        {"a list that starts with a name that reads as a command", ChatEncoding::Windows1252, "*list*",
         {"\uFF0Fban erin", "\u2044ban erin", "\u2215kick x", "\u0141\u00F3d\u017A", "Zo\u00EB"}, true},
        {"a template without its list keeps every reply on its own line", ChatEncoding::Utf8, "Scores:",
         {"Ann", "Bob", "Cy"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = 0;
        SendQueue queue;
        queue.setClock([&now] { return now; });
        queue.setEncoding(c.encoding);
        QList<QByteArray> sent;
        QList<quint64> left;
        QObject::connect(&queue, &SendQueue::lineReady, [&](const QByteArray &line, const LineOrigin &) { sent << line; });
        QObject::connect(&queue, &SendQueue::lineLeft, [&](quint64 ticket) { left << ticket; });
        queue.enqueue({"a", "b", "c", "d"}, LineOrigin::operatorLine());
        QList<quint64> tickets;
        for (const QString &user : c.askers) {
            const LineOrigin origin = LineOrigin::replyTo(user, "!score").listedAs(user + " 3", c.listTemplate);
            tickets << queue.enqueueText(user + " has 3 points.", origin);
        }
        while (queue.pending() > 0 && now < 120000) {
            now = qMax(now, queue.nextDue());
            queue.pump();
        }
        const QList<QByteArray> replies = sent.mid(4);
        for (const QByteArray &line : replies) {
            EXPECT_LE(line.size(), queue.limits().longestLine());
            EXPECT_LE(queue.limits().cost(line), queue.limits().units);
            EXPECT_FALSE(IsServerCommand(line));
        }
        for (const QString &user : c.askers) {
            const QByteArray shown = c.encoding.encode(user);
            EXPECT_TRUE(std::any_of(replies.begin(), replies.end(), [&](const QByteArray &l) { return l.contains(shown); }))
                << user.toStdString();
        }
        for (quint64 ticket : tickets)
            EXPECT_TRUE(ticket != 0 && left.contains(ticket));
        if (c.shared)
            EXPECT_LT(replies.size(), c.askers.size());
        else
            EXPECT_EQ(replies.size(), c.askers.size());
    }
}

// A server with a stricter quota, told by FloodUnits: no piece of a long line
// costs more than the queue may spend, and the server refuses none.
TEST(FloodLimitsTest, TheCutterAndTheQueueFollowTheSameLimits)
{
    FloodRule strict;
    strict.quotaLines = 3;
    FloodLimits limits;
    limits.units = strict.quotaLines - 1;
    EXPECT_EQ(limits.longestLine(), 80);
    const QString text = words(60) + QStringLiteral(" /me ") + words(20);
    const SplitResult split = splitOutgoing(text, limits);
    ASSERT_GT(split.lines.size(), 4);
    qint64 now = 0;
    SendQueue queue;
    queue.setClock([&] { return now; });
    queue.setLimits(limits);
    FloodLedger server(strict);
    int refused = 0;
    QObject::connect(&queue, &SendQueue::lineReady, [&](const QByteArray &line) {
        EXPECT_LE(line.size(), 80);
        refused += server.charge(now, line) == FloodLedger::Verdict::Accepted ? 0 : 1;
    });
    QList<QByteArray> pieces;
    for (const QString &line : split.lines)
        pieces << line.toUtf8();
    queue.enqueue(pieces, LineOrigin::game());
    for (int guard = 0; guard < 100 && queue.pending() > 0; ++guard) {
        now = qMax(now, queue.nextDue());
        queue.pump();
    }
    EXPECT_EQ(queue.pending(), 0);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(splitOutgoing(QStringLiteral("/me ") + words(20), limits).lines.first().toUtf8().size() <= 40, true)
        << "an emote is charged twice";
}

// Lines in flight: the server shows it has read each one (the connection
// learns it from the answer to a request sent right behind it).
class FlightQueue : public ::testing::Test
{
protected:
    FlightQueue()
    {
        queue.setClock([this] { return now; });
        queue.setAwaitsAcknowledgement(true);
        QObject::connect(&queue, &SendQueue::lineReady,
                         [this](const QByteArray &line, const LineOrigin &) { sent.push_back({now, line}); });
        QObject::connect(&queue, &SendQueue::lineLeft, [this](quint64 ticket) { left << ticket; });
        QObject::connect(&queue, &SendQueue::lineRefused, [this](const QString &why) { refusals << why; });
    }
    void runTo(qint64 end)
    {
        while (queue.pending() > 0 && queue.nextDue() <= end) {
            now = qMax(now, queue.nextDue());
            queue.pump();
        }
        now = qMax(now, end);
    }
    qint64 now = 10'000;
    SendQueue queue;
    std::vector<std::pair<qint64, QByteArray>> sent;
    QList<quint64> left;
    QStringList refusals;
};

// A server that stops reading for a minute and then reads everything at
// once takes what the bot wrote meanwhile as a flood; unless no more than
// the quota waits unread.
TEST_F(FlightQueue, LinesAServerHoldsUnreadNeverReachItAsAFlood)
{
    for (int i = 0; i < 12; ++i)
        queue.enqueue(QByteArray("line ") + QByteArray::number(i), LineOrigin::game());
    runTo(70'000);
    ASSERT_EQ(sent.size(), size_t(FloodLimits{}.units)) << "no more than the quota leaves unread";

    // It wakes, and reads them in one go; from then on it reads at once.
    FloodLedger server{FloodRule{}};
    for (const auto &line : sent)
        EXPECT_EQ(server.charge(now, line.second), FloodLedger::Verdict::Accepted);
    const size_t unread = sent.size();
    for (size_t i = 0; i < unread; ++i)
        queue.acknowledge();
    for (int guard = 0; guard < 100 && sent.size() < 12; ++guard) {
        const size_t before = sent.size();
        runTo(queue.nextDue());
        for (size_t i = before; i < sent.size(); ++i) {
            EXPECT_EQ(server.charge(sent[i].first, sent[i].second), FloodLedger::Verdict::Accepted)
                << "line " << i << " at " << sent[i].first;
            queue.acknowledge();
        }
    }
    EXPECT_EQ(sent.size(), 12u);
}

TEST_F(FlightQueue, ALineReadLateCountsFromWhenItWasRead)
{
    queue.enqueue({"a", "b", "c", "d"}, LineOrigin::operatorLine());
    queue.enqueue("e", LineOrigin::operatorLine());
    ASSERT_EQ(sent.size(), 4u);
    runTo(13'000);
    for (int i = 0; i < 4; ++i)
        queue.acknowledge(); // read three seconds after they left
    runTo(60'000);
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[4].first, 13'000 + FloodLimits{}.spanMs());
}

TEST_F(FlightQueue, RefusedLinesGoAgainInTheirOrderOnceTheFlightHasLanded)
{
    const quint64 first = queue.enqueue("first", LineOrigin::game());
    queue.enqueue("second", LineOrigin::game());
    queue.enqueue("third", LineOrigin::game());
    ASSERT_EQ(sent.size(), 3u);
    ASSERT_TRUE(queue.refuseInFlight()); // "first"
    queue.enqueue("fourth", LineOrigin::game());
    EXPECT_EQ(sent.size(), 3u) << "nothing leaves while the server's answers are on their way";
    queue.acknowledge();
    ASSERT_TRUE(queue.refuseInFlight()); // "second"
    queue.acknowledge();
    EXPECT_EQ(sent.size(), 3u);
    queue.acknowledge(); // "third" was taken
    runTo(30'000);
    QList<QByteArray> order;
    for (const auto &line : sent)
        order << line.second;
    EXPECT_EQ(order, (QList<QByteArray>{"first", "second", "third", "first", "second", "fourth"}));
    // The server counted more than the queue did: a whole window passes first.
    EXPECT_EQ(sent[3].first, 10'000 + FloodLimits{}.spanMs());
    EXPECT_EQ(left.count(first), 0) << "gone only once the server has read it";
    queue.acknowledge();
    EXPECT_EQ(left.count(first), 1);

    // Refused again and again, a line goes four times in all, and is then
    // dropped, with a word in the log.
    queue.acknowledge();
    ASSERT_EQ(queue.inFlight(), 1); // "fourth"
    for (int tries = 1; tries <= SendQueue::kMostResends + 1; ++tries) {
        EXPECT_TRUE(queue.unsettled());
        ASSERT_TRUE(queue.refuseInFlight());
        queue.acknowledge();
        runTo(now + 10'000);
    }
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const auto &s) { return s.second == "fourth"; }),
              SendQueue::kMostResends + 1);
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals.first().contains(QLatin1String("4 times")));
    EXPECT_FALSE(queue.unsettled());
    EXPECT_FALSE(queue.refuseInFlight()) << "nothing in flight is left to refuse";
}

// A piece said again is the piece as it first went: a player's "／" that
// the code page turned into "/", at the start of a line or of the piece a
// cut left, stays talk behind its guard.
TEST_F(FlightQueue, APieceSaidAgainIsStillNeverACommand)
{
    queue.setEncoding(ChatEncoding::Windows1252);
    queue.enqueueText(QStringLiteral("\uFF0Fban erin has 0 points."), LineOrigin::replyTo("erin"));
    queue.enqueueText(QString(156, QLatin1Char('x')) + QStringLiteral(" \uFF0Fkick mona now"), LineOrigin::game());
    // Every piece is refused the first time it goes, and taken the second.
    QList<QByteArray> first, again;
    size_t landed = 0;
    for (int round = 0; round < 20 && (queue.pending() > 0 || queue.inFlight() > 0); ++round) {
        for (; landed < sent.size(); ++landed) {
            const QByteArray piece = sent[landed].second;
            if (!first.contains(piece)) {
                first << piece;
                queue.refuseInFlight();
            } else {
                again << piece;
            }
            queue.acknowledge();
        }
        runTo(now + 7000);
    }
    ASSERT_EQ(first.size(), 3);
    // In the order of their classes again: the game's piece first.
    std::sort(first.begin(), first.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, first);
    for (const auto &line : sent)
        EXPECT_FALSE(IsServerCommand(line.second)) << line.second.constData();
    EXPECT_TRUE(first.contains("'/ban erin has 0 points."));
    EXPECT_TRUE(first.contains("'/kick mona now")) << "the cut left \"/kick\" at the start of a piece";
}

// The game takes a line back while its piece is on its way: a question
// crossed by the stop, a hint crossed by the winning answer. The server then
// refuses that piece for its quota: it is over, never said again, and the
// server's answers still land on the lines they are for, the one behind it
// said again in its turn when it was refused too.
struct CrossedWithdrawal
{
    const char *name;
    QByteArray taken;
    QByteArray behind;
    bool behindRefused;
};

void PrintTo(const CrossedWithdrawal &c, std::ostream *os)
{
    *os << c.name;
}

class WithdrawnInFlight : public FlightQueue, public ::testing::WithParamInterface<CrossedWithdrawal>
{
};

TEST_P(WithdrawnInFlight, ARefusedPieceTakenBackIsNeverSaidAgain)
{
    const CrossedWithdrawal &c = GetParam();
    const quint64 taken = queue.enqueue(c.taken, LineOrigin::game());
    const quint64 behind = queue.enqueue(c.behind, LineOrigin::game());
    ASSERT_EQ(sent.size(), 2u);
    queue.withdraw(taken);
    EXPECT_FALSE(queue.waiting(taken)) << "over for the game at once";
    EXPECT_TRUE(queue.waiting(behind));

    ASSERT_TRUE(queue.refuseInFlight());
    if (c.behindRefused) {
        ASSERT_TRUE(queue.refuseInFlight());
    }
    const quint64 later = queue.enqueue("later", LineOrigin::game());
    queue.acknowledge();
    EXPECT_TRUE(left.isEmpty()) << "that answer was for the withdrawn piece";
    queue.acknowledge();
    EXPECT_EQ(left, c.behindRefused ? QList<quint64>{} : QList<quint64>{behind});
    // From here on the server reads each piece as it comes.
    for (size_t read = 2; now < 60'000; runTo(now + 1000)) {
        for (; read < sent.size(); ++read)
            queue.acknowledge();
    }

    QList<QByteArray> order;
    for (const auto &line : sent)
        order << line.second;
    QList<QByteArray> expected{c.taken, c.behind};
    if (c.behindRefused)
        expected << c.behind;
    expected << "later";
    EXPECT_EQ(order, expected);
    EXPECT_EQ(left, (QList<quint64>{behind, later}));
    EXPECT_FALSE(queue.unsettled());
}

INSTANTIATE_TEST_SUITE_P(
    Crossings, WithdrawnInFlight,
    ::testing::Values(CrossedWithdrawal{"QuestionCrossedByTheStop", "Q: Which river runs through Cairo?",
                                        "Trivia stopped.", false},
                      CrossedWithdrawal{"HintCrossedByTheCreditBothRefused", "Hint: N___", "Ann got it: Nile", true}),
    [](const auto &info) { return std::string(info.param.name); });

// Nobody waits for a line taken back: not the game, which hears no word of
// it however its piece's way ends, nor the program's end, which waits for
// what is still to be heard.
struct WayEnd
{
    const char *name;
    std::function<void(SendQueue &)> land;
};

void PrintTo(const WayEnd &c, std::ostream *os)
{
    *os << c.name;
}

class TakenBackOnItsWay : public FlightQueue, public ::testing::WithParamInterface<WayEnd>
{
};

TEST_P(TakenBackOnItsWay, IsWaitedForByNobody)
{
    const quint64 taken = queue.enqueue("Hint: N___", LineOrigin::game());
    queue.withdraw(taken);
    EXPECT_EQ(queue.inFlight(), 1) << "it keeps its turn for the server's answer";
    EXPECT_FALSE(queue.unsettled());
    GetParam().land(queue);
    runTo(now + 60'000);
    EXPECT_TRUE(left.isEmpty());
    EXPECT_EQ(queue.inFlight(), 0);
    EXPECT_EQ(sent.size(), 1u) << "said once";
}

INSTANTIATE_TEST_SUITE_P(WayEnds, TakenBackOnItsWay,
                         ::testing::Values(WayEnd{"Read", [](SendQueue &q) { q.acknowledge(); }},
                                           WayEnd{"Refused",
                                                  [](SendQueue &q) {
                                                      q.refuseInFlight();
                                                      q.acknowledge();
                                                  }},
                                           WayEnd{"ReadsNoLongerAwaited",
                                                  [](SendQueue &q) { q.setAwaitsAcknowledgement(false); }}),
                         [](const auto &info) { return std::string(info.param.name); });
