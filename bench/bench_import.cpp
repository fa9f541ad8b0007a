// Importing a question collection of 100,000 entries (goal: under 2 s):
// read, decoded, split, checked, and the set written in one atomic write.
// A set holds at most 32,767 questions, so the rest of such a collection is
// reported entry by entry; the last benchmark writes a full 100,000-entry
// file through the same whole-file writer to show it needs no such limit.
//
// A word list made into a scramble set: 500,000 words (goal: under 2 s),
// and lists of 2 million lines, of words or of junk (binary bytes, 10 KB
// lines), which must end in seconds whichever way they are read.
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

// Five or more letters a to z for each number, all different.
QByteArray wordOf(int number)
{
    QByteArray word(5, 'a');
    for (int i = 4; i >= 0; --i, number /= 26)
        word[i] = char('a' + number % 26);
    while (number > 0) {
        word += char('a' + number % 26);
        number /= 26;
    }
    return word;
}

// Like a dictionary's list: mostly words the set takes, some names and
// possessives it does not.
QByteArray wordList(int words)
{
    QByteArray list;
    list.reserve(qsizetype(words) * 9);
    for (int i = 0; i < words; ++i) {
        QByteArray word = wordOf(i);
        if (i % 5 == 1)
            word[0] = char(word[0] - 'a' + 'A');
        if (i % 7 == 2)
            word += "'s";
        list += word + '\n';
    }
    return list;
}

// What a word list must not be, and may be: lines of binary bytes, lines of
// 10 KB and short lines, 2 million in all.
QByteArray junkList()
{
    constexpr int kLines = 2000000;
    QByteArray list;
    for (int i = 0; i < kLines; ++i) {
        if (i % 100000 == 0)
            list += QByteArray(10240, char('a' + i % 26)) + '\n';
        else if (i % 2 == 0)
            list += QByteArray::number(i * 2654435761u, 16).toUpper() + "\x01\xFF\xFE*\x80\n";
        else
            list += wordOf(i) + '\n';
    }
    return list;
}

void import(benchmark::State &state, const QByteArray &collection, ImportAs as = ImportAs::Questions,
            const char *expected = "32767 questions imported")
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
        code = ImportQuestions({input, QStringLiteral("big"), dir.path(), true, as}, o, e);
    }
    if (code != kImportDone || !out.startsWith(QLatin1String(expected)))
        state.SkipWithError("the import failed");
    state.SetLabel(out.trimmed().toStdString());
}

void BM_Import_Csv100000(benchmark::State &state) { import(state, csvCollection()); }
void BM_Import_StarLines100000(benchmark::State &state) { import(state, starCollection()); }
BENCHMARK(BM_Import_Csv100000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Import_StarLines100000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_Import_WordList500000(benchmark::State &state) { import(state, wordList(500000), ImportAs::Scramble); }
void BM_Import_WordList2000000(benchmark::State &state) { import(state, wordList(2000000), ImportAs::Scramble); }
void BM_Import_Junk2000000Lines(benchmark::State &state) { import(state, junkList(), ImportAs::Scramble); }
// The same junk read as a collection: every line is reported on its own.
void BM_Import_Junk2000000LinesAsCollection(benchmark::State &state)
{
    import(state, junkList(), ImportAs::Questions, "32767 questions imported");
}
BENCHMARK(BM_Import_WordList500000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Import_WordList2000000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Import_Junk2000000Lines)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Import_Junk2000000LinesAsCollection)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)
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
