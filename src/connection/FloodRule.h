#pragma once
// The chat server's flood quota, as PvPGN counts it. One model for both
// sides: the send queue plans its lines by it, the loopback test server
// enforces it.
#include <QByteArray>

#include <deque>
#include <utility>

struct FloodRule
{
    // PvPGN's defaults (quota_lines, quota_time, quota_wrapline,
    // quota_maxline, quota_dobae).
    int quotaLines = 5;      // units within the window that refuse a line
    int quotaSeconds = 5;    // the window, in whole seconds of the server
    int wrapBytes = 40;      // a line costs one unit per this many bytes
    int maxLineBytes = 200;  // longer lines are refused whatever the quota
    int disconnectUnits = 10;

    // Units one line costs: max(1, ceil(bytes / wrap)); an emote counts twice.
    int cost(const QByteArray &line) const;
    // The longest line that can ever be accepted: one more byte costs as many
    // units as refuse a line on their own.
    constexpr int longestLine() const { return (quotaLines - 1) * wrapBytes; }
};

bool isEmoteLine(const QByteArray &line);

// The chat API's limits. The service publishes its connection limit, not
// its rate: this one is a cautious guess, which the loopback server
// enforces and the bot plans by, so both sides read it here.
struct ChatApiRule
{
    int requests = 5;         // requests that act on the channel...
    int windowMs = 10000;     // ...in any window this long; more get status 6/8
    int connectionsPerKey = 3;
};

// The server's account of one connection. Units are charged even for lines
// it refuses, and they expire by whole seconds of the server's clock, so a
// set of lines it counts together can span anything under quotaSeconds of
// real time.
class FloodLedger
{
public:
    enum class Verdict { Accepted, Refused, LineTooLong, Disconnect };

    explicit FloodLedger(FloodRule rule = {}) : m_rule(rule) {}
    Verdict charge(qint64 serverMs, const QByteArray &line);
    const FloodRule &rule() const { return m_rule; }

private:
    FloodRule m_rule;
    std::deque<std::pair<qint64, int>> m_units; // whole second, units
};
