// What one chat line and one correct answer cost, with small and with large
// data files, and against parsing every file again on every read.
//
// Prints, after the table, the two ratios the design is held to:
//   large / small per chat line   (should stay near 1)
//   re-parsed / cached at large   (should be 100 or more)
#include "BenchSupport.h"
#include "ChatLogView.h"
#include "DataFiles.h"
#include "PlayerStats.h"
#include "QuestionTimer.h"
#include "TriviaGame.h"
#include "modAddChat.h"
#include "modINI.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <unistd.h>
#include <memory>

namespace {

struct Sizes
{
    int users;
    int scores;
    int questions;
};
constexpr Sizes kSmall{10, 10, 10};
constexpr Sizes kLarge{20000, 100000, 50000};

// A program directory with data files of the given sizes.
struct Channel
{
    QTemporaryDir dir;
    DataFiles files{dir.path()};
    ManualQuestionTimer timer;
    ChatLogView log;
    int sent = 0;
    ImmediateChannel channel{[this](const QString &, const LineOrigin &) { ++sent; }};
    std::unique_ptr<TriviaGame> game;

    explicit Channel(const Sizes &s)
    {
        QByteArray access = "[UserAccess]\r\n";
        for (int i = 0; i < s.users; ++i)
            access += "user" + QByteArray::number(i) + "=" + QByteArray::number(i % 10) + "\r\n";
        access += "[Commands]\r\nscore=0\r\nstart=5\r\n";
        writeOldFile(files.commandsFile(), access);

        QByteArray scores = "[UserScores]\r\n";
        for (int i = 0; i < s.scores; ++i)
            scores += "player" + QByteArray::number(i) + "=" + QByteArray::number(i % 500) + "\r\n";
        scores += "Answerer=0\r\n";
        writeOldFile(files.scoresFile(), scores);

        QDir(dir.path()).mkdir("questions");
        QByteArray set = "[Questions]\r\nQuestions=" + QByteArray::number(s.questions) + "\r\nUserHints=yes\r\n";
        for (int i = 1; i <= s.questions; ++i)
            set += "Question" + QByteArray::number(i) + "=What is number " + QByteArray::number(i)
                   + "?\r\nAnswer" + QByteArray::number(i) + "=Number " + QByteArray::number(i) + "\r\n";
        writeOldFile(dir.path() + "/questions/trivia.dat", set);

        writeOldFile(files.awardsFile(), "[Score]\r\n10=Ten points!\r\n100=A hundred!\r\n[Row]\r\n2=Two in a row\r\n");
        writeOldFile(files.configFile(), "[BotSettings]\r\nTrigger=!\r\n[Strings]\r\n"
                                      "UserAnswer=*user* got *answer*, now *score*\r\n"
                                      "AwardScore=*user* reached *score*: *award*\r\n"
                                      "AwardRow=*user* *row* in a row: *award*\r\n");

        game = std::make_unique<TriviaGame>(
            files, timer, channel,
            [this](const QString &a, quint32 ca, const QString &b, quint32 cb) { AddChat(&log, a, ca, b, cb); },
            [] { return 0.5; });
        game->state().TriviaSet = "trivia";
        game->state().QuestionNumber = qint16(std::min(s.questions, 32767) / 2);
        game->state().HeardAtMs = SystemGameClock::instance().steadyMs();
    }
};

std::map<std::string, double> g_perLineNs;

void chatLine(benchmark::State &state, const Sizes &sizes, bool cached, const char *key)
{
    modINI::setCacheEnabled(cached);
    Channel channel(sizes);
    // The first read of each file builds its index; what is measured is
    // the steady state of a running channel.
    channel.game->UserTalk(QStringLiteral("Visitor"), 0, QStringLiteral("warming up"), 0, 0);
    int i = 0;
    for (auto _ : state)
        channel.game->UserTalk(QStringLiteral("Visitor%1").arg(i++ % 7), 0, QStringLiteral("is it a cat?"), 0, 0);
    modINI::setCacheEnabled(true);
    state.SetLabel(key);
}

void BM_ChatLine_Small(benchmark::State &s) { chatLine(s, kSmall, true, "small"); }
void BM_ChatLine_Large(benchmark::State &s) { chatLine(s, kLarge, true, "large"); }
void BM_ChatLine_Large_Reparsed(benchmark::State &s) { chatLine(s, kLarge, false, "large-reparsed"); }
// The same count for both sizes: the log then does the same work in each.
BENCHMARK(BM_ChatLine_Small)->Unit(benchmark::kMicrosecond)->Iterations(5000);
BENCHMARK(BM_ChatLine_Large)->Unit(benchmark::kMicrosecond)->Iterations(5000);
BENCHMARK(BM_ChatLine_Large_Reparsed)->Unit(benchmark::kMicrosecond)->Iterations(20);

// A correct answer at 100,000 score entries: score read, written
// atomically, read back, awards looked up, up to three lines sent.
void BM_CorrectAnswer_Large(benchmark::State &state)
{
    Channel channel(kLarge);
    const qint16 question = channel.game->state().QuestionNumber;
    const QString answer = channel.files.answer("trivia", question).toUpper();
    channel.files.score(QStringLiteral("Answerer"));  // index built before timing
    for (auto _ : state) {
        channel.game->state().QuestionNumber = question;
        channel.game->state().HeardAtMs = SystemGameClock::instance().steadyMs();
        channel.game->UserTalk(QStringLiteral("Answerer"), 0, answer, 0, 0);
    }
    if (channel.sent < state.iterations())
        state.SkipWithError("the answer did not count");
}
BENCHMARK(BM_CorrectAnswer_Large)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true)
    ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); });

