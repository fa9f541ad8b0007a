// Timing of the outgoing-line path: cutting long lines and the flood
// queue's spacing decisions, on a simulated clock. The counter
// "simulated_ms_per_line" is how long a burst takes to leave under the
// default limits: the price of never tripping the server's quota.
// BM_TellQuestionStep is what the game's announcement of a question step
// costs the queue: every line of a set of that many questions is measured,
// none dear enough to end the search early.
#include "BenchSupport.h"
#include "SendQueue.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

void BM_SplitLongLine(benchmark::State &state)
{
    QStringList words;
    for (int i = 0; i < state.range(0) / 6; ++i)
        words << QStringLiteral("word%1").arg(i % 10);
    const QString text = words.join(QLatin1Char(' '));
    for (auto _ : state)
        benchmark::DoNotOptimize(splitOutgoing(text));
}
BENCHMARK(BM_SplitLongLine)->Arg(160)->Arg(1000)->Arg(4000);

void BM_DrainBurst(benchmark::State &state)
{
    const int lines = int(state.range(0));
    qint64 simulated = 0;
    for (auto _ : state) {
        qint64 now = 0;
        SendQueue queue;
        queue.setClock([&now] { return now; });
        int sent = 0;
        QObject::connect(&queue, &SendQueue::lineReady, [&sent](const QByteArray &) { ++sent; });
        for (int i = 0; i < lines; ++i)
            queue.enqueue(QByteArray(10 + (i * 13) % 150, 'x'));
        while (queue.pending() > 0) {
            now = qMax(now, queue.nextDue());
            queue.pump();
        }
        benchmark::DoNotOptimize(sent);
        simulated = now;
    }
    state.counters["simulated_ms_per_line"] = double(simulated) / lines;
}
BENCHMARK(BM_DrainBurst)->Arg(20)->Arg(200);

void BM_TellQuestionStep(benchmark::State &state)
{
    QStringList lines;
    for (int i = 0; i < state.range(0); ++i)
        lines << QStringLiteral("Q: Which of these is question number %1 of the set?").arg(i);
    SendQueue queue;
    for (auto _ : state) {
        // A list of its own each time: the same one told again is not measured again.
        QStringList told = lines;
        told.detach();
        queue.setGameRunning(true, 15000, 15000, told);
    }
}
BENCHMARK(BM_TellQuestionStep)->Arg(100)->Arg(5000)->Arg(32767)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
