#include "SendQueue.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

SendQueue::SendQueue(QObject *parent, Scheduler *scheduler)
    : QObject(parent), m_timer(this, scheduler, Qt::PreciseTimer)
{
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    m_clock = [elapsed] { return elapsed->elapsed(); };
    m_timer.onDue([this] { pump(); });
}

void SendQueue::setClock(Clock clock, double timeScale)
{
    m_clock = std::move(clock);
    m_timeScale = timeScale > 0 ? timeScale : 1.0;
    m_history.clear();
    schedule();
}

void SendQueue::setLimits(const FloodLimits &limits)
{
    m_limits = limits;
    m_limits.units = qMax(1, m_limits.units);
    m_limits.windowMs = qMax(0, m_limits.windowMs);
    m_limits.marginMs = qMax(0, m_limits.marginMs);
    m_limits.wrapLength = qMax(1, m_limits.wrapLength);
    m_gameLineCost = qMax(1, dearestFirstPiece(m_gameLines));
    schedule();
}

void SendQueue::setEncoding(const ChatEncoding &encoding)
{
    m_encoding = encoding;
    m_gameLineCost = qMax(1, dearestFirstPiece(m_gameLines));
    schedule();
}

int SendQueue::classOf(LineOrigin::Kind kind)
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

bool SendQueue::notStartedReplyOf(const QString &user) const
{
    for (const Entry &e : m_pending[kReplies])
        if (!e.started && e.origin.user.compare(user, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool SendQueue::moderationRepeat(const QByteArray &line, qint64 now)
{
    while (!m_recentModeration.empty() && now - m_recentModeration.front().first >= kModerationRepeatMs)
        m_recentModeration.pop_front();
    for (const auto &recent : m_recentModeration)
        if (recent.second == line)
            return true;
    for (const Entry &e : m_pending[kModeration])
        if (e.origin.kind == LineOrigin::Moderation && !e.started && e.line.peek(LineCutter::kAnyUnits) == line)
            return true;
    return false;
}

int SendQueue::moderationWaiting() const
{
    return int(std::count_if(m_pending[kModeration].begin(), m_pending[kModeration].end(),
                             [](const Entry &e) { return e.origin.kind == LineOrigin::Moderation; }));
}

quint64 SendQueue::enqueueText(const QString &text, const LineOrigin &origin, QString *error)
{
    const QByteArray bytes = m_encoding.encode(WithoutControls(text));
    const LineCutter check(bytes, m_limits, m_encoding, origin.mayCommand);
    if (!check.error().isEmpty()) {
        if (error)
            *error = check.error();
        return 0;
    }
    return check.done() ? 0 : enqueue(QList<QByteArray>{bytes}, origin);
}

quint64 SendQueue::enqueue(const QByteArray &line, const LineOrigin &origin)
{
    return enqueue(QList<QByteArray>{line}, origin);
}

quint64 SendQueue::enqueue(const QList<QByteArray> &lines, const LineOrigin &origin)
{
    std::vector<LineCutter> cutters;
    for (const QByteArray &line : lines) {
        LineCutter cutter(line, m_limits, m_encoding, origin.mayCommand, origin.kind == LineOrigin::Reply);
        if (!cutter.error().isEmpty())
            return 0;
        if (!cutter.done())
            cutters.push_back(cutter);
    }
    if (cutters.empty())
        return 0;
    const int cls = classOf(origin.kind);
    const qint64 now = m_clock();
    if (cls == kReplies) {
        // One reply per user that has not begun to leave: asking again does
        // not jump the line or double the wait.
        if (notStartedReplyOf(origin.user))
            return 0;
        if (waitingMs() > kReplyBacklogMs) {
            if (!m_backlogReported) {
                m_backlogReported = true;
                emit repliesDropped(waitingMs());
            }
            return 0;
        }
    } else if (origin.kind == LineOrigin::Moderation) {
        // A move to another channel is never dropped: the bot would stay
        // where it should not be.
        if (moderationRepeat(lines.first(), now))
            return 0;
        if (moderationWaiting() >= kMaxModerationWaiting) {
            if (!m_moderationReported) {
                m_moderationReported = true;
                emit moderationDropped(moderationWaiting());
            }
            return 0;
        }
    }
    const quint64 ticket = m_nextTicket++;
    for (size_t i = 0; i < cutters.size(); ++i)
        m_pending[cls].push_back({cutters[i], ticket, i + 1 == cutters.size(), origin, now, false});
    pump();
    return ticket;
}

bool SendQueue::waiting(quint64 ticket) const
{
    for (const auto &lines : m_pending)
        for (const Entry &e : lines)
            if (e.ticket == ticket)
                return true;
    return std::any_of(m_flight.begin(), m_flight.end(), [ticket](const Flight &f) { return f.ticket == ticket; });
}

void SendQueue::withdraw(quint64 ticket)
{
    for (auto &lines : m_pending)
        lines.erase(std::remove_if(lines.begin(), lines.end(), [ticket](const Entry &e) { return e.ticket == ticket; }),
                    lines.end());
    schedule();
}

void SendQueue::clear()
{
    for (auto &lines : m_pending)
        lines.clear();
    m_history.clear();
    m_flight.clear();
    m_settling = false;
    m_recentModeration.clear();
    m_backlogReported = false;
    m_moderationReported = false;
    m_urgentSpent = false;
    m_timer.stop();
}

void SendQueue::setHeld(bool held)
{
    m_held = held;
    if (held)
        m_timer.stop();
    else
        pump();
}

void SendQueue::setGameRunning(bool running, int nextLineInMs, int cadenceMs, const QStringList &nextLines)
{
    m_gameRunning = running;
    m_gameLineExpected = running && nextLineInMs >= 0;
    m_gameLineDue = m_clock() + qMax(0, nextLineInMs);
    m_gameCadenceMs = qMax(0, cadenceMs);
    // Told again when its wait begins: a whole question set is not cut twice.
    if (!nextLines.isSharedWith(m_gameLines)) {
        m_gameLines = nextLines;
        m_gameLineCost = qMax(1, dearestFirstPiece(m_gameLines));
    }
    if (!running)
        m_urgentSpent = false;
    pump();
}

int SendQueue::pending() const
{
    int count = 0;
    for (const auto &lines : m_pending)
        count += int(lines.size());
    return count;
}

qint64 SendQueue::waitingMs() const
{
    qint64 units = 0;
    for (const auto &lines : m_pending)
        for (const Entry &e : lines)
            units += e.line.cost();
    return units * m_limits.msPerUnit();
}

void SendQueue::expire(qint64 now)
{
    while (!m_history.empty() && !m_history.front().flying && now - m_history.front().at >= m_limits.spanMs())
        m_history.pop_front();
}

void SendQueue::keepFlightCurrent(qint64 now)
{
    for (auto it = m_history.rbegin(); it != m_history.rend() && it->flying; ++it)
        it->at = qMax(it->at, now);
}

void SendQueue::setAwaitsAcknowledgement(bool awaits)
{
    m_awaitsAcks = awaits;
    if (awaits)
        return;
    // The pieces in flight keep the moments they were last known to be sent.
    for (Sent &s : m_history)
        s.flying = false;
    const std::deque<Flight> landed = std::exchange(m_flight, {});
    m_settling = false;
    for (const Flight &f : landed)
        if (endsTicket(f))
            emit lineLeft(f.ticket);
    pump();
}

void SendQueue::acknowledge()
{
    if (m_flight.empty())
        return;
    const Flight landed = m_flight.front();
    m_flight.pop_front();
    if (m_flight.empty())
        m_settling = false;
    const qint64 now = m_clock();
    // Read no later than now: from here on it leaves the window as one sent now.
    for (Sent &s : m_history)
        if (s.flying) {
            s.flying = false;
            s.at = qMax(s.at, now);
            break;
        }
    if (endsTicket(landed))
        emit lineLeft(landed.ticket);
    pump();
}

bool SendQueue::unsettled() const
{
    if (!m_flight.empty())
        return true;
    for (const auto &lines : m_pending)
        for (const Entry &e : lines)
            if (e.resends > 0)
                return true;
    return false;
}

bool SendQueue::refuseInFlight()
{
    const auto it = std::find_if(m_flight.begin(), m_flight.end(), [](const Flight &f) { return !f.refused; });
    if (it == m_flight.end())
        return false;
    it->refused = true;
    // The server's count is fuller than the queue's: as far as the queue
    // can tell, full from now, so nothing goes until a whole window has
    // passed, the refused line again least of all.
    const auto flying = std::find_if(m_history.begin(), m_history.end(), [](const Sent &s) { return s.flying; });
    m_history.insert(flying, Sent{m_clock(), m_limits.units, false});
    if (it->resends >= kMostResends) {
        emit lineRefused(QStringLiteral("The server refused a line %1 times for its flood quota; it is not sent again.")
                             .arg(it->resends + 1));
        return true;
    }
    // Nothing more leaves until the server has answered for every line on
    // its way: those behind this one may be refused as well, and all of
    // them go again in the order they first went.
    m_settling = true;
    // Ahead of the rest of its class, after what was refused before it.
    Entry again{LineCutter(it->piece, m_limits, m_encoding, it->origin.mayCommand), it->ticket, it->last, it->origin,
                m_clock(), true, it->resends + 1};
    std::deque<Entry> &lines = m_pending[it->cls];
    const auto at = std::find_if(lines.begin(), lines.end(), [](const Entry &e) { return e.resends == 0; });
    lines.insert(at, again);
    return true;
}

int SendQueue::unitsInWindow(qint64 now, bool moderationOnly) const
{
    int units = 0;
    for (const Sent &s : m_history)
        if (now - s.at < m_limits.spanMs() && (!moderationOnly || s.moderation))
            units += s.cost;
    return units;
}

int SendQueue::unitsIn(qint64 at, qint64 spanMs, const Sent *extra) const
{
    int units = 0;
    for (const Sent &s : m_history)
        if (s.at <= at && at - s.at < spanMs)
            units += s.cost;
    if (extra && extra->at <= at && at - extra->at < spanMs)
        units += extra->cost;
    return units;
}

// A line dearer than the whole allowance can still go, alone in the window.
qint64 SendQueue::quotaDue(qint64 now, int cost, int allowed, bool moderationOnly) const
{
    allowed = qMax(allowed, cost);
    int inWindow = unitsInWindow(now, moderationOnly);
    if (inWindow + cost <= allowed)
        return now;
    for (const Sent &s : m_history) {
        if (now - s.at >= m_limits.spanMs() || (moderationOnly && !s.moderation))
            continue;
        inWindow -= s.cost;
        if (inWindow + cost <= allowed)
            return s.at + m_limits.spanMs();
    }
    return now;
}

qint64 SendQueue::fitsFrom(qint64 from, int cost, const Sent *extra) const
{
    const qint64 span = m_limits.spanMs();
    const int allowed = qMax(m_limits.units, cost);
    std::vector<Sent> inWindow;
    for (const Sent &s : m_history)
        if (s.at <= from && from - s.at < span)
            inWindow.push_back(s);
    if (extra && extra->at <= from && from - extra->at < span)
        inWindow.push_back(*extra);
    std::sort(inWindow.begin(), inWindow.end(), [](const Sent &a, const Sent &b) { return a.at < b.at; });
    int units = 0;
    for (const Sent &s : inWindow)
        units += s.cost;
    if (units + cost <= allowed)
        return from;
    for (const Sent &s : inWindow) {
        units -= s.cost;
        if (units + cost <= allowed)
            return s.at + span;
    }
    return from;
}

int SendQueue::dearestFirstPiece(const QStringList &lines) const
{
    int most = 0;
    for (const QString &text : lines) {
        const LineCutter line(m_encoding.encode(WithoutControls(text)), m_limits, m_encoding);
        if (line.error().isEmpty() && !line.done())
            most = qMax(most, m_limits.cost(line.peek(LineCutter::kAnyUnits)));
        // No piece costs more than the queue may spend.
        if (most >= m_limits.units)
            break;
    }
    return most;
}

QList<qint64> SendQueue::gameLines(qint64 from, qint64 until) const
{
    QList<qint64> lines;
    if (!m_gameRunning || !m_gameLineExpected)
        return lines;
    for (qint64 t = qMax(m_gameLineDue, from); t < until; t += m_gameCadenceMs) {
        lines << t;
        if (m_gameCadenceMs <= 0)
            break;
    }
    return lines;
}

// Each coming game line must find room at its moment, beside the reply and
// the game lines before it; and the stop line, should it come instead of any
// of them or now, must find a unit within kStopWithinMs.
int SendQueue::replyRoom(qint64 at) const
{
    const int units = m_limits.units;
    const qint64 span = m_limits.spanMs();
    int room = units - unitsIn(at, span);
    if (!m_gameRunning || !m_gameLineExpected)
        return qMax(0, room);
    const qint64 stopSpan = span - kStopWithinMs;
    const QList<qint64> lines = gameLines(at, at + span);
    // A stop that comes just before a game line takes that line's room.
    if (stopSpan > 0 && (lines.isEmpty() || lines.first() - at > kStopWithinMs))
        room = qMin(room, units - 1 - unitsIn(at, stopSpan));
    const int cost = m_gameLineCost;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qint64 line = lines.at(i);
        int game = 0;
        int gameNearStop = 0;
        for (qsizetype j = 0; j <= i; ++j) {
            game += line - lines.at(j) < span ? cost : 0;
            gameNearStop += line - lines.at(j) < stopSpan ? cost : 0;
        }
        room = qMin(room, units - unitsIn(line, span) - game);
        const bool nextNear = i + 1 < lines.size() && lines.at(i + 1) - line <= kStopWithinMs;
        if (stopSpan > 0 && line - at < stopSpan && !nextNear)
            room = qMin(room, units - 1 - unitsIn(line, stopSpan) - gameNearStop);
    }
    return qMax(0, room);
}

int SendQueue::urgentRoom(qint64 at) const
{
    const qint64 span = m_limits.spanMs();
    const int room = m_limits.units - unitsIn(at, span);
    const QList<qint64> lines = gameLines(at, at + span);
    if (room <= 0 || lines.isEmpty())
        return qMax(0, room);
    const qint64 line = lines.first();
    const int gameCost = m_gameLineCost;
    const qint64 onTime = fitsFrom(line, gameCost, nullptr);
    for (int cost = room; cost >= 1; --cost) {
        const Sent reply{at, cost, false};
        const qint64 late = fitsFrom(line, gameCost, &reply) - onTime;
        if (late <= qMin(kMostLateGameLineMs, cost * m_limits.msPerUnit()))
            return cost;
    }
    return 0;
}

// Replies leave as the room allows: the first (in the order asked) that fits
// whole, so a long one never holds back a short one; else a piece of the
// oldest that can send one. While a game speaks, a long reply goes in pieces
// as small as the room between its lines; otherwise in pieces as long as a
// line may be. A user's own replies keep their order. A reply that has
// waited kReplyPatienceMs goes first, before the game's next line if need be,
// and nothing passes it meanwhile.
SendQueue::ReplyChoice SendQueue::chooseReply(qint64 at) const
{
    const std::deque<Entry> &replies = m_pending[kReplies];
    if (replies.empty())
        return {};
    const bool between = m_gameRunning && m_gameLineExpected;
    // The most the next piece of `e` may cost within `room`, or 0.
    auto fits = [this, between](const Entry &e, int room) {
        if (room < 1)
            return 0;
        if (between && e.line.cost() <= kWholeReplyUnits)
            return e.line.fitsWhole(room) ? room : 0;
        if (between)
            return e.line.peek(room).isEmpty() ? 0 : room;
        return m_limits.cost(e.line.peek(LineCutter::kAnyUnits)) <= room ? LineCutter::kAnyUnits : 0;
    };
    const int room = replyRoom(at);
    const Entry &oldest = replies.front();
    if (!m_urgentSpent && at - oldest.queuedAt >= kReplyPatienceMs) {
        if (const int units = fits(oldest, room))
            return {0, units, false};
        if (const int units = fits(oldest, urgentRoom(at)))
            return {0, units, true};
        return {};
    }
    if (room < 1)
        return {};
    std::vector<int> eligible;
    for (int i = 0; i < int(replies.size()); ++i) {
        const QString &user = replies[size_t(i)].origin.user;
        const bool first = std::none_of(replies.begin(), replies.begin() + i, [&user](const Entry &e) {
            return e.origin.user.compare(user, Qt::CaseInsensitive) == 0;
        });
        if (first)
            eligible.push_back(i);
    }
    for (int i : eligible)
        if (replies[size_t(i)].line.fitsWhole(room))
            return {i, between ? room : LineCutter::kAnyUnits, false};
    for (int i : eligible)
        if (const int units = fits(replies[size_t(i)], room))
            return {i, units, false};
    return {};
}

// The first moment a reply may leave: room comes only when units leave a
// window, and a reply turns urgent only after its wait.
qint64 SendQueue::replyDue(qint64 now) const
{
    if (chooseReply(now).index >= 0)
        return now;
    const qint64 span = m_limits.spanMs();
    std::vector<qint64> moments;
    for (const Sent &s : m_history) {
        moments.push_back(s.at + span);
        moments.push_back(s.at + span - kStopWithinMs);
    }
    for (const Entry &e : m_pending[kReplies])
        moments.push_back(e.queuedAt + kReplyPatienceMs);
    std::sort(moments.begin(), moments.end());
    moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
    for (qint64 moment : moments)
        if (moment > now && chooseReply(moment).index >= 0)
            return moment;
    // Nothing to look at again until the game speaks or says more.
    return kNever;
}

SendQueue::Next SendQueue::next() const
{
    const qint64 now = m_clock();
    auto headCost = [this](int cls) { return m_limits.cost(m_pending[cls].front().line.peek(LineCutter::kAnyUnits)); };
    // Strictly by class: a line never overtakes one of a class before it,
    // so a long line is not kept waiting by short ones behind it...
    if (!m_pending[kOperator].empty())
        return {kOperator, quotaDue(now, headCost(kOperator), m_limits.units, false)};
    const bool moderation = !m_pending[kModeration].empty();
    const bool game = !m_pending[kGame].empty();
    if (moderation) {
        const int cost = headCost(kModeration);
        qint64 due = quotaDue(now, cost, m_limits.units, false);
        // ...but for moderation in a running game: bans of users who rejoin
        // in a loop must not silence it.
        if (m_gameRunning)
            due = qMax(due, quotaDue(now, cost, qMax(1, m_limits.units / 2), true));
        if (!game)
            return {kModeration, due};
        const qint64 gameDue = quotaDue(now, headCost(kGame), m_limits.units, false);
        return due <= gameDue ? Next{kModeration, due} : Next{kGame, gameDue};
    }
    if (game)
        return {kGame, quotaDue(now, headCost(kGame), m_limits.units, false)};
    // ...and for replies, which pass each other as the room allows.
    if (!m_pending[kReplies].empty())
        return {kReplies, replyDue(now)};
    return {-1, -1};
}

qint64 SendQueue::nextDue() const
{
    return next().due;
}

void SendQueue::pump()
{
    if (m_held || m_settling)
        return;
    for (;;) {
        const qint64 now = m_clock();
        expire(now);
        keepFlightCurrent(now);
        const Next n = next();
        if (n.cls < 0 || n.due > now)
            break;
        std::deque<Entry> &lines = m_pending[n.cls];
        size_t index = 0;
        int units = LineCutter::kAnyUnits;
        if (n.cls == kReplies) {
            const ReplyChoice choice = chooseReply(now);
            if (choice.index < 0)
                break;
            index = size_t(choice.index);
            units = choice.units;
            if (choice.urgent)
                m_urgentSpent = true;
        }
        Entry &entry = lines[index];
        const QByteArray piece = entry.line.take(units);
        if (piece.isEmpty()) {
            // Only a line that cannot be cut gets here; it must not block the rest.
            lines.erase(lines.begin() + qsizetype(index));
            continue;
        }
        if (!entry.origin.mayCommand && IsServerCommand(piece)) {
            // The last word on it, on the very bytes that would leave: what
            // is left of such a line is not said at all.
            const quint64 ticket = entry.ticket;
            withdraw(ticket);
            emit lineRefused(QStringLiteral("A line was not sent: the server would have taken it as a command."));
            // Nothing of it is left to wait for.
            emit lineLeft(ticket);
            if (m_held)
                return;
            continue;
        }
        entry.started = true;
        const LineOrigin origin = entry.origin;
        const quint64 ticket = entry.ticket;
        const bool left = entry.line.done();
        const bool last = left && entry.last;
        const int resends = entry.resends;
        if (left)
            lines.erase(lines.begin() + qsizetype(index));
        const int cost = m_limits.cost(piece);
        m_history.push_back({now, cost, n.cls == kModeration, m_awaitsAcks});
        if (m_awaitsAcks)
            m_flight.push_back({piece, origin, n.cls, ticket, resends, last});
        if (n.cls == kGame)
            m_urgentSpent = false;
        // Moderation lines are commands, which are never cut: one piece each.
        if (n.cls == kModeration)
            m_recentModeration.emplace_back(now, piece);
        // Receivers may queue, withdraw, hold or clear from here on.
        emit lineReady(piece, origin);
        if (last && !m_awaitsAcks)
            emit lineLeft(ticket);
        if (m_held)
            return;
    }
    if (m_backlogReported && waitingMs() <= kReplyBacklogMs / 2)
        m_backlogReported = false;
    if (m_moderationReported && moderationWaiting() <= kMaxModerationWaiting / 2)
        m_moderationReported = false;
    schedule();
}

void SendQueue::schedule()
{
    const qint64 due = m_held || m_settling ? -1 : nextDue();
    if (due < 0 || due == kNever) {
        m_timer.stop();
        return;
    }
    const qint64 wait = due - m_clock();
    m_timer.start(qMax<qint64>(0, wait), int(qMax<qint64>(0, std::ceil(double(wait) / m_timeScale))));
}