// The same with a statistics file of 100,000 players beside the score table:
// every player has answers, a best run and a fastest answer, and the twelve
// kept weeks and months hold the players active in them.
void writeStatsFile(const QString &path)
{
    const QDate today = QDate::currentDate();
    QByteArray stats;
    const char *totals[] = {"Answers", "BestRun", "Fastest"};
    for (int t = 0; t < 3; ++t) {
        stats += QByteArray("[") + totals[t] + "]\r\n";
        for (int i = 0; i < kLarge.scores; ++i)
            stats += "player" + QByteArray::number(i) + "=" + QByteArray::number(t == 2 ? 2000 + i % 9000 : 1 + i % 500)
                     + "\r\n";
        stats += QByteArray("Answerer=") + (t == 2 ? "900000" : "1") + "\r\n";
    }
    auto period = [&stats](const QByteArray &name, int players, int offset) {
        stats += "[" + name + "]\r\n";
        for (int i = 0; i < players; ++i)
            stats += "player" + QByteArray::number((offset + i * 7) % kLarge.scores) + "=" + QByteArray::number(1 + i % 40)
                     + "\r\n";
    };
    for (int w = 11; w >= 0; --w) {
        int year = 0;
        const int week = today.addDays(-7 * w).weekNumber(&year);
        period("Week " + QByteArray::number(year) + "-W" + QByteArray::number(week).rightJustified(2, '0'), 5000, w);
    }
    for (int m = 11; m >= 0; --m) {
        const QDate month = today.addMonths(-m);
        period("Month " + QByteArray::number(month.year()) + "-" + QByteArray::number(month.month()).rightJustified(2, '0'),
               10000, m);
    }
    writeOldFile(path, stats);
}

void BM_CorrectAnswer_WithStats_Large(benchmark::State &state)
{
    Channel channel(kLarge);
    writeStatsFile(channel.dir.path() + "/stats.ini");
    // The fixture's pages reach the disk now, not inside the first timed write.
    ::sync();
    const qint16 question = channel.game->state().QuestionNumber;
    const QString answer = channel.files.answer("trivia", question).toUpper();
    PlayerStats &stats = channel.game->statistics();
    // One answer before timing, so every file read has its index built.
    channel.game->UserTalk(QStringLiteral("Answerer"), 0, answer, 0, 0);
    const int before = stats.record(QStringLiteral("Answerer")).value_or(PlayerRecord{}).answers;
    qint64 quicker = 0;
    for (auto _ : state) {
        channel.game->state().QuestionNumber = question;
        channel.game->state().HeardAtMs = SystemGameClock::instance().steadyMs();
        // Each answer a little quicker than the last: every one is a new
        // fastest answer and makes the longest run yet, so all five of the
        // player's entries change.
        channel.game->state().HeardAtMs = SystemGameClock::instance().steadyMs() - (100000 - ++quicker);
        channel.game->UserTalk(QStringLiteral("Answerer"), 0, answer, 0, 0);
    }
    if (channel.sent < state.iterations())
        state.SkipWithError("the answer did not count");
    if (stats.record(QStringLiteral("Answerer")).value_or(PlayerRecord{}).answers != before + state.iterations())
        state.SkipWithError("the statistics did not count the answers");
}
BENCHMARK(BM_CorrectAnswer_WithStats_Large)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true)
    ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); });

// What the next question pays for the answer before it: the statistics
// written, one answer's worth, into the file of 100,000 players. Back to
// back, each write also finds the one before it still within the time in
// which the cache compares a file with the disk; a game 15 s apart does not.
void BM_StatsWrite_Large(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/stats.ini";
    writeStatsFile(file);
    ::sync();
    PlayerStats stats(file);
    const QDate today = QDate::currentDate();
    stats.record(QStringLiteral("Answerer"));  // index built before timing
    int run = 1;
    for (auto _ : state) {
        state.PauseTiming();
        ++run;
        stats.recordAnswer(QStringLiteral("Answerer"), today, run, 100000 - run);
        state.ResumeTiming();
        if (!stats.flush())
            state.SkipWithError("the statistics could not be written");
    }
}
BENCHMARK(BM_StatsWrite_Large)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true)
    ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); });

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (!r.report_label.empty() && r.run_type == Run::RT_Iteration)
                g_perLineNs[r.report_label] = r.GetAdjustedRealTime();
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double small = g_perLineNs["small"], large = g_perLineNs["large"], reparsed = g_perLineNs["large-reparsed"];
    if (small > 0 && large > 0)
        std::printf("chat line, large / small files: %.2fx (goal: at most 1.5x)\n", large / small);
    if (large > 0 && reparsed > 0)
        std::printf("chat line at large files, re-parsed / cached: %.0fx (goal: at least 100x)\n", reparsed / large);
    return 0;
}
