#pragma once
// Where the connection component's events go, apart from the window's own
// user list and channel label: the game hears its channel (its lines
// leaving, the bot entering and leaving its channel, who is there, what is
// said and whispered), a marked user who joins is banned, and each event
// gets the log line it is worth. The window adds its widgets; a run of the
// bot's core without one (the chaos run) takes this alone, so both log and
// play alike.
#include "TriviaGame.h"

#include <QObject>
#include <QString>

class ChatConnection;
class ConnectionPolicy;
class DataFiles;

class ChatRouting : public QObject
{
public:
    // One entry of the log, as the game writes them: two pieces, each with
    // its colour (0x00BBGGRR).
    using LogEntry = TriviaGame::ChatLogFunction;

    // Connects to `bot` at once: made before anything else follows the
    // component, the log tells what happened before what comes of it.
    ChatRouting(ChatConnection &bot, TriviaGame &game, const DataFiles &files, LogEntry log,
                QObject *parent = nullptr);

    // The policy's progress (orange) and what keeps the bot offline (red).
    void follow(ConnectionPolicy &policy);

    // The operator's Disconnect says "Disconnected!" at once; the
    // component's report of the same closing is not said again.
    void disconnectSaid() { m_disconnectSaid = true; }

    // A line of the bot's own for the log (orange on black).
    void note(const QString &text) const;

private:
    void entry(const QString &first, quint32 firstColour, const QString &second, quint32 secondColour) const;

    ChatConnection &m_bot;
    TriviaGame &m_game;
    const DataFiles &m_files;
    LogEntry m_log;
    bool m_disconnectSaid = false;
};
