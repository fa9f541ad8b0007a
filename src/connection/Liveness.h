#pragma once
// Whether the server still listens, on the connection's clock: the silence
// rule (a server that says nothing for long is asked something, then given
// up) and the reads the bot sends behind its lines (a live server that
// answers none of them in time never will; a stalled one that says nothing
// at all is left to the silence rule, since lines sent on by the bot's own
// count would reach it as one flood once it reads again). What goes on the
// wire is the host's business, so any kind of connection keeps the rules.
#include "LineReads.h"
#include "Scheduler.h"

#include <QSet>
#include <functional>

class Liveness
{
public:
    class Host
    {
    public:
        virtual ~Host() = default;
        // Asks the server something it answers outside the chat quota,
        // whether or not it answers reads. Returns the request id of a read
        // in it (its answer then goes to answered() as any other), 0 when
        // it carries none.
        virtual quint32 probe() = 0;
        // Handles what the server has sent and the host has not yet
        // handled: an answer may wait there while the host is busy.
        virtual void catchUp() = 0;
        // The server answered none of the reads behind the lines in time
        // and has shown since that it is there: the lines must leave by the
        // bot's own count from now on.
        virtual void readsUnanswered() = 0;
        // The server said nothing, the probe included: the connection
        // counts as dropped.
        virtual void silent() = 0;
    };

    // A server that says nothing for this long (its process stopped or
    // stuck, the TCP connection still up) is probed; without a word within
    // kProbeAnswerMs more it counts as gone.
    static constexpr int kSilenceMs = 3 * 60 * 1000;
    static constexpr int kProbeAnswerMs = 60 * 1000;
    static constexpr qint64 kPatienceMs = LineReads::kPatienceMs;

    // Waits run on `scheduler` when one is given, else on the event loop of
    // `owner`.
    Liveness(QObject *owner, Scheduler *scheduler, Host &host);
    Liveness(const Liveness &) = delete;
    Liveness &operator=(const Liveness &) = delete;

    // Milliseconds; `timeScale` clock milliseconds pass per real one.
    void setClock(std::function<qint64()> clock, double timeScale);

    // The chat has begun: the silence counts from now.
    void start();
    // The connection is over; nothing waits.
    void stop();
    // Any bytes at all from the server.
    void heard();
    // A read went out behind a line.
    void lineReadSent(quint32 requestId);
    // An answer to a read: how many lines it says were read. A probe's
    // answer says none, whatever was sent before it.
    int answered(quint32 requestId);
    // Reads behind lines wait for their answers.
    bool awaitingReads() const { return m_reads.waiting(); }
    bool probing() const { return m_probing; }

private:
    void waitFor(ClockWait &wait, qint64 clockMs);
    void armReads();
    void readsDue();
    void silenceDue();
    // Probes the server; false when the host ended the connection meanwhile.
    bool ask();

    Host &m_host;
    std::function<qint64()> m_clock;
    double m_timeScale = 1.0;
    ClockWait m_silence;
    ClockWait m_readsWait;
    LineReads m_reads;
    QSet<quint32> m_probeReads;
    bool m_running = false;
    bool m_probing = false;
    // Something came from the server since the oldest waiting read left.
    bool m_heardSinceRead = false;
    // The reads ran out of patience with nothing heard since: the server
    // was asked whether it is there at all.
    bool m_askedAfterReads = false;
    // Counts stops, so a host call that ends the connection ends the wait
    // that made it.
    quint64 m_epoch = 0;
    qint64 m_lastHeardMs = 0;
};
