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

SplitResult splitOutgoing(const QString &text)
{
    SplitResult result;
    QString line;
    line.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() >= 0x20)
            line.append(c);
    if (trimBlanks(line).isEmpty())
        return result;
    const int size = utf8Size(line);
    if (size <= kMaxLineBytes && !(isEmoteLine(line.toUtf8()) && size > kMaxLineBytes / 2)) {
        result.lines << line;
        return result;
    }

    // A prefix that each piece repeats, and the byte limit of one piece.
    QString prefix;
    QString rest = trimBlanks(line);
    int limit = kMaxLineBytes;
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
            limit = kMaxLineBytes / 2;
        } else {
            return refused(QStringLiteral("Command not sent: it is longer than %1 bytes.").arg(kMaxLineBytes));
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
    case LineOrigin::Moderation:
        return kFirst;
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
    }
    const quint64 ticket = m_nextTicket++;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QByteArray &line = pieces.at(i);
        const int cost = qMin(m_limits.cost(line), m_limits.units); // a dearer line can still go, alone
        m_pending[cls].push_back({line, cost, ticket, i == pieces.size() - 1, origin});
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
    m_backlogReported = false;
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

const std::deque<SendQueue::Piece> *SendQueue::nextClass() const
{
    for (const auto &lines : m_pending)
        if (!lines.empty())
            return &lines;
    return nullptr;
}

std::deque<SendQueue::Piece> *SendQueue::nextClass()
{
    return const_cast<std::deque<Piece> *>(std::as_const(*this).nextClass());
}

void SendQueue::expire(qint64 now)
{
    while (!m_history.empty() && now - m_history.front().at >= m_limits.spanMs())
        m_history.pop_front();
}

int SendQueue::unitsInWindow(qint64 now) const
{
    int units = 0;
    for (const Sent &s : m_history)
        if (now - s.at < m_limits.spanMs())
            units += s.cost;
    return units;
}

qint64 SendQueue::nextDue() const
{
    // Strictly by class: a line never overtakes one of a class before it,
    // so a long line is not kept waiting by short ones behind it.
    const std::deque<Piece> *lines = nextClass();
    if (!lines)
        return -1;
    const Piece &next = lines->front();
    const qint64 now = m_clock();
    const bool reply = next.origin.kind == LineOrigin::Reply && m_gameRunning;
    // While a game runs a reply keeps a unit free for its stop line.
    const int allowed = reply ? qMax(m_limits.units - kStopReserveUnits, next.cost) : m_limits.units;
    qint64 due = now;
    int inWindow = unitsInWindow(now);
    if (inWindow + next.cost > allowed) {
        for (const Sent &s : m_history) {
            if (now - s.at >= m_limits.spanMs())
                continue;
            inWindow -= s.cost;
            if (inWindow + next.cost <= allowed) {
                due = s.at + m_limits.spanMs();
                break;
            }
        }
    }
    // Otherwise it waits until the game has spoken, and looks again.
    if (reply && crowdsGame(due, next.cost))
        return qMax(due, m_gameLineDue > now ? m_gameLineDue : now + kRecheckMs);
    return due;
}

// Would a reply of `cost` leaving at `at` keep one of the game's coming lines
// from leaving on time? The game said when its next line comes and how often
// the next ones follow; each is taken to cost what its last line did.
bool SendQueue::crowdsGame(qint64 at, int cost) const
{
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
    while (std::deque<Piece> *lines = nextClass()) {
        const qint64 now = m_clock();
        expire(now);
        if (nextDue() > now)
            break;
        const Piece next = lines->front();
        lines->pop_front();
        m_history.push_back({now, next.cost});
        if (next.origin.kind == LineOrigin::Game)
            m_lastGameCost = next.cost;
        // Receivers may queue, withdraw, hold or clear from here on.
        emit lineReady(next.line, next.origin);
        if (next.last)
            emit lineLeft(next.ticket);
        if (m_held)
            return;
    }
    if (m_backlogReported && waitingMs() <= kReplyBacklogMs / 2)
        m_backlogReported = false;
    schedule();
}

void SendQueue::schedule()
{
    if (m_held || !nextClass()) {
        m_timer->stop();
        return;
    }
    const qint64 wait = nextDue() - m_clock();
    m_timer->start(int(qMax<qint64>(0, std::ceil(double(wait) / m_timeScale))));
}
