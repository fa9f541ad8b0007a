#include "CommandInterpreter.h"

#include "ConnectionSettings.h"
#include "LineCutter.h"
#include "OneLine.h"
#include "PlayerStats.h"

#include <algorithm>
#include <cstring>

namespace {

// The prefix of each form has a fixed width (trigger, word, blank), however
// long the trigger really is: a longer trigger simply never matches.
bool hasPrefix(const QString &lower, const QString &trigger, const char *word, int width)
{
    // The width must equal one trigger character plus the word with its blank: "!score " is 7,
    // "!ban " is 5. A wrong width would make the form unreachable, since the two sides would
    // differ in length.
    return lower.left(width) == trigger + QLatin1String(word);
}

bool isWhole(const QString &lower, const QString &trigger, const char *word)
{
    return lower == trigger + QLatin1String(word);
}

// Places asked for with "top N": 1 to 10; anything else gives 5.
int topCount(const QString &argument)
{
    // "7" gives 7, while "0", "11", "abc" and an empty argument all give 5.
    const auto n = ParseInt16(argument);
    return n && *n >= 1 && *n <= kMaxTopScores ? *n : 5;
}

// What "whois NAME" tells: the level NAME's commands are judged by, "0"
// for a user who gives none.
QString whoisAccess(const DataFiles &files, const QString &name)
{
    const QString access = files.commandAccess(name);
    return access == kAbsent ? QStringLiteral("0") : access;
}

// The template without its clauses (the parts between ", " or "; ") that
// hold one of `missing`: a reply tells what there is, not a "-" for what a
// player has not got yet.
QString WithoutClausesOf(const QString &text, const QStringList &missing)
{
    if (missing.isEmpty())
        return text;
    QString kept;
    qsizetype from = 0;
    bool first = true;
    while (from <= text.size()) {
        qsizetype end = text.size();
        for (const QLatin1String mark : {QLatin1String(", "), QLatin1String("; ")}) {
            const qsizetype at = text.indexOf(mark, from);
            if (at >= 0 && at < end)
                end = at;
        }
        // The mark that opened this clause, if any.
        const QString separator = from == 0 ? QString() : text.mid(from - 2, 2);
        const QString clause = text.mid(from, end - from);
        const bool lacks = std::any_of(missing.begin(), missing.end(),
                                       [&clause](const QString &placeholder) { return clause.contains(placeholder); });
        if (!lacks) {
            kept += (first ? QString() : separator) + clause;
            first = false;
        }
        from = end + 2;
    }
    return kept;
}

// Every form ProcessCommand acts on: the word alone on the line, or the
// word, a blank and what follows it.
struct CommandForm
{
    const char *word;
    bool alone;
    bool withArgument;
};
constexpr CommandForm kCommandForms[] = {
    {"score", true, true}, {"whois", true, true}, {"start", true, true}, {"stop", true, false},
    {"join", false, true}, {"kick", false, true}, {"ban", false, true},   {"say", false, true},
    {"top", true, true},   {"skip", true, false}, {"stats", true, true},  {"report", false, true},
    {"hint", true, false}, {"target", true, false},
};

} // namespace

bool IsCommandLine(const QString &text, const QString &trigger)
{
    const QString lower = text.toLower();
    for (const CommandForm &form : kCommandForms) {
        const QString word = trigger + QLatin1String(form.word);
        // The same fixed width as ProcessCommand's prefixes: one character
        // of trigger, the word and the blank.
        const qsizetype width = 1 + qsizetype(std::strlen(form.word)) + 1;
        // With trigger "!" and "score" the width is 7, so "!score bob" matches by its first seven
        // characters "!score ", and "!scores" matches neither test.
        if ((form.alone && lower == word) || (form.withArgument && lower.left(width) == word + u' '))
            return true;
    }
    return false;
}

bool PassesLevelTest(const QString &accessValue, const QString &requiredLevel,
                     const QString &speaker, const QString &owner)
{
    const auto have = ParseInt16(accessValue);
    const auto need = ParseInt16(requiredLevel);
    // Text that is not a number on either side fails this test, so the "n/a" that ProcessCommand
    // uses for a speaker without an entry can pass only through the owner check below.
    if (have && need && *have >= *need)
        return true;
    return IsOwner(speaker, owner);
}

bool IsOwner(const QString &speaker, const QString &owner)
{
    return speaker.toLower() == owner.toLower();
}

// Only references are stored, so the files, host and clock must outlive the interpreter.
CommandInterpreter::CommandInterpreter(const DataFiles &files, CommandHost &host, const GameClock &clock)
    : m_files(files), m_host(host), m_clock(clock)
{
}

