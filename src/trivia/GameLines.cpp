#include "GameLines.h"

#include <algorithm>
#include <utility>

quint64 GameLines::say(const QString &text, bool mayCommand, LineRole role)
{
    const quint64 serial = m_nextSerial++;
    m_lines.push_back({serial, text, mayCommand, role, {}, 0, false, {}});
    // Away from the channel the line waits here, to be said on return.
    if (m_channel.inHomeChannel())
        hand(serial);
    return serial;
}

std::deque<GameLines::Line>::iterator GameLines::find(quint64 serial)
{
    return std::find_if(m_lines.begin(), m_lines.end(), [serial](const Line &l) { return l.serial == serial; });
}

bool GameLines::unheard(quint64 serial) const
{
    return serial != 0
        && std::any_of(m_lines.begin(), m_lines.end(), [serial](const Line &l) { return l.serial == serial; });
}

QStringList GameLines::unheardTexts() const
{
    QStringList texts;
    for (const Line &line : m_lines)
        texts << line.text;
    return texts;
}

// Hands the pieces not yet heard, nor waiting, to the channel.
void GameLines::hand(quint64 serial)
{
    auto it = find(serial);
    if (it == m_lines.end())
        return;
    const LineOrigin origin = LineOrigin::game().commanding(it->mayCommand);
    if (it->pieces.isEmpty())
        it->pieces = m_channel.cut(it->text, origin);
    if (it->pieces.isEmpty()) {
        // Nothing of it would ever go out: done with, and nobody heard it.
        const LineRole role = it->role;
        m_lines.erase(it);
        m_heard({serial, role, false, false, true});
        return;
    }
    for (;;) {
        const int next = it->heard + int(it->tickets.size());
        if (next >= it->pieces.size())
            return;
        const QString piece = it->pieces.at(next);
        const quint64 ticket = m_channel.sendGameLine(piece, origin);
        // The channel may have called back meanwhile: look again.
        it = find(serial);
        if (it == m_lines.end())
            return;
        if (ticket == 0 || !m_channel.waiting(ticket)) {
            // Refused (nothing will ever go out), or gone already: either
            // way nothing is left to wait for.
            pieceDone(serial, ticket != 0);
            it = find(serial);
            if (it == m_lines.end())
                return;
        } else {
            it->tickets.push_back(ticket);
        }
    }
}

void GameLines::lineLeft(quint64 ticket)
{
    const auto it = std::find_if(m_lines.begin(), m_lines.end(), [ticket](const Line &l) {
        return std::find(l.tickets.begin(), l.tickets.end(), ticket) != l.tickets.end();
    });
    if (it == m_lines.end())
        return;
    // The pieces of a line leave in order.
    it->tickets.erase(std::find(it->tickets.begin(), it->tickets.end(), ticket));
    pieceDone(it->serial, true);
}

void GameLines::pieceDone(quint64 serial, bool heard)
{
    const auto it = find(serial);
    if (it == m_lines.end())
        return;
    ++it->heard;
    const bool first = heard && !std::exchange(it->anyHeard, true);
    const Piece piece{serial, it->role, heard, first, it->heard >= it->pieces.size()};
    if (piece.whole)
        m_lines.erase(it);
    m_heard(piece);
}

void GameLines::takeBack()
{
    for (Line &line : m_lines) {
        for (quint64 ticket : line.tickets)
            m_channel.withdraw(ticket);
        line.tickets.clear();
    }
}

void GameLines::handWaiting()
{
    QList<quint64> waiting;
    for (const Line &line : m_lines)
        if (line.tickets.empty())
            waiting << line.serial;
    for (quint64 serial : std::as_const(waiting))
        if (m_channel.inHomeChannel())
            hand(serial);
}

void GameLines::drop(bool questionLinesOnly)
{
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        if (questionLinesOnly && it->role == LineRole::Other) {
            ++it;
            continue;
        }
        for (quint64 ticket : it->tickets)
            m_channel.withdraw(ticket);
        it = m_lines.erase(it);
    }
}
