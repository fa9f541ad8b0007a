// The whole bot through a run of faults drawn from a seeded schedule. One
// simulated day by default; BRAINWICK_CHAOS_DAYS=7 (make chaos) runs the
// week, BRAINWICK_CHAOS_SEED replays any run printed before, and
// BRAINWICK_CHAOS_CHAT=api runs it on the chat API.
#include "ChaosWorld.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <ostream>

namespace {

chaos::Figures runChaos(quint64 seed, qint64 durationMs, chaos::Chat chat = chaos::Chat::Binary)
{
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    std::printf("chaos seed %llu (replay with BRAINWICK_CHAOS_SEED=%llu)\n", static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(seed));
    std::fflush(stdout);
    chaos::ChaosWorld world(seed, dir.path(), QStringLiteral(BRAINWICK_SAMPLES), chat);
    const chaos::Figures figures = world.run(durationMs);
    std::printf("%s", qPrintable(figures.text()));
    std::fflush(stdout);
    return figures;
}

void expectSound(const chaos::Figures &figures)
{
    EXPECT_TRUE(figures.violations.isEmpty()) << qPrintable(figures.violations.join('\n'));
    EXPECT_EQ(figures.pointsHeard + figures.pointsNeverHeard, figures.pointsStored + figures.pointsLost);
    EXPECT_GT(figures.creditsHeard, 0);
    EXPECT_GT(figures.paymentsChecked, 0);
    int faults = 0;
    for (const chaos::KindFigures &kind : figures.kinds)
        faults += kind.count;
    EXPECT_GE(faults, int(figures.simulatedMs / (2 * chaos::ChaosWorld::kFaultEveryMs)));
}

TEST(ChaosRun, EveryInvariantHoldsThroughTheFaultsOfTheRun)
{
    bool ok = false;
    quint64 seed = qEnvironmentVariable("BRAINWICK_CHAOS_SEED").toULongLong(&ok);
    if (!ok)
        seed = 7;
    const double days = qEnvironmentVariable("BRAINWICK_CHAOS_DAYS").toDouble(&ok);
    const chaos::Chat chat = qEnvironmentVariable("BRAINWICK_CHAOS_CHAT") == QLatin1String("api") ? chaos::Chat::Api
                                                                                                : chaos::Chat::Binary;
    expectSound(runChaos(seed, qint64((ok && days > 0 ? days : 1.0) * chaos::kDay), chat));
}

// A day of the same faults on the chat API, where the account's refusals
// are the key's and a revoked key ends the program until the operator
// starts it again.
TEST(ChaosRun, OnTheChatApi)
{
    const chaos::Figures figures = runChaos(7, chaos::kDay, chaos::Chat::Api);
    expectSound(figures);
    EXPECT_EQ(figures.chat, chaos::Chat::Api);
    EXPECT_EQ(figures.attemptsWhileAway, 0);
}

// Runs in which the bot once went wrong, each up to just past the moment.
struct Regression
{
    const char *name;
    quint64 seed;
    qint64 hours;
    // The moment the run is kept for: a KAOS question that a new start
    // went on with after finds of it, more found then, and one found
    // before said again.
    bool findsAcrossARestart = false;
    // A credit on its way as the bot was thrown out, named never heard by
    // the program's end before the bot was back.
    bool creditNeverHeard = false;
};

void PrintTo(const Regression &regression, std::ostream *out)
{
    *out << regression.name << ", seed " << regression.seed;
}

class ChaosRegression : public ::testing::TestWithParam<Regression>
{
};

TEST_P(ChaosRegression, HoldsEveryInvariant)
{
    const chaos::Figures figures = runChaos(GetParam().seed, GetParam().hours * 3600000);
    expectSound(figures);
    if (GetParam().findsAcrossARestart) {
        EXPECT_GT(figures.findsAfterResume, 0);
        EXPECT_GT(figures.keptFindSaidAgain, 0);
    }
    if (GetParam().creditNeverHeard) {
        EXPECT_GT(figures.creditsNeverHeard, 0);
    }
}

const Regression kRegressions[] = {
    // A server that stopped reading for minutes read what the bot had
    // written meanwhile all at once, as a flood: lines refused, the bot
    // thrown out.
    {"LinesReadLateByAServerThatWokeUp", 7, 1},
    // Credits paid during a full disk were said and never stored.
    {"CreditDuringAFullDisk", 20270104, 11},
    // A program ended during a full disk lost the score it held, and said
    // nothing of it.
    {"ProgramEndOnAFullDisk", 4, 23},
    // A credit the server refused for its quota was to go again after a
    // whole window, and the program ended first: stored, never heard.
    {"RefusedCreditAtTheProgramsEnd", 7, 15},
    // The program ended between two finds of a KAOS question: the next
    // start goes on with it, and an answer found before, said again by
    // two players, pays nothing.
    {"ARestartBetweenTwoFindsOfAQuestion", 4, 13, true},
    // The bot was thrown out with a find of a passer-by on its way, and
    // the program ended before it was back: the find was paid and stored,
    // and never heard.
    {"AFindNeverHeardAtTheProgramsEnd", 101, 60, false, true},
};

INSTANTIATE_TEST_SUITE_P(Seeds, ChaosRegression, ::testing::ValuesIn(kRegressions),
                         [](const ::testing::TestParamInfo<Regression> &info) { return info.param.name; });

} // namespace
