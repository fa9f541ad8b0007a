// The answer test of a lenient set (goal: a chat line in under 20 µs) for
// an answer with three alternatives, against lines that miss, nearly match
// or match, in ASCII and beyond, two lines of 200 characters (plain words,
// and the costliest: number words, grouped digits, accents, apostrophes),
// and the first line of a new question, which prepares the answer too. The
// exact test is the yardstick. A word with a letter that goes to Latin (ł,
// Cyrillic, Greek) is ICU's to transliterate, at some 0.4 µs a character:
// a line of 200 such characters takes several times the goal, which a
// channel's pace of lines still leaves far from mattering.
#include "AnswerMatch.h"
#include "BenchSupport.h"
#include "ChatEncoding.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

const QString kAnswer = QStringLiteral("Leonardo da Vinci | Da Vinci | Leonardo di ser Piero");
const ChatEncoding kChannel = ChatEncoding::Windows1252;

void lines(benchmark::State &state, MatchMode mode, const QString &line, bool counts)
{
    AnswerMatcher matcher;
    matcher.matches(kAnswer, mode, QString(), kChannel);  // the question is open: its answer is prepared
    for (auto _ : state)
        benchmark::DoNotOptimize(matcher.matches(kAnswer, mode, line, kChannel));
    if (matcher.matches(kAnswer, mode, line, kChannel) != counts)
        state.SkipWithError("the line was judged wrongly");
}

void BM_Lenient_Miss(benchmark::State &s) { lines(s, MatchMode::Lenient, "is it picasso or michelangelo?", false); }
void BM_Lenient_Typo(benchmark::State &s) { lines(s, MatchMode::Lenient, "leonadro da vinci", true); }
void BM_Lenient_Accents(benchmark::State &s)
{
    lines(s, MatchMode::Lenient, QStringLiteral("L\u00e9onard de Vinci, s\u00fbrement"), false);
}
void BM_Lenient_LongLine(benchmark::State &s)
{
    const QString line = QStringLiteral("I really think that it has to be ").repeated(6) + QStringLiteral("da");
    lines(s, MatchMode::Lenient, line, false);
}
void BM_Lenient_LongLineOfNumbers(benchmark::State &s)
{
    const QString line = QStringLiteral("Twenty-one, one hundred and five or 10 000? L\u00e9onard's "
                                        "two thousand & forty two \u00e9tudes, nine hundred ninety-nine "
                                        "thousand, 1,000,000 d\u00e9j\u00e0 vu, seventy seven ")
                             .repeated(2)
                             .left(200);
    lines(s, MatchMode::Lenient, line, false);
}
void BM_Lenient_Cyrillic(benchmark::State &s)
{
    lines(s, MatchMode::Lenient,
          QStringLiteral("\u041b\u0435\u043e\u043d\u0430\u0440\u0434\u043e \u0434\u0430 "
                         "\u0412\u0438\u043d\u0447\u0438"),
          false);  // "Vinchi": a short word has no typo
}
void BM_Lenient_LongLineInCyrillic(benchmark::State &s)
{
    const QString line = QStringLiteral("\u042d\u0442\u043e \u043d\u0435 \u041f\u0438\u043a\u0430\u0441\u0441\u043e, "
                                        "\u0430 \u0412\u0430\u043b\u0435\u043d\u0441\u0430 \u0438\u043b\u0438 "
                                        "\u0141\u00f3d\u017a? ")
                             .repeated(8)
                             .left(200);
    lines(s, MatchMode::Lenient, line, false);
}
void BM_Exact_Miss(benchmark::State &s) { lines(s, MatchMode::Exact, "is it picasso or michelangelo?", false); }
BENCHMARK(BM_Lenient_Miss)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lenient_Typo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lenient_Accents)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lenient_LongLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lenient_LongLineOfNumbers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lenient_Cyrillic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lenient_LongLineInCyrillic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Exact_Miss)->Unit(benchmark::kMicrosecond);

// A new question each time: its alternatives are normalised before the line.
void BM_Lenient_FirstLineOfAQuestion(benchmark::State &state)
{
    AnswerMatcher matcher;
    const QStringList answers = {kAnswer, kAnswer + QStringLiteral(" ")};
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(matcher.matches(answers[++i % 2], MatchMode::Lenient, "leonadro da vinci", kChannel));
}
BENCHMARK(BM_Lenient_FirstLineOfAQuestion)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
