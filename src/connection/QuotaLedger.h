#pragma once
// What the bot has sent within the server's flood window, as far as the
// queue can tell: the units each piece cost and when they leave the window.
// A piece the server has not read yet counts as sent at every moment until
// it has; a refusal says the server's count is fuller than this one.
#include "LineCutter.h"

#include <deque>
#include <vector>

class QuotaLedger
{
public:
    struct Sent
    {
        qint64 at;
        int cost;
        bool moderation;
        bool flying = false;  // not yet read by the server: counts as sent now
    };

    void setLimits(const FloodLimits &limits);
    const FloodLimits &limits() const { return m_limits; }
    void clear() { m_history.clear(); }

    void sent(qint64 at, int cost, bool moderation, bool flying);
    // The server has read the oldest piece in flight, no later than `now`:
    // from here on it leaves the window as one sent then.
    void landed(qint64 now);
    // Every piece in flight keeps the moment it was last known to be sent.
    void allLanded();
    // The server refused a piece for its quota: as far as the queue can
    // tell, its count is full from `now`, so nothing goes until a whole
    // window has passed.
    void refused(qint64 now);
    // Drops what has left the window by `now`, and counts the pieces in
    // flight as sent at `now`.
    void advance(qint64 now);

    int unitsInWindow(qint64 now, bool moderationOnly = false) const;
    // Units sent in (at - spanMs, at], with `extra` counted as sent too.
    int unitsIn(qint64 at, qint64 spanMs, const Sent *extra = nullptr) const;
    // When a piece of `cost` fits `allowed` units of the window (of the
    // moderation lines in it only, with `moderationOnly`), from `now`.
    qint64 quotaDue(qint64 now, int cost, int allowed, bool moderationOnly) const;
    // The earliest moment from `from` on at which a piece of `cost` fits the
    // quota, with `extra` counted as sent.
    qint64 fitsFrom(qint64 from, int cost, const Sent *extra) const;
    // The moments at which the units sent leave the window, in the order sent.
    std::vector<qint64> windowEnds() const;

private:
    FloodLimits m_limits;
    std::deque<Sent> m_history;  // by time; the pieces in flight last
};
