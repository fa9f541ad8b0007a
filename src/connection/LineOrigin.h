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

    static LineOrigin operatorLine() { return {Operator, {}}; }
    static LineOrigin moderation() { return {Moderation, {}}; }
    static LineOrigin channelMove() { return {ChannelMove, {}}; }
    static LineOrigin game() { return {Game, {}}; }
    static LineOrigin replyTo(const QString &user) { return {Reply, user}; }

    // The operator's lines are shown as typed; everything else is the bot
    // speaking on its own and is shown as it leaves.
    bool own() const { return kind != Operator; }
};
