#pragma once
// Whose line a chat line is. The send queue takes lines by their origin:
// the operator's and moderation first, then the game's, then replies to
// single users, who wait longest and are the first to be dropped when the
// channel is busy.
#include <QString>

struct LineOrigin
{
    enum Kind {
        Operator,    // the input line and the channel menu
        Moderation,  // bans of marked users, the kick and ban commands
        ChannelMove, // the join command: goes with moderation, never dropped
        Game,        // the trivia game and the greeting
        Reply,       // the answer to one user's command
    };

    Kind kind = Operator;
    QString user; // Reply: the user who asked
    // Whether the line may reach the server as a command. Only the operator,
    // and lines the bot builds as commands itself, start out with the right;
    // a line filled from a template has it only when the template was
    // written as a command (TemplateIsCommand). Without it the line always
    // goes out as talk, whatever players' text put at its start.
    bool mayCommand = true;
    // Reply: what was asked, folded. A repeat of the ask whose reply still
    // waits replaces that reply; empty asks of one user are one question.
    QString ask;
    // Reply: its part in a line that answers several askers at once
    // ("Alice 17"), and that line's template, "*list*" standing for the
    // parts ("Scores: *list*"). Without a part the reply has a line of its own.
    QString listPart;
    QString listTemplate;

    static LineOrigin operatorLine() { return {Operator, {}, true, {}, {}, {}}; }
    static LineOrigin moderation() { return {Moderation, {}, true, {}, {}, {}}; }
    static LineOrigin channelMove() { return {ChannelMove, {}, true, {}, {}, {}}; }
    static LineOrigin game() { return {Game, {}, false, {}, {}, {}}; }
    static LineOrigin replyTo(const QString &user, const QString &ask = {}) { return {Reply, user, false, ask, {}, {}}; }

    // The same reply, which may share a line with others as `part` of
    // `listTemplate`.
    LineOrigin listedAs(const QString &part, const QString &templateText) const
    {
        LineOrigin origin = *this;
        origin.listPart = part;
        origin.listTemplate = templateText;
        return origin;
    }

    // The same origin, with the right to be a command as given.
    LineOrigin commanding(bool may) const
    {
        LineOrigin origin = *this;
        origin.mayCommand = may;
        return origin;
    }

    // The operator's lines are shown as typed; everything else is the bot
    // speaking on its own and is shown as it leaves.
    bool own() const { return kind != Operator; }
};

// A template written as a server command ("/me ...", "/kick *user*"): its
// first character that is neither blank nor a control character is "/".
inline bool TemplateIsCommand(const QString &templateText)
{
    for (QChar c : templateText) {
        if (c.isSpace() || c.unicode() < 0x20)
            continue;
        return c == u'/';
    }
    return false;
}
