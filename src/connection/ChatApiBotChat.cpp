// ChatApiBot: what the service says, and the bot's lines as its requests.
#include "ChatApiBot.h"

#include "ChatApiBot_p.h"
#include "Products.h"

using namespace capi;

namespace {

QString statusText(const Status &s) { return QStringLiteral("status %1/%2").arg(s.area).arg(s.code); }

// The binary protocol's join text: the product's name in brackets.
QString joinTextOf(const QString &code)
{
    // A product without a name gives a null text instead of empty brackets.
    const QString name = ProductName(code);
    return name.isEmpty() ? QString() : QStringLiteral("(%1)").arg(name);
}

} // namespace

// Answers are sorted out before the phase is looked at, because the logon itself moves forward by
// them. Events count only once the answer to the key has moved the phase to Entering.
void ChatApiBot::Private::onMessage(const QByteArray &bytes)
{
    const Decoded decoded = decode(bytes);
    if (!decoded.message)
        return junk(decoded.error);
    // m and p point into decoded, which is local, so they stay valid whatever the slots of the
    // handlers' signals do to the connection.
    const Message &m = *decoded.message;
    const Payload &p = m.payload;
    if (std::holds_alternative<Response>(p))
        return onResponse(m);
    if (phase == Phase::Opening || phase == Phase::Authenticating)
        return junk(commandName(p) + QStringLiteral(" before the chat was entered"));
    if (const auto *e = std::get_if<UserUpdateEvent>(&p))
        return onUserUpdate(*e);
    if (const auto *e = std::get_if<ConnectEvent>(&p))
        return onConnectEvent(*e);
    if (const auto *e = std::get_if<MessageEvent>(&p))
        return onMessageEvent(*e);
    if (const auto *e = std::get_if<UserLeaveEvent>(&p))
        return onUserLeave(*e);
    if (std::holds_alternative<DisconnectEvent>(p))
        return onDisconnectEvent();
    junk(commandName(p) + QStringLiteral(", which only a client sends"));
}

// The key's other connections may end at any time: the policy waits and
// tries again.
void ChatApiBot::Private::keyBusy(const Status &status)
{
    refused(QStringLiteral("The chat API key has all the connections it may have (%1); the bot waits for one of "
                           "them to end.")
                .arg(statusText(status)),
            Refusal::KeyBusy);
}

// The request stored under the answer's id decides what the answer means; the command name the
// answer carries is not consulted.
void ChatApiBot::Private::onResponse(const Message &m)
{
    const auto it = requests.constFind(m.requestId);
    if (it == requests.constEnd())
        return junk(QStringLiteral("an answer to no request of the bot's (request_id %1)").arg(m.requestId));
    // Copied before the erase, which ends the iterator. With the entry gone, a second answer to
    // the same id is told as junk.
    const Request r = *it;
    requests.erase(it);
    const std::optional<Status> &status = m.status;
    // These two statuses say nothing about the key, so during the logon they end in fail() and not
    // in a refusal that would send the user to the settings.
    const bool passing = status && (*status == kRateLimited || *status == kTimedOut);
    switch (r.kind) {
    case Request::Authenticate:
        if (status && *status == kTooManyConnections)
            return keyBusy(*status);
        if (passing)
            return fail(kClosedError,
                        QStringLiteral("The chat API did not take the logon now (%1).").arg(statusText(*status)));
        if (status)
            return refused(QStringLiteral("The chat API refused the API key (%1): check the key in Bot Settings, "
                                          "or get a new one with /register-bot.")
                               .arg(statusText(*status)),
                           Refusal::KeyRefused);
        // The phase changes before the request goes out, so that onMessage lets through the events
        // the service sends in reply.
        phase = Phase::Entering;
        request(ConnectRequest{}, Request{Request::Connect, {}, {}});
        return;
    case Request::Connect:
        if (status && *status == kTooManyConnections)
            return keyBusy(*status);
        if (status)
            return fail(kClosedError,
                        QStringLiteral("The chat API did not let the bot into the chat (%1).").arg(statusText(*status)));
        // An accepted connect changes nothing yet: the bot's name comes with its first user update
        // and the channel with the ConnectEvent.
        return;
    case Request::Line:
        return onLineAnswered(m.requestId, r, status);
    }
}

