#include "ReplyPolicy.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace ReplyPolicy {

QList<qint64> GameReservation::linesBefore(qint64 from, qint64 until) const
{
    QList<qint64> lines;
    if (!speaking())
        return lines;
    for (qint64 t = qMax(lineDue, from); t < until; t += cadenceMs) {
        lines << t;
        if (cadenceMs <= 0)
            break;
    }
    return lines;
}

// Each coming game line must find room at its moment, beside the reply and
// the game lines before it; and the stop line, should it come instead of any
// of them or now, must find a unit within kStopWithinMs.
int room(const Inputs &in, qint64 at)
{
    const FloodLimits &limits = in.ledger.limits();
    const int units = limits.units;
    const qint64 span = limits.spanMs();
    int most = units - in.ledger.unitsIn(at, span);
    if (!in.game.speaking())
        return qMax(0, most);
    const qint64 stopSpan = span - kStopWithinMs;
    const QList<qint64> lines = in.game.linesBefore(at, at + span);
    // A stop that comes just before a game line takes that line's room.
    if (stopSpan > 0 && (lines.isEmpty() || lines.first() - at > kStopWithinMs))
        most = qMin(most, units - 1 - in.ledger.unitsIn(at, stopSpan));
    const int cost = in.game.lineCost;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qint64 line = lines.at(i);
        int game = 0;
        int gameNearStop = 0;
        for (qsizetype j = 0; j <= i; ++j) {
            game += line - lines.at(j) < span ? cost : 0;
            gameNearStop += line - lines.at(j) < stopSpan ? cost : 0;
        }
        most = qMin(most, units - in.ledger.unitsIn(line, span) - game);
        const bool nextNear = i + 1 < lines.size() && lines.at(i + 1) - line <= kStopWithinMs;
        if (stopSpan > 0 && line - at < stopSpan && !nextNear)
            most = qMin(most, units - 1 - in.ledger.unitsIn(line, stopSpan) - gameNearStop);
    }
    return qMax(0, most);
}

int urgentRoom(const Inputs &in, qint64 at)
{
    const FloodLimits &limits = in.ledger.limits();
    const qint64 span = limits.spanMs();
    int room = limits.units - in.ledger.unitsIn(at, span);
    // The stop line keeps its chance, however late the game's next line.
    if (const qint64 stopSpan = span - kStopWithinMs; stopSpan > 0)
        room = qMin(room, limits.units - 1 - in.ledger.unitsIn(at, stopSpan));
    const QList<qint64> lines = in.game.linesBefore(at, at + span);
    if (room <= 0 || lines.isEmpty())
        return qMax(0, room);
    const qint64 line = lines.first();
    const int gameCost = in.game.lineCost;
    const qint64 onTime = in.ledger.fitsFrom(line, gameCost, nullptr);
    for (int cost = room; cost >= 1; --cost) {
        const QuotaLedger::Sent reply{at, cost, false};
        const qint64 late = in.ledger.fitsFrom(line, gameCost, &reply) - onTime;
        if (late <= qMin(kMostLateGameLineMs, cost * limits.msPerUnit()))
            return cost;
    }
    return 0;
}

