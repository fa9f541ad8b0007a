#pragma once
// Staying online unattended: after a connection that had logged on is lost,
// connect again by itself, first after 5 s, then after waits that double up
// to 5 min, each shaken by up to 20 % so that many bots dropped by one
// server restart do not all knock at the same moment. A refused logon is not
// retried: trying the same password again would not help, and a server may
// count failed logons against the account. No timers of its own: the owner
// runs the waits, so tests can run them on a virtual clock.
#include <functional>

class Reconnector
{
public:
    static constexpr int kFirstWaitMs = 5000;
    static constexpr int kLongestWaitMs = 5 * 60 * 1000;
    static constexpr double kJitter = 0.2;

    struct Hooks
    {
        std::function<bool()> enabled;          // the setting, read at each drop
        std::function<double()> random;         // uniform, 0 <= r < 1
        std::function<void(int ms)> startWait;  // then call waitOver()
        std::function<void()> stopWait;
        std::function<void(int ms, int attempt)> waiting;  // for the log
        std::function<void(int attempt)> connect;          // the connect routine
    };

    explicit Reconnector(Hooks hooks) : m_hooks(std::move(hooks)) {}

    // From the connection:
    void loggedOn();
    void disconnected();
    void logonRefused();
    // The wait has run out.
    void waitOver();
    // The operator took over (Connect, Disconnect, Exit): no more retries
    // until a new connection has logged on.
    void stop();

    bool isWaiting() const { return m_waiting; }
    int attempts() const { return m_attempt; }

    // The wait before attempt `attempt` (from 1), for a draw `r` in [0, 1).
    static int waitFor(int attempt, double r);

private:
    Hooks m_hooks;
    bool m_loggedOn = false;  // the connection now ending had logged on
    bool m_retrying = false;  // between a drop and the next logon
    bool m_waiting = false;
    int m_attempt = 0;
};
