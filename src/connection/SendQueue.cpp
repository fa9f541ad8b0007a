#include "SendQueue.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

int utf8Size(const QString &s)
{
    return int(s.toUtf8().size());
}

// Longest prefix of `s` (in characters, never splitting a surrogate pair)
// whose UTF-8 form fits `maxBytes`.
int fittingChars(const QString &s, int maxBytes)
{
    int bytes = 0;
    int i = 0;
    while (i < s.size()) {
        const int step = (s.at(i).isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
        const int add = utf8Size(s.mid(i, step));
        if (bytes + add > maxBytes)
            break;
        bytes += add;
        i += step;
    }
    return i;
}

bool isWhisperCommand(const QString &command)
{
    return command == QLatin1String("/w") || command == QLatin1String("/whisper") || command == QLatin1String("/m")
        || command == QLatin1String("/msg");
}

bool isEmoteCommand(const QString &command)
{
    return command == QLatin1String("/me") || command == QLatin1String("/emote");
}

// The server splits a command at plain blanks and nothing else, so only
// those are cut away: other white space may belong to a name.
QString trimBlanks(const QString &s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && s.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && s.at(to - 1) == QLatin1Char(' '))
        --to;
    return s.mid(from, to - from);
}

SplitResult refused(const QString &why)
{
    SplitResult result;
    result.error = why;
    return result;
}

} // namespace

int FloodLimits::cost(const QByteArray &utf8Line) const
{
    FloodRule rule;
    rule.wrapBytes = wrapLength;
    return rule.cost(utf8Line);
}

SplitResult splitOutgoing(const QString &text, const FloodLimits &limits)
{
    const int longest = limits.longestLine();
    SplitResult result;
    QString line;
    line.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() >= 0x20)
            line.append(c);
    if (trimBlanks(line).isEmpty())
        return result;
    const int size = utf8Size(line);
    if (size <= longest && !(isEmoteLine(line.toUtf8()) && size > longest / 2)) {
        result.lines << line;
        return result;
    }

    // A prefix that each piece repeats, and the byte limit of one piece.
    QString prefix;
    QString rest = trimBlanks(line);
    int limit = longest;
    if (line.startsWith(QLatin1Char('/'))) {
        const qsizetype end = line.indexOf(QLatin1Char(' '));
        const QString word = end < 0 ? line : line.left(end);
        const QString command = word.toLower();
        const QString arguments = end < 0 ? QString() : trimBlanks(line.mid(end + 1));
        const qsizetype nameEnd = arguments.indexOf(QLatin1Char(' '));
        if (isWhisperCommand(command) && nameEnd > 0) {
            // Rebuilt from the name itself, so every piece whispers to the
            // same user however many blanks the line had.
            prefix = word + QLatin1Char(' ') + arguments.left(nameEnd) + QLatin1Char(' ');
            rest = trimBlanks(arguments.mid(nameEnd + 1));
        } else if (isEmoteCommand(command) && !arguments.isEmpty()) {
            prefix = word + QLatin1Char(' ');
            rest = arguments;
            // The server charges an emote twice.
            limit = longest / 2;
        } else {
            return refused(QStringLiteral("Command not sent: it is longer than %1 bytes.").arg(longest));
        }
    }

    while (!rest.isEmpty()) {
        QString lead = prefix;
        // Plain text must never turn into a command: not a continuation, nor
        // a first piece whose leading blanks were cut.
        if (prefix.isEmpty() && rest.startsWith(QLatin1Char('/')))
            lead = QStringLiteral(" ");
        const int room = limit - utf8Size(lead);
        int take = room > 0 ? fittingChars(rest, room) : 0;
        if (take == 0) {
            // Not even the next character fits beside the prefix.
            return refused(QStringLiteral("Line not sent: it cannot be cut into pieces of at most %1 bytes.")
                               .arg(limit));
        }
        if (take < rest.size()) {
            const int blank = int(rest.lastIndexOf(QLatin1Char(' '), take));
            if (blank > 0)
                take = blank;
        }
        result.lines << lead + trimBlanks(rest.left(take));
        rest = trimBlanks(rest.mid(take));
    }
    return result;
}

