#include "LineCutter.h"

#include <algorithm>
#include <utility>

namespace {

bool isWhisperCommand(const QByteArray &command)
{
    return command == "/w" || command == "/whisper" || command == "/m" || command == "/msg";
}

bool isEmoteCommand(const QByteArray &command)
{
    return command == "/me" || command == "/emote";
}

// The server splits a command at plain blanks and nothing else, so only
// those are cut away: other white space may belong to a name.
QByteArray trimBlanks(const QByteArray &s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && s.at(from) == ' ')
        ++from;
    while (to > from && s.at(to - 1) == ' ')
        --to;
    return s.mid(from, to - from);
}

// The cutter's own guard: lines may come encoded already, and an encoding
// may write what the text did not hold.
QByteArray withoutControlBytes(const QByteArray &line)
{
    QByteArray kept;
    kept.reserve(line.size());
    for (const char c : line)
        if (static_cast<unsigned char>(c) >= 0x20)
            kept.append(c);
    return kept;
}

} // namespace

QString WithoutControls(const QString &text)
{
    QString line;
    line.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() >= 0x20)
            line.append(c);
    return line;
}

bool IsServerCommand(const QByteArray &line)
{
    for (const char c : line) {
        if (static_cast<unsigned char>(c) <= 0x20)
            continue;
        return c == '/';
    }
    return false;
}

int FloodLimits::cost(const QByteArray &line) const
{
    FloodRule rule;
    rule.wrapBytes = wrapLength;
    return rule.cost(line);
}

// ---------------------------------------------------------------------------

LineCutter::LineCutter(const QByteArray &given, const FloodLimits &limits, const ChatEncoding &encoding,
                       bool mayCommand, bool atClauses)
    : m_limits(limits),
      m_encoding(encoding),
      m_whole(withoutControlBytes(given)),
      m_mayCommand(mayCommand),
      m_atClauses(atClauses)
{
    const QByteArray &line = m_whole;
    m_rest = trimBlanks(line);
    if (m_rest.isEmpty()) {
        m_done = true;
        return;
    }
    if (m_mayCommand && line.startsWith('/')) {
        const qsizetype end = line.indexOf(' ');
        const QByteArray word = end < 0 ? line : line.left(end);
        const QByteArray command = word.toLower();
        const QByteArray arguments = end < 0 ? QByteArray() : trimBlanks(line.mid(end + 1));
        const qsizetype nameEnd = arguments.indexOf(' ');
        if (isWhisperCommand(command) && nameEnd > 0) {
            // Rebuilt from the name itself, so every piece whispers to the
            // same user however many blanks the line had.
            m_prefix = word + ' ' + arguments.left(nameEnd) + ' ';
            m_rest = trimBlanks(arguments.mid(nameEnd + 1));
        } else if (isEmoteCommand(command) && !arguments.isEmpty()) {
            m_prefix = word + ' ';
            m_rest = arguments;
            m_emote = true;
        } else {
            m_command = true;
        }
    }
    const int longest = m_limits.longestLine();
    if (m_command && cut(kAnyUnits).piece.isEmpty()) {
        m_error = QStringLiteral("Command not sent: it is longer than %1 bytes.").arg(longest);
        return;
    }
    m_cost = restCost();
    if (m_cost < 0)
        m_error = QStringLiteral("Line not sent: it cannot be cut into pieces of at most %1 bytes.")
                      .arg(m_emote ? longest / 2 : longest);
}

LineCutter::Cut LineCutter::cut(int maxUnits) const
{
    if (m_done)
        return {};
    const int longest = m_limits.longestLine();
    if (m_untouched && (m_mayCommand || !IsServerCommand(m_whole))) {
        // A line that fits goes out exactly as it was given.
        const int wholeLimit = isEmoteLine(m_whole) ? longest / 2 : longest;
        if (m_whole.size() <= wholeLimit && m_limits.cost(m_whole) <= maxUnits)
            return {m_whole, {}};
    }
    if (m_command)
        return {};

    // The server charges an emote twice.
    const int lineLimit = m_emote ? longest / 2 : longest;
    const qint64 unitBytes =
        qint64(qBound(0, m_emote ? maxUnits / 2 : maxUnits, kAnyUnits)) * qMax(1, m_limits.wrapLength);
    const int limit = int(qMin<qint64>(lineLimit, unitBytes));
    // Plain text must never turn into a command: not a continuation, nor a
    // first piece whose leading blanks were cut, nor a line without the
    // right to be one.
    const QByteArray lead = m_prefix.isEmpty() && IsServerCommand(m_rest) ? QByteArray(1, kTalkGuard) : m_prefix;
    qsizetype take = qMin<qsizetype>(limit - lead.size(), m_rest.size());
    while (take > 0 && !m_encoding.startsCharacter(m_rest, take))
        --take;
    if (take <= 0)
        return {};  // not even the next character fits beside the prefix
    if (take < m_rest.size()) {
        qsizetype blank = m_rest.lastIndexOf(' ', take);
        if (m_atClauses && take > 1) {
            // The blank of a clause's ", " or "; ", kept for a piece that
            // keeps at least half its room: a few words alone would cost a
            // unit of their own.
            const qsizetype clause = qMax(m_rest.lastIndexOf(", ", take - 1), m_rest.lastIndexOf("; ", take - 1));
            if (clause >= 0 && clause + 1 >= take / 2)
                blank = clause + 1;
        }
        if (blank > 0)
            take = blank;
        else if (limit < lineLimit)
            return {};  // a word is cut only when no piece could hold it
    }
    return {lead + trimBlanks(m_rest.left(take)), trimBlanks(m_rest.mid(take))};
}

// -1 when the rest cannot be cut into pieces at all.
int LineCutter::restCost() const
{
    LineCutter copy = *this;
    int total = 0;
    while (!copy.m_done) {
        const Cut next = copy.cut(kAnyUnits);
        if (next.piece.isEmpty())
            return -1;
        total += m_limits.cost(next.piece);
        copy.m_untouched = false;
        copy.m_rest = next.rest;
        copy.m_done = next.rest.isEmpty();
    }
    return total;
}

bool LineCutter::fitsWhole(int maxUnits) const
{
    const Cut next = cut(maxUnits);
    return !next.piece.isEmpty() && next.rest.isEmpty();
}

QByteArray LineCutter::peek(int maxUnits) const
{
    return cut(maxUnits).piece;
}

QByteArray LineCutter::take(int maxUnits)
{
    const Cut next = cut(maxUnits);
    if (next.piece.isEmpty())
        return {};
    m_untouched = false;
    m_rest = next.rest;
    m_done = next.rest.isEmpty();
    m_cost = m_done ? 0 : restCost();
    return next.piece;
}

// ---------------------------------------------------------------------------

SplitResult splitOutgoing(const QString &text, const FloodLimits &limits, const ChatEncoding &encoding,
                          bool mayCommand)
{
    SplitResult result;
    LineCutter cutter(encoding.encode(WithoutControls(text)), limits, encoding, mayCommand);
    if (!cutter.error().isEmpty()) {
        result.error = cutter.error();
        return result;
    }
    while (!cutter.done()) {
        const QByteArray piece = cutter.take(LineCutter::kAnyUnits);
        result.pieces << piece;
        result.lines << encoding.decode(piece);
    }
    return result;
}

QStringList PiecesOf(const QString &text, const FloodLimits &limits, const ChatEncoding &encoding, bool mayCommand)
{
    const SplitResult split = splitOutgoing(text, limits, encoding, mayCommand);
    return split.error.isEmpty() ? split.lines : QStringList{text};
}
