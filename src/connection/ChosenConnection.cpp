/*
 * Owns one client of each kind and offers them to the rest of the program as a single
 * ChatConnection. Setters write to both clients, while signals are re-emitted from the one
 * m_active points at. choose() moves that pointer and the forwards together, and m_busy delays the
 * move while a connection is under way, so a changed Server setting may take effect only at the
 * next Connect.
 */
#include "ChosenConnection.h"

#include "ServerAddress.h"

ChosenConnection::ChosenConnection(QObject *parent, Scheduler *scheduler)
    : ChatConnection(parent), m_bnet(this, scheduler), m_api(this, scheduler)
{
    // Connected before choose() adds the forwards: Qt runs slots in the order they were connected,
    // so m_busy is already up to date when a receiver outside hears the same event and perhaps
    // calls setServer. Events of the client not in use leave the flag as it is.
    for (ChatConnection *c : {static_cast<ChatConnection *>(&m_bnet), static_cast<ChatConnection *>(&m_api)}) {
        connect(c, &ChatConnection::ServerConnecting, this, [this, c] { m_busy = m_busy || c == m_active; });
        connect(c, &ChatConnection::ServerDisconnected, this, [this, c] { m_busy = m_busy && c != m_active; });
    }
    choose(m_bnet);
}

ChosenConnection::~ChosenConnection()
{
    // The two clients are members and die after this body; with the forwards cut, nothing they
    // emit on the way down is re-emitted through an object already being destroyed.
    for (const QMetaObject::Connection &c : std::as_const(m_forwarded))
        disconnect(c);
}

ChatConnection &ChosenConnection::kindFor(const QString &server)
{
    if (IsChatApiUrl(server))
        return m_api;
    return m_bnet;
}

void ChosenConnection::choose(ChatConnection &next)
{
    // In the constructor m_active is still null, so the first call always gets past this.
    if (m_active == &next)
        return;
    for (const QMetaObject::Connection &c : std::as_const(m_forwarded))
        disconnect(c);
    m_forwarded.clear();
    m_active = &next;
    ChatConnection *from = &next;
    // Connects a signal to the same signal of this object and keeps the handle, so that a later
    // swap cuts just the forwards and leaves the constructor's m_busy slots in place.
    auto forward = [&](auto signal) { m_forwarded << connect(from, signal, this, signal); };
    forward(&ChatConnection::ServerConnecting);
    forward(&ChatConnection::ServerConnected);
    forward(&ChatConnection::ServerDisconnected);
    forward(&ChatConnection::ServerError);
    forward(&ChatConnection::LoggedOn);
    forward(&ChatConnection::ChannelJoined);
    forward(&ChatConnection::UserInChannel);
    forward(&ChatConnection::UserJoined);
    forward(&ChatConnection::UserLeft);
    forward(&ChatConnection::UserTalk);
    forward(&ChatConnection::UserEmote);
    forward(&ChatConnection::WhisperReceived);
    forward(&ChatConnection::WhisperSent);
    forward(&ChatConnection::ProfileData);
    forward(&ChatConnection::InfoText);
    forward(&ChatConnection::ErrorText);
    forward(&ChatConnection::NoticeText);
    forward(&ChatConnection::LineSent);
    forward(&ChatConnection::LineLeft);
    forward(&ChatConnection::SendBacklog);
    forward(&ChatConnection::LogonRefused);
    forward(&ChatConnection::HomeChannelEntered);
    forward(&ChatConnection::HomeChannelLeft);
    forward(&ChatConnection::HomeChannelChanged);
    forward(&ChatConnection::MovedFromHome);
    forward(&ChatConnection::HomeJoinRefused);
}

void ChosenConnection::Connect()
{
    ChatConnection &next = kindFor(m_active->Server());
    // The one in use says its goodbye while the window still hears it.
    if (&next != m_active)
        m_active->Disconnect();
    choose(next);
    m_active->Connect();
}

void ChosenConnection::setServer(const QString &server)
{
    // Both get the address even when no swap follows, since Connect and Can read it back from
    // whichever client is active.
    toBoth([&](ChatConnection &c) { c.setServer(server); });
    // A connection that is up stays the one in use until the next Connect.
    if (!m_busy)
        choose(kindFor(server));
}

bool ChosenConnection::Can(Ability ability) const
{
    // Answers for the kind the Server setting names, which can differ from the client in use until
    // the next Connect.
    const ChatConnection &kind = IsChatApiUrl(m_active->Server()) ? static_cast<const ChatConnection &>(m_api)
                                                                   : static_cast<const ChatConnection &>(m_bnet);
    return kind.Can(ability);
}

void ChosenConnection::setUsername(const QString &username)
{
    toBoth([&](ChatConnection &c) { c.setUsername(username); });
}

void ChosenConnection::setPassword(const QString &password)
{
    toBoth([&](ChatConnection &c) { c.setPassword(password); });
}

void ChosenConnection::setHomeChannel(const QString &channel)
{
    toBoth([&](ChatConnection &c) { c.setHomeChannel(channel); });
}

void ChosenConnection::setProduct(const QString &product)
{
    toBoth([&](ChatConnection &c) { c.setProduct(product); });
}

void ChosenConnection::setConnectionSettings(const ConnectionSettings &settings)
{
    toBoth([&](ChatConnection &c) { c.setConnectionSettings(settings); });
}

void ChosenConnection::setClock(std::function<qint64()> clock, double timeScale)
{
    toBoth([&](ChatConnection &c) { c.setClock(clock, timeScale); });
}
