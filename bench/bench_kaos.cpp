// A chat line against an open KAOS question of twenty answers, the most a
// question may have (goal: under 20 µs a line). A line that finds nothing
// is held against every answer and each of its alternatives, so it is the
// costliest; timed in an exact and in a lenient set, and whole, through the
// game's chat-line handler, with the question open in a running game.
#include "BenchSupport.h"
#include "DataFiles.h"
#include "KaosQuestion.h"
#include "QuestionTimer.h"
#include "TriviaGame.h"
#include "TriviaState.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace {

// Twenty answers in the 127 characters a value holds.
const QByteArray kAnswers = "H|Hydrogen;He|Helium;Li;Be;B;C;N;O;F;Ne|Neon;Na;Mg;Al;Si;P;S;Cl;Ar|Argon;K;Ca|Calcium";

struct Set
{
    QTemporaryDir dir;
    DataFiles files{dir.path()};

    explicit Set(const char *match)
    {
        QDir(dir.path()).mkdir("questions");
        writeOldFile(dir.path() + "/questions/kaos.dat",
                     "[Questions]\r\nQuestions=1\r\nUserHints=yes\r\nMatch=" + QByteArray(match)
                         + "\r\nQuestion1=The first twenty elements\r\nKind1=kaos\r\nAnswer1=" + kAnswers + "\r\n");
        writeOldFile(files.configFile(), "[Strings]\r\nKaosQuestion=*question* (*count*)\r\n"
                                         "KaosFound=*user* found *answer*, *left* left\r\n");
    }
};

const QString kMiss = QStringLiteral("is it oxygen or nitrogen, or maybe xenon?");

void hear(benchmark::State &state, const char *match)
{
    Set set(match);
    TriviaState triviaState;
    KaosQuestion question(set.files, triviaState, "kaos", 1);
    question.said();
    question.hear(QString(), ChatEncoding());  // the question is open: its answers are prepared
    for (auto _ : state)
        benchmark::DoNotOptimize(question.hear(kMiss, ChatEncoding()));
    if (question.hear(kMiss, ChatEncoding()) != Heard::Nothing)
        state.SkipWithError("the line was judged wrongly");
}

void BM_Kaos20_Exact_Miss(benchmark::State &s) { hear(s, "exact"); }
void BM_Kaos20_Lenient_Miss(benchmark::State &s) { hear(s, "lenient"); }
BENCHMARK(BM_Kaos20_Exact_Miss)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Kaos20_Lenient_Miss)->Unit(benchmark::kMicrosecond);

void chatLine(benchmark::State &state, const char *match)
{
    Set set(match);
    ManualQuestionTimer timer;
    ImmediateChannel channel{[](const QString &, const LineOrigin &) {}};
    TriviaGame game(set.files, timer, channel, nullptr, [] { return 0.0; });
    game.StartTrivia("kaos");
    game.tick();  // asks the question, which the channel has at once
    if (game.state().QuestionNumber != 1 || !game.state().QuestionSeen)
        state.SkipWithError("no KAOS question is open");
    int i = 0;
    for (auto _ : state)
        game.UserTalk(QStringLiteral("Visitor%1").arg(i++ % 7), 0, kMiss, 0, 0);
}

void BM_Kaos20_ChatLine_Exact(benchmark::State &s) { chatLine(s, "exact"); }
void BM_Kaos20_ChatLine_Lenient(benchmark::State &s) { chatLine(s, "lenient"); }
BENCHMARK(BM_Kaos20_ChatLine_Exact)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Kaos20_ChatLine_Lenient)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
