#include "ChannelPresence.h"

#include <algorithm>
#include <iterator>

ChannelPresence::ChannelPresence(ChatConnection &bot, Scheduler &scheduler, QObject *parent)
    : QObject(parent), m_bot(bot), m_scheduler(scheduler)
{
    connect(&bot, &ChatConnection::LoggedOn, this, &ChannelPresence::onLoggedOn);
    connect(&bot, &ChatConnection::HomeChannelEntered, this, &ChannelPresence::onEntered);
    connect(&bot, &ChatConnection::MovedFromHome, this, &ChannelPresence::onMoved);
    connect(&bot, &ChatConnection::HomeJoinRefused, this, &ChannelPresence::onRefused);
    connect(&bot, &ChatConnection::ServerDisconnected, this, &ChannelPresence::onOffline);
}

ChannelPresence::~ChannelPresence()
{
    m_scheduler.cancel(m_try);
    m_scheduler.cancel(m_settling);
}

int ChannelPresence::moveWait(int moves)
{
    constexpr int last = int(std::size(kMoveWaitsMs)) - 1;
    return kMoveWaitsMs[std::clamp(moves - 1, 0, last)];
}

int ChannelPresence::refusalWait(int refusals)
{
    return DoublingWaitMs(kFirstRefusalWaitMs, kLongestRefusalWaitMs, refusals);
}

qint64 ChannelPresence::nextTryMs() const
{
    return m_try && !m_joining ? m_scheduler.remaining(m_try) : -1;
}

void ChannelPresence::reset()
{
    m_moves = 0;
    m_refusals = 0;
}

void ChannelPresence::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void ChannelPresence::onLoggedOn()
{
    m_reason.clear();
    setState(State::Home);
}

void ChannelPresence::onEntered()
{
    m_scheduler.cancel(m_try);
    m_try = 0;
    m_joining = false;
    m_refusals = 0;
    m_reason.clear();
    m_scheduler.cancel(m_settling);
    m_settling = m_scheduler.start(kSettledMs, [this] {
        m_settling = 0;
        m_moves = 0;
    });
    setState(State::Home);
}

void ChannelPresence::onMoved(const QString &channel, const QString &reason)
{
    m_scheduler.cancel(m_settling);
    m_settling = 0;
    ++m_moves;
    m_reason = reason;
    const int ms = moveWait(m_moves);
    const QString why = reason.isEmpty()
        ? QStringLiteral("The server put the bot in %1.").arg(channel.isEmpty() ? QStringLiteral("no channel") : channel)
        : reason;
    setState(State::Moved);
    emit note(QStringLiteral("BNET: %1 Joining %2 again in %3.").arg(why, homeChannel(), WaitText(ms)));
    tryLater(ms);
}

void ChannelPresence::onRefused(const QString &reason)
{
    ++m_refusals;
    m_reason = reason;
    const int ms = refusalWait(m_refusals);
    setState(State::Refused);
    emit note(QStringLiteral("BNET: %1 refused the bot: %2 Next try in %3.")
                  .arg(homeChannel(), reason.isEmpty() ? QStringLiteral("no reason given.") : reason, WaitText(ms)));
    tryLater(ms);
}

void ChannelPresence::onOffline()
{
    m_scheduler.cancel(m_try);
    m_try = 0;
    m_joining = false;
    m_scheduler.cancel(m_settling);
    m_settling = 0;
    setState(State::Offline);
}

void ChannelPresence::tryLater(int ms)
{
    m_joining = false;
    m_scheduler.cancel(m_try);
    m_try = m_scheduler.start(ms, [this] {
        m_try = 0;
        emit note(QStringLiteral("BNET: Joining %1 again...").arg(homeChannel()));
        m_joining = true;
        m_try = m_scheduler.start(kJoinAnswerMs, [this] {
            m_try = 0;
            onRefused(QStringLiteral("The server did not answer the join."));
        });
        emit stateChanged();
        m_bot.JoinHomeChannel();
    });
    emit stateChanged();
}

QString WaitText(qint64 ms)
{
    if (ms < 120000)
        return QStringLiteral("%1 s").arg((qMax<qint64>(0, ms) + 999) / 1000);
    return QStringLiteral("%1 min").arg((ms + 30000) / 60000);
}
