#pragma once
// The reads of its own profile that the bot sends behind each chat line.
// The server answers requests in order, so each answer says that the lines
// before it have been read; a server that leaves the oldest waiting read
// unanswered for kPatienceMs never answers them.
#include <QtGlobal>

#include <deque>

class LineReads
{
public:
    // How long after the oldest unanswered read went out the server may
    // take to answer one.
    static constexpr qint64 kPatienceMs = 20000;

    void clear();
    // A read went out behind a line at `ms`.
    void sent(quint32 requestId, qint64 ms);
    // An answer came: how many lines it says were read (the reads up to
    // and including it; one that passes over an earlier read answers that
    // one too), 0 when it answers none of them.
    int answered(quint32 requestId);
    bool waiting() const { return !m_waiting.empty(); }
    // When the patience with the reads waiting runs out; -1 while none waits.
    qint64 dueMs() const;

private:
    struct Read
    {
        quint32 requestId;
        qint64 sentMs;
    };
    std::deque<Read> m_waiting;
};
