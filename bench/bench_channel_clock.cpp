// The game's timing as the channel hears it, on a virtual clock under
// PvPGN's default quota: the real send queue and the real game, idle and
// with 3, 10 and 30 users of 10-letter names each asking for their score
// every 1.3 s, with score replies packed into shared lines and without.
//
// Printed per load: the median and the worst deviation of the heard hint
// interval from the hint delay, the worst lateness of any game line, the
// longest wait of the Stop line (stops given at many moments of a
// question's cycle), the lines the server refused (must be 0), the wait of
// each ask from the ask to the last piece of the line that answered it
// (median, 95th percentile, maximum), and the asks answered per quota unit
// spent on replies (and the replies said per unit: lines of their own and
// parts of shared ones). Goal: deviation under 1.5 s (one quota slot), game
// lines within 1 s and Stop within 2 s at every load; with packing, game
// lines under 1 s late, a p95 within 5 s at 3 askers, 8 s at 10 and 25 s
// at 30, and at least 2.5 asks per unit at 30.
//
// Then the spam case: one user asks ten times a second and nine once every
// 20 s, during a game; the nine's p95 must stay within 5 s.
//
// Then one long reply among short ones: 1 s after each question, "!top 10"
// (ten 10-letter names) and two "!score", at the sample's delays and at
// the fastest question cycle, with each reply's wait and the hints' delay.
//
// Last, long questions (four units) while three users ask for their score:
// the first question, 150 bytes, after the start pause; and the second, 155
// bytes, after six lines of one unit. Printed: the worst lateness of a game
// line (goal: under 1 s, one reply piece) and the replies' waits.
#include "ChannelSimulation.h"
#include "ScoreTable.h"
#include "modINI.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kHintDelayMs = 3000;
constexpr int kQuestionDelayMs = 15000;  // as the busy channel's files have it
constexpr qint64 kPlayMs = 10 * 60 * 1000;
// Stops at moments spread over one question's cycle (asked, three hints,
// time-up, then the pause), each in a run of its own.
constexpr int kStopMoments = 24;

struct Figures
{
    std::vector<qint64> deviations;
    qint64 worstLateMs = 0;  // of any game line
    int replyUnits = 0;
    int parts = 0;  // replies said: lines of their own, and parts of shared ones
    qint64 worstStopMs = 0;
    int refused = 0;
    int replies = 0;
    std::vector<qint64> waits;  // of the replies that left
    int unsent = 0;             // still waiting at the end
    int turnedAway = 0;         // dropped by the queue when asked
};

std::map<std::pair<int, bool>, Figures> g_figures;  // by askers and packing

qint64 percentile(std::vector<qint64> v, int p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, (v.size() * size_t(p)) / 100)];
}

void collectWaits(const ChannelSimulation &sim, Figures &out)
{
    for (const auto &reply : sim.replies) {
        if (reply.second.leftMs >= 0)
            out.waits.push_back(reply.second.leftMs - reply.second.askedMs);
        else
            ++out.unsent;
    }
    out.turnedAway += sim.repliesTurnedAway;
}

double perUnit(const Figures &f)
{
    return f.replyUnits > 0 ? double(f.waits.size()) / f.replyUnits : 0.0;
}

qint64 worstLate(const ChannelSimulation &sim)
{
    const std::vector<qint64> late = GameLineLateness(sim.heard, kHintDelayMs, kQuestionDelayMs);
    return late.empty() ? 0 : *std::max_element(late.begin(), late.end());
}

// One long game nobody answers: every question runs to its time-up.
void playAndMeasure(const QString &dir, int askers, Figures &out)
{
    ChannelSimulation sim(dir, 0, 7);
    AskersAskForScores(sim, 1, askers, 1300, 100, kPlayMs);
    sim.talk(0, "Alice", "!start trivia");
    sim.runUntil(kPlayMs);
    for (qint64 gap : HintIntervals(sim.heard))
        out.deviations.push_back(gap - kHintDelayMs);
    out.worstLateMs = std::max(out.worstLateMs, worstLate(sim));
    out.replyUnits += ReplyUnits(sim);
    for (const ChannelSimulation::Heard &h : sim.heard)
        if (h.kind == LineOrigin::Reply)
            out.parts += h.text.startsWith(QLatin1String("Scores: ")) ? int(h.text.count(QLatin1String(", "))) + 1 : 1;
    out.refused += sim.refused();
    out.replies += int(std::count_if(sim.heard.begin(), sim.heard.end(),
                                     [](const ChannelSimulation::Heard &h) { return h.kind == LineOrigin::Reply; }));
    collectWaits(sim, out);
}

