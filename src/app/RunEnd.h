#pragma once
// The end of a run of the program (a signal, the window closed): a running
// game says its Stop line and is kept for the next start ([Game]
// Resume=yes); the bot logs off once the server has read that line, or
// after kStopLineWaitMs at most, the game writes what it holds a last time,
// and then the run is over. The wait runs on
// the scheduler the connection's own waits run on, so a bot on a virtual
// clock ends as the real one does.
#include "Scheduler.h"

#include <functional>

class ChatConnection;
class TriviaGame;

class RunEnd
{
public:
    static constexpr int kStopLineWaitMs = 3000;
    // Once more at most, while the server has not read all the bot said: a
    // line it refused for its quota goes again only after a whole window.
    static constexpr int kUnreadWaitMs = 7000;
    // How often the wait looks whether the line has gone.
    static constexpr int kLookEveryMs = 50;

    // `logOff` ends the session for good (no more reconnecting, a proper
    // goodbye to the server).
    RunEnd(TriviaGame &game, ChatConnection &bot, Scheduler &scheduler, std::function<void()> logOff);
    ~RunEnd();
    RunEnd(const RunEnd &) = delete;
    RunEnd &operator=(const RunEnd &) = delete;

    // Ends the run; `done` runs once the bot has logged off. Asked again
    // while the Stop line waits, it ends at once (the first `done` is not
    // run then).
    void end(std::function<void()> done);
    // end() was asked for.
    bool ending() const { return m_ending; }

private:
    void look();
    void deadline();
    bool saying() const;
    void finish();

    TriviaGame &m_game;
    ChatConnection &m_bot;
    Scheduler &m_scheduler;
    std::function<void()> m_logOff;
    std::function<void()> m_done;
    bool m_ending = false;
    bool m_waitedForUnread = false;
    Scheduler::Handle m_look = 0;
    Scheduler::Handle m_deadline = 0;
};