void CommandInterpreter::ProcessCommand(const QString &speaker, quint32 flags, const QString &text,
                                        quint32 n1, quint32 n2, Said said)
{
    Q_UNUSED(flags);
    Q_UNUSED(n1);
    Q_UNUSED(n2);

    const QString listed = m_files.commandAccess(speaker);
    const QString access = listed == kAbsent ? QStringLiteral("n/a") : listed;
    const QString trigger = m_files.trigger();
    const QString lower = text.toLower();
    const QString user = QStringLiteral("*user*");
    // Asked again, the same command with the same words is the same question.
    const LineOrigin asker = LineOrigin::replyTo(speaker, text.simplified().toCaseFolded());

    if (hasPrefix(lower, trigger, "score ", 7)) {
        if (allowed(QStringLiteral("score"), speaker, access)) {
            score(text.mid(7), asker);
        }
    }
    if (isWhole(lower, trigger, "score")) {
        if (allowed(QStringLiteral("score"), speaker, access))
            score(speaker, asker);
    }
    if (hasPrefix(lower, trigger, "whois ", 7)) {
        if (allowed(QStringLiteral("whois"), speaker, access)) {
            const QString name = text.mid(7);
            reply(QStringLiteral("Whois"),
                  {{user, name}, {QStringLiteral("*access*"), whoisAccess(m_files, name)}}, asker);
        }
    }
    if (isWhole(lower, trigger, "whois")) {
        if (allowed(QStringLiteral("whois"), speaker, access))
            reply(QStringLiteral("Whois"), {{user, speaker}, {QStringLiteral("*access*"), access}}, asker);
    }
    if (hasPrefix(lower, trigger, "start ", 7)) {
        if (allowed(QStringLiteral("start"), speaker, access))
            start(text.mid(7), asker);
    }
    // Without a set it says which there are.
    if (isWhole(lower, trigger, "start")) {
        if (allowed(QStringLiteral("start"), speaker, access))
            reply(QStringLiteral("StartUsage"), {{QStringLiteral("*sets*"), m_files.questionSetNames().join(QStringLiteral(", "))}},
                  asker);
    }
    if (isWhole(lower, trigger, "stop")) {
        if (allowed(QStringLiteral("stop"), speaker, access))
            m_host.StopTrivia();
    }
    if (hasPrefix(lower, trigger, "join ", 6)) {
        if (allowed(QStringLiteral("join"), speaker, access))
            m_host.Send(QStringLiteral("/join ") + text.mid(6), LineOrigin::channelMove());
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
        if (allowed(QStringLiteral("say"), speaker, access))
            say(speaker, text.mid(5), asker);
    }
    if (isWhole(lower, trigger, "top") || hasPrefix(lower, trigger, "top ", 5)) {
        if (allowed(QStringLiteral("top"), speaker, access))
            top(text, lower, asker);
    }
    // A whisper can come from anywhere on the server: only the channel votes.
    if (isWhole(lower, trigger, "skip") && said == Said::InChannel) {
        if (allowed(QStringLiteral("skip"), speaker, access)) {
            const SkipVote vote = m_host.VoteToSkip(speaker, IsOwner(speaker, m_files.owner()));
            // A passing vote is answered by the time-up itself.
            if (vote.counted && !vote.passed)
                reply(QStringLiteral("Skip"),
                      {{QStringLiteral("*votes*"), QString::number(vote.votes)},
                       {QStringLiteral("*needed*"), QString::number(vote.needed)}},
                      asker);
        }
    }
    // A hint goes to the channel: a whisper does not call one.
    if (isWhole(lower, trigger, "hint") && said == Said::InChannel) {
        if (allowed(QStringLiteral("hint"), speaker, access) && m_host.AskHint() == HintAsked::NoneLeft)
            reply(QStringLiteral("NoHintLeft"), {}, asker);
    }
    if (isWhole(lower, trigger, "target")) {
        if (allowed(QStringLiteral("target"), speaker, access))
            target(speaker, asker);
    }
    if (hasPrefix(lower, trigger, "stats ", 7)) {
        if (allowed(QStringLiteral("stats"), speaker, access))
            stats(text.mid(7), asker);
    }
    if (isWhole(lower, trigger, "stats")) {
        if (allowed(QStringLiteral("stats"), speaker, access))
            stats(speaker, asker);
    }
    if (hasPrefix(lower, trigger, "report ", 8)) {
        const QString words = text.mid(8);
        if (!OneLine(words).trimmed().isEmpty() && allowed(QStringLiteral("report"), speaker, access)
            && m_host.Report(speaker, words))
            reply(QStringLiteral("Report"), {{user, speaker}}, asker);
    }
}

QString CommandInterpreter::NoteUnlisted(const QString &speaker, const QString &text)
{
    if (!IsCommandLine(text, m_files.trigger()) || m_files.givesCommands(speaker))
        return QString();
    const QString folded = speaker.toCaseFolded();
    if (m_unlistedNoted.contains(folded) || m_unlistedNoted.size() >= kMaxUnlistedNoted)
        return QString();
    m_unlistedNoted.insert(folded);
    return speaker + QStringLiteral(" is not in [UserAccess] of commands.ini");
}