namespace {

// Each asker's first reply, round by round and in the order asked within a
// round: a user's own replies keep their order.
std::vector<int> turns(const std::deque<LineLives::Waiting> &replies)
{
    std::vector<int> order;
    QSet<QString> seen;
    seen.reserve(qsizetype(replies.size()));
    for (int i = 0; i < int(replies.size()); ++i) {
        const QString user = replies[size_t(i)].origin.user.toCaseFolded();
        if (!seen.contains(user)) {
            seen.insert(user);
            order.push_back(i);
        }
    }
    std::stable_sort(order.begin(), order.end(),
                     [&replies](int a, int b) { return replies[size_t(a)].round < replies[size_t(b)].round; });
    return order;
}

QByteArray listLine(const LineLives::ListPart &list, const QList<QByteArray> &parts)
{
    QByteArray line = list.before;
    for (qsizetype i = 0; i < parts.size(); ++i)
        line += (i > 0 ? ", " : "") + parts.at(i);
    return line + list.after;
}

// The room a line that lists replies waits for: what the parts that have
// their turn would fill, up to kListedLineUnits. Each unit of a line costs
// the same, but "Scores: " and a part's first unit are paid only once.
int listedRoom(const std::deque<LineLives::Waiting> &replies, const std::vector<int> &order, const FloodLimits &limits)
{
    QByteArray line;
    const LineLives::ListPart *list = nullptr;
    for (int i : order) {
        const LineLives::ListPart &part = replies[size_t(i)].list;
        if (!part.listed() || (list && !part.sameList(*list)))
            continue;
        line += (list ? ", " : "") + part.part;
        list = list ? list : &part;
    }
    if (!list)
        return 1;
    return qBound(1, limits.cost(list->before + line + list->after), kListedLineUnits);
}

// The reply that goes, without the others it may take along. Replies leave
// as the room allows: the first that fits whole, so a long one never holds
// back a short one; else a piece of the first that can send one. While a
// game speaks, a long reply goes in pieces as small as the room between its
// lines; otherwise in pieces as long as a line may be. A reply whose turn
// has come after kReplyPatienceMs of waiting goes first, before the game's
// next line if need be (unless it shares a line), and nothing passes it
// meanwhile.
Choice pick(const Inputs &in, qint64 at)
{
    const std::deque<LineLives::Waiting> &replies = in.replies;
    if (replies.empty())
        return {};
    const bool between = in.game.speaking();
    const FloodLimits &limits = in.ledger.limits();
    // The most the next piece of `w` may cost within `room`, or 0.
    auto fits = [&limits, between](const LineLives::Waiting &w, int room) {
        if (room < 1)
            return 0;
        if (between && w.line.cost() <= kWholeReplyUnits)
            return w.line.fitsWhole(room) ? room : 0;
        if (between)
            return w.line.peek(room).isEmpty() ? 0 : room;
        return limits.cost(w.line.peek(LineCutter::kAnyUnits)) <= room ? LineCutter::kAnyUnits : 0;
    };
    const int spare = room(in, at);
    const std::vector<int> order = turns(replies);
    const int head = order.front();
    // A reply that shares a line waits for the room of a fuller one, when
    // that comes soon: each unit the quota leaves unused is lost for good.
    const int listRoom = listedRoom(replies, order, limits);
    bool listWaits = false;
    if (spare < listRoom)
        for (qint64 end : in.ledger.windowEnds())
            if (end > at && end - at <= kListedWaitMs && room(in, end) >= listRoom)
                listWaits = true;
    auto mayGo = [&replies, listWaits](int i) { return !listWaits || !replies[size_t(i)].list.listed(); };
    if (!in.game.urgentSpent && at - replies[size_t(head)].queuedAt >= kReplyPatienceMs) {
        if (!mayGo(head))
            return {};
        if (const int units = fits(replies[size_t(head)], spare))
            return {head, units, false};
        // A line that lists many askers comes round often enough in the
        // room the game leaves; it never makes the game late.
        if (replies[size_t(head)].list.listed())
            return {};
        if (const int units = fits(replies[size_t(head)], urgentRoom(in, at)))
            return {head, units, true};
        return {};
    }
    if (spare < 1)
        return {};
    const qint64 round = replies[size_t(head)].round;
    const auto ofRound = std::find_if(order.begin(), order.end(),
                                      [&replies, round](int i) { return replies[size_t(i)].round != round; });
    for (auto i = order.begin(); i != ofRound; ++i)
        if (mayGo(*i) && replies[size_t(*i)].line.fitsWhole(spare))
            return {*i, between ? spare : LineCutter::kAnyUnits, false};
    for (auto i = order.begin(); i != ofRound; ++i)
        if (const int units = mayGo(*i) ? fits(replies[size_t(*i)], spare) : 0)
            return {*i, units, false};
    return {};
}

// The others of the chosen reply's list that have their turn, in their
// order, while the line fits `maxUnits` whole; a part already in the line
// answers its asker without a word more.
void listWith(const Inputs &in, int maxUnits, Choice &choice)
{
    const std::deque<LineLives::Waiting> &replies = in.replies;
    const LineLives::Waiting &head = replies[size_t(choice.index)];
    if (!head.list.listed() || head.started)
        return;
    QList<QByteArray> parts{head.list.part};
    QByteArray line;
    for (int i : turns(replies)) {
        const LineLives::Waiting &w = replies[size_t(i)];
        if (i == choice.index || w.started || !w.list.listed() || !w.list.sameList(head.list))
            continue;
        if (parts.contains(w.list.part)) {
            choice.listedWith.push_back(i);
            continue;
        }
        const LineCutter more(listLine(head.list, parts + QList<QByteArray>{w.list.part}), head.line.limits(),
                              head.line.encoding(), head.list.mayCommand);
        if (!more.error().isEmpty() || !more.fitsWhole(maxUnits))
            continue;
        parts << w.list.part;
        choice.listedWith.push_back(i);
        line = more.peek(maxUnits);
    }
    if (line.isEmpty())
        choice.listedWith.clear();  // alone, or nothing more fits: its own words
    choice.line = line;
}

} // namespace

