// The leaderboard page from a score table of 100,000 players with their
// statistics (goal: read, ranked and written in under 1 s), each time just
// after the files changed on disk, so that all of them is read.
#include "BenchPlayers.h"
#include "BenchSupport.h"
#include "DataFiles.h"
#include "LeaderboardPage.h"

#include <QTemporaryDir>

namespace {

constexpr int kPlayers = 100000;

void BM_ExportPage_100000(benchmark::State &state)
{
    QTemporaryDir dir;
    const DataFiles files(dir.path());
    const QByteArray scores = scoreTable(kPlayers);
    const QByteArray stats = playerStats(kPlayers);
    const QString site = dir.filePath(QStringLiteral("site"));
    int round = 0;
    for (auto _ : state) {
        // Files that changed since they were last read, as after a game.
        state.PauseTiming();
        const QByteArray mark = "; " + QByteArray(++round, 'x') + "\r\n";
        writeOldFile(files.scoresFile(), scores + mark);
        writeOldFile(files.statsFile(), stats + mark);
        state.ResumeTiming();
        QString error;
        if (!ExportLeaderboard(files, site, QDateTime::currentDateTime(), &error))
            state.SkipWithError(qPrintable(error));
    }
}
BENCHMARK(BM_ExportPage_100000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