QStringList PiecesOf(const QString &text, const FloodLimits &limits)
{
    const SplitResult split = splitOutgoing(text, limits);
    return split.error.isEmpty() ? split.lines : QStringList{text};
}

// ---------------------------------------------------------------------------

SendQueue::SendQueue(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
{
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    m_clock = [elapsed] { return elapsed->elapsed(); };
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &SendQueue::pump);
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
    schedule();
}

int SendQueue::classOf(LineOrigin::Kind kind)
{
    switch (kind) {
    case LineOrigin::Operator:
        return kOperator;
    case LineOrigin::Moderation:
        return kModeration;
    case LineOrigin::Game:
        return kGame;
    case LineOrigin::Reply:
        break;
    }
    return kReplies;
}

bool SendQueue::replyWaitingFor(const QString &user) const
{
    for (const Piece &p : m_pending[kReplies])
        if (p.origin.user.compare(user, Qt::CaseInsensitive) == 0)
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
    for (const Piece &p : m_pending[kModeration])
        if (p.line == line)
            return true;
    return false;
}

int SendQueue::moderationWaiting() const
{
    return int(m_pending[kModeration].size());
}

quint64 SendQueue::enqueue(const QByteArray &line, const LineOrigin &origin)
{
    return enqueue(QList<QByteArray>{line}, origin);
}

quint64 SendQueue::enqueue(const QList<QByteArray> &pieces, const LineOrigin &origin)
{
    if (pieces.isEmpty())
        return 0;
    const int cls = classOf(origin.kind);
    if (cls == kReplies) {
        // One reply per user at a time: asking again does not jump the line
        // or double the wait.
        if (replyWaitingFor(origin.user))
            return 0;
        if (waitingMs() > kReplyBacklogMs) {
            if (!m_backlogReported) {
                m_backlogReported = true;
                emit repliesDropped(waitingMs());
            }
            return 0;
        }
    } else if (cls == kModeration) {
        if (moderationRepeat(pieces.first(), m_clock()))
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
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QByteArray &line = pieces.at(i);
        m_pending[cls].push_back({line, m_limits.cost(line), ticket, i == pieces.size() - 1, origin});
    }
    pump();
    return ticket;
}

bool SendQueue::waiting(quint64 ticket) const
{
    for (const auto &lines : m_pending)
        for (const Piece &p : lines)
            if (p.ticket == ticket)
                return true;
    return false;
}

void SendQueue::withdraw(quint64 ticket)
{
    for (auto &lines : m_pending)
        lines.erase(std::remove_if(lines.begin(), lines.end(), [ticket](const Piece &p) { return p.ticket == ticket; }),
                    lines.end());
    schedule();
}

void SendQueue::clear()
{
    for (auto &lines : m_pending)
        lines.clear();
    m_history.clear();
    m_recentModeration.clear();
    m_backlogReported = false;
    m_moderationReported = false;
    m_timer->stop();
}

void SendQueue::setHeld(bool held)
{
    m_held = held;
    if (held)
        m_timer->stop();
    else
        pump();
}

void SendQueue::setGameRunning(bool running, int nextLineInMs, int cadenceMs)
{
    m_gameRunning = running;
    m_gameLineExpected = running && nextLineInMs >= 0;
    m_gameLineDue = m_clock() + qMax(0, nextLineInMs);
    m_gameCadenceMs = qMax(0, cadenceMs);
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
        for (const Piece &p : lines)
            units += p.cost;
    return units * m_limits.msPerUnit();
}

void SendQueue::expire(qint64 now)
{
    while (!m_history.empty() && now - m_history.front().at >= m_limits.spanMs())
        m_history.pop_front();
}

