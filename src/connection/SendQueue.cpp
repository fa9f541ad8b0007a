#include "SendQueue.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cmath>

namespace {

int utf8Size(const QString &s)
{
    return int(s.toUtf8().size());
}

bool isEmote(const QByteArray &line)
{
    const QByteArray lower = line.left(7).toLower();
    return lower.startsWith("/me ") || lower.startsWith("/emote ");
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

} // namespace

SplitResult splitOutgoing(const QString &text)
{
    SplitResult result;
    QString line;
    line.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() >= 0x20)
            line.append(c);
    if (line.trimmed().isEmpty())
        return result;
    if (utf8Size(line) <= kMaxLineBytes && !(isEmote(line.toUtf8()) && utf8Size(line) > kMaxLineBytes / 2)) {
        result.lines << line;
        return result;
    }

    // A prefix that each piece repeats, and the byte limit of one piece.
    QString prefix;
    int limit = kMaxLineBytes;
    if (line.startsWith(QLatin1Char('/'))) {
        const QStringList words = line.split(QLatin1Char(' '));
        const QString command = words.first().toLower();
        if ((command == QLatin1String("/w") || command == QLatin1String("/whisper") || command == QLatin1String("/m")
             || command == QLatin1String("/msg"))
            && words.size() > 2) {
            prefix = words.at(0) + QLatin1Char(' ') + words.at(1) + QLatin1Char(' ');
        } else if ((command == QLatin1String("/me") || command == QLatin1String("/emote")) && words.size() > 1) {
            prefix = words.at(0) + QLatin1Char(' ');
            // The server charges an emote twice.
            limit = kMaxLineBytes / 2;
        } else {
            result.error = QStringLiteral("Command not sent: it is longer than %1 characters.").arg(kMaxLineBytes);
            return result;
        }
        if (utf8Size(prefix) >= limit - 1) {
            result.error = QStringLiteral("Command not sent: it is longer than %1 characters.").arg(kMaxLineBytes);
            return result;
        }
    }

    QString rest = line.mid(prefix.size()).trimmed();
    while (!rest.isEmpty()) {
        QString lead = prefix;
        // A continuation of plain text must never turn into a command.
        if (prefix.isEmpty() && !result.lines.isEmpty() && rest.startsWith(QLatin1Char('/')))
            lead = QStringLiteral(" ");
        const int room = limit - utf8Size(lead);
        int take = fittingChars(rest, room);
        if (take < rest.size()) {
            const int blank = int(rest.lastIndexOf(QLatin1Char(' '), take));
            if (blank > 0)
                take = blank;
        }
        result.lines << lead + rest.left(take).trimmed();
        rest = rest.mid(take).trimmed();
    }
    return result;
}

int lineCost(const QByteArray &utf8Line, int wrapLength)
{
    const int wrap = qMax(1, wrapLength);
    const int units = qMax(1, int((utf8Line.size() + wrap - 1) / wrap));
    return isEmote(utf8Line) ? 2 * units : units;
}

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

void SendQueue::enqueue(const QByteArray &utf8Line, bool own)
{
    m_pending.push_back({utf8Line, own});
    pump();
}

void SendQueue::clear()
{
    m_pending.clear();
    m_history.clear();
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

int SendQueue::costOf(const QByteArray &line) const
{
    // A line dearer than the whole allowance can still go, alone.
    return qMin(lineCost(line, m_limits.wrapLength), m_limits.units);
}

void SendQueue::expire(qint64 now)
{
    const qint64 span = qint64(m_limits.windowMs) + m_limits.marginMs;
    while (!m_history.empty() && now - m_history.front().at >= span)
        m_history.pop_front();
}

qint64 SendQueue::nextDue() const
{
    if (m_pending.empty())
        return -1;
    const qint64 now = m_clock();
    const qint64 span = qint64(m_limits.windowMs) + m_limits.marginMs;
    const int cost = costOf(m_pending.front().line);
    int inWindow = 0;
    for (const Sent &s : m_history)
        if (now - s.at < span)
            inWindow += s.cost;
    if (inWindow + cost <= m_limits.units)
        return now;
    for (const Sent &s : m_history) {
        if (now - s.at >= span)
            continue;
        inWindow -= s.cost;
        if (inWindow + cost <= m_limits.units)
            return s.at + span;
    }
    return now; // not reached: an empty window always has room
}

void SendQueue::pump()
{
    if (m_held)
        return;
    while (!m_pending.empty()) {
        const qint64 now = m_clock();
        expire(now);
        if (nextDue() > now)
            break;
        const Pending next = m_pending.front();
        m_pending.pop_front();
        m_history.push_back({now, costOf(next.line)});
        emit lineReady(next.line, next.own);
        if (m_held)
            return; // a receiver may hold or clear the queue
    }
    schedule();
}

void SendQueue::schedule()
{
    if (m_held || m_pending.empty()) {
        m_timer->stop();
        return;
    }
    const qint64 wait = nextDue() - m_clock();
    m_timer->start(int(qMax<qint64>(0, std::ceil(double(wait) / m_timeScale))));
}
