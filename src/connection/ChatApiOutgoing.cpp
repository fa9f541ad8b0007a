/*
 * Turns one line of UTF-8 bytes into an OutgoingLine. Bytes that IsServerCommand does not take for
 * a command become plain talk. Otherwise the first word picks the kind, and the rest is split into
 * target and text as that kind needs.
 */
#include "ChatApiOutgoing.h"

#include "LineCutter.h"

#include <QStringList>

namespace capi {

namespace {

// The first word and the rest, with the blanks between them gone.
std::pair<QString, QString> firstWord(const QString &text)
{
    // Only a space splits words, and further blanks after it are trimmed: "/w  Bob  hi there"
    // gives "/w" and "Bob  hi there". Without a space the rest is empty.
    const QString trimmed = text.trimmed();
    const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return {trimmed, {}};
    return {trimmed.left(blank), trimmed.mid(blank + 1).trimmed()};
}

bool oneOf(const QString &command, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (command == QLatin1String(name))
            return true;
    return false;
}

} // namespace

OutgoingLine readOutgoing(const QByteArray &bytes)
{
    OutgoingLine line;
    const QString text = QString::fromUtf8(bytes);
    // Talk returns here with its text untrimmed and kind still Message, the default.
    if (!IsServerCommand(bytes)) {
        line.text = text;
        return line;
    }
    // Plain names: a lambda may not capture a structured binding.
    const auto split = firstWord(text);
    const QString &word = split.first;
    const QString &rest = split.second;
    line.command = word;
    const QString command = word.toLower();
    // Fills the shared `line`. With `target` set, the first word of the rest is the name and what
    // follows is the text, so "/kick Bob spam" keeps "spam" in `text`.
    auto needs = [&](OutgoingLine::Kind kind, bool target, bool message) {
        const auto [name, after] = firstWord(rest);
        line.kind = kind;
        if (target)
            line.target = name;
        line.text = target ? after : rest;
        // "/w Bob" has a name but no text, so it ends as Incomplete, with `command` still set.
        if ((target && line.target.isEmpty()) || (message && line.text.isEmpty()))
            line.kind = OutgoingLine::Incomplete;
        return line;
    };
    if (oneOf(command, {"/me", "/emote"}))
        return needs(OutgoingLine::Emote, false, true);
    if (oneOf(command, {"/w", "/m", "/msg", "/whisper"}))
        return needs(OutgoingLine::Whisper, true, true);
    if (command == QLatin1String("/kick"))
        return needs(OutgoingLine::Kick, true, false);
    if (command == QLatin1String("/ban"))
        return needs(OutgoingLine::Ban, true, false);
    if (command == QLatin1String("/unban"))
        return needs(OutgoingLine::Unban, true, false);
    if (command == QLatin1String("/designate"))
        return needs(OutgoingLine::Designate, true, false);
    line.kind = OutgoingLine::Unsupported;
    return line;
}

} // namespace capi
