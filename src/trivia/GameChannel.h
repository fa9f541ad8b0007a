#pragma once
// What the game needs of the connection: to speak in its channel, to know
// when each of its lines actually reached the server, and to take back lines
// that no longer matter. The window puts the connection component behind
// it; tests put a virtual channel there.
#include "ChatEncoding.h"
#include "LineOrigin.h"

#include <QString>
#include <QStringList>
#include <functional>

class GameChannel
{
public:
    virtual ~GameChannel() = default;

    // True while the bot is in the channel the game plays in.
    virtual bool inHomeChannel() const = 0;
    // The pieces a line from `origin` goes out as, each of which, given to
    // sendGameLine with the same origin, goes out as it is: the game hands
    // its lines piece by piece, so it knows how much of one the channel has
    // heard.
    virtual QStringList cut(const QString &text, const LineOrigin &origin) const
    {
        Q_UNUSED(origin);
        return {text};
    }
    // Queues one game line (origin: the game's, with the right to be a
    // command when its template was written as one); returns its ticket, or
    // 0 when nothing will go out. The game learns of its departure through
    // TriviaGame::lineLeft, which may come before this returns.
    virtual quint64 sendGameLine(const QString &text, const LineOrigin &origin) = 0;
    // True while that line still waits to leave.
    virtual bool waiting(quint64 ticket) const = 0;
    virtual void withdraw(quint64 ticket) = 0;
    // While a game runs, replies give way to its lines; the game tells when
    // its next line comes (0: any moment; negative: none until the bot is
    // back in its channel), every how many milliseconds the ones after it
    // follow, and that line as it will say it, or every line it may be when
    // what it says is drawn only then; none when that step says nothing.
    virtual void setGameRunning(bool running, int nextLineInMs, int cadenceMs, const QStringList &nextLines) = 0;

    // The command interpreter's replies and moderation lines.
    virtual void send(const QString &text, const LineOrigin &origin) = 0;

    // What the game's lines go out in, and so how the players saw the
    // answers they type; one that shows each line as it was said is UTF-8.
    virtual ChatEncoding encoding() const { return ChatEncoding::Utf8; }
};

// A channel that is always there and hears every line the moment it is
// said; each line, whatever its origin, goes to `say`. For driving the game
// without a connection.
class ImmediateChannel : public GameChannel
{
public:
    using Say = std::function<void(const QString &text, const LineOrigin &origin)>;
    explicit ImmediateChannel(Say say = {}) : m_say(std::move(say)) {}

    bool inHomeChannel() const override { return true; }
    quint64 sendGameLine(const QString &text, const LineOrigin &origin) override
    {
        send(text, origin);
        return ++m_lines;
    }
    bool waiting(quint64) const override { return false; }
    void withdraw(quint64) override {}
    void setGameRunning(bool running, int, int, const QStringList &lines) override
    {
        gameRunning = running;
        nextLines = lines;
    }
    void send(const QString &text, const LineOrigin &origin) override
    {
        if (m_say)
            m_say(text, origin);
    }
    ChatEncoding encoding() const override { return chatEncoding; }

    bool gameRunning = false;
    // What the game is told its lines go out in; `say` hears them as they
    // were said all the same.
    ChatEncoding chatEncoding = ChatEncoding::Utf8;
    QStringList nextLines;  // as the game last told them

private:
    Say m_say;
    quint64 m_lines = 0;
};
