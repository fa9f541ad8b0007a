#include "SendQueue.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>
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
    m_ledger.clear();
    schedule();
}

void SendQueue::setLimits(const FloodLimits &limits)
{
    m_ledger.setLimits(limits);
    m_game.lineCost = qMax(1, dearestFirstPiece(m_gameLines));
    schedule();
}

void SendQueue::setEncoding(const ChatEncoding &encoding)
{
    m_encoding = encoding;
    m_game.lineCost = qMax(1, dearestFirstPiece(m_gameLines));
    schedule();
}

bool SendQueue::moderationRepeat(const QByteArray &line, qint64 now)
{
    while (!m_recentModeration.empty() && now - m_recentModeration.front().first >= kModerationRepeatMs)
        m_recentModeration.pop_front();
    for (const auto &recent : m_recentModeration)
        if (recent.second == line)
            return true;
    return m_lives.moderationWaits(line);
}

quint64 SendQueue::enqueueText(const QString &text, const LineOrigin &origin, QString *error)
{
    const QByteArray bytes = m_encoding.encode(WithoutControls(text));
    const LineCutter check(bytes, limits(), m_encoding, origin.mayCommand);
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
        LineCutter cutter(line, limits(), m_encoding, origin.mayCommand, origin.kind == LineOrigin::Reply);
        if (!cutter.error().isEmpty())
            return 0;
        if (!cutter.done())
            cutters.push_back(cutter);
    }
    if (cutters.empty())
        return 0;
    const LineLives::Class cls = LineLives::classOf(origin.kind);
    const qint64 now = m_clock();
    if (cls == LineLives::kReplies) {
        if (cutters.size() == 1)
            if (const quint64 ticket = answerWaiting(cutters.front(), origin))
                return ticket;
        // Nobody who asks faster than the replies go crowds out the rest.
        if (m_lives.repliesWaitingFor(origin.user) >= kRepliesPerAsker || waitingMs() > kReplyBacklogMs) {
            tellRepliesDropped(now);
            return 0;
        }
    } else if (origin.kind == LineOrigin::Moderation) {
        // A move to another channel is never dropped: the bot would stay
        // where it should not be.
        if (moderationRepeat(lines.first(), now))
            return 0;
        if (m_lives.moderationWaiting() >= kMaxModerationWaiting) {
            if (!m_moderationReported) {
                m_moderationReported = true;
                emit moderationDropped(m_lives.moderationWaiting());
            }
            return 0;
        }
    }
    const quint64 ticket = m_nextTicket++;
    const qint64 round = cls == LineLives::kReplies ? nextRound(origin.user) : 0;
    const LineLives::ListPart list = cutters.size() == 1 ? listPartOf(origin) : LineLives::ListPart{};
    for (size_t i = 0; i < cutters.size(); ++i)
        m_lives.add(cls, {cutters[i], ticket, i + 1 == cutters.size(), origin, now, false, 0, {}, round, list});
    pump();
    return ticket;
}

quint64 SendQueue::answerWaiting(const LineCutter &line, const LineOrigin &origin)
{
    LineLives::Waiting *same = m_lives.replyTo(origin.user, origin.ask);
    if (same) {
        // The newest text, in the place of the first ask.
        same->line = line;
        same->origin = origin;
        same->list = listPartOf(origin);
    } else {
        same = m_lives.replySaying(line.whole(), origin.mayCommand);
        if (!same)
            return 0;
    }
    const quint64 ticket = m_nextTicket++;
    same->alsoFor.push_back(ticket);
    pump();
    return ticket;
}

LineLives::ListPart SendQueue::listPartOf(const LineOrigin &origin) const
{
    static const QString list = QStringLiteral("*list*");
    const qsizetype at = origin.listTemplate.indexOf(list);
    const QByteArray part = m_encoding.encode(WithoutControls(origin.listPart)).trimmed();
    if (at < 0 || part.isEmpty())
        return {};
    return {part, m_encoding.encode(WithoutControls(origin.listTemplate.left(at))),
            m_encoding.encode(WithoutControls(origin.listTemplate.mid(at + list.size()))),
            TemplateIsCommand(origin.listTemplate)};
}

qint64 SendQueue::nextRound(const QString &user)
{
    const QString key = user.toCaseFolded();
    const auto before = m_askerRounds.constFind(key);
    const qint64 round = before == m_askerRounds.cend() ? m_replyRound : qMax(m_replyRound, *before + 1);
    m_askerRounds.insert(key, round);
    return round;
}

void SendQueue::replyRoundServed(qint64 round)
{
    if (round <= m_replyRound)
        return;
    m_replyRound = round;
    // An asker whose last round is behind the current one starts at it.
    m_askerRounds.removeIf([round](const auto &entry) { return entry.value() < round; });
}

