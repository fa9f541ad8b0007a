#include "Liveness.h"

#include <QElapsedTimer>

#include <memory>

namespace {

// The shortest real wait between two looks at the clock: never a spin of
// the event loop, however fast the clock runs.
constexpr int kShortestRealMs = 10;

} // namespace

Liveness::Liveness(QObject *owner, Scheduler *scheduler, Host &host)
    : m_host(host), m_silence(owner, scheduler), m_readsWait(owner, scheduler)
{
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    m_clock = [elapsed] { return elapsed->elapsed(); };
    m_silence.onDue([this] { silenceDue(); });
    m_readsWait.onDue([this] { readsDue(); });
}

void Liveness::setClock(std::function<qint64()> clock, double timeScale)
{
    m_clock = std::move(clock);
    m_timeScale = timeScale > 0 ? timeScale : 1.0;
}

void Liveness::waitFor(ClockWait &wait, qint64 clockMs)
{
    wait.start(clockMs, int(qMax<double>(kShortestRealMs, double(clockMs) / m_timeScale)));
}

void Liveness::start()
{
    m_running = true;
    m_probing = false;
    m_lastHeardMs = m_clock();
    waitFor(m_silence, kSilenceMs);
}

void Liveness::stop()
{
    ++m_epoch;
    m_running = false;
    m_probing = false;
    m_silence.stop();
    m_readsWait.stop();
    m_reads.clear();
    m_probeReads.clear();
    m_heardSinceRead = false;
    m_askedAfterReads = false;
}

void Liveness::heard()
{
    m_probing = false;
    m_lastHeardMs = m_clock();
    m_heardSinceRead = true;
    if (!m_running)
        return;
    waitFor(m_silence, kSilenceMs);
    // The verdict waits a turn: the same bytes may hold the answers.
    if (m_askedAfterReads && m_reads.waiting())
        waitFor(m_readsWait, 0);
}

void Liveness::lineReadSent(quint32 requestId)
{
    const bool first = !m_reads.waiting();
    m_reads.sent(requestId, m_clock());
    if (!first)
        return;
    m_heardSinceRead = false;
    m_askedAfterReads = false;
    armReads();
}

int Liveness::answered(quint32 requestId)
{
    // The server answers in order, yet a probe may go out when the line
    // reads are given up already, or be answered by a server that skips
    // them: it says nothing about the lines.
    if (m_probeReads.remove(requestId))
        return 0;
    const int lines = m_reads.answered(requestId);
    if (lines > 0) {
        m_heardSinceRead = false;
        m_askedAfterReads = false;
        armReads();
    }
    return lines;
}

void Liveness::armReads()
{
    const qint64 due = m_reads.dueMs();
    if (due < 0)
        return m_readsWait.stop();
    waitFor(m_readsWait, qMax<qint64>(0, due - m_clock()));
}

void Liveness::readsDue()
{
    if (!m_reads.waiting() || m_clock() < m_reads.dueMs())
        return armReads();
    const quint64 epoch = m_epoch;
    m_host.catchUp();
    if (epoch != m_epoch || !m_reads.waiting() || m_clock() < m_reads.dueMs())
        return armReads();
    if (!m_heardSinceRead) {
        // Stalled, or only quiet? What it answers tells; heard() comes back.
        if (!m_askedAfterReads) {
            m_askedAfterReads = true;
            ask();
        }
        return;
    }
    m_reads.clear();
    m_askedAfterReads = false;
    m_host.readsUnanswered();
}

bool Liveness::ask()
{
    const quint64 epoch = m_epoch;
    const quint32 read = m_host.probe();
    if (epoch != m_epoch)
        return false;
    if (read != 0)
        m_probeReads.insert(read);
    return true;
}

void Liveness::silenceDue()
{
    if (!m_running)
        return;
    const qint64 quiet = m_clock() - m_lastHeardMs;
    if (!m_probing) {
        if (quiet < kSilenceMs)
            return waitFor(m_silence, kSilenceMs - quiet);
        m_probing = true;
        if (ask())
            waitFor(m_silence, kProbeAnswerMs);
        return;
    }
    if (quiet < kSilenceMs + kProbeAnswerMs)
        return waitFor(m_silence, kSilenceMs + kProbeAnswerMs - quiet);
    m_running = false;
    m_host.silent();
}
