#pragma once
// The trivia game's channel is the connection component: game lines, replies
// and moderation lines each go through its queue with their origin.
#include "ChatConnection.h"
#include "GameChannel.h"

class BotGameChannel : public GameChannel
{
public:
    explicit BotGameChannel(ChatConnection &bot) : m_bot(bot) {}

    bool inHomeChannel() const override { return m_bot.InHomeChannel(); }
    QStringList cut(const QString &text, const LineOrigin &origin) const override
    {
        return m_bot.Pieces(text, origin);
    }
    quint64 sendGameLine(const QString &text, const LineOrigin &origin) override
    {
        return m_bot.SendFrom(text, origin);
    }
    bool waiting(quint64 ticket) const override { return m_bot.Waiting(ticket); }
    void withdraw(quint64 ticket) override { m_bot.Withdraw(ticket); }
    void setGameRunning(bool running, int nextLineInMs, int cadenceMs, const QStringList &nextLines) override
    {
        m_bot.ReserveForGame(running, nextLineInMs, cadenceMs, nextLines);
    }
    void send(const QString &text, const LineOrigin &origin) override { m_bot.SendFrom(text, origin); }
    ChatEncoding encoding() const override { return m_bot.Encoding(); }

private:
    ChatConnection &m_bot;
};
