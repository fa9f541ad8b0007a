/*
 * Turns parsed chat server messages into calls on m_sink. A chat event is decoded to text and then
 * routed by its event id; most ids lead to one sink call, and ids without a case are dropped.
 * Profile replies carry values without key names, so profileRequested stores the keys under the
 * request id and userData pairs them up again when the reply comes.
 */
#include "ChatEventDecoder.h"

#include "Products.h"
#include "ServerText.h"

using namespace bnet;

namespace {

// PvPGN's answer to a line over its flood quota (also to a command, before
// it says the commands came too quickly).
constexpr char kQuotaRefusal[] = "Your message quota has been exceeded!";

// An id that is neither of the two tested reads as restricted. An empty channel gets a sentence
// without a name, so no gap is left in it.
QString refusedChannelText(quint32 eventId, const QString &channel)
{
    if (channel.isEmpty())
        return eventId == EID_CHANNELFULL ? QStringLiteral("The channel is full.")
            : eventId == EID_CHANNELDOESNOTEXIST ? QStringLiteral("The channel does not exist.")
                                                 : QStringLiteral("The channel is restricted.");
    return eventId == EID_CHANNELFULL ? QStringLiteral("The channel %1 is full.").arg(channel)
        : eventId == EID_CHANNELDOESNOTEXIST ? QStringLiteral("The channel %1 does not exist.").arg(channel)
                                             : QStringLiteral("The channel %1 is restricted.").arg(channel);
}

// The quota text must match exactly, while the other refusal is known by its opening and "too
// quickly", whatever stands between them.
ChatEventSink::ErrorKind errorKind(const QString &text)
{
    if (text == QLatin1String(kQuotaRefusal))
        return ChatEventSink::ErrorKind::QuotaRefused;
    if (text.startsWith(QLatin1String("You are sending commands to ")) && text.contains(QLatin1String("too quickly")))
        return ChatEventSink::ErrorKind::CommandsTooQuick;
    return ChatEventSink::ErrorKind::Other;
}

} // namespace

void ChatEventDecoder::chatEvent(const ChatEvent &m)
{
    const QString name = chatText(m.username);
    const QString text = chatText(m.text);
    const qint32 flags = qint32(m.flags);
    const qint32 ping = qint32(m.ping);
    switch (m.eventId) {
    case EID_SHOWUSER:
        // The first four characters of the text go along as the product code; a shorter text is
        // passed whole.
        return m_sink.userInChannel(name, flags, text, ping, text.left(4));
    case EID_JOIN: {
        const QString code = text.left(4);
        const QString product = ProductName(code);
        // When ProductName gives nothing, the raw text is shown in brackets, so "XYZ" becomes
        // "(XYZ)". Empty text gives an empty joinText rather than "()".
        const QString joinText = product.isEmpty() ? (text.isEmpty() ? QString() : QStringLiteral("(%1)").arg(text))
                                                   : QStringLiteral("(%1)").arg(product);
        return m_sink.userJoined(name, flags, joinText, ping, code);
    }
    case EID_LEAVE:
        return m_sink.userLeft(name, flags, ping);
    case EID_WHISPER:
        return m_sink.whisperReceived(name, flags, text, ping);
    case EID_TALK:
        return m_sink.userTalk(name, flags, text, ping);
    case EID_BROADCAST:
        return m_sink.infoText(name.isEmpty() ? QStringLiteral("Broadcast: %1").arg(text)
                                              : QStringLiteral("Broadcast from %1: %2").arg(name, text));
    case EID_CHANNEL:
        return m_sink.channelEntered(text, flags);
    case EID_WHISPERSENT:
        return m_sink.whisperSent(name, flags, text, ping);
    case EID_CHANNELFULL:
    case EID_CHANNELDOESNOTEXIST:
    case EID_CHANNELRESTRICTED:
        return m_sink.joinRefused(refusedChannelText(m.eventId, text));
    case EID_INFO: {
        // PvPGN tells the channel, the bot included, before it moves a
        // kicked or banned user to The Void.
        const QString me = m_ownName.trimmed();
        // The own name must open the line and be followed at once by the phrase, so for "Bot" a
        // line about "Bot2" does not match. movingOut comes before infoText, which still passes
        // the same line on.
        if (!me.isEmpty()
            && (text.startsWith(me + QStringLiteral(" has been kicked by "), Qt::CaseInsensitive)
                || text.startsWith(me + QStringLiteral(" has been banned by "), Qt::CaseInsensitive)))
            m_sink.movingOut(serverReason(m.text));
        return m_sink.infoText(text);
    }
    case EID_ERROR:
        return m_sink.errorText(text, errorKind(text), serverReason(m.text));
    case EID_EMOTE:
        return m_sink.userEmote(name, flags, text, ping);
    default:
        return; // flag updates and defunct events
    }
}

void ChatEventDecoder::messageBox(const MessageBox &m)
{
    const QString text = chatText(m.text);
    const QString caption = chatText(m.caption);
    // Caption "Notice" with text "Hi" becomes "Notice: Hi".
    m_sink.noticeText(caption.isEmpty() ? text : caption + QStringLiteral(": ") + text);
}

void ChatEventDecoder::profileRequested(quint32 requestId, const QStringList &keys)
{
    // Must run before the reply is handled, or userData will not recognise its id.
    m_profileRequests.insert(requestId, keys);
}

bool ChatEventDecoder::userData(const ReadUserDataReply &m)
{
    // False means the id was not asked for here. take() below removes the entry, so a second reply
    // with the same id also gives false.
    if (!m_profileRequests.contains(m.requestId))
        return false;
    const QStringList keys = m_profileRequests.take(m.requestId);
    // A zero keyCount must stop here, as the loop divides by it. The result is still true, since
    // the reply was ours.
    if (keys.isEmpty() || m.keyCount == 0)
        return true;
    for (int i = 0; i < m.values.size(); ++i) {
        // With keyCount 3 and six values, i = 3 gives 1 and ends the loop after the first account.
        if (i / int(m.keyCount) >= 1)
            break; // one account per request
        const int k = i % int(m.keyCount);
        // A reply counting more keys than were asked for has no name for the extra values, so they
        // are skipped.
        if (k >= keys.size())
            continue;
        // A false from the sink ends the delivery early, but the reply still counts as handled.
        if (!m_sink.profileData(keys.at(k), serverText(m.values.at(i))))
            return true;
    }
    return true;
}
