#pragma once
// A scheduler on a virtual clock: nothing runs until the test moves time on
// with advance(), and then every callback falls due at its own virtual
// moment, in order.
#include "Scheduler.h"

#include <QList>
#include <map>

class VirtualScheduler : public Scheduler
{
public:
    Handle start(int ms, Callback callback) override
    {
        const Handle handle = m_next++;
        m_waits[handle] = {m_now + qMax(0, ms), std::move(callback)};
        m_started << ms;
        return handle;
    }
    void cancel(Handle handle) override { m_waits.erase(handle); }
    qint64 remaining(Handle handle) const override
    {
        const auto it = m_waits.find(handle);
        return it == m_waits.end() ? -1 : it->second.due - m_now;
    }

    qint64 now() const { return m_now; }
    // Every wait asked for so far, in milliseconds, in order.
    const QList<int> &started() const { return m_started; }
    int waiting() const { return int(m_waits.size()); }
    // The virtual moment the earliest wait falls due; -1 when none waits.
    qint64 nextDue() const
    {
        qint64 due = -1;
        for (const auto &w : m_waits)
            if (due < 0 || w.second.due < due)
                due = w.second.due;
        return due;
    }

    // Runs what falls due up to `ms` from now, earliest first (then in the
    // order started); a callback may start or cancel waits.
    void advance(qint64 ms)
    {
        const qint64 until = m_now + ms;
        for (;;) {
            auto next = m_waits.end();
            for (auto it = m_waits.begin(); it != m_waits.end(); ++it)
                if (it->second.due <= until && (next == m_waits.end() || it->second.due < next->second.due))
                    next = it;
            if (next == m_waits.end())
                break;
            m_now = next->second.due;
            Callback callback = std::move(next->second.callback);
            m_waits.erase(next);
            callback();
        }
        m_now = until;
    }
    // Runs the next wait, whenever it falls due; false when none waits.
    bool runNext()
    {
        if (m_waits.empty())
            return false;
        qint64 due = m_waits.begin()->second.due;
        for (const auto &w : m_waits)
            due = qMin(due, w.second.due);
        advance(due - m_now);
        return true;
    }

private:
    struct Wait
    {
        qint64 due;
        Callback callback;
    };
    std::map<Handle, Wait> m_waits;  // by handle: the order started
    QList<int> m_started;
    qint64 m_now = 0;
    Handle m_next = 1;
};
