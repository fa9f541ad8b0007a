// A burst of channel events reaching the window: 10,000 joins, talk lines
// and leaves sent by the server at once, handled by the real component and
// the real main window with the chat log on.
//
// Reports the longest time the window's event loop was kept from running
// (a 5 ms watchdog timer measures the gaps between its ticks) and the time
// to get through the whole burst.
#include "BnetCodec.h"
#include "BnetTestServer.h"
#include "CleanSlateBot.h"
#include "SecretStore.h"
#include "frmMain.h"
#include "modINI.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

// Measures how long a real window takes to work through one large block of server events, and how
// long its event loop stalls meanwhile. The byte stream is built first, then a window logs on to a
// loopback server, which sends the stream in one call. Waiting spins the event loop, so the
// window, the watchdog and the closing check all take turns in it. Login and encoding stay outside
// the measured time.
constexpr int kEvents = 10000;

// Gives 3334 joins, 3333 talk lines and 3333 leaves, plus one closing line. As 300 is a multiple
// of 3, a name keeps its kind of event: player4 talks at i = 4 and again at i = 304.
QByteArray burst()
{
    QByteArray bytes;
    for (int i = 0; i < kEvents; ++i) {
        bnet::ChatEvent e;
        const QByteArray name = "player" + QByteArray::number(i % 300);
        switch (i % 3) {
        case 0:
            e.eventId = bnet::EID_JOIN;
            e.text = "RATS 0 0 0 0 0 0 0 0 RATS";
            break;
        case 1:
            e.eventId = bnet::EID_TALK;
            e.text = "line number " + QByteArray::number(i) + " of the burst, with some words in it";
            break;
        default:
            e.eventId = bnet::EID_LEAVE;
            break;
        }
        e.username = name;
        bytes += bnet::encode(e);
    }
    // The end marker goes last and its text matches no numbered line, so hearing it means the
    // events before it have come through.
    bnet::ChatEvent last;
    last.eventId = bnet::EID_TALK;
    last.username = "player0";
    last.text = "END OF BURST";
    bytes += bnet::encode(last);
    return bytes;
}

void BM_EventBurst(benchmark::State &state)
{
    QTemporaryDir dir;
    BnetTestServer server;
    server.listen();
    server.setFloodRule(false);
    server.addAccount("BurstBot", "pw");
    MemorySecretStore store;
    frmMain window;
    // The directory comes first: the password entry is named after it, and the settings below go
    // to the config path the window then reports.
    window.setProgramDirectory(dir.path());
    window.setSecretStore(&store);
    store.write(PasswordEntryName(dir.path()), "pw", nullptr);
    const QString config = window.files().configFile();
    WriteINI("BotSettings", "Username", "BurstBot", config);
    WriteINI("BotSettings", "Server", "127.0.0.1:" + QString::number(server.port()), config);
    WriteINI("BotSettings", "HomeChannel", "Burst", config);
    WriteINI("Strings", "Connect", "", config);
    window.show();
    window.mnuConnectItem_Click();
    if (!QTest::qWaitFor([&] { return window.lblChannel->text() == "Burst"; }, 10000)) {
        state.SkipWithError("could not log on to the loopback server");
        return;
    }
    const QByteArray bytes = burst();

    double worstStallMs = 0, totalMs = 0;
    for (auto _ : state) {
        bool done = false;
        // Connected anew for each iteration and cut at its end, because the lambda holds a
        // reference to the local flag.
        auto connection = QObject::connect(window.CleanSlate, &CleanSlateBot::UserTalk,
                                           [&](const QString &, qint32, const QString &text) {
                                               if (text == QLatin1String("END OF BURST"))
                                                   done = true;
                                           });
        QElapsedTimer clock, sinceTick;
        QTimer watchdog;
        watchdog.setInterval(5);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            // A gap includes the timer's own 5 ms, so an unhindered loop still reads about 5, not
            // 0.
            worstStallMs = std::max(worstStallMs, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        watchdog.start();
        clock.start();
        sinceTick.start();
        server.sendRaw(bytes);
        if (!QTest::qWaitFor([&] { return done; }, 120000))
            state.SkipWithError("the burst did not get through");
        totalMs = clock.nsecsElapsed() / 1e6;
        QObject::disconnect(connection);
        // The library expects seconds: 250 ms is passed as 0.25.
        state.SetIterationTime(totalMs / 1000.0);
    }
    state.counters["worst_stall_ms"] = worstStallMs;
    state.counters["burst_ms"] = totalMs;
    std::printf("burst of %d events: handled in %.0f ms, longest freeze of the window %.1f ms (goal: at most 100 ms)\n",
                kEvents, totalMs, worstStallMs);
}
BENCHMARK(BM_EventBurst)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must precede the QApplication, which picks its platform when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
