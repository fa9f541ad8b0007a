#include "CommandInterpreter.h"

namespace {

// Control characters count as blank: the connection drops them before the
// line goes out, so "\x01/ban x" would reach the server as "/ban x".
QChar firstNonBlank(const QString &text)
{
    for (QChar c : text)
        if (!c.isSpace() && c.unicode() >= 0x20)
            return c;
    return QChar();
}

// The prefix of each form has a fixed width (trigger, word, blank), however
// long the trigger really is: a longer trigger simply never matches.
bool hasPrefix(const QString &lower, const QString &trigger, const char *word, int width)
{
    return lower.left(width) == trigger + QLatin1String(word);
}

bool isWhole(const QString &lower, const QString &trigger, const char *word)
{
    return lower == trigger + QLatin1String(word);
}

// Places asked for with "top N": 1 to 10; anything else gives 5.
int topCount(const QString &argument)
{
    const auto n = ParseInt16(argument);
    return n && *n >= 1 && *n <= kMaxTopScores ? *n : 5;
}

} // namespace

bool PassesLevelTest(const QString &accessValue, const QString &requiredLevel,
                     const QString &speaker, const QString &owner)
{
    const auto have = ParseInt16(accessValue);
    const auto need = ParseInt16(requiredLevel);
    if (have && need && *have >= *need)
        return true;
    return speaker.toLower() == owner.toLower();
}

bool MaySendReply(const QString &reply, const QString &templateText)
{
    return firstNonBlank(reply) != u'/' || firstNonBlank(templateText) == u'/';
}

CommandInterpreter::CommandInterpreter(const DataFiles &files, CommandHost &host)
    : m_files(files), m_host(host)
{
}

void CommandInterpreter::ProcessCommand(const QString &speaker, quint32 flags, const QString &text,
                                        quint32 n1, quint32 n2)
{
    Q_UNUSED(flags);
    Q_UNUSED(n1);
    Q_UNUSED(n2);

    const QString access = m_files.accessValue(speaker, QStringLiteral("n/a"));
    const QString trigger = m_files.trigger();
    const QString lower = text.toLower();
    const QString user = QStringLiteral("*user*");
    const LineOrigin asker = LineOrigin::replyTo(speaker);

    if (hasPrefix(lower, trigger, "score ", 7)) {
        if (allowed(QStringLiteral("score"), speaker, access)) {
            const QString name = text.mid(7);
            reply(QStringLiteral("Score"),
                  {{user, name}, {QStringLiteral("*score*"), m_files.score(name, QStringLiteral("0"))}}, asker);
        }
    }
    if (isWhole(lower, trigger, "score")) {
        if (allowed(QStringLiteral("score"), speaker, access))
            reply(QStringLiteral("Score"),
                  {{user, speaker}, {QStringLiteral("*score*"), m_files.score(speaker, QStringLiteral("0"))}}, asker);
    }
    if (hasPrefix(lower, trigger, "whois ", 7)) {
        if (allowed(QStringLiteral("whois"), speaker, access)) {
            const QString name = text.mid(7);
            reply(QStringLiteral("Whois"),
                  {{user, name}, {QStringLiteral("*access*"), m_files.accessValue(name, QStringLiteral("0"))}}, asker);
        }
    }
    if (isWhole(lower, trigger, "whois")) {
        if (allowed(QStringLiteral("whois"), speaker, access))
            reply(QStringLiteral("Whois"), {{user, speaker}, {QStringLiteral("*access*"), access}}, asker);
    }
    if (hasPrefix(lower, trigger, "start ", 7)) {
        if (allowed(QStringLiteral("start"), speaker, access))
            m_host.StartTrivia(text.mid(7));
    }
    if (isWhole(lower, trigger, "stop")) {
        if (allowed(QStringLiteral("stop"), speaker, access))
            m_host.StopTrivia();
    }
    if (hasPrefix(lower, trigger, "join ", 6)) {
        if (allowed(QStringLiteral("join"), speaker, access))
            m_host.Send(QStringLiteral("/join ") + text.mid(6), LineOrigin::moderation());
    }
    if (hasPrefix(lower, trigger, "kick ", 6)) {
        if (allowed(QStringLiteral("kick"), speaker, access))
            reply(QStringLiteral("Kick"), {{user, text.mid(6)}}, LineOrigin::moderation());
    }
    if (hasPrefix(lower, trigger, "ban ", 5)) {
        if (allowed(QStringLiteral("ban"), speaker, access)) {
            const QString name = text.mid(5);
            reply(QStringLiteral("Ban"), {{user, name}}, LineOrigin::moderation());
            m_files.setAccess(name, QStringLiteral("-1"));
        }
    }
    if (hasPrefix(lower, trigger, "say ", 5)) {
        if (allowed(QStringLiteral("say"), speaker, access)) {
            const QString words = text.mid(5);
            // Never let a user make the bot issue a server command; an empty
            // line is not worth a trip to the server either.
            if (!words.isEmpty() && firstNonBlank(words) != u'/')
                m_host.Send(words, asker);
        }
    }
    if (isWhole(lower, trigger, "top") || hasPrefix(lower, trigger, "top ", 5)) {
        if (allowed(QStringLiteral("top"), speaker, access))
            reply(QStringLiteral("Top"),
                  {{QStringLiteral("*list*"), TopScoresList(m_files.topScores(topCount(text.mid(5))))}}, asker);
    }
}

bool CommandInterpreter::allowed(const QString &command, const QString &speaker,
                                 const QString &accessValue) const
{
    return PassesLevelTest(accessValue, m_files.commandLevel(command), speaker, m_files.owner());
}

void CommandInterpreter::reply(const QString &templateKey, const Replacements &replacements,
                               const LineOrigin &origin)
{
    const QString templateText = m_files.templateText(templateKey);
    const QString message = FillTemplate(templateText, replacements);
    if (!message.isEmpty() && MaySendReply(message, templateText))
        m_host.Send(message, origin);
}