int SendQueue::unitsInWindow(qint64 now, bool moderationOnly) const
{
    int units = 0;
    for (const Sent &s : m_history)
        if (now - s.at < m_limits.spanMs() && (!moderationOnly || s.moderation))
            units += s.cost;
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

qint64 SendQueue::replyDue(qint64 now, const Piece &reply) const
{
    if (!m_gameRunning)
        return quotaDue(now, reply.cost, m_limits.units, false);
    // While a game runs a reply keeps a unit free for its stop line...
    const qint64 due = quotaDue(now, reply.cost, m_limits.units - kStopReserveUnits, false);
    if (!crowdsGame(due, reply.cost))
        return due;
    // ...and waits until the game has spoken when it would take the room
    // of the game's next line.
    if (m_gameLineDue > due)
        return m_gameLineDue;
    // That line is due any moment: the reply looks again when a unit
    // leaves the window, or when the game's line arrives.
    for (const Sent &s : m_history)
        if (s.at + m_limits.spanMs() > due)
            return s.at + m_limits.spanMs();
    return kNever;
}

SendQueue::Next SendQueue::next() const
{
    const qint64 now = m_clock();
    // Strictly by class: a line never overtakes one of a class before it,
    // so a long line is not kept waiting by short ones behind it...
    if (!m_pending[kOperator].empty())
        return {kOperator, quotaDue(now, m_pending[kOperator].front().cost, m_limits.units, false)};
    const bool moderation = !m_pending[kModeration].empty();
    const bool game = !m_pending[kGame].empty();
    if (moderation) {
        const int cost = m_pending[kModeration].front().cost;
        qint64 due = quotaDue(now, cost, m_limits.units, false);
        // ...but for moderation in a running game: bans of users who rejoin
        // in a loop must not silence it.
        if (m_gameRunning)
            due = qMax(due, quotaDue(now, cost, qMax(1, m_limits.units / 2), true));
        if (!game)
            return {kModeration, due};
        const qint64 gameDue = quotaDue(now, m_pending[kGame].front().cost, m_limits.units, false);
        return due <= gameDue ? Next{kModeration, due} : Next{kGame, gameDue};
    }
    if (game)
        return {kGame, quotaDue(now, m_pending[kGame].front().cost, m_limits.units, false)};
    if (!m_pending[kReplies].empty())
        return {kReplies, replyDue(now, m_pending[kReplies].front())};
    return {-1, -1};
}

qint64 SendQueue::nextDue() const
{
    return next().due;
}

// Would a reply of `cost` leaving at `at` keep one of the game's coming lines
// from leaving on time? The game said when its next line comes and how often
// the next ones follow; each is taken to cost what its last line did.
bool SendQueue::crowdsGame(qint64 at, int cost) const
{
    if (!m_gameLineExpected)
        return false;
    const qint64 span = m_limits.spanMs();
    QList<qint64> gameLines;
    for (qint64 t = qMax(m_gameLineDue, at); t < at + span; t += m_gameCadenceMs) {
        gameLines << t;
        int units = unitsInWindow(t) + cost;
        for (qint64 line : std::as_const(gameLines))
            if (t - line < span)
                units += m_lastGameCost;
        if (units > m_limits.units)
            return true;
        if (m_gameCadenceMs <= 0)
            break;
    }
    return false;
}

void SendQueue::pump()
{
    if (m_held)
        return;
    for (;;) {
        const qint64 now = m_clock();
        expire(now);
        const Next n = next();
        if (n.cls < 0 || n.due > now)
            break;
        std::deque<Piece> &lines = m_pending[n.cls];
        const Piece piece = lines.front();
        lines.pop_front();
        m_history.push_back({now, piece.cost, n.cls == kModeration});
        if (n.cls == kGame)
            m_lastGameCost = piece.cost;
        // Moderation lines are commands, which are never cut: one piece each.
        if (n.cls == kModeration)
            m_recentModeration.emplace_back(now, piece.line);
        // Receivers may queue, withdraw, hold or clear from here on.
        emit lineReady(piece.line, piece.origin);
        if (piece.last)
            emit lineLeft(piece.ticket);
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
    const qint64 due = m_held ? -1 : nextDue();
    if (due < 0 || due == kNever) {
        m_timer->stop();
        return;
    }
    const qint64 wait = due - m_clock();
    m_timer->start(int(qMax<qint64>(0, std::ceil(double(wait) / m_timeScale))));
}
