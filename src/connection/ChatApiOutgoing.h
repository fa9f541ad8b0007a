#pragma once
// What a line of the bot's becomes on the chat API, read from its bytes as
// they leave the send queue. The API takes no "/" commands as text: each
// classic command it has an equivalent for is a request of its own, and
// every other one has nowhere to go. Pure: the roster and the socket are the
// connection's business.
#include <QByteArray>
#include <QString>

namespace capi {

struct OutgoingLine
{
    enum Kind {
        Message,      // talk: `text`
        Emote,        // /me, /emote: `text`
        Whisper,      // /w, /m, /msg, /whisper: `target`, `text`
        Kick,         // /kick: `target` (the API carries no reason)
        Ban,          // /ban: `target`
        Unban,        // /unban: `target`
        Designate,    // /designate: `target`
        Unsupported,  // a command without an API equivalent: `command`
        Incomplete,   // an equivalent lacking its name or text: `command`
    };
    Kind kind = Message;
    QString target;
    QString text;
    QString command; // as typed, "/join"
};

// `bytes` are the UTF-8 of one piece. Whether it is a command at all is
// IsServerCommand's call on those bytes, the same one the queue's guard
// for players' text makes.
OutgoingLine readOutgoing(const QByteArray &bytes);

} // namespace capi
