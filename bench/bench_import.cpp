// Importing a question collection of 100,000 entries (goal: under 2 s):
// read, decoded, split, checked, and the set written in one atomic write.
// A set holds at most 32,767 questions, so the rest of such a collection is
// reported entry by entry; the last benchmark writes a full 100,000-entry
// file through the same whole-file writer to show it needs no such limit.
#include "BenchSupport.h"
#include "QuestionImport.h"
#include "modINI.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr int kEntries = 100000;

QByteArray csvCollection()
{
    QByteArray csv = "question,answer\r\n";
    for (int i = 1; i <= kEntries; ++i)
        csv += "\"Which number, written \"\"" + QByteArray::number(i) + "\"\", comes next?\",Number "
               + QByteArray::number(i + 1) + "\r\n";
    return csv;
}

QByteArray starCollection()
{
    QByteArray lines;
    for (int i = 1; i <= kEntries; ++i)
        lines += "Which number comes after " + QByteArray::number(i) + "?*" + QByteArray::number(i + 1) + "\r\n";
    return lines;
}

void import(benchmark::State &state, const QByteArray &collection)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("collection.txt"));
    writeOldFile(input, collection);
    QString out, err;
    int code = -1;
    for (auto _ : state) {
        out.clear();
        err.clear();
        QTextStream o(&out), e(&err);
        code = ImportQuestions({input, QStringLiteral("big"), dir.path(), true}, o, e);
    }
    if (code != kImportDone || !out.startsWith(QStringLiteral("32767 questions imported")))
        state.SkipWithError("the import failed");
}

void BM_Import_Csv100000(benchmark::State &state) { import(state, csvCollection()); }
void BM_Import_StarLines100000(benchmark::State &state) { import(state, starCollection()); }
BENCHMARK(BM_Import_Csv100000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Import_StarLines100000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_WriteFile_100000Questions(benchmark::State &state)
{
    QTemporaryDir dir;
    modINI::Section set{QStringLiteral("Questions"), {}};
    set.entries.append({QStringLiteral("Questions"), QString::number(kEntries)});
    for (int i = 1; i <= kEntries; ++i) {
        set.entries.append({QStringLiteral("Question%1").arg(i), QStringLiteral("Which number comes after %1?").arg(i)});
        set.entries.append({QStringLiteral("Answer%1").arg(i), QString::number(i + 1)});
    }
    const QString file = dir.filePath(QStringLiteral("big.dat"));
    for (auto _ : state)
        if (!modINI::writeFile({set}, file))
            state.SkipWithError("the write failed");
}
BENCHMARK(BM_WriteFile_100000Questions)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
