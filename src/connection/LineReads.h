#pragma once
// The reads of its own profile that the bot sends behind each chat line.
// The server answers requests in order, so each answer says that the lines
// before it have been read; a server that keeps talking without answering
// one never will.
#include <QtGlobal>

#include <deque>

class LineReads
{
public:
    // How long the server may talk on past an unanswered read.
    static constexpr qint64 kPatienceMs = 20000;

    void clear();
    // A read went out behind a line.
    void sent(quint32 requestId);
    // An answer came: how many lines it says were read (the reads up to
    // and including it; one that passes over an earlier read answers that
    // one too), 0 when it answers none of them.
    int answered(quint32 requestId);
    // The server sent something at `ms`. True once it has talked on for
    // kPatienceMs past a read it has not answered: it never will.
    bool heard(qint64 ms);

private:
    std::deque<quint32> m_waiting;
    // When the server first sent anything after the oldest unanswered
    // read; -1 while none waits, or nothing came since.
    qint64 m_heardPastMs = -1;
};
