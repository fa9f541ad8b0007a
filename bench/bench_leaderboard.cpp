// The top command on a score table of 100,000 entries (goal: top 10 in
// under 5 ms median), and what a change of the table costs the request
// after it; the same for "top week" on the week's points of 100,000 players
// in a statistics file that holds their other figures too. The counter
// "rankings" is how often the table was ranked while the unchanged file was
// asked for again and again: 1, the first request (for the week, whose
// first request comes before the timing: 0).
#include "BenchSupport.h"
#include "CommandInterpreter.h"
#include "DataFiles.h"
#include "GameClock.h"
#include "PlayerStats.h"
#include "ScoreTable.h"
#include "modINI.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

constexpr int kEntries = 100000;

class CountingHost : public CommandHost
{
public:
    bool StartTrivia(const QString &) override { return true; }
    Started StartMatch(const QString &, const QString &) override { return Started::Yes; }
    void StopTrivia() override {}
    SkipVote VoteToSkip(const QString &, bool) override { return {}; }
    bool Report(const QString &, const QString &) override { return false; }
    void Send(const QString &text, const LineOrigin &) override
    {
        last = text;
        ++sent;
    }
    QString last;
    int sent = 0;
};

struct Channel
{
    QTemporaryDir dir;
    DataFiles files{dir.path()};
    CountingHost host;
    CommandInterpreter interpreter{files, host};

    Channel()
    {
        QByteArray scores = "[UserScores]\r\n";
        for (int i = 0; i < kEntries; ++i)
            scores += "player" + QByteArray::number(i) + "=" + QByteArray::number((i * 7919) % 3000 - 100) + "\r\n";
        writeOldFile(files.scoresFile(), scores);
        writeOldFile(files.commandsFile(), "[UserAccess]\r\nBob=5\r\n[Commands]\r\ntop=0\r\n");
        writeOldFile(files.configFile(), "[BotSettings]\r\nTrigger=!\r\n[Strings]\r\nTop=Best: *list*\r\n");
    }

    void top() { interpreter.ProcessCommand(QStringLiteral("Bob"), 0, QStringLiteral("!top 10"), 0, 0); }
};

void BM_Top10_Of100000(benchmark::State &state)
{
    Channel channel;
    const quint64 before = TopScoresRankings();
    for (auto _ : state)
        channel.top();
    state.counters["rankings"] = double(TopScoresRankings() - before);
    if (channel.host.sent != state.iterations() || !channel.host.last.startsWith(QStringLiteral("Best: 1. ")))
        state.SkipWithError("no leaderboard was sent");
}
BENCHMARK(BM_Top10_Of100000)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// A correct answer changed the table (not timed); the next request ranks it
// again, once.
void BM_Top10_AfterAScoreChanged(benchmark::State &state)
{
    Channel channel;
    channel.top();
    int score = 3000;
    for (auto _ : state) {
        state.PauseTiming();
        channel.files.setScore(QStringLiteral("player42"), QString::number(++score));
        state.ResumeTiming();
        channel.top();
    }
    if (!channel.host.last.startsWith(QStringLiteral("Best: 1. player42 (")))
        state.SkipWithError("the change was not seen");
}
BENCHMARK(BM_Top10_AfterAScoreChanged)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)
    ->ReportAggregatesOnly(true);

class FixedDay : public GameClock
{
public:
    QDateTime localTime() const override { return QDateTime(QDate(2026, 12, 17), QTime(20, 0)); }
    qint64 steadyMs() const override { return 0; }
};

struct StatsChannel : Channel
{
    FixedDay day;
    CommandInterpreter players{files, host, day};

    StatsChannel()
    {
        QByteArray stats;
        for (const char *section : {"Answers", "BestRun", "Fastest", "Week 2026-W50", "Week 2026-W51", "Month 2026-12"}) {
            stats += QByteArray("[") + section + "]\r\n";
            for (int i = 0; i < kEntries; ++i)
                stats += "player" + QByteArray::number(i) + "=" + QByteArray::number((i * 7919) % 300 + 1) + "\r\n";
        }
        writeOldFile(files.statsFile(), stats);
    }

    void topWeek() { players.ProcessCommand(QStringLiteral("Bob"), 0, QStringLiteral("!top week 10"), 0, 0); }
};

void BM_TopWeek10_Of100000(benchmark::State &state)
{
    StatsChannel channel;
    WriteINI("Commands", "top", "0", channel.files.commandsFile());
    // The first request reads the large file and ranks the week (not timed):
    // what is measured is every request after it, which ranks nothing.
    channel.topWeek();
    const quint64 before = TopScoresRankings();
    for (auto _ : state)
        channel.topWeek();
    state.counters["rankings"] = double(TopScoresRankings() - before);
    if (channel.host.sent != state.iterations() + 1
        || !channel.host.last.startsWith(QStringLiteral("Top this week: 1. ")))
        state.SkipWithError("no week's top was sent");
}
BENCHMARK(BM_TopWeek10_Of100000)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// An answer was recorded (not timed): the next request ranks the week again.
void BM_TopWeek10_AfterAnAnswer(benchmark::State &state)
{
    StatsChannel channel;
    WriteINI("Commands", "top", "0", channel.files.commandsFile());
    PlayerStats stats(channel.files.statsFile());
    channel.topWeek();
    for (auto _ : state) {
        state.PauseTiming();
        stats.recordAnswer(QStringLiteral("player42"), QDate(2026, 12, 17), 1, -1);
        stats.flush();
        state.ResumeTiming();
        channel.topWeek();
    }
    if (!channel.host.last.startsWith(QStringLiteral("Top this week: 1. ")))
        state.SkipWithError("no week's top was sent");
}
BENCHMARK(BM_TopWeek10_AfterAnAnswer)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
