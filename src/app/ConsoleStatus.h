#pragma once
// What the status bar says about the connection and the game. The window
// gathers the facts from the component's events, the reconnect wait and the
// game; the wording lives here alone.
#include <QString>
#include <optional>

struct ConnectionStatus
{
    enum class State { Offline, Connecting, Reconnecting, Online };
    // Online, but kept out of the home channel: put elsewhere by the server
    // (Moved) or refused on the way back (Refused).
    enum class Away { No, Moved, Refused };
    State state = State::Offline;
    int reconnectInMs = 0;  // Reconnecting
    QString account;        // Online
    QString channel;        // Online
    Away away = Away::No;   // Online
    QString home;           // Away: the channel the bot goes back to
    QString reason;         // Away: the server's word on it, may be empty
    int nextTryMs = -1;     // Away: -1 while a join waits for its answer
};

// "Offline", "Connecting…", "Reconnecting in N s", "Online as NAME in
// CHANNEL"; away from home, what keeps the bot out and when it tries again:
// "Banned from Trivia, next try in 4 min".
QString ConnectionStatusText(const ConnectionStatus &status);

struct GameStatus
{
    bool running = false;
    QString set;
    int question = 0;                 // 0: none open
    std::optional<int> nextLineInMs;  // nothing: waiting for the channel
    bool waitingForPlayer = false;    // a question is due and nobody is there
};

// "Trivia stopped", or "Trivia: SET, question N, next line in S s"; between
// questions "Trivia: SET, next question in S s", and while the game waits
// for its channel "..., waiting for the channel" in place of the time, or
// for someone to join it "..., waiting for a player".
QString GameStatusText(const GameStatus &status);

// Whole seconds shown for a wait of `ms`: counted up, so 0 s only when the
// wait is over.
int SecondsLeft(int ms);