void CommandInterpreter::score(const QString &name, const LineOrigin &asker)
{
    const QString user = QStringLiteral("*user*");
    const QString total = m_files.score(name, QStringLiteral("0"));
    // A config.ini without MatchScore answers as outside a match rather than
    // not at all.
    if (const std::optional<MatchStanding> match = m_host.MatchPoints(name);
        match && !m_files.templateText(QStringLiteral("MatchScore")).isEmpty()) {
        reply(QStringLiteral("MatchScore"),
              {{user, name},
               {QStringLiteral("*points*"), QString::number(match->points)},
               {QStringLiteral("*target*"), QString::number(match->target)},
               {QStringLiteral("*score*"), total}},
              asker);
        return;
    }
    reply(QStringLiteral("Score"), {{user, name}, {QStringLiteral("*score*"), total}}, listed(asker, name + u' ' + total));
}

LineOrigin CommandInterpreter::listed(const LineOrigin &asker, const QString &part)
{
    if (!PacksReplies(m_files.configFile()))
        return asker;
    const QString list = m_files.templateText(QStringLiteral("ScoreList"));
    const bool fillable = list.contains(QStringLiteral("*list*"));
    if (!fillable && !m_listTemplateNoted)
        m_host.Note(QStringLiteral("The ScoreList template has no *list*, so score replies go one per line."));
    m_listTemplateNoted = !fillable;
    return fillable ? asker.listedAs(part, list) : asker;
}

// "start SET" or "start SET N". The last word is a match's N when it holds
// a digit of any script, so that a mistyped N (a fullwidth 5, "1e3", "-3") is
// told what N must be instead of being taken into the set's name; a set
// whose own name ends so is still started whole.
void CommandInterpreter::start(const QString &argument, const LineOrigin &asker)
{
    const QString set = QStringLiteral("*set*");
    const qsizetype blank = argument.lastIndexOf(u' ');
    const QString last = argument.mid(blank + 1);
    const bool number = std::any_of(last.begin(), last.end(), [](QChar c) { return c.isNumber(); });
    // A set that is there but holds nothing to ask has a reply of its own.
    auto refused = [&](const QString &name) {
        reply(m_files.questionSetExists(name) ? QStringLiteral("NoQuestions") : QStringLiteral("NoSet"),
              {{set, name}}, asker);
    };
    if (blank < 0 || !number || m_files.questionSetExists(argument)) {
        if (!m_host.StartTrivia(argument))
            refused(argument);
        return;
    }
    QString name = argument.left(blank);
    while (name.endsWith(u' '))
        name.chop(1);
    switch (m_host.StartMatch(name, last)) {
    case Started::Yes:
        break;
    case Started::NoSet:
        refused(name);
        break;
    case Started::BadMatchTo:
        reply(QStringLiteral("MatchUsage"), {}, asker);
        break;
    }
}

void CommandInterpreter::top(const QString &text, const QString &lower, const LineOrigin &asker)
{
    // "top day|week|month|year [N]": the period's points; any other
    // argument is the count of the all-time leaderboard.
    using Top = QList<ScoreEntry> (PlayerStats::*)(const QDate &, int) const;
    static const struct
    {
        QLatin1String word;
        QString templateKey;
        Top top;
    } periods[] = {
        {QLatin1String("week"), QStringLiteral("TopWeek"), &PlayerStats::topOfWeek},
        {QLatin1String("month"), QStringLiteral("TopMonth"), &PlayerStats::topOfMonth},
        {QLatin1String("day"), QStringLiteral("TopDay"), &PlayerStats::topOfDay},
        {QLatin1String("year"), QStringLiteral("TopYear"), &PlayerStats::topOfYear},
    };
    const QString argument = lower.mid(5);
    const QString list = QStringLiteral("*list*");
    for (const auto &period : periods) {
        if (argument != period.word && !argument.startsWith(period.word + u' '))
            continue;
        const PlayerStats own(m_files.statsFile());
        const PlayerStats &stats = m_host.Statistics() ? *m_host.Statistics() : own;
        const QDate today = m_clock.localTime().date();
        const int count = topCount(text.mid(5 + period.word.size() + 1));
        reply(period.templateKey, {{list, TopScoresList((stats.*period.top)(today, count))}}, asker);
        return;
    }
    reply(QStringLiteral("Top"), {{list, TopScoresList(m_files.topScores(topCount(text.mid(5))))}}, asker);
}

