/*
 * Builds one statistics file of about 7.8 MB in a temporary directory and prints mean times for
 * modINI reads and edits, PlayerStats calls and plain file writes. The cases run in sequence on
 * that same file, so each starts from what the earlier ones left in it; the two raw writes put the
 * same bytes into files of their own, as a baseline.
 */
#include "../BenchSupport.h"
#include "PlayerStats.h"
#include "modINI.h"
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QDate>
#include <QThread>
#include <QTemporaryFile>
#include <cstdio>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.path() + "/stats.ini";
    QByteArray stats;
    const char *totals[] = {"Answers", "BestRun", "Fastest"};
    for (int t = 0; t < 3; ++t) {
        stats += QByteArray("[") + totals[t] + "]\r\n";
        for (int i = 0; i < 100000; ++i)
            stats += "player" + QByteArray::number(i) + "=" + QByteArray::number(1 + i % 500) + "\r\n";
    }
    for (int p = 0; p < 24; ++p) {
        stats += "[Period " + QByteArray::number(p) + "]\r\n";
        // i * 7 reaches at most 52493, so the 7,500 names differ; player7 is among them, player5
        // is not.
        for (int i = 0; i < 7500; ++i)
            stats += "player" + QByteArray::number(i * 7 % 100000) + "=" + QByteArray::number(1 + i % 40) + "\r\n";
    }
    writeOldFile(path, stats);
    ::sync();
    std::printf("size %lld\n", (long long)stats.size());
    // Whatever f does counts in the mean over 20 rounds, its sleeps and printing too.
    auto time = [&](const char *what, auto f) {
        QElapsedTimer t; t.start();
        const int n = 20;
        for (int i = 0; i < n; ++i) f(i);
        std::printf("%-40s %8.3f ms\n", what, t.nsecsElapsed() / 1e6 / n);
    };
    time("revision (open)", [&](int) { modINI::revision(path); });
    time("edit no-op", [&](int) { modINI::edit(path, [](modINI::Edit &) {}); });
    time("edit read 5", [&](int) { modINI::edit(path, [](modINI::Edit &e) { for (int k=0;k<5;++k) e.value("Answers", "player5", ""); }); });
    time("edit set 1 unsynced", [&](int i) { modINI::edit(path, [i](modINI::Edit &e) { e.set("Answers", "player5", QString::number(i)); }, modINI::Sync::Unsynced); });
    // Only rounds 0 to 3 edit, so the sleeps alone add 4 * 2500 / 20 = 500 ms to the mean; the
    // inner timer prints each edit without its sleep.
    time("edit set 1 unsynced, 2.5s apart", [&](int i) { if (i > 3) return; QThread::msleep(2500); QElapsedTimer t; t.start(); modINI::edit(path, [i](modINI::Edit &e) { e.set("Answers", "player5", QString::number(i)); }, modINI::Sync::Unsynced); std::printf("  one %.3f\n", t.nsecsElapsed()/1e6);});
    time("edit set 1 synced", [&](int i) { modINI::edit(path, [i](modINI::Edit &e) { e.set("Answers", "player5", QString::number(i)); }, modINI::Sync::Synced); });
    // The first round adds player5 to the two Period sections, later rounds replace its value.
    time("edit set 5 unsynced", [&](int i) { modINI::edit(path, [i](modINI::Edit &e) { for (const char *s : {"Answers","BestRun","Fastest","Period 3","Period 20"}) e.set(s, "player5", QString::number(i)); }, modINI::Sync::Unsynced); });
    time("set then revision (compare)", [&](int i) { WriteINI("Answers", "player5", QString::number(i), path); QElapsedTimer t; t.start(); modINI::revision(path); std::printf("  compare %.3f\n", t.nsecsElapsed()/1e6); });
    time("raw write 7.8MB tmp+rename", [&](int) {
        QTemporaryFile f(path + ".XXXXXX"); f.open(); f.write(stats); f.flush(); f.close();
        // Both names are in one directory, so the rename stays within one file system.
        std::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(dir.path() + "/raw.bin").constData()); f.setAutoRemove(false); });
    time("raw write 7.8MB overwrite in place", [&](int) {
        QFile f(dir.path() + "/raw2.bin"); f.open(QIODevice::WriteOnly); f.write(stats); f.close(); });
    PlayerStats ps(path);
    // No flush is called here, so the mean covers recordAnswer alone.
    time("recordAnswer", [&](int i) { ps.recordAnswer("player7", QDate(2026,12,17), 1000+i, 100-i); });
    time("WriteINI scores-like", [&](int i) { WriteINI("Answers", "player5", QString::number(i), path); });
    return 0;
}
