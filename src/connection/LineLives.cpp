#include "LineLives.h"

#include <algorithm>

LineLives::Class LineLives::classOf(LineOrigin::Kind kind)
{
    switch (kind) {
    case LineOrigin::Operator:
        return kOperator;
    case LineOrigin::Moderation:
    case LineOrigin::ChannelMove:
        return kModeration;
    case LineOrigin::Game:
        return kGame;
    case LineOrigin::Reply:
        break;
    }
    return kReplies;
}

LineLives::Piece LineLives::take(Class cls, size_t index, int units)
{
    std::deque<Waiting> &lines = m_waiting[cls];
    Waiting &line = lines[index];
    Piece piece{line.line.take(units), line.origin, cls, line.ticket, line.resends, false};
    line.started = true;
    // One that cannot be cut goes too: it must not block the rest.
    if (piece.bytes.isEmpty() || line.line.done()) {
        piece.last = !piece.bytes.isEmpty() && line.last;
        lines.erase(lines.begin() + qsizetype(index));
    }
    return piece;
}

void LineLives::launch(const Piece &piece)
{
    m_flight.push_back({piece});
}

bool LineLives::waiting(quint64 ticket) const
{
    for (const auto &lines : m_waiting)
        for (const Waiting &w : lines)
            if (w.ticket == ticket)
                return true;
    return std::any_of(m_flight.begin(), m_flight.end(),
                       [ticket](const Flight &f) { return f.piece.ticket == ticket && !f.withdrawn; });
}

void LineLives::withdraw(quint64 ticket)
{
    for (auto &lines : m_waiting)
        lines.erase(std::remove_if(lines.begin(), lines.end(), [ticket](const Waiting &w) { return w.ticket == ticket; }),
                    lines.end());
    for (Flight &f : m_flight)
        if (f.piece.ticket == ticket)
            f.withdrawn = true;
}

LineLives::Refusal LineLives::refuse(const FloodLimits &limits, const ChatEncoding &encoding, qint64 now)
{
    const auto it = std::find_if(m_flight.begin(), m_flight.end(), [](const Flight &f) { return !f.refused; });
    if (it == m_flight.end())
        return Refusal::NoneInFlight;
    it->refused = true;
    if (!it->withdrawn && it->piece.resends >= kMostResends)
        return Refusal::GivenUp;
    // Nothing more leaves until the server has answered for every piece on
    // its way: those behind this one may be refused as well, and all of
    // them go again in the order they first went.
    m_settling = true;
    if (it->withdrawn)
        return Refusal::Withdrawn;
    const Piece &p = it->piece;
    // Said again as it first went: the bytes are cut already, and guarded.
    Waiting again{LineCutter(p.bytes, limits, encoding, p.origin.mayCommand), p.ticket, p.last, p.origin, now, true,
                  p.resends + 1};
    std::deque<Waiting> &lines = m_waiting[p.cls];
    const auto at = std::find_if(lines.begin(), lines.end(), [](const Waiting &w) { return w.resends == 0; });
    lines.insert(at, std::move(again));
    return Refusal::Again;
}

LineLives::Landing LineLives::land()
{
    if (m_flight.empty())
        return {};
    const Flight landed = m_flight.front();
    m_flight.pop_front();
    if (m_flight.empty())
        m_settling = false;
    return {true, endsTicket(landed) ? landed.piece.ticket : 0};
}

std::vector<quint64> LineLives::landAll()
{
    std::vector<quint64> left;
    for (const Flight &f : m_flight)
        if (endsTicket(f))
            left.push_back(f.piece.ticket);
    m_flight.clear();
    m_settling = false;
    return left;
}

void LineLives::clear()
{
    for (auto &lines : m_waiting)
        lines.clear();
    m_flight.clear();
    m_settling = false;
}

int LineLives::pending() const
{
    int count = 0;
    for (const auto &lines : m_waiting)
        count += int(lines.size());
    return count;
}

bool LineLives::unsettled() const
{
    if (std::any_of(m_flight.begin(), m_flight.end(), [](const Flight &f) { return !f.withdrawn; }))
        return true;
    for (const auto &lines : m_waiting)
        for (const Waiting &w : lines)
            if (w.resends > 0)
                return true;
    return false;
}

qint64 LineLives::waitingUnits() const
{
    qint64 units = 0;
    for (const auto &lines : m_waiting)
        for (const Waiting &w : lines)
            units += w.line.cost();
    return units;
}

bool LineLives::notStartedReplyOf(const QString &user) const
{
    for (const Waiting &w : m_waiting[kReplies])
        if (!w.started && w.origin.user.compare(user, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool LineLives::moderationWaits(const QByteArray &line) const
{
    for (const Waiting &w : m_waiting[kModeration])
        if (w.origin.kind == LineOrigin::Moderation && !w.started && w.line.peek(LineCutter::kAnyUnits) == line)
            return true;
    return false;
}

int LineLives::moderationWaiting() const
{
    return int(std::count_if(m_waiting[kModeration].begin(), m_waiting[kModeration].end(),
                             [](const Waiting &w) { return w.origin.kind == LineOrigin::Moderation; }));
}
