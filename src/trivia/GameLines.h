#pragma once
// The lines the game has said that the channel has not heard in full yet.
// Each goes to the channel piece by piece, so that after a leave or a
// reconnect only what was not heard goes out again; the game learns of each
// piece that leaves, and of the last.
#include "GameChannel.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

// What a line is to the open question: the game counts its question and its
// hints from the moment the channel hears them.
enum class LineRole { Other, Question, Hint };

class GameLines
{
public:
    // A piece of line `serial` is done with: `heard`, it has left for the
    // server (read by it, when the connection waits for reads), else the
    // connection would not take it; `first`: the first piece of it heard;
    // `whole`: the line has gone in full (or nothing more of it ever will),
    // and is forgotten here. A line dropped before then is never told of
    // again.
    struct Piece
    {
        quint64 serial;
        LineRole role;
        bool heard;
        bool first;
        bool whole;
    };
    using Heard = std::function<void(const Piece &piece)>;

    GameLines(GameChannel &channel, Heard heard) : m_channel(channel), m_heard(std::move(heard)) {}

    // A line to say: handed to the channel at once while the bot is in its
    // channel, else kept until handWaiting. Returns its serial, never 0.
    // `mayCommand`: its template was written as a server command; a line
    // of the open question (its question or a hint) goes when the question
    // ends.
    quint64 say(const QString &text, bool mayCommand, LineRole role);

    bool unheard(quint64 serial) const;
    bool empty() const { return m_lines.empty(); }
    // The lines not heard in full, as said, in order.
    QStringList unheardTexts() const;

    // The channel's word that the piece of `ticket` has left.
    void lineLeft(quint64 ticket);
    // The bot left its channel: what waits in the connection's queue would
    // be said elsewhere, or is gone with the connection; it waits here.
    void takeBack();
    // Back in the channel: each line not waiting in the queue goes on from
    // its first piece not heard.
    void handWaiting();
    // Drops every line, or the question's lines alone, from here and from
    // the queue: nothing more of them is said.
    void drop(bool questionLinesOnly);

private:
    struct Line
    {
        quint64 serial;
        QString text;
        bool mayCommand;
        LineRole role;
        QStringList pieces;  // as the channel cuts it, once first handed
        int heard = 0;       // pieces done with: left for the server, or refused
        bool anyHeard = false;
        // The channel's tickets of the pieces waiting in its queue, in order.
        std::deque<quint64> tickets;
    };

    std::deque<Line>::iterator find(quint64 serial);
    void hand(quint64 serial);
    void pieceDone(quint64 serial, bool heard);

    GameChannel &m_channel;
    Heard m_heard;
    std::deque<Line> m_lines;  // in the order said
    quint64 m_nextSerial = 1;
};