Choice choose(const Inputs &in, qint64 at)
{
    Choice choice = pick(in, at);
    if (choice.index < 0)
        return choice;
    int maxUnits = choice.units;
    if (maxUnits == LineCutter::kAnyUnits)
        maxUnits = choice.urgent ? urgentRoom(in, at) : room(in, at);
    // Going before the game's line, it costs that line no more than its own
    // words would.
    if (choice.urgent)
        maxUnits = qMin(maxUnits, in.replies[size_t(choice.index)].line.cost());
    listWith(in, maxUnits, choice);
    return choice;
}

// Room comes only when units leave a window (or leave the stop line's part
// of it), and a reply turns urgent only after its wait.
qint64 due(const Inputs &in, qint64 now)
{
    if (pick(in, now).index >= 0)
        return now;
    std::vector<qint64> moments;
    for (qint64 end : in.ledger.windowEnds()) {
        moments.push_back(end);
        moments.push_back(end - kStopWithinMs);
    }
    for (const LineLives::Waiting &w : in.replies)
        moments.push_back(w.queuedAt + kReplyPatienceMs);
    std::sort(moments.begin(), moments.end());
    moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
    for (qint64 moment : moments)
        if (moment > now && pick(in, moment).index >= 0)
            return moment;
    return kNever;
}

Choice overdue(const Inputs &in, qint64 at)
{
    if (in.replies.empty() || in.game.urgentSpent)
        return {};
    const int head = turns(in.replies).front();
    const LineLives::Waiting &w = in.replies[size_t(head)];
    if (at - w.queuedAt < kReplyPatienceMs)
        return {};
    const FloodLimits &limits = in.ledger.limits();
    // No room is kept for the stop line: it would queue behind the burst.
    const int spare = qMin(limits.units - in.ledger.unitsIn(at, limits.spanMs()), kWholeReplyUnits);
    if (spare < 1)
        return {};
    const bool whole = w.line.cost() <= kWholeReplyUnits;
    if (whole ? !w.line.fitsWhole(spare) : w.line.peek(spare).isEmpty())
        return {};
    Choice choice{head, spare, true};
    listWith(in, spare, choice);
    return choice;
}

qint64 overdueDue(const Inputs &in, qint64 now)
{
    if (in.replies.empty() || in.game.urgentSpent)
        return kNever;
    std::vector<qint64> moments{now, in.replies[size_t(turns(in.replies).front())].queuedAt + kReplyPatienceMs};
    for (qint64 end : in.ledger.windowEnds())
        moments.push_back(end);
    std::sort(moments.begin(), moments.end());
    for (qint64 moment : moments)
        if (moment >= now && overdue(in, moment).index >= 0)
            return moment;
    return kNever;
}

} // namespace ReplyPolicy
