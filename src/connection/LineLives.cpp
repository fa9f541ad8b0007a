#include "LineLives.h"

#include <algorithm>
#include <functional>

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
    Piece piece{line.line.take(units), line.origin, cls, line.ticket, line.resends, false, line.alsoFor};
    line.started = true;
    // One that cannot be cut goes too: it must not block the rest.
    if (piece.bytes.isEmpty() || line.line.done()) {
        piece.last = !piece.bytes.isEmpty() && line.last;
        lines.erase(lines.begin() + qsizetype(index));
    }
    return piece;
}

LineLives::Piece LineLives::takeListed(size_t index, const std::vector<int> &others, const QByteArray &bytes)
{
    std::deque<Waiting> &lines = m_waiting[kReplies];
    const Waiting &head = lines[index];
    Piece piece{bytes, head.origin.commanding(head.list.mayCommand), kReplies, head.ticket, 0, true, head.alsoFor};
    std::vector<size_t> gone{index};
    for (int other : others) {
        const Waiting &w = lines[size_t(other)];
        piece.alsoFor.push_back(w.ticket);
        piece.alsoFor.insert(piece.alsoFor.end(), w.alsoFor.begin(), w.alsoFor.end());
        gone.push_back(size_t(other));
    }
    std::sort(gone.begin(), gone.end(), std::greater<>());
    for (size_t at : gone)
        lines.erase(lines.begin() + qsizetype(at));
    return piece;
}

void LineLives::launch(const Piece &piece)
{
    m_flight.push_back({piece});
}

namespace {

bool among(const std::vector<quint64> &tickets, quint64 ticket)
{
    return std::find(tickets.begin(), tickets.end(), ticket) != tickets.end();
}

// Takes `ticket` off a line; true when nobody is left who waits for it.
bool release(quint64 &main, std::vector<quint64> &alsoFor, quint64 ticket)
{
    if (main != ticket) {
        alsoFor.erase(std::remove(alsoFor.begin(), alsoFor.end(), ticket), alsoFor.end());
        return false;
    }
    if (alsoFor.empty())
        return true;
    main = alsoFor.front();
    alsoFor.erase(alsoFor.begin());
    return false;
}

} // namespace

bool LineLives::waiting(quint64 ticket) const
{
    for (const auto &lines : m_waiting)
        for (const Waiting &w : lines)
            if (w.ticket == ticket || among(w.alsoFor, ticket))
                return true;
    return std::any_of(m_flight.begin(), m_flight.end(), [ticket](const Flight &f) {
        return !f.withdrawn && (f.piece.ticket == ticket || among(f.piece.alsoFor, ticket));
    });
}

void LineLives::withdraw(quint64 ticket)
{
    for (auto &lines : m_waiting)
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [ticket](Waiting &w) { return release(w.ticket, w.alsoFor, ticket); }),
                    lines.end());
    for (Flight &f : m_flight)
        if (!f.withdrawn && release(f.piece.ticket, f.piece.alsoFor, ticket))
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
                  p.resends + 1, p.alsoFor};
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
    Landing landing{true, {}};
    addTickets(landed, landing.linesLeft);
    return landing;
}

std::vector<quint64> LineLives::landAll()
{
    std::vector<quint64> left;
    for (const Flight &f : m_flight)
        addTickets(f, left);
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
    qint64 listBytes = 0;
    int wrap = 1;
    for (const auto &lines : m_waiting)
        for (const Waiting &w : lines) {
            if (w.list.listed()) {
                // ", " between parts.
                listBytes += w.list.part.size() + 2;
                wrap = qMax(1, w.line.limits().wrapLength);
            } else {
                units += w.line.cost();
            }
        }
    return units + (listBytes + wrap - 1) / wrap;
}

namespace {

bool sameUser(const LineLives::Waiting &w, const QString &user)
{
    return w.origin.user.compare(user, Qt::CaseInsensitive) == 0;
}

} // namespace

LineLives::Waiting *LineLives::replyTo(const QString &user, const QString &ask)
{
    for (Waiting &w : m_waiting[kReplies])
        if (!w.started && w.resends == 0 && sameUser(w, user) && w.origin.ask == ask)
            return &w;
    return nullptr;
}

LineLives::Waiting *LineLives::replySaying(const QByteArray &bytes, bool mayCommand)
{
    for (Waiting &w : m_waiting[kReplies])
        if (!w.started && w.resends == 0 && w.origin.mayCommand == mayCommand && w.line.whole() == bytes)
            return &w;
    return nullptr;
}

int LineLives::repliesWaitingFor(const QString &user) const
{
    const std::deque<Waiting> &replies = m_waiting[kReplies];
    return int(std::count_if(replies.begin(), replies.end(),
                             [&user](const Waiting &w) { return !w.started && sameUser(w, user); }));
}

int LineLives::dropRepliesAskedBefore(qint64 moment)
{
    std::deque<Waiting> &replies = m_waiting[kReplies];
    const auto kept = std::remove_if(replies.begin(), replies.end(),
                                     [moment](const Waiting &w) { return w.queuedAt < moment; });
    const int dropped = int(replies.end() - kept);
    replies.erase(kept, replies.end());
    return dropped;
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
