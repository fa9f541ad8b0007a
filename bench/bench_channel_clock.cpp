// The game's timing as the channel hears it, on a virtual clock under
// PvPGN's default quota: the real send queue and the real game, idle and
// with 3, 10 and 30 users each asking for their score every 1.3 s.
//
// Printed per load: the median and the worst deviation of the heard hint
// interval from the hint delay, the longest wait of the Stop line (stops
// given at many moments of a question's cycle), and the lines the server
// refused (must be 0). Goal: deviation under 1.5 s (one quota slot) and Stop
// within 2 s at every load.
#include "ChannelSimulation.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

constexpr int kHintDelayMs = 3000;
constexpr qint64 kPlayMs = 10 * 60 * 1000;
// Stops at moments spread over one question's cycle (asked, three hints,
// time-up, then the pause), each in a run of its own.
constexpr int kStopMoments = 24;

struct Figures
{
    std::vector<qint64> deviations;
    qint64 worstStopMs = 0;
    int refused = 0;
    int replies = 0;
};

std::map<int, Figures> g_figures;

// One long game nobody answers: every question runs to its time-up.
void playAndMeasure(const QString &dir, int askers, Figures &out)
{
    ChannelSimulation sim(dir, 0, 7);
    AskForScores(sim, askers, 100, kPlayMs);
    sim.talk(0, "Alice", "!start trivia");
    sim.runUntil(kPlayMs);
    for (qint64 gap : HintIntervals(sim.heard))
        out.deviations.push_back(gap - kHintDelayMs);
    out.refused += sim.refused();
    out.replies += int(std::count_if(sim.heard.begin(), sim.heard.end(),
                                     [](const ChannelSimulation::Heard &h) { return h.kind == LineOrigin::Reply; }));
}

void stopAndMeasure(const QString &dir, int askers, qint64 stopAt, Figures &out)
{
    ChannelSimulation sim(dir, (stopAt * 7) % 1000, unsigned(stopAt));
    AskForScores(sim, askers, 100, stopAt + 30000);
    sim.talk(0, "Alice", "!start trivia");
    sim.talk(stopAt, "Alice", "!stop");
    sim.runUntil(stopAt + 30000);
    const qint64 heard = sim.heardAt([](const ChannelSimulation::Heard &h) { return h.text == "Trivia stopped."; });
    const bool gameAfter = std::any_of(sim.heard.begin(), sim.heard.end(), [&](const ChannelSimulation::Heard &h) {
        return h.kind == LineOrigin::Game && h.ms > heard;
    });
    out.worstStopMs = std::max(out.worstStopMs, heard < 0 || gameAfter ? qint64(1) << 40 : heard - stopAt);
    out.refused += sim.refused();
}

void BM_ChannelClock(benchmark::State &state)
{
    const int askers = int(state.range(0));
    QTemporaryDir dir;
    WriteBusyChannelFiles(dir.path(), kHintDelayMs);
    Figures figures;
    for (auto _ : state) {
        figures = {};
        playAndMeasure(dir.path(), askers, figures);
        // A question's cycle here: about 5 s to the question, then 4 x 3 s,
        // then 15 s; stops fall all over it, in the second question.
        for (int i = 0; i < kStopMoments; ++i)
            stopAndMeasure(dir.path(), askers, 40000 + i * 1250, figures);
    }
    std::vector<qint64> d = figures.deviations;
    std::sort(d.begin(), d.end());
    state.counters["hints"] = double(d.size());
    state.counters["median_dev_ms"] = d.empty() ? 0 : double(d[d.size() / 2]);
    state.counters["worst_dev_ms"] = d.empty() ? 0 : double(std::max(std::abs(d.front()), std::abs(d.back())));
    state.counters["worst_stop_ms"] = double(figures.worstStopMs);
    state.counters["refused"] = figures.refused;
    state.counters["replies"] = figures.replies;
    g_figures[askers] = figures;
}
BENCHMARK(BM_ChannelClock)->Arg(0)->Arg(3)->Arg(10)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nThe game as the channel hears it (hint delay %d ms, PvPGN default quota, %lld min of play):\n",
                kHintDelayMs, kPlayMs / 60000);
    std::printf("%-8s %8s %16s %16s %16s %10s %10s\n", "askers", "hints", "median dev (ms)", "worst dev (ms)",
                "worst Stop (ms)", "refused", "replies");
    bool met = true;
    for (const auto &[askers, f] : g_figures) {
        std::vector<qint64> d = f.deviations;
        std::sort(d.begin(), d.end());
        const qint64 median = d.empty() ? 0 : d[d.size() / 2];
        const qint64 worst = d.empty() ? 0 : std::max(std::abs(d.front()), std::abs(d.back()));
        std::printf("%-8d %8zu %16lld %16lld %16lld %10d %10d\n", askers, d.size(), median, worst, f.worstStopMs,
                    f.refused, f.replies);
        met = met && worst < 1500 && f.worstStopMs <= 2000 && f.refused == 0;
    }
    std::printf("goal (deviation under 1500 ms, Stop within 2000 ms, nothing refused): %s\n", met ? "met" : "NOT MET");
    return 0;
}
