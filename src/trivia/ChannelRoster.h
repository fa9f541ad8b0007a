#pragma once
// Who is in the bot's channel now, as the connection's channel events tell
// it: a join empties it, the users shown on entering and those who join
// come in, those who leave go out, and the end of the connection empties
// it. The game keeps its own, so it needs no window to know whether anyone
// hears it. Names count regardless of letter case, as the server's
// accounts do.
#include <QSet>
#include <QString>

#include <functional>

class ChannelRoster
{
public:
    // Called after every change of who is there.
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

    // The bot entered a channel as `ownName`; nobody is known there yet.
    void entered(const QString &ownName);
    void add(const QString &name);
    void remove(const QString &name);
    // The bot is in no channel (the connection ended).
    void clear();

    bool contains(const QString &name) const;
    // Users in the channel other than the bot.
    int others() const;

    // The bot's own name as a channel shows it: the account itself, or
    // "Character*Account" for a Diablo II character.
    static bool isOwnName(const QString &name, const QString &ownName);

private:
    void changed();

    QSet<QString> m_names;  // folded
    QString m_own;
    std::function<void()> m_onChange;
};
