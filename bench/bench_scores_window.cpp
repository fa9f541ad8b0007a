// The Scores window on a score table of 100,000 players with their
// statistics (goal: open, shown and painted, in under 1 s): just after the
// files changed on disk, so that all of them is read, and once the running
// bot has read them.
#include "BenchPlayers.h"
#include "BenchSupport.h"
#include "DataFiles.h"
#include "Standings.h"
#include "frmScores.h"

#include <QApplication>
#include <QTableView>
#include <QTemporaryDir>

namespace {

constexpr int kPlayers = 100000;

// Argument 1: the files changed just before each opening (the first
// opening in a run); 0: the running bot has read them already.
void BM_ScoresWindow_Open100000(benchmark::State &state)
{
    const bool changed = state.range(0) != 0;
    QTemporaryDir dir;
    const DataFiles files(dir.path());
    const QByteArray scores = scoreTable(kPlayers);
    const QByteArray stats = playerStats(kPlayers);
    auto writeFiles = [&](int round) {
        const QByteArray mark = "; " + QByteArray(round, 'x') + "\r\n";
        writeOldFile(files.scoresFile(), scores + mark);
        writeOldFile(files.statsFile(), stats + mark);
    };
    writeFiles(0);
    // Read once, as the running bot reads them for its game and commands.
    LoadStandings(files);
    int round = 0;
    for (auto _ : state) {
        if (changed) {
            state.PauseTiming();
            writeFiles(++round);
            state.ResumeTiming();
        }
        frmScores window(files);
        window.show();
        window.tblScores->viewport()->repaint();
        QCoreApplication::processEvents();
        if (window.model()->rowCount() != kPlayers)
            state.SkipWithError("not every player is listed");
    }
}
BENCHMARK(BM_ScoresWindow_Open100000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

// The open window after the game wrote a point (goal: under 1 s, as the
// opening): the score table is read again and shown in the order chosen.
void BM_ScoresWindow_RefreshAfterAPoint100000(benchmark::State &state)
{
    QTemporaryDir dir;
    const DataFiles files(dir.path());
    writeOldFile(files.scoresFile(), scoreTable(kPlayers));
    writeOldFile(files.statsFile(), playerStats(kPlayers));
    frmScores window(files);
    window.show();
    QCoreApplication::processEvents();
    int score = 0;
    for (auto _ : state) {
        state.PauseTiming();
        files.setScore(QStringLiteral("player42"), QString::number(++score % 30000));
        state.ResumeTiming();
        window.refresh();
        window.tblScores->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    if (window.model()->rowCount() != kPlayers)
        state.SkipWithError("not every player is listed");
}
BENCHMARK(BM_ScoresWindow_RefreshAfterAPoint100000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QApplication>(argc, argv);
}
