#pragma once
// Votes to skip the open question. Every user has one vote per question;
// the question ends when the votes reach half, rounded up and at least
// two, of the users who could vote it through: those in the channel now
// who said something there in the last ten minutes and may use the skip
// command. The owner's vote ends it at once. Names count regardless of
// letter case, as the server's accounts do.
//
// It follows the game's questions as a listener: a vote counts only while
// a question is open.
#include "ChannelRoster.h"
#include "CommandInterpreter.h"
#include "GameEvents.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>

class SkipVotes : public GameListener
{
public:
    static constexpr qint64 kActiveMs = 10 * 60 * 1000;
    static constexpr int kLeastNeeded = 2;
    // The quiet are forgotten once the speakers kept have grown past twice
    // those kept at the last pruning and this many more: the speakers held
    // stay within twice the most that spoke within kActiveMs, plus these.
    static constexpr int kPruneSlack = 64;

    // Whether `name` may use the skip command (the access list decides).
    using MayVote = std::function<bool(const QString &name)>;
    SkipVotes(const ChannelRoster &roster, MayVote mayVote);

    // `name` said something in the channel.
    void spoke(const QString &name, qint64 nowMs);
    // `name` votes, in the channel; not counted when no question is open or
    // they have voted on this one.
    SkipVote vote(const QString &name, bool owner, qint64 nowMs);
    // The votes the question needs now.
    int needed(qint64 nowMs);

    // The speakers held, and the voters of the open question.
    int speakersHeld() const { return int(m_lastSpoke.size()); }
    int voters() const { return int(m_voters.size()); }

    void questionAsked(const AskedQuestion &) override;
    void questionAnswered(const CorrectAnswer &) override { m_open = false; }
    void questionTimedOut() override { m_open = false; }
    void questionSkipped() override { m_open = false; }
    void questionDropped() override { m_open = false; }

private:
    struct Speaker
    {
        QString name;  // as last spelled
        qint64 ms;
    };
    void forgetQuiet(qint64 nowMs);

    const ChannelRoster &m_roster;
    MayVote m_mayVote;
    QHash<QString, Speaker> m_lastSpoke;  // by folded name
    qsizetype m_keptAfterPruning = 0;
    QSet<QString> m_voters;
    bool m_open = false;
};
