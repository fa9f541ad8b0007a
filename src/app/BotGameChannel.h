#pragma once
// The trivia game's channel is the connection component: game lines, replies
// and moderation lines each go through its queue with their origin.
#include "CleanSlateBot.h"
#include "GameChannel.h"

class BotGameChannel : public GameChannel
{
public:
    explicit BotGameChannel(CleanSlateBot &bot) : m_bot(bot) {}

    bool inHomeChannel() const override { return m_bot.InHomeChannel(); }
    QStringList cut(const QString &text) const override { return m_bot.Pieces(text); }
    quint64 sendGameLine(const QString &text) override { return m_bot.SendFrom(text, LineOrigin::game()); }
    bool waiting(quint64 ticket) const override { return m_bot.Waiting(ticket); }
    void withdraw(quint64 ticket) override { m_bot.Withdraw(ticket); }
    void setGameRunning(bool running, int nextLineInMs, int cadenceMs, const QStringList &nextLines) override
    {
        m_bot.ReserveForGame(running, nextLineInMs, cadenceMs, nextLines);
    }
    void send(const QString &text, const LineOrigin &origin) override { m_bot.SendFrom(text, origin); }

private:
    CleanSlateBot &m_bot;
};