// The service answers in order, so an answer settles the oldest piece in
// flight; pieces that went nowhere behind it settle with it.
void ChatApiBot::Private::onLineAnswered(qint64 id, const Request &r, const std::optional<Status> &status)
{
    const auto at = std::find(flight.begin(), flight.end(), id);
    if (at != flight.end())
        flight.erase(at);
    if (status && *status == kRateLimited) {
        // Unheard by the channel: it goes again once the window allows.
        queue.refuseInFlight();
    } else if (status) {
        // told() is false when the generation changed while the slots ran. The acknowledgement
        // below must not happen then, as the queue no longer stands where this answer left it.
        if (!told([&] {
                emit q->ErrorText(QStringLiteral("The chat API refused a line of the bot's (%1): %2")
                                      .arg(statusText(*status), r.text),
                                  0);
            }))
            return;
    } else if (!r.whisperTo.isEmpty()) {
        // Only whispers carry a whisperTo; other lines that were taken have already been told by
        // LineSent in lineLeft().
        if (!told([&] { emit q->WhisperSent(r.whisperTo, 0, r.text, 0, 0); }))
            return;
    }
    queue.acknowledge();
    settleFront();
}

// Acknowledges the zeros that have come to the front. With flight at {7, 0, 8}, the answer to 7
// leaves {0, 8}; this pops the 0, acknowledges it and stops at 8, which still waits for its own
// answer. The generation is compared before each round, so a change during acknowledge() ends the
// loop.
void ChatApiBot::Private::settleFront()
{
    const quint64 gen = generation;
    while (gen == generation && !flight.empty() && flight.front() == 0) {
        flight.pop_front();
        queue.acknowledge();
    }
}

// Settles a piece that made no request. With nothing in flight it is acknowledged at once;
// otherwise a 0 goes behind the others, {5} becoming {5, 0}, so that the queue gets its
// acknowledgements in the order the pieces left.
void ChatApiBot::Private::settleLocally()
{
    if (flight.empty())
        queue.acknowledge();
    else
        flight.push_back(0);
}

// ---- events ----------------------------------------------------------------

void ChatApiBot::Private::onUserUpdate(const UserUpdateEvent &e)
{
    if (phase == Phase::Entering && selfId == 0) {
        // The first update after the chat is entered is the bot's own.
        if (!e.toonName || e.toonName->isEmpty())
            return junk(QStringLiteral("the bot's own update without its name"));
        // A selfId other than 0 marks the bot as known, so this branch runs once per logon. The
        // roster is left alone here: the bot gets into it by a later update of its id, like any
        // other user.
        selfId = e.userId;
        toonName = *e.toonName;
        emit q->LoggedOn(toonName, QLatin1String(kChatClientCode));
        return;
    }
    UserUpdateEvent update = e;
    // The service's last word of the sequence names the bot by id alone.
    if (e.userId == selfId && !update.toonName)
        update.toonName = toonName;
    bool added = false;
    if (!roster.update(update, &added))
        return junk(QStringLiteral("an update of user id %1, who was never announced").arg(e.userId));
    const ChatApiRoster::User &u = *roster.find(e.userId);
    // A copy, since a slot may change the roster while the signal still refers to the name and
    // flags.
    const ChatApiRoster::User user = u;
    if (added) {
        // Until the listing is over a new user was there before the bot and is told as
        // UserInChannel; after it, the same update means a join.
        const bool there = phase != Phase::Chat;
        if (!told([&] {
                if (there)
                    emit q->UserInChannel(user.name, user.flags, user.product, 0, user.product, 0, 0);
                else
                    emit q->UserJoined(user.name, user.flags, joinTextOf(user.product), 0, user.product, 0);
            }))
            return;
    }
    // The end of the listing is the bot's own update without a name. The test reads e, because
    // update has had its name filled in above, and it comes last so that a user added by this very
    // update still counts as already there.
    if (e.userId == selfId && !e.toonName && phase == Phase::Listing)
        listed();
}

void ChatApiBot::Private::onConnectEvent(const ConnectEvent &e)
{
    if (phase == Phase::Listing || phase == Phase::Chat)
        return junk(QStringLiteral("a second channel, %1, for a key that has one").arg(e.channel));
    phase = Phase::Listing;
    channel = e.channel;
    logonTimeout.stop();
    // Set before the queue is released below, so that the first piece already waits for its
    // answer.
    queue.setAwaitsAcknowledgement(true);
    // The bot may not be in the roster yet; its flags are then told as 0.
    const ChatApiRoster::User *self = roster.find(selfId);
    if (!told([&] { emit q->ChannelJoined(channel, self ? self->flags : 0, 0); }))
        return;
    const QString home = homeChannel.trimmed();
    // Both names make up the key, so the same pair is noted once, even over several connections,
    // and a change of either name is noted again. std::exchange runs only when the names differ,
    // as the && stops before it.
    const QString mismatch = home + QLatin1Char('\n') + channel;
    if (!home.isEmpty() && home.compare(channel, Qt::CaseInsensitive) != 0
        && std::exchange(toldHomeMismatch, mismatch) != mismatch)
        note(QStringLiteral("The chat API put the bot in %1, the channel of its key; the home channel %2 of the "
                            "settings is not used with the chat API.")
                 .arg(channel, home));
    // Set before the signal, so that its slots already find the bot in its channel.
    inChannel = true;
    if (!told([&] { emit q->HomeChannelEntered(); }))
        return;
    // Lines are let go last, after the slots have heard of the channel, and not at all if one of
    // them changed the generation.
    queue.setHeld(false);
}