void stopAndMeasure(const QString &dir, int askers, qint64 stopAt, Figures &out)
{
    ChannelSimulation sim(dir, (stopAt * 7) % 1000, unsigned(stopAt));
    AskersAskForScores(sim, 1, askers, 1300, 100, stopAt + 30000);
    sim.talk(0, "Alice", "!start trivia");
    sim.talk(stopAt, "Alice", "!stop");
    sim.runUntil(stopAt + 30000);
    const qint64 heard = sim.heardAt([](const ChannelSimulation::Heard &h) { return h.text == "Trivia stopped."; });
    const bool gameAfter = std::any_of(sim.heard.begin(), sim.heard.end(), [&](const ChannelSimulation::Heard &h) {
        return h.kind == LineOrigin::Game && h.ms > heard;
    });
    out.worstStopMs = std::max(out.worstStopMs, heard < 0 || gameAfter ? qint64(1) << 40 : heard - stopAt);
    out.refused += sim.refused();
}

void BM_ChannelClock(benchmark::State &state)
{
    const int askers = int(state.range(0));
    const bool pack = state.range(1) != 0;
    QTemporaryDir dir;
    WriteBusyChannelFiles(dir.path(), kHintDelayMs);
    ListAskers(dir.path(), askers, pack);
    Figures figures;
    for (auto _ : state) {
        figures = {};
        playAndMeasure(dir.path(), askers, figures);
        // A question's cycle here: about 5 s to the question, then 4 x 3 s,
        // then 15 s; stops fall all over it, in the second question.
        for (int i = 0; i < kStopMoments; ++i)
            stopAndMeasure(dir.path(), askers, 40000 + i * 1250, figures);
    }
    std::vector<qint64> d = figures.deviations;
    std::sort(d.begin(), d.end());
    state.counters["hints"] = double(d.size());
    state.counters["median_dev_ms"] = d.empty() ? 0 : double(d[d.size() / 2]);
    state.counters["worst_dev_ms"] = d.empty() ? 0 : double(std::max(std::abs(d.front()), std::abs(d.back())));
    state.counters["worst_stop_ms"] = double(figures.worstStopMs);
    state.counters["refused"] = figures.refused;
    state.counters["replies"] = figures.replies;
    state.counters["reply_median_ms"] = double(percentile(figures.waits, 50));
    state.counters["reply_p95_ms"] = double(percentile(figures.waits, 95));
    state.counters["reply_max_ms"] = double(percentile(figures.waits, 100));
    state.counters["asks_per_unit"] = perUnit(figures);
    state.counters["worst_late_ms"] = double(figures.worstLateMs);
    g_figures[{askers, pack}] = figures;
}
BENCHMARK(BM_ChannelClock)
    ->ArgsProduct({{0, 3, 10, 30}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------

constexpr qint64 kSpamPlayMs = 5 * 60 * 1000;

struct SpamFigures
{
    std::vector<qint64> othersWaits;  // of the nine
    int othersUnsent = 0;
    int spammerAnswered = 0;
    int spammerLines = 0;  // reply lines that answered the spammer
    qint64 worstLateMs = 0;
    int refused = 0;
};

std::map<bool, SpamFigures> g_spam;

void BM_Spam(benchmark::State &state)
{
    const bool pack = state.range(0) != 0;
    SpamFigures figures;
    for (auto _ : state) {
        figures = {};
        QTemporaryDir dir;
        WriteBusyChannelFiles(dir.path(), kHintDelayMs);
        ListAskers(dir.path(), 10, pack);
        ChannelSimulation sim(dir.path(), 0, 3);
        AskersAskForScores(sim, 1, 1, 100, 100, kSpamPlayMs);
        AskersAskForScores(sim, 2, 10, 20000, 100, kSpamPlayMs);
        sim.talk(0, "Alice", "!start trivia");
        sim.runUntil(kSpamPlayMs + 60000);
        const QString spammer = AskerName(1);
        for (const auto &reply : sim.replies) {
            const bool spam = reply.second.user == spammer;
            if (reply.second.leftMs < 0)
                figures.othersUnsent += spam ? 0 : 1;
            else if (spam)
                ++figures.spammerAnswered;
            else
                figures.othersWaits.push_back(reply.second.leftMs - reply.second.askedMs);
        }
        figures.spammerLines = int(std::count_if(sim.heard.begin(), sim.heard.end(), [&](const ChannelSimulation::Heard &h) {
            return h.kind == LineOrigin::Reply && h.text.contains(spammer);
        }));
        figures.worstLateMs = worstLate(sim);
        figures.refused = sim.refused();
    }
    state.counters["others_p95_ms"] = double(percentile(figures.othersWaits, 95));
    g_spam[pack] = figures;
}
BENCHMARK(BM_Spam)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------

constexpr int kLongReplyQuestions = 6;

struct LongReply
{
    int hintDelayMs = 0;
    int questionDelayMs = 0;
    int marginMs = 0;
    int topBytes = 0;
    std::vector<qint64> topWaits, scoreWaits;  // -1: never left
    std::vector<qint64> hintDelays;            // hint interval minus the hint delay
    std::vector<qint64> questionDelays;        // the same of a question after a time-up
    int refused = 0;
};

std::vector<LongReply> g_longReplies;

void BM_LongReply(benchmark::State &state)
{
    LongReply figures;
    figures.hintDelayMs = int(state.range(0));
    figures.questionDelayMs = int(state.range(1));
    figures.marginMs = state.range(2) < 0 ? FloodLimits{}.marginMs : int(state.range(2));
    for (auto _ : state) {
        figures.topWaits.clear();
        figures.scoreWaits.clear();
        figures.hintDelays.clear();
        figures.questionDelays.clear();
        QTemporaryDir dir;
        WriteBusyChannelFiles(dir.path(), figures.hintDelayMs);
        const QString config = dir.path() + "/config.ini";
        WriteINI("BotSettings", "QuestionDelay", QString::number(figures.questionDelayMs), config);
        WriteINI("Strings", "Top", "Top scores: *list*", config);
        WriteINI("Commands", "top", "0", dir.path() + "/commands.ini");
        // Ten 10-letter names with two-digit scores: a list of about 200 bytes.
        for (int i = 0; i < 10; ++i)
            WriteINI("UserScores", QStringLiteral("Player%1").arg(QString(4, QChar('a' + i))), QString::number(90 - i * 7),
                     dir.path() + "/userscores.ini");
        ChannelSimulation sim(dir.path(), 0, 11);
        FloodLimits limits;
        limits.marginMs = figures.marginMs;
        sim.queue.setLimits(limits);
        auto isQuestion = [](const ChannelSimulation::Heard &h) { return h.text.startsWith(QLatin1String("Q: ")); };
        sim.talk(0, "Alice", "!start trivia");
        std::vector<qint64> asked;
        for (int n = 1; n <= kLongReplyQuestions; ++n) {
            if (!sim.runUntil([&] { return sim.hasHeard(isQuestion, n); }, sim.now + 300000))
                break;
            const qint64 at = sim.heardAt(isQuestion, n) + 1000;
            sim.talk(at, "User1", "!top 10");
            sim.talk(at, "User2", "!score");
            sim.talk(at, "User3", "!score");
            asked.push_back(at);
        }
        sim.runUntil(sim.now + 120000);
        for (const auto &reply : sim.replies) {
            const qint64 wait = reply.second.leftMs < 0 ? -1 : reply.second.leftMs - reply.second.askedMs;
            (reply.second.user == "User1" ? figures.topWaits : figures.scoreWaits).push_back(wait);
        }
        for (qint64 gap : HintIntervals(sim.heard))
            figures.hintDelays.push_back(gap - figures.hintDelayMs);
        const ChannelSimulation::Heard *before = nullptr;
        for (const auto &h : sim.heard) {
            if (h.kind != LineOrigin::Game)
                continue;
            if (before && isQuestion(h) && before->text.startsWith("Time is up"))
                figures.questionDelays.push_back(h.ms - before->ms - figures.questionDelayMs);
            before = &h;
        }
        figures.refused = sim.refused();
        figures.topBytes = int(("Top scores: " + TopScoresList(sim.files.topScores(10))).toUtf8().size());
    }
    g_longReplies.push_back(figures);
}
// The stock limits (-1: the quota exactly as PvPGN counts it), and the wide
// margin the connection takes after a refusal.
BENCHMARK(BM_LongReply)
    ->Args({7000, 15000, -1})
    ->Args({7000, 15000, FloodLimits::kWideMarginMs})
    ->Args({3000, 10000, -1})
    ->Args({3000, 10000, FloodLimits::kWideMarginMs})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------

struct LongQuestionFigures
{
    const char *name = "";
    int lines = 0;           // game lines measured
    qint64 worstLateMs = 0;  // of any of them
    int replies = 0;
    qint64 replyMedianMs = 0;
    qint64 replyMaxMs = 0;
    int refused = 0;
};

std::vector<LongQuestionFigures> g_longQuestions;

void BM_LongQuestion(benchmark::State &state)
{
    const auto which = LongQuestion(state.range(0));
    LongQuestionFigures figures;
    figures.name = which == LongQuestion::First ? "first question, 150 bytes, after the start pause"
                                                : "second question, 155 bytes, after six short lines";
    for (auto _ : state) {
        QTemporaryDir dir;
        WriteLongQuestionFiles(dir.path(), which);
        ChannelSimulation sim(dir.path(), 0, 5);
        if (!PlayLongQuestions(sim, dir.path(), which)) {
            state.SkipWithError("the game never reached its second question's hint");
            return;
        }
        const std::vector<qint64> late = GameLineLateness(sim.heard, kLongQuestionHintDelayMs, kLongQuestionDelayMs);
        figures.lines = int(late.size());
        figures.worstLateMs = late.empty() ? 0 : *std::max_element(late.begin(), late.end());
        Figures replies;
        collectWaits(sim, replies);
        figures.replies = int(replies.waits.size());
        figures.replyMedianMs = percentile(replies.waits, 50);
        figures.replyMaxMs = percentile(replies.waits, 100);
        figures.refused = sim.refused();
    }
    state.counters["worst_late_ms"] = double(figures.worstLateMs);
    state.counters["reply_max_ms"] = double(figures.replyMaxMs);
    g_longQuestions.push_back(figures);
}
BENCHMARK(BM_LongQuestion)
    ->Arg(int(LongQuestion::First))
    ->Arg(int(LongQuestion::AfterShortLines))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nThe game as the channel hears it (hint delay %d ms, PvPGN default quota, %lld min of play):\n",
                kHintDelayMs, kPlayMs / 60000);
    std::printf("%-7s %-8s %6s %9s %9s %9s %10s %8s %8s %9s %9s %9s %9s %10s %7s %7s\n", "askers", "packing",
                "hints", "med dev", "worst dev", "game late", "worst Stop", "refused", "replies", "reply p50",
                "reply p95", "reply max", "asks/unit", "parts/unit", "unsent", "dropped");
    bool met = true;
    bool packedMet = true;
    // The p95 each load must keep to with packing.
    const std::map<int, qint64> p95Goals{{3, 5000}, {10, 8000}, {30, 25000}};
    for (const auto &[load, f] : g_figures) {
        const auto [askers, pack] = load;
        std::vector<qint64> d = f.deviations;
        std::sort(d.begin(), d.end());
        const qint64 median = d.empty() ? 0 : d[d.size() / 2];
        const qint64 worst = d.empty() ? 0 : std::max(std::abs(d.front()), std::abs(d.back()));
        const qint64 p95 = percentile(f.waits, 95);
        std::printf("%-7d %-8s %6zu %9lld %9lld %9lld %10lld %8d %8d %9lld %9lld %9lld %9.2f %10.2f %7d %7d\n", askers,
                    pack ? "on" : "off", d.size(), (long long)median, (long long)worst, (long long)f.worstLateMs,
                    (long long)f.worstStopMs, f.refused, f.replies, (long long)percentile(f.waits, 50), (long long)p95,
                    (long long)percentile(f.waits, 100), perUnit(f), f.replyUnits > 0 ? double(f.parts) / f.replyUnits : 0.0,
                    f.unsent, f.turnedAway);
        met = met && worst < 1500 && f.worstLateMs <= 1000 && f.worstStopMs <= 2000 && f.refused == 0;
        if (pack)
            packedMet = packedMet && f.worstLateMs < 1000;
        if (pack && p95Goals.count(askers))
            packedMet = packedMet && p95 <= p95Goals.at(askers) && (askers != 30 || perUnit(f) >= 2.5);
    }
    std::printf("goal (deviation under 1500 ms, game lines within 1000 ms, Stop within 2000 ms, nothing refused): %s\n",
                met ? "met" : "NOT MET");
    std::printf("goal with packing (game lines under 1000 ms late, p95 within 5/8/25 s at 3/10/30 askers, 2.5 asks per "
                "unit at 30): %s\n",
                packedMet ? "met" : "NOT MET");

    std::printf("\nOne user asks ten times a second, nine every 20 s, for %lld min of a game:\n", kSpamPlayMs / 60000);
    bool spamMet = true;
    for (const auto &[pack, f] : g_spam) {
        const qint64 p95 = percentile(f.othersWaits, 95);
        std::printf("  packing %-3s: the nine's asks %zu answered, %d unsent, wait p50 %lld ms, p95 %lld ms, max %lld "
                    "ms; the spammer's asks %d answered by %d lines; game lines worst %lld ms late; refused %d\n",
                    pack ? "on" : "off", f.othersWaits.size(), f.othersUnsent, (long long)percentile(f.othersWaits, 50),
                    (long long)p95, (long long)percentile(f.othersWaits, 100), f.spammerAnswered, f.spammerLines,
                    (long long)f.worstLateMs, f.refused);
        spamMet = spamMet && p95 <= 5000 && f.refused == 0 && f.worstLateMs < 1000;
    }
    std::printf("goal (the nine's p95 within 5000 ms, game lines under 1000 ms late, nothing refused): %s\n",
                spamMet ? "met" : "NOT MET");

    auto waits = [](const std::vector<qint64> &v) {
        std::string out;
        for (qint64 w : v)
            out += (w < 0 ? std::string("never") : std::to_string(w)) + " ";
        return out;
    };
    std::printf("\nOne long reply: 1 s after each of %d questions, !top 10 (%s) and two !score; waits in ms:\n",
                kLongReplyQuestions, "ten 10-letter names");
    for (const LongReply &r : g_longReplies) {
        std::vector<qint64> late = r.hintDelays;
        std::sort(late.begin(), late.end());
        std::printf("HintDelay %d, QuestionDelay %d, FloodMarginMs %d (top reply %d bytes):\n", r.hintDelayMs,
                    r.questionDelayMs, r.marginMs, r.topBytes);
        std::printf("  !top 10: %s\n  !score:  %s\n", waits(r.topWaits).c_str(), waits(r.scoreWaits).c_str());
        std::vector<qint64> lateQuestions = r.questionDelays;
        std::sort(lateQuestions.begin(), lateQuestions.end());
        std::printf("  hints: %zu, latest %lld ms after the hint delay; questions after a time-up: %zu, latest %lld ms "
                    "after the question delay; refused %d\n",
                    late.size(), late.empty() ? 0LL : (long long)late.back(), lateQuestions.size(),
                    lateQuestions.empty() ? 0LL : (long long)lateQuestions.back(), r.refused);
    }

    std::printf("\nLong questions, three users asking for their score every 1.3 s (hint delay %d ms, question delay "
                "%d ms):\n",
                kLongQuestionHintDelayMs, kLongQuestionDelayMs);
    bool onTime = true;
    for (const LongQuestionFigures &q : g_longQuestions) {
        std::printf("  %s: %d game lines, worst %lld ms late; replies %d, wait p50 %lld ms, max %lld ms; refused %d\n",
                    q.name, q.lines, (long long)q.worstLateMs, q.replies, (long long)q.replyMedianMs,
                    (long long)q.replyMaxMs, q.refused);
        onTime = onTime && q.worstLateMs < 1000 && q.refused == 0;
    }
    std::printf("goal (no game line 1000 ms late or more, nothing refused): %s\n", onTime ? "met" : "NOT MET");
    return 0;
}
