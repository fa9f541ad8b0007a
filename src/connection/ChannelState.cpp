#include "ChannelState.h"

#include <utility>

ChannelState::ChannelState(Key key) : m_key(std::move(key)) {}

QString ChannelState::keyOf(const QString &channel) const
{
    return m_key ? m_key(channel) : channel.trimmed().toLower();
}

bool ChannelState::isHome(const QString &channel) const
{
    return !m_home.isEmpty() && keyOf(channel) == keyOf(m_home);
}

void ChannelState::setHome(const QString &channel)
{
    m_setHome = channel.trimmed().isEmpty() ? QString() : channel;
    if (m_state == State::Offline)
        m_home = m_setHome;
}

void ChannelState::setWhere(bool home, Effects &effects)
{
    const bool was = inHome();
    m_state = home ? State::Home : State::Away;
    if (was && !home)
        effects << Effect{Effect::LeftHome};
    else if (!was && home)
        effects << Effect{Effect::EnteredHome};
}

void ChannelState::loggedOn(int joins)
{
    m_state = State::Entering;
    m_logonJoins = joins;
    m_home = m_setHome;
    m_channel.clear();
    m_ownJoins.clear();
    m_homeJoinWaits = m_homeJoinRefused = false;
    m_moveReason.clear();
}

// The logon's joins are over: where they left the bot is no move of its own
// making, but when it is not home the way back starts as after one.
ChannelState::Effects ChannelState::settle()
{
    Effects effects;
    m_logonJoins = 0;
    if (m_home.isEmpty() && !m_channel.isEmpty())
        m_home = m_channel;
    const bool home = !m_channel.isEmpty() && isHome(m_channel);
    setWhere(home, effects);
    effects << Effect{Effect::JoinsSettled};
    if (!home && !m_home.isEmpty())
        effects << Effect{Effect::MovedFromHome, m_channel, std::exchange(m_moveReason, QString())};
    return effects;
}

ChannelState::Effects ChannelState::entered(const QString &channel, qint64 nowMs)
{
    if (m_state == State::Offline)
        return {};
    m_channel = channel;
    while (!m_ownJoins.isEmpty() && nowMs - m_ownJoins.first().leftAt >= kJoinAnswerMs)
        m_ownJoins.removeFirst();
    const QString key = keyOf(channel);
    qsizetype asked = -1;
    for (qsizetype i = 0; i < m_ownJoins.size() && asked < 0; ++i)
        if (m_ownJoins.at(i).key == key)
            asked = i;
    const bool afterRefusal = std::exchange(m_homeJoinRefused, false);
    m_homeJoinWaits = false;

    if (m_state == State::Entering) {
        // The logon's first join lands in the product's channel on its way.
        if (--m_logonJoins > 0)
            return {};
        return settle();
    }

    const QString reason = std::exchange(m_moveReason, QString());
    Effects effects;
    if (asked >= 0) {
        // The joins are answered in order: those before it are over too.
        m_ownJoins.erase(m_ownJoins.begin(), m_ownJoins.begin() + asked + 1);
        if (!isHome(channel)) {
            // The game hears a move of its own as leaving one channel and
            // entering the next, so what it says starts over there.
            setWhere(false, effects);
            m_home = channel;
            effects << Effect{Effect::HomeChanged, channel};
        }
        setWhere(true, effects);
        return effects;
    }
    // The logon's joins were given up on before any channel: the first one
    // the bot enters is home, as it would have been at the logon.
    if (m_home.isEmpty())
        m_home = channel;
    const bool home = isHome(channel);
    setWhere(home, effects);
    if (!home && !afterRefusal)
        effects << Effect{Effect::MovedFromHome, channel, reason};
    return effects;
}

void ChannelState::movingOut(const QString &reason)
{
    if (m_state != State::Offline)
        m_moveReason = reason;
}

void ChannelState::ownJoinLeft(const QString &target, qint64 nowMs)
{
    if (m_state == State::Offline || target.trimmed().isEmpty())
        return;
    m_ownJoins.append({keyOf(target), nowMs});
    while (m_ownJoins.size() > kOwnJoinsKept)
        m_ownJoins.removeFirst();
}

bool ChannelState::homeJoinSent()
{
    if (m_state != State::Away || m_home.isEmpty())
        return false;
    m_homeJoinWaits = true;
    m_homeJoinRefused = false;
    return true;
}

ChannelState::Effects ChannelState::joinRefused(const QString &reason)
{
    switch (m_state) {
    case State::Offline:
        return {};
    case State::Entering:
        // Refusals during the logon's joins show only as not being home; the
        // next join of its own tells why.
        if (--m_logonJoins > 0)
            return {};
        return settle();
    case State::Home:
    case State::Away:
        break;
    }
    if (m_homeJoinWaits)
        return errorLine(reason);
    if (!m_ownJoins.isEmpty())
        m_ownJoins.removeFirst();
    return {};
}

ChannelState::Effects ChannelState::errorLine(const QString &text)
{
    if (!m_homeJoinWaits || m_state == State::Entering)
        return {};
    m_homeJoinWaits = false;
    m_homeJoinRefused = true;
    return {Effect{Effect::HomeJoinRefused, {}, text}};
}

ChannelState::Effects ChannelState::joinsGivenUp()
{
    if (m_state != State::Entering)
        return {};
    return settle();
}

ChannelState::Effects ChannelState::closed()
{
    Effects effects;
    if (inHome())
        effects << Effect{Effect::LeftHome};
    m_state = State::Offline;
    m_channel.clear();
    m_logonJoins = 0;
    m_ownJoins.clear();
    m_homeJoinWaits = m_homeJoinRefused = false;
    m_moveReason.clear();
    return effects;
}