// The users already in the channel are told; whoever comes now joins.
void ChatApiBot::Private::listed() { phase = Phase::Chat; }

void ChatApiBot::Private::onMessageEvent(const MessageEvent &e)
{
    // A message also ends the listing, in case its closing update has not come; otherwise later
    // arrivals would be told as users already there.
    if (phase == Phase::Listing)
        listed();
    // The service's own texts are told before the roster is asked, as they need no known user
    // behind them.
    switch (e.type) {
    case MessageType::ServerInfo:
        emit q->InfoText(e.message, 0);
        return;
    case MessageType::ServerError:
        emit q->ErrorText(e.message, 0);
        return;
    default:
        break;
    }
    const ChatApiRoster::User *found = roster.find(e.userId);
    if (!found)
        return junk(QStringLiteral("a message from user id %1, who was never announced").arg(e.userId));
    const ChatApiRoster::User user = *found;
    if (e.type == MessageType::Channel)
        emit q->UserTalk(user.name, user.flags, e.message, 0, 0);
    else if (e.type == MessageType::Emote)
        emit q->UserEmote(user.name, user.flags, e.message, 0);
    else
        emit q->WhisperReceived(user.name, user.flags, e.message, 0);
}

void ChatApiBot::Private::onUserLeave(const UserLeaveEvent &e)
{
    if (phase == Phase::Listing)
        listed();
    const ChatApiRoster::User *found = roster.find(e.userId);
    if (!found)
        return junk(QStringLiteral("user id %1 left, who was never announced").arg(e.userId));
    // Copied before the removal, because found points into the roster and the signal still needs
    // the name and flags.
    const ChatApiRoster::User user = *found;
    roster.remove(e.userId);
    emit q->UserLeft(user.name, user.flags, 0);
}

// The reason is told first and the link closed after. If a slot changed the generation meanwhile,
// close() is left out, as it would hit a state this event does not belong to.
void ChatApiBot::Private::onDisconnectEvent()
{
    // The close that follows is the service's, and says nothing more.
    if (told([&] {
            emit q->ErrorText(QStringLiteral("The chat API ended the bot's chat: the bot was kicked or banned from "
                                             "its channel, or the key's owner ended it."),
                              0);
        }))
        close();
}

// ---- the bot's lines -------------------------------------------------------

void ChatApiBot::Private::lineLeft(const QByteArray &bytes, const LineOrigin &origin)
{
    const OutgoingLine line = readOutgoing(bytes);
    const QString text = QString::fromUtf8(bytes);
    // A line that makes no request gets no answer, so it is settled here; without that the queue
    // would go on waiting for it.
    auto untold = [&](const QString &why) {
        note(QStringLiteral("Not sent: %1 (%2).").arg(text, why));
        settleLocally();
    };
    const ChatApiRoster::User *user = nullptr;
    // Unban is not among these: a banned user has left the channel and has no id in the roster, so
    // that request takes the name as it was typed.
    const bool byId = line.kind == OutgoingLine::Whisper || line.kind == OutgoingLine::Kick
                      || line.kind == OutgoingLine::Ban || line.kind == OutgoingLine::Designate;
    if (byId) {
        user = roster.find(line.target);
        if (!user)
            return untold(QStringLiteral("%1 is not in the channel, and the chat API reaches nobody else")
                              .arg(line.target));
    }
    Request r{Request::Line, {}, text};
    switch (line.kind) {
    case OutgoingLine::Message:
        request(SendMessageRequest{line.text}, r);
        break;
    case OutgoingLine::Emote:
        request(SendEmoteRequest{line.text}, r);
        break;
    case OutgoingLine::Whisper:
        // For a whisper the stored text is the message alone, since WhisperSent gives name and
        // text apart. Other kinds keep the whole line for the error text of a refusal.
        r.whisperTo = user->name;
        r.text = line.text;
        request(SendWhisperRequest{user->id, line.text}, r);
        break;
    case OutgoingLine::Kick:
        request(KickUserRequest{user->id}, r);
        break;
    case OutgoingLine::Ban:
        request(BanUserRequest{user->id}, r);
        break;
    case OutgoingLine::Unban:
        request(UnbanUserRequest{line.target}, r);
        break;
    case OutgoingLine::Designate:
        request(SendSetModeratorRequest{user->id}, r);
        break;
    case OutgoingLine::Unsupported:
        return untold(QStringLiteral("the chat API has no equivalent of %1").arg(line.command));
    case OutgoingLine::Incomplete:
        return untold(QStringLiteral("%1 needs a name of the channel and, for a message, its text").arg(line.command));
    }
    // Reached only by lines that became a request; the untold ones have returned above.
    emit q->LineSent(text, origin.own());
}
