// The silence rule and the reads behind the lines, on a virtual clock.
#include "Liveness.h"
#include "VirtualScheduler.h"

#include <QObject>
#include <gtest/gtest.h>

#include <vector>

namespace {

class RecordingHost : public Liveness::Host
{
public:
    explicit RecordingHost(const VirtualScheduler &clock) : m_clock(clock) {}

    quint32 probe() override
    {
        probesAt.push_back(m_clock.now());
        return probeRead;
    }
    void catchUp() override { ++catchUps; }
    void readsUnanswered() override { unansweredAt.push_back(m_clock.now()); }
    void silent() override { silentAt.push_back(m_clock.now()); }

    quint32 probeRead = 900;
    std::vector<qint64> probesAt, unansweredAt, silentAt;
    int catchUps = 0;

private:
    const VirtualScheduler &m_clock;
};

struct Step
{
    enum Kind { Sent, Answered, Heard } kind;
    qint64 atMs;
    quint32 requestId = 0;
    int lines = 0; // what an answer must say
};

constexpr qint64 kPatience = Liveness::kPatienceMs;
constexpr qint64 kSilence = Liveness::kSilenceMs;
constexpr qint64 kProbeAnswer = Liveness::kProbeAnswerMs;

} // namespace

TEST(Liveness, GivesUpTheReadsAndTheServerOnlyWhenItShouldOnTheClock)
{
    const struct
    {
        const char *name;
        std::vector<Step> steps;
        qint64 runUntilMs;
        std::vector<qint64> unansweredAt;
        std::vector<qint64> probesAt;
        std::vector<qint64> silentAt;
    } cases[] = {
        // The server talks on, the read waits: given up 20 s after it left,
        // whatever came between.
        {"busy: the reads run out 20 s after the oldest left",
         {{Step::Sent, 1000, 1}, {Step::Heard, 1500}, {Step::Sent, 9000, 2}, {Step::Heard, 15000}},
         60000, {1000 + kPatience}, {}, {}},
        // Nothing came since the read: asked, and given up on the answer.
        {"quiet: the server is asked, then the reads are given up on its answer",
         {{Step::Sent, 1000, 1}, {Step::Heard, 1000 + kPatience + 40}},
         60000, {1000 + kPatience + 40}, {1000 + kPatience}, {}},
        // A server that reads nothing and says nothing is no proof the
        // reads are ignored: the lines must not pile up for its wake.
        {"stalled: the reads are never given up, the silence rule ends it",
         {{Step::Sent, 1000, 1}},
         kSilence + kProbeAnswer + 1000, {}, {1000 + kPatience, kSilence}, {kSilence + kProbeAnswer}},
        // An answer that comes in time starts the patience over from the
        // next read that waits.
        {"answered: the patience runs from the oldest read still waiting",
         {{Step::Sent, 0, 1}, {Step::Sent, 15000, 2}, {Step::Heard, 19000}, {Step::Answered, 19000, 1, 1},
          {Step::Heard, 30000}},
         60000, {15000 + kPatience}, {}, {}},
        {"a server that answers every read keeps the lines on its word",
         {{Step::Sent, 0, 1}, {Step::Heard, 3000}, {Step::Answered, 3000, 1, 1},
          {Step::Sent, 18000, 2}, {Step::Sent, 19000, 3}, {Step::Heard, 37500}, {Step::Answered, 37500, 3, 2},
          {Step::Sent, 50000, 4}, {Step::Heard, 69000}, {Step::Answered, 69000, 4, 1}},
         120000, {}, {}, {}},
        // The probe's read is answered, the line's is not: it says nothing
        // about the line, which is given up on time.
        {"a probe's answer acknowledges no line",
         {{Step::Sent, kSilence - 1000, 1}, {Step::Heard, kSilence + 500}, {Step::Answered, kSilence + 500, 900, 0}},
         kSilence + 60000, {kSilence - 1000 + kPatience}, {kSilence}, {}},
        {"a server that answers the probe stays", {{Step::Heard, kSilence + 30000}},
         kSilence + kProbeAnswer + 10000, {}, {kSilence}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualScheduler scheduler;
        QObject owner;
        RecordingHost host(scheduler);
        Liveness liveness(&owner, &scheduler, host);
        liveness.setClock([&scheduler] { return scheduler.now(); }, 1.0);
        liveness.start();
        for (const Step &step : c.steps) {
            scheduler.advance(step.atMs - scheduler.now());
            switch (step.kind) {
            case Step::Sent:
                liveness.lineReadSent(step.requestId);
                break;
            case Step::Answered:
                EXPECT_EQ(liveness.answered(step.requestId), step.lines) << "read " << step.requestId;
                break;
            case Step::Heard:
                liveness.heard();
                break;
            }
        }
        scheduler.advance(c.runUntilMs - scheduler.now());
        EXPECT_EQ(host.unansweredAt, c.unansweredAt);
        EXPECT_EQ(host.probesAt, c.probesAt);
        EXPECT_EQ(host.silentAt, c.silentAt);
    }
}

// The verdict on the reads looks first at what the host has not handled
// yet: the answers may be there.
TEST(Liveness, AnAnswerWaitingInTheHostIsHandledBeforeTheVerdict)
{
    VirtualScheduler scheduler;
    QObject owner;
    struct Host : RecordingHost
    {
        using RecordingHost::RecordingHost;
        void catchUp() override
        {
            RecordingHost::catchUp();
            if (liveness) {
                EXPECT_EQ(liveness->answered(1), 1);
            }
            liveness = nullptr;
        }
        Liveness *liveness = nullptr;
    } host(scheduler);
    Liveness liveness(&owner, &scheduler, host);
    liveness.setClock([&scheduler] { return scheduler.now(); }, 1.0);
    liveness.start();
    liveness.lineReadSent(1);
    liveness.heard();
    host.liveness = &liveness;
    scheduler.advance(kPatience + 1000);
    EXPECT_EQ(host.catchUps, 1);
    EXPECT_TRUE(host.unansweredAt.empty());
    EXPECT_FALSE(liveness.awaitingReads());
}
