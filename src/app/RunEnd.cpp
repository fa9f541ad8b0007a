#include "RunEnd.h"

#include "ChatConnection.h"
#include "TriviaGame.h"

#include <utility>

RunEnd::RunEnd(TriviaGame &game, ChatConnection &bot, Scheduler &scheduler, std::function<void()> logOff)
    : m_game(game), m_bot(bot), m_scheduler(scheduler), m_logOff(std::move(logOff))
{
}

RunEnd::~RunEnd()
{
    m_scheduler.cancel(m_look);
    m_scheduler.cancel(m_deadline);
}

void RunEnd::end(std::function<void()> done)
{
    m_done = std::move(done);
    if (std::exchange(m_ending, true)) {
        finish();
        return;
    }
    m_game.suspend();
    if (!saying()) {
        finish();
        return;
    }
    // The Stop line waits in the queue for the quota, which keeps room for
    // it within a couple of seconds.
    m_deadline = m_scheduler.start(kStopLineWaitMs, [this] { deadline(); });
    m_look = m_scheduler.start(kLookEveryMs, [this] { look(); });
}

void RunEnd::deadline()
{
    m_deadline = 0;
    if (m_bot.Connected() && m_bot.Unsettled() && !std::exchange(m_waitedForUnread, true)) {
        m_deadline = m_scheduler.start(kUnreadWaitMs, [this] { deadline(); });
        return;
    }
    finish();
}

void RunEnd::look()
{
    m_look = 0;
    if (saying()) {
        m_look = m_scheduler.start(kLookEveryMs, [this] { look(); });
        return;
    }
    finish();
}

// Until the server has read the Stop line: a line it refused goes again.
bool RunEnd::saying() const
{
    return m_bot.Connected() && (m_game.saying() || m_bot.Unsettled());
}

void RunEnd::finish()
{
    m_scheduler.cancel(std::exchange(m_look, 0));
    m_scheduler.cancel(std::exchange(m_deadline, 0));
    if (m_logOff)
        m_logOff();
    m_game.closeFiles();
    if (std::function<void()> done = std::exchange(m_done, {}))
        done();
}