void SendQueue::tellRepliesDropped(qint64 now)
{
    if (m_dropToldAt >= 0 && now - m_dropToldAt < kDropNoticeMs)
        return;
    m_dropToldAt = now;
    emit repliesDropped(waitingMs());
}

bool SendQueue::waiting(quint64 ticket) const
{
    return m_lives.waiting(ticket);
}

void SendQueue::withdraw(quint64 ticket)
{
    m_lives.withdraw(ticket);
    schedule();
}

void SendQueue::clear()
{
    m_lives.clear();
    m_ledger.clear();
    m_recentModeration.clear();
    m_dropToldAt = -1;
    m_replyRound = 0;
    m_askerRounds.clear();
    m_moderationReported = false;
    m_game.urgentSpent = false;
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
    m_game.running = running;
    m_game.lineExpected = running && nextLineInMs >= 0;
    m_game.lineDue = m_clock() + qMax(0, nextLineInMs);
    m_game.cadenceMs = qMax(0, cadenceMs);
    // Told again when its wait begins: a whole question set is not cut twice.
    if (!nextLines.isSharedWith(m_gameLines)) {
        m_gameLines = nextLines;
        m_game.lineCost = qMax(1, dearestFirstPiece(m_gameLines));
    }
    if (!running)
        m_game.urgentSpent = false;
    pump();
}

int SendQueue::pending() const
{
    return m_lives.pending();
}

qint64 SendQueue::waitingMs() const
{
    return m_lives.waitingUnits() * limits().msPerUnit();
}

void SendQueue::setAwaitsAcknowledgement(bool awaits)
{
    m_awaitsAcks = awaits;
    if (awaits)
        return;
    m_ledger.allLanded();
    for (quint64 ticket : m_lives.landAll())
        emit lineLeft(ticket);
    pump();
}

void SendQueue::acknowledge()
{
    const LineLives::Landing landing = m_lives.land();
    if (!landing.landed)
        return;
    m_ledger.landed(m_clock());
    for (quint64 ticket : landing.linesLeft)
        emit lineLeft(ticket);
    pump();
}

bool SendQueue::unsettled() const
{
    return m_lives.unsettled();
}

bool SendQueue::refuseInFlight()
{
    const qint64 now = m_clock();
    const LineLives::Refusal refusal = m_lives.refuse(limits(), m_encoding, now);
    if (refusal == LineLives::Refusal::NoneInFlight)
        return false;
    // The server's count is fuller than the queue's, whatever the piece
    // was, a withdrawn one too: it was written, and counted there.
    m_ledger.refused(now);
    if (refusal == LineLives::Refusal::GivenUp)
        emit lineRefused(QStringLiteral("The server refused a line %1 times for its flood quota; it is not sent again.")
                             .arg(kMostResends + 1));
    return true;
}

int SendQueue::dearestFirstPiece(const QStringList &lines) const
{
    int most = 0;
    for (const QString &text : lines) {
        const LineCutter line(m_encoding.encode(WithoutControls(text)), limits(), m_encoding);
        if (line.error().isEmpty() && !line.done())
            most = qMax(most, limits().cost(line.peek(LineCutter::kAnyUnits)));
        // No piece costs more than the queue may spend.
        if (most >= limits().units)
            break;
    }
    return most;
}

SendQueue::Next SendQueue::next() const
{
    const qint64 now = m_clock();
    const int units = limits().units;
    auto waitingIn = [this](LineLives::Class cls) -> const std::deque<LineLives::Waiting> & {
        return m_lives.waitingIn(cls);
    };
    auto headCost = [this, &waitingIn](LineLives::Class cls) {
        return limits().cost(waitingIn(cls).front().line.peek(LineCutter::kAnyUnits));
    };
    // Strictly by class: a line never overtakes one of a class before it,
    // so a long line is not kept waiting by short ones behind it...
    if (!waitingIn(LineLives::kOperator).empty())
        return {LineLives::kOperator, true,
                m_ledger.quotaDue(now, headCost(LineLives::kOperator), units, false)};
    const bool moderation = !waitingIn(LineLives::kModeration).empty();
    const bool game = !waitingIn(LineLives::kGame).empty();
    if (moderation) {
        const int cost = headCost(LineLives::kModeration);
        qint64 due = m_ledger.quotaDue(now, cost, units, false);
        // ...but for moderation in a running game: bans of users who rejoin
        // in a loop must not silence it.
        if (m_game.running)
            due = qMax(due, m_ledger.quotaDue(now, cost, qMax(1, units / 2), true));
        if (!game)
            return {LineLives::kModeration, true, due};
        const qint64 gameDue = m_ledger.quotaDue(now, headCost(LineLives::kGame), units, false);
        return due <= gameDue ? Next{LineLives::kModeration, true, due} : Next{LineLives::kGame, true, gameDue};
    }
    if (game) {
        const qint64 gameDue = m_ledger.quotaDue(now, headCost(LineLives::kGame), units, false);
        // One game line waiting is the game's line of the moment, whose
        // lateness the reservation bounds; more are a burst.
        if (waitingIn(LineLives::kGame).size() > 1 && !waitingIn(LineLives::kReplies).empty()) {
            const qint64 replyDue = ReplyPolicy::overdueDue(replyInputs(), now);
            if (replyDue <= gameDue)
                return {LineLives::kReplies, true, replyDue, true};
        }
        return {LineLives::kGame, true, gameDue};
    }
    // ...and for replies, which pass each other as the room allows.
    if (!waitingIn(LineLives::kReplies).empty())
        return {LineLives::kReplies, true, ReplyPolicy::due(replyInputs(), now)};
    return {LineLives::kReplies, false, -1};
}

