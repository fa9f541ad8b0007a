// Cost of one chat log entry: flat however full the log is, and over a long
// run of consecutive entries with the log emptying itself at 500 lines.
#include "ChatColours.h"
#include "ChatLogView.h"
#include "modAddChat.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace ChatColour;

namespace {

void configure(ChatLogView &view)
{
    view.setTimeLocale(QLocale::c());
    view.setClock([] { return QTime(12, 0, 0); });
    view.resize(445, 412);
    view.show();
}

void addEntry(ChatLogView &view, int n)
{
    AddChat(&view, QStringLiteral("user%1: ").arg(n % 40), kYellow,
            QStringLiteral("a chat line of ordinary length, number %1\r\n").arg(n), kWhite);
}

// Puts the log at `lines` displayed lines. Past the limit the lines arrive
// in one insertion, the way a long wrapped piece jumps over it.
void fillTo(ChatLogView &view, int lines)
{
    view.emptyLog();
    if (lines >= kLogLineLimit) {
        view.insertColoured(QStringLiteral("x\n").repeated(lines - 1), kWhite);
        return;
    }
    for (int n = 0; view.lineCount() < lines; ++n)
        addEntry(view, n);
}

// One entry per iteration with the log held near `fill` lines.
void BM_AddChatAtFill(benchmark::State &state)
{
    const int fill = int(state.range(0));
    ChatLogView view;
    configure(view);
    fillTo(view, fill);
    int n = 0;
    for (auto _ : state) {
        addEntry(view, n++);
        if (n % 8 == 0) {
            state.PauseTiming();
            fillTo(view, fill);
            state.ResumeTiming();
        }
    }
    state.counters["lines"] = fill;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddChatAtFill)->Arg(1)->Arg(120)->Arg(240)->Arg(360)->Arg(480)->Arg(1000)->Arg(2500)->Arg(4500);

// 10,000 consecutive entries, the log emptying itself each time it reaches 500.
void BM_AddChat10000(benchmark::State &state)
{
    ChatLogView view;
    configure(view);
    for (auto _ : state) {
        state.PauseTiming();
        view.emptyLog();
        const int emptiedBefore = view.timesEmptied();
        state.ResumeTiming();
        for (int n = 0; n < 10000; ++n)
            addEntry(view, n);
        state.counters["emptied"] = view.timesEmptied() - emptiedBefore;
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_AddChat10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
