#include "SendQueue.h"

#include <QStringDecoder>
#include <gtest/gtest.h>

#include <deque>

namespace {

int bytes(const QString &s) { return int(s.toUtf8().size()); }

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
        int limit;
    };
    const Case cases[] = {
        {"plain text", words(80), QString(), 160},
        {"whisper", QStringLiteral("/w Bob ") + words(60), QStringLiteral("/w Bob "), 160},
        {"whisper spelt /msg", QStringLiteral("/msg Bob ") + words(60), QStringLiteral("/msg Bob "), 160},
        {"whisper spelt /whisper", QStringLiteral("/whisper Bob ") + words(60), QStringLiteral("/whisper Bob "), 160},
        {"emote, charged twice", QStringLiteral("/me ") + words(30), QStringLiteral("/me "), 80},
        {"one long word", QString(400, QLatin1Char('x')), QString(), 160},
        {"multi-byte text without blanks", QString(150, QChar(0x00E9)), QString(), 160},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SplitResult r = splitOutgoing(c.text);
        ASSERT_TRUE(r.error.isEmpty());
        ASSERT_GT(r.lines.size(), 1);
        QString rebuilt;
        for (const QString &line : r.lines) {
            EXPECT_LE(bytes(line), c.limit) << qPrintable(line);
            ASSERT_TRUE(line.startsWith(c.prefix)) << qPrintable(line);
            QStringDecoder utf8(QStringDecoder::Utf8);
            utf8.decode(line.toUtf8());
            EXPECT_FALSE(utf8.hasError());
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
}

TEST(SplitOutgoing, LineCostFollowsTheServerRule)
{
    EXPECT_EQ(lineCost("", 40), 1);
    EXPECT_EQ(lineCost(QByteArray(40, 'x'), 40), 1);
    EXPECT_EQ(lineCost(QByteArray(41, 'x'), 40), 2);
    EXPECT_EQ(lineCost(QByteArray(160, 'x'), 40), 4);
    EXPECT_EQ(lineCost("/me waves", 40), 2);
}

// The server's flood rule as PvPGN counts it: whole seconds, units expire
// `seconds` later (or, stricter, one second after that).
class ServerQuota
{
public:
    explicit ServerQuota(bool strict) : m_strict(strict) {}
    // false when the server would refuse the line
    bool accept(qint64 ms, const QByteArray &line)
    {
        const qint64 second = ms / 1000;
        while (!m_units.empty()
               && (m_strict ? second - m_units.front().first > 5 : second - m_units.front().first >= 5))
            m_units.pop_front();
        m_units.emplace_back(second, lineCost(line, 40));
        int total = 0;
        for (const auto &u : m_units)
            total += u.second;
        return total < 5;
    }

private:
    bool m_strict;
    std::deque<std::pair<qint64, int>> m_units;
};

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
    const int lengths[] = {1, 5, 40, 41, 80, 160, 3, 3, 3, 3, 120, 2, 39, 81, 1, 1, 1, 1, 160, 7};
    for (int len : lengths)
        queue.enqueue(QByteArray(len, 'x'));
    queue.enqueue("/me waves");
    drain();

    ASSERT_EQ(sent.size(), std::size(lengths) + 1);
    ServerQuota server(GetParam());
    for (size_t i = 0; i < sent.size(); ++i) {
        if (i < std::size(lengths)) {
            EXPECT_EQ(sent[i].second.size(), lengths[i]) << "order kept";
        }
        EXPECT_TRUE(server.accept(sent[i].first, sent[i].second)) << "line " << i << " at " << sent[i].first;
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
