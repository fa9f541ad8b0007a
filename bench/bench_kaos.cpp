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
    if (game.state().QuestionNumber != 1 || !game.state().heard())
        state.SkipWithError("no KAOS question is open");
    int i = 0;
    for (auto _ : state)
        game.UserTalk(QStringLiteral("Visitor%1").arg(i++ % 7), 0, kMiss, 0, 0);
}

void BM_Kaos20_ChatLine_Exact(benchmark::State &s) { chatLine(s, "exact"); }
void BM_Kaos20_ChatLine_Lenient(benchmark::State &s) { chatLine(s, "lenient"); }
BENCHMARK(BM_Kaos20_ChatLine_Exact)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Kaos20_ChatLine_Lenient)->Unit(benchmark::kMicrosecond);

// What the game tells the queue its next question may say, for the largest
// set there can be, every third question a KAOS question and every third a
// scramble (second argument 1), or plain questions only (0): each
// question's line is filled by its kind's rule.
void BM_ComingQuestionLines(benchmark::State &state)
{
    QTemporaryDir dir;
    const DataFiles files(dir.path());
    QDir(dir.path()).mkdir("questions");
    const int count = int(state.range(0));
    QByteArray set = "[Questions]\r\nQuestions=" + QByteArray::number(count) + "\r\n";
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        set += "Question" + n + "=What is number " + n + "?\r\n";
        if (state.range(1) == 0)
            set += "Answer" + n + "=Number " + n + "\r\n";
        else if (i % 3 == 1)
            set += "Kind" + n + "=kaos\r\nAnswer" + n + "=One " + n + ";Two " + n + ";Three " + n + "\r\n";
        else if (i % 3 == 2)
            set += "Kind" + n + "=scramble\r\nAnswer" + n + "=Number " + n + "\r\n";
        else
            set += "Answer" + n + "=Number " + n + "\r\n";
    }
    writeOldFile(dir.path() + "/questions/big.dat", set);
    writeOldFile(files.configFile(), "[Strings]\r\nQuestion=Q: *question*\r\nKaosQuestion=*question* (*count*)\r\n"
                                     "Scramble=*scramble*: *question*\r\n");
    AskingLines(files, "big", std::nullopt);  // the set's index built before timing
    for (auto _ : state)
        benchmark::DoNotOptimize(AskingLines(files, "big", std::nullopt));
    if (AskingLines(files, "big", std::nullopt).size() != count)
        state.SkipWithError("a question's line is missing");
}
BENCHMARK(BM_ComingQuestionLines)->Args({100, 1})->Args({32767, 0})->Args({32767, 1})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
