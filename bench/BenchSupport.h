#pragma once
// What the benchmarks share: data files dated as an operator leaves them,
// and the main() of a benchmark that needs Qt's core but no window.
#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

// Data files are normally edited long before they are read: an hour old,
// the profile-file cache trusts them without a second look.
inline void writeOldFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    const struct timespec old{time(nullptr) - 3600, 0};
    const struct timespec times[2] = {old, old};
    utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// QApplication for a benchmark of widgets, on the offscreen platform
// unless another is named.
template <typename Application = QCoreApplication>
int runBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