qint64 SendQueue::nextDue() const
{
    return next().due;
}

void SendQueue::pump()
{
    if (m_held || m_lives.settling())
        return;
    for (;;) {
        const qint64 now = m_clock();
        m_ledger.advance(now);
        if (m_lives.dropRepliesAskedBefore(now - kOldestReplyMs) > 0)
            tellRepliesDropped(now);
        const Next n = next();
        if (!n.any || n.due > now)
            break;
        std::optional<LineLives::Piece> taken =
            n.cls == LineLives::kReplies ? takeReply(now, n.overGame) : m_lives.take(n.cls, 0, LineCutter::kAnyUnits);
        if (!taken)
            break;
        const LineLives::Piece piece = std::move(*taken);
        if (piece.bytes.isEmpty())
            continue;
        if (!piece.origin.mayCommand && IsServerCommand(piece.bytes)) {
            // The last word on it, on the very bytes that would leave: what
            // is left of such a line is not said at all.
            m_lives.withdraw(piece.ticket);
            for (quint64 also : piece.alsoFor)
                m_lives.withdraw(also);
            schedule();
            emit lineRefused(QStringLiteral("A line was not sent: the server would have taken it as a command."));
            // Nothing of it is left to wait for.
            emitLeft(piece);
            if (m_held)
                return;
            continue;
        }
        m_ledger.sent(now, limits().cost(piece.bytes), n.cls == LineLives::kModeration, m_awaitsAcks);
        if (m_awaitsAcks)
            m_lives.launch(piece);
        if (n.cls == LineLives::kGame)
            m_game.urgentSpent = false;
        // Moderation lines are commands, which are never cut: one piece each.
        if (n.cls == LineLives::kModeration)
            m_recentModeration.emplace_back(now, piece.bytes);
        // Receivers may queue, withdraw, hold or clear from here on.
        emit lineReady(piece.bytes, piece.origin);
        if (piece.last && !m_awaitsAcks)
            emitLeft(piece);
        if (m_held)
            return;
    }
    if (m_moderationReported && m_lives.moderationWaiting() <= kMaxModerationWaiting / 2)
        m_moderationReported = false;
    schedule();
}

std::optional<LineLives::Piece> SendQueue::takeReply(qint64 now, bool overGame)
{
    const ReplyPolicy::Choice choice =
        overGame ? ReplyPolicy::overdue(replyInputs(), now) : ReplyPolicy::choose(replyInputs(), now);
    if (choice.index < 0)
        return std::nullopt;
    if (choice.urgent)
        m_game.urgentSpent = true;
    const std::deque<LineLives::Waiting> &replies = m_lives.waitingIn(LineLives::kReplies);
    qint64 round = replies[size_t(choice.index)].round;
    for (int i : choice.listedWith)
        round = qMax(round, replies[size_t(i)].round);
    replyRoundServed(round);
    if (choice.listedWith.empty())
        return m_lives.take(LineLives::kReplies, size_t(choice.index), choice.units);
    return m_lives.takeListed(size_t(choice.index), choice.listedWith, choice.line);
}

void SendQueue::emitLeft(const LineLives::Piece &piece)
{
    emit lineLeft(piece.ticket);
    for (quint64 also : piece.alsoFor)
        emit lineLeft(also);
}

void SendQueue::schedule()
{
    const qint64 due = m_held || m_lives.settling() ? -1 : nextDue();
    if (due < 0 || due == kNever) {
        m_timer.stop();
        return;
    }
    const qint64 wait = due - m_clock();
    m_timer.start(qMax<qint64>(0, wait), int(qMax<qint64>(0, std::ceil(double(wait) / m_timeScale))));
}