void CommandInterpreter::stats(const QString &name, const LineOrigin &asker)
{
    const PlayerStats own(m_files.statsFile());
    const PlayerStats &statistics = m_host.Statistics() ? *m_host.Statistics() : own;
    const PlayerRecord record = statistics.record(name).value_or(PlayerRecord{name});
    const std::optional<int> rank = ScoreRank(m_files.scoresFile(), name);
    const QString none = QStringLiteral("-");
    // Seconds with one decimal, the half tenth rounded up.
    const qint64 tenths = (record.fastestMs + 50) / 100;
    const QString fastest = record.fastestMs < 0
        ? none
        : QString::number(tenths / 10) + u'.' + QString::number(tenths % 10);
    QStringList missing;
    if (!rank)
        missing << QStringLiteral("*rank*");
    if (record.bestRun <= 0)
        missing << QStringLiteral("*row*");
    if (record.fastestMs < 0)
        missing << QStringLiteral("*fastest*");
    replyWith(WithoutClausesOf(m_files.templateText(QStringLiteral("Stats")), missing),
              {{QStringLiteral("*user*"), name},
               {QStringLiteral("*score*"), m_files.score(name, QStringLiteral("0"))},
               {QStringLiteral("*answers*"), QString::number(record.answers)},
               {QStringLiteral("*row*"), QString::number(record.bestRun)},
               {QStringLiteral("*fastest*"), fastest},
               {QStringLiteral("*rank*"), rank ? QString::number(*rank) : none}},
              asker);
}

// The next player up is the nearest all-time score above the speaker's; to
// pass them takes one point more than the gap.
void CommandInterpreter::target(const QString &speaker, const LineOrigin &asker)
{
    const qint16 own = ParseInt16(m_files.score(speaker, QStringLiteral("0"))).value_or(0);
    const QList<ScoreEntry> ranked = TopOfSection(m_files.scoresFile(), QStringLiteral("UserScores"), 0);
    qsizetype above = -1;
    for (qsizetype i = ranked.size() - 1; i >= 0 && above < 0; --i)
        if (ranked.at(i).score > own)
            above = i;
    const QString user = QStringLiteral("*user*");
    if (above < 0) {
        reply(QStringLiteral("TargetLeader"), {{user, speaker}, {QStringLiteral("*score*"), QString::number(own)}},
              asker);
        return;
    }
    const ScoreEntry &next = ranked.at(above);
    reply(QStringLiteral("Target"),
          {{user, speaker},
           {QStringLiteral("*points*"), QString::number(int(next.score) - int(own) + 1)},
           {QStringLiteral("*name*"), next.name},
           {QStringLiteral("*rank*"), QString::number(above + 1)}},
          asker);
}

void CommandInterpreter::say(const QString &speaker, const QString &words, const LineOrigin &asker)
{
    // An empty line is not worth a trip to the server.
    if (OneLine(words).trimmed().isEmpty())
        return;
    // Words that would reach the server as a command are not the bot's to
    // say, not even behind the guard: judged on the bytes the connection
    // would send, where the channel's code page may have turned a look-alike
    // of "/" into one.
    const ChatEncoding encoding =
        m_host.LineEncoding().value_or(ConnectionSettings::load(m_files.configFile()).encoding);
    if (IsServerCommand(encoding.encode(WithoutControls(words)))) {
        m_host.Note(QStringLiteral("%1's say was not sent: in %2 it is the server command %3")
                        .arg(OneLine(speaker), encoding.name(), OneLine(encoding.asShown(WithoutControls(words)))));
        return;
    }
    // Still no right to be a command: a piece the cutter makes of a long
    // line may start with "/" too.
    m_host.Send(words, asker);
}

bool CommandInterpreter::allowed(const QString &command, const QString &speaker, const QString &accessValue)
{
    const QString level = m_files.commandLevel(command);
    if (PassesLevelTest(accessValue, level, speaker, m_files.owner()))
        return true;
    const QString key = speaker.toCaseFolded() + u' ' + command;
    if (m_refusalsNoted.size() < kMaxUnlistedNoted && !m_refusalsNoted.contains(key)) {
        m_refusalsNoted.insert(key);
        m_host.Note(QStringLiteral("%1 (level %2) may not use %3 (needs %4)")
                        .arg(OneLine(speaker), OneLine(accessValue), command, OneLine(level)));
    }
    return false;
}

void CommandInterpreter::reply(const QString &templateKey, const Replacements &replacements,
                               const LineOrigin &origin)
{
    // Whatever the players' text turns into on the way out, the line is a
    // server command only when its template was written as one; the
    // connection decides that on the bytes it sends.
    replyWith(m_files.templateText(templateKey), replacements, origin);
}

void CommandInterpreter::replyWith(const QString &templateText, const Replacements &replacements,
                                   const LineOrigin &origin)
{
    const QString message = FillTemplate(templateText, replacements);
    if (!message.isEmpty())
        m_host.Send(message, origin.commanding(TemplateIsCommand(templateText)));
}
