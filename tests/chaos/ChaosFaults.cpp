#include "ChaosWorld.h"

#include "ChaosShared.h"

#include <csignal>
#include <cstdio>

#include <sys/resource.h>

namespace chaos {

void setFileSizeLimit(bool full)
{
    static struct rlimit normal {};
    static bool saved = false;
    if (!saved) {
        getrlimit(RLIMIT_FSIZE, &normal);
        std::signal(SIGXFSZ, SIG_IGN);
        saved = true;
    }
    struct rlimit limit = normal;
    if (full)
        limit.rlim_cur = 1;
    setrlimit(RLIMIT_FSIZE, &limit);
}

// ---- faults ----------------------------------------------------------------

void ChaosWorld::scheduleNextFault(qint64 from)
{
    const qint64 gap = std::uniform_int_distribution<qint64>(kFaultEveryMs / 2, kFaultEveryMs * 3 / 2)(m_rng);
    at(from + gap, [this] { startFault(); });
}

void ChaosWorld::startFault(std::optional<Fault> drawn)
{
    // One trouble at a time, each met in the channel, so every return is
    // measured against its own fault.
    if (m_openFault >= 0 || !home()) {
        at(m_now + kMinute, [this, drawn] { startFault(drawn); });
        return;
    }
    // Midnight comes by itself, every simulated day.
    // The chat API draws one kind more, in midnight's place: the key revoked.
    const int last = int(Fault::Midnight) - (m_chat == Chat::Api ? 0 : 1);
    int draw = std::uniform_int_distribution<int>(0, last)(m_rng);
    if (draw == int(Fault::Midnight))
        draw = int(Fault::KeyRevoked);
    const auto kind = drawn.value_or(Fault(draw));
    if (kind == Fault::ProgramRestart && !drawn && std::uniform_real_distribution<double>(0.0, 1.0)(m_rng) < 0.5) {
        deferRestart();
        return;
    }
    m_faults.append({kind, m_now});
    m_openFault = int(m_faults.size()) - 1;
    m_leftInFault = false;
    if (qEnvironmentVariableIsSet("BRAINWICK_CHAOS_TRACE"))
        std::fprintf(stderr, "%9.1f FAULT %s\n", m_now / 1000.0, faultName(kind, m_chat));
    // A command asked just before the trouble is answered, if at all,
    // after it: no reply is owed across an outage.
    m_pending.clear();
    const auto minutes = [this](qint64 lo, qint64 hi) {
        return std::uniform_int_distribution<qint64>(lo, hi)(m_rng);
    };
    switch (kind) {
    case Fault::Drop:
        m_server->closeClients();
        lift(m_faults.last());
        break;
    case Fault::ServerRestart: {
        const qint64 down = minutes(5000, 10 * kMinute);
        m_server->stopListening();
        m_server->closeClients();
        at(m_now + down, [this] {
            if (!m_server->listenAgain())
                violation(QStringLiteral("the loopback server could not listen again on its port"));
            lift(m_faults[m_openFault]);
        });
        break;
    }
    case Fault::Refusals:
        if (m_chat == Chat::Binary) {
            m_refusalsLeft = int(minutes(1, 5));
            m_server->refuseLogons(true);
            m_server->closeClients();
            break;
        }
        m_server->refuseLogons(true);
        m_server->closeClients();
        // The key's connections are all taken for minutes: the bot waits
        // between its attempts, says why, and is back after.
        m_keyBusy = true;
        m_keyBusySaid = false;
        m_keyBusyRefused = 0;
        at(m_now + minutes(kMinute, 10 * kMinute), [this] {
            m_server->refuseLogons(false);
            m_keyBusy = false;
            if (m_keyBusyRefused > 0 && !m_keyBusySaid)
                violation(QStringLiteral("the key was busy for %1 attempts, and the log never said so")
                              .arg(m_keyBusyRefused));
            lift(m_faults[m_openFault]);
        });
        break;
    case Fault::Kick:
        m_server->kickBot();
        lift(m_faults.last());
        break;
    case Fault::Ban:
        m_server->banBot();
        // The chat API has no channel to keep a banned bot out of: the
        // service ends its chat, and it comes back.
        if (m_chat == Chat::Api) {
            lift(m_faults.last());
            break;
        }
        at(m_now + minutes(kMinute, 30 * kMinute), [this] {
            m_server->unbanBot();
            lift(m_faults[m_openFault]);
        });
        break;
    case Fault::KeyRevoked:
        m_server->revokeKey();
        // The operator notices, gives the key back and starts the program
        // again: until then the bot stays away.
        at(m_now + minutes(2 * kMinute, 15 * kMinute), [this] { restoreKey(); });
        break;
    case Fault::Silence:
        m_server->setSilent(true);
        m_silent = true;
        at(m_now + minutes(kMinute, 10 * kMinute), [this] {
            m_server->setSilent(false);
            m_silent = false;
            // The chat API's client pings a service that says nothing, and
            // counts one that does not answer as gone: after so long it
            // must have left.
            const FaultRecord &f = m_faults[m_openFault];
            const qint64 noticed = ChatApiBot::kSilenceMs + ChatApiBot::kProbeAnswerMs + kStepMs;
            if (m_chat == Chat::Api && m_now - f.start > noticed && m_leftHomeAt < 0 && !m_leftInFault)
                violation(QStringLiteral("still in the channel of a service silent for %1 s")
                              .arg((m_now - f.start) / 1000));
            lift(m_faults[m_openFault]);
        });
        break;
    case Fault::SlowKeyring:
        // The keyring is locked at the moment of a drop, and answers 30 s
        // later: the reconnect must not wait for it.
        m_store.holdReads = true;
        m_server->closeClients();
        lift(m_faults.last());
        at(m_now + 30000, [this] {
            m_store.holdReads = false;
            m_store.releaseReads();
        });
        break;
    case Fault::DiskFull:
        // Every write of a file fails, as on a full disk, for a minute.
        setFileSizeLimit(true);
        m_diskFull = true;
        m_steppedSinceFull = false;
        m_creditedSinceFull.clear();
        at(m_now + kMinute, [this] {
            setFileSizeLimit(false);
            m_diskFull = false;
            lift(m_faults[m_openFault]);
        });
        break;
    case Fault::ClockJump:
        m_clock.offsetMs += minutes(0, 1) ? 3600000 : -3600000;
        lift(m_faults.last());
        break;
    case Fault::QuotaRefusal:
        // A server whose count is off for a moment (or a way there that
        // bunched the lines up) refuses the next lines it gets: the bot
        // must say them again.
        m_forcedRefusals = int(minutes(1, 3));
        m_server->refuseNextLines(m_forcedRefusals);
        lift(m_faults.last());
        break;
    case Fault::ProgramRestart:
        // Nothing is wrong outside the program: it is back once it runs.
        lift(m_faults.last());
        restartProgram();
        break;
    case Fault::Midnight:
    case Fault::Count:
        break;
    }
    // Now and then the program is ended inside another trouble: on its way
    // back, or while the server is away, the bot banned, the disk full.
    if (kind != Fault::ProgramRestart && std::uniform_real_distribution<double>(0.0, 1.0)(m_rng) < kRestartWithinChance) {
        const int fault = m_openFault;
        at(m_now + minutes(0, kRestartWithinMs), [this, fault] {
            if (m_openFault == fault && m_program && !m_stopping)
                restartProgram();
        });
    }
}

// The operator gives the key back and starts the program that gave up on
// it; one still trying on a revoked key broke the rule of a final refusal.
void ChaosWorld::restoreKey()
{
    m_server->restoreKey();
    FaultRecord &f = m_faults[m_openFault];
    if (m_program && !m_stopping && m_program->policy->state() != ConnectionPolicy::State::Offline)
        violation(QStringLiteral("the bot kept trying on a revoked key"));
    lift(f);
    if (std::exchange(m_gaveUp, false))
        startProgram();
}

// The headless program ends once the policy gives up, as main() ends it;
// only a revoked key may make it.
void ChaosWorld::gaveUp(const QString &why)
{
    if (m_openFault < 0 || m_faults[m_openFault].kind != Fault::KeyRevoked || m_faults[m_openFault].ownLift >= 0) {
        violation(QStringLiteral("the bot gave up: ") + why);
        return;
    }
    ++m_figures.gaveUp;
    m_gaveUp = true;
    m_program->policy->disconnect();
    at(m_now, [this] {
        // Nothing kept tells which question the next start goes on with.
        m_resumeAwaited = false;
        tearDown(false);
    });
}

void ChaosWorld::deferRestart()
{
    const int deferral = ++m_deferrals;
    m_restartDeferred = deferral;
    at(m_now + kRestartAtAFindMostMs, [this, deferral] {
        if (m_restartDeferred != deferral)
            return;
        m_restartDeferred = 0;
        startFault(Fault::ProgramRestart);
    });
}

void ChaosWorld::restartAtFind()
{
    if (m_restartDeferred == 0 || m_openFault >= 0 || !home())
        return;
    m_restartDeferred = 0;
    ++m_figures.restartsAtAFind;
    // Before the next find, as often as not: the players are still at it.
    at(m_now + std::uniform_int_distribution<qint64>(500, 8000)(m_rng),
       [this] { startFault(Fault::ProgramRestart); });
}

void ChaosWorld::lift(FaultRecord &fault)
{
    fault.ownLift = m_now;
    if (m_program && !m_stopping)
        fault.lift = m_now;
}

void ChaosWorld::watchFault()
{
    if (m_openFault < 0)
        return;
    FaultRecord &f = m_faults[m_openFault];
    if (f.lift < 0)
        return;
    if (f.deadline < 0) {
        // The policy's own bound: the wait it announced once the server was
        // well again, for the connection or for the channel.
        qint64 wait = 0;
        const ConnectionPolicy &policy = *m_program->policy;
        if (policy.state() == ConnectionPolicy::State::Waiting)
            wait = policy.waitLeftMs();
        else if (policy.presence().nextTryMs() >= 0)
            wait = policy.presence().nextTryMs();
        f.deadline = m_now + qMax<qint64>(0, wait) + kReturnMarginMs;
    }
    if (f.returned >= 0 && !home()) {
        // Gone again before the trouble was over (a server that wakes up
        // reads what waited as a flood, say): measured from here anew.
        ++m_figures.kinds[int(f.kind)].relapses;
        f.lift = m_now;
        f.returned = -1;
        f.gameSpoke = -1;
        f.deadline = -1;
        return;
    }
    KindFigures &kind = m_figures.kinds[int(f.kind)];
    if (f.returned < 0 && home()) {
        f.returned = m_now;
        kind.worstAfterLiftMs = qMax(kind.worstAfterLiftMs, f.returned - f.lift);
        if (f.programStarted >= 0)
            kind.worstAfterStartMs = qMax(kind.worstAfterStartMs, f.returned - f.programStarted);
    }
    if (f.returned < 0) {
        if (m_now > f.deadline && !f.late) {
            f.late = true;
            violation(QStringLiteral("not back in the channel %1 s after a %2 lifted (bound %3 s)")
                          .arg((m_now - f.lift) / 1000)
                          .arg(faultName(f.kind, m_chat))
                          .arg((f.deadline - f.lift) / 1000));
        }
        return;
    }
    const qint64 gameBound = ReadINI("BotSettings", "QuestionDelay", "15000", m_files.configFile()).toLongLong()
                             + 30000;
    if (f.gameSpoke < 0) {
        const bool spoke = m_lastGameLine >= f.returned;
        if (!spoke && m_now - f.returned <= gameBound)
            return;
        f.gameSpoke = spoke ? m_lastGameLine : m_now;
        kind.worstGameMs = qMax(kind.worstGameMs, f.gameSpoke - f.returned);
        if (!spoke)
            violation(QStringLiteral("the game said nothing within %1 s after a %2")
                          .arg(gameBound / 1000)
                          .arg(faultName(f.kind, m_chat)));
    }
    if (m_now - f.returned < kSettledMs)
        return;
    ++kind.count;
    kind.programRestarts += f.programRestarts;
    m_openFault = -1;
    if (f.kind != Fault::Midnight)
        scheduleNextFault(m_now);
}

} // namespace chaos
