#pragma once
// How an outgoing chat line is cut to what the server takes: the limits the
// bot keeps to, the one rule for what the server reads as a command, and
// the cutter that lets a line out piece by piece.
#include "ChatEncoding.h"
#include "FloodRule.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What the queue allows itself: at most `units` inside `windowMs +
// marginMs`. One unit below the server's refusal, in the server's own
// window: PvPGN counts whole seconds of its clock, so lines a whole window
// apart never meet in one count. A margin is room for the lines' way to the
// server: a line held up on it (a lost packet sent again) reaches the
// server closer to the next one than it left. The connection takes
// kWideMarginMs once the server has refused a line for its quota.
struct FloodLimits
{
    static constexpr int kWideMarginMs = 1100;

    int units = FloodRule{}.quotaLines - 1;
    int windowMs = FloodRule{}.quotaSeconds * 1000;
    int marginMs = 0;
    int wrapLength = FloodRule{}.wrapBytes;

    qint64 spanMs() const { return qint64(windowMs) + marginMs; }
    // How long one unit keeps the quota busy when lines leave back to back.
    qint64 msPerUnit() const { return spanMs() / qMax(1, units); }
    // Units of a line as sent: its bytes in the connection's encoding.
    int cost(const QByteArray &line) const;
    // Longest line the bot sends: one that costs every unit the queue allows
    // itself, and never over the server's own length limit. Longer lines are
    // cut to this, so no piece ever costs more than the queue may spend.
    int longestLine() const { return qMin(qMax(1, units) * qMax(1, wrapLength), FloodRule{}.maxLineBytes); }
};

// Longest line the bot sends under the stock limits: one more byte would
// cost as many units as the server refuses on their own.
constexpr int kMaxLineBytes = FloodRule{}.longestLine();

struct SplitResult
{
    QStringList lines;         // what goes out, in order
    QList<QByteArray> pieces;  // the same, as the bytes sent
    QString error;             // why nothing goes out, when lines is empty
};

// The one rule for what the server takes as a command, decided on the bytes
// as they leave: the first byte that is no blank (nor a control byte) is
// "/". PvPGN looks at the first byte alone; a server that trims blanks first
// would take the rest, so a blank in front is no safe way to talk.
bool IsServerCommand(const QByteArray &line);

// What goes in front of a piece that may not be a command but would read as
// one: "'/ban erin" is talk on every server, whatever it trims.
inline constexpr char kTalkGuard = '\'';

// Turns control characters into nothing, encodes the line, and cuts it to
// limits.longestLine() bytes as sent: plain text at blanks, whispers and
// emotes with their command prefix repeated; other commands longer than the
// limit, and lines that cannot be cut to fit, are refused. Without
// `mayCommand`, no piece is a command: one that would read as one goes out
// as talk, behind kTalkGuard.
SplitResult splitOutgoing(const QString &text, const FloodLimits &limits = {}, const ChatEncoding &encoding = {},
                          bool mayCommand = true);

// The pieces `text` goes out as, each of which goes out unchanged when sent
// on its own with the same right to be a command; a line that cannot go out
// at all comes back whole, so that sending it says why.
QStringList PiecesOf(const QString &text, const FloodLimits &limits = {}, const ChatEncoding &encoding = {},
                     bool mayCommand = true);

// One line, encoded, cut piece by piece as room for it comes: the cutter
// behind splitOutgoing, and the queue's way to let a long reply out in
// pieces that fit between the game's lines.
class LineCutter
{
public:
    // Control bytes are dropped: a server reads the line only up to a NUL,
    // and no chat client shows the others. Without `mayCommand` the line is
    // talk, and so is every piece of it.
    // With `atClauses`, a piece shorter than the rest ends after ", " or
    // "; " where one falls in its second half, rather than at any blank.
    LineCutter(const QByteArray &line, const FloodLimits &limits, const ChatEncoding &encoding,
               bool mayCommand = true, bool atClauses = false);

    bool done() const { return m_done; }
    // The line as given, control bytes dropped.
    const QByteArray &whole() const { return m_whole; }
    const FloodLimits &limits() const { return m_limits; }
    const ChatEncoding &encoding() const { return m_encoding; }
    // Why the line cannot go out at all; empty when it can.
    const QString &error() const { return m_error; }
    // Units the rest costs, cut into pieces as long as a line may be.
    int cost() const { return m_cost; }
    // Whether the rest goes out as one piece of at most `maxUnits`.
    bool fitsWhole(int maxUnits) const;
    // The next piece, costing at most `maxUnits`. A piece shorter than a
    // line may be ends at a blank; empty when none fits.
    QByteArray peek(int maxUnits) const;
    QByteArray take(int maxUnits);
    // Every unit the queue allows: the next piece as long as a line may be.
    static constexpr int kAnyUnits = 1 << 20;

private:
    struct Cut
    {
        QByteArray piece;
        QByteArray rest;
    };
    Cut cut(int maxUnits) const;
    int restCost() const;

    FloodLimits m_limits;
    ChatEncoding m_encoding;
    QByteArray m_whole;   // the line as given, sent as it is when it fits
    bool m_mayCommand = true;
    bool m_atClauses = false;
    bool m_untouched = true;
    QByteArray m_prefix;  // repeated before every piece
    QByteArray m_rest;
    bool m_command = false; // a command other than a whisper or an emote: never cut
    bool m_emote = false;   // charged twice
    bool m_done = false;
    int m_cost = 0;
    QString m_error;
};

// Control characters never reach the server: they are dropped before a line
// is encoded.
QString WithoutControls(const QString &text);
