#pragma once
// Votes to skip the open question. Every user has one vote per question;
// the question ends when the votes reach half of the users who said
// anything in the channel in the last ten minutes, rounded up, and at least
// two, or at once when the owner votes. Names count regardless of letter
// case, as the server's accounts do.
#include "CommandInterpreter.h"

#include <QHash>
#include <QSet>
#include <QString>

class SkipVotes
{
public:
    static constexpr qint64 kActiveMs = 10 * 60 * 1000;
    static constexpr int kLeastNeeded = 2;

    // `name` said something in the channel.
    void spoke(const QString &name, qint64 nowMs);
    // A new question: no votes yet.
    void clear() { m_voters.clear(); }
    // `name` votes; not counted when they have voted on this question.
    SkipVote vote(const QString &name, bool owner, qint64 nowMs);
    // The votes the question needs now.
    int needed(qint64 nowMs);

private:
    QHash<QString, qint64> m_lastSpoke;  // by folded name
    qsizetype m_keptAfterPruning = 0;
    QSet<QString> m_voters;
    void forgetQuiet(qint64 nowMs);
};
