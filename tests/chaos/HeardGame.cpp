/*
 * Rebuilds the course of the trivia game from the lines the channel heard and checks it against
 * the game's rules. Each bot line is matched with patterns made from the message templates, and
 * its kind opens, feeds or closes the current question. Players' lines are kept while a question
 * is open, each with the hints heard before it, so that a credit can be traced to the line that
 * earned it and its pay compared with the points setting. Lines must come in the order they were
 * heard, since that order decides hints, finds and score differences. A broken rule is added to a
 * list as text and reading goes on.
 */
#include "HeardGame.h"

#include "ChaosShared.h"
#include "ChatEncoding.h"

#include <QSet>

#include <algorithm>

namespace chaos {

namespace {

QString seconds(qint64 ms)
{
    return QString::number(ms / 1000.0, 'f', 1) + QStringLiteral(" s");
}

// What a line filled from `templateText` looks like: its own text, and
// anything in place of each placeholder (a number in place of one that
// is always a number).
QRegularExpression pattern(const QString &templateText)
{
    static const QRegularExpression placeholder(QStringLiteral("\\*([a-z]+)\\*"));
    static const QStringList numbers{QStringLiteral("points"), QStringLiteral("score"), QStringLiteral("left"),
                                     QStringLiteral("count"), QStringLiteral("target")};
    QString re = QStringLiteral("^");
    qsizetype at = 0;
    QSet<QString> named;
    for (QRegularExpressionMatchIterator it = placeholder.globalMatch(templateText); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The template's own text is escaped, so a question mark or bracket in it matches itself.
        re += QRegularExpression::escape(templateText.mid(at, m.capturedStart() - at));
        const QString name = m.captured(1);
        const QString body = numbers.contains(name) ? QStringLiteral("-?\\d+") : QStringLiteral(".*?");
        // A regular expression may not name two groups alike, so a placeholder's second appearance
        // becomes an unnamed group. The captured value is the first one, and the second need not
        // equal it.
        re += named.contains(name) ? QStringLiteral("(?:%1)").arg(body) : QStringLiteral("(?<%1>%2)").arg(name, body);
        named.insert(name);
        at = m.capturedEnd();
    }
    re += QRegularExpression::escape(templateText.mid(at)) + QLatin1Char('$');
    return QRegularExpression(re);
}

// How the players' typing is compared with the answer a credit shows.
bool sameAnswer(const QString &said, const QString &shown)
{
    // Both sides go through the same conversion, trimming and folding, so it does not matter which
    // of them the bot has already rewritten.
    return folded(ChatEncoding::toLatin(said).trimmed()) == folded(ChatEncoding::toLatin(shown).trimmed());
}

} // namespace

HeardGame::HeardGame(const DataFiles &files, std::function<QString(const QString &)> realName, Answers answers)
    : m_realName(std::move(realName)), m_answers(std::move(answers)), m_points(Points::parse(files.pointsSetting()).value_or(Points()))
{
    // The order counts: read() returns the first pattern that fits. Several templates share a kind
    // where the state changes alike, as the three ways of asking do.
    const std::pair<Kind, const char *> keys[] = {
        {Kind::Question, "Question"}, {Kind::Question, "KaosQuestion"}, {Kind::Question, "Scramble"},
        {Kind::Hint, "Hint"},         {Kind::TimeUp, "TimeUp"},         {Kind::TimeUp, "KaosMissed"},
        {Kind::Credit, "UserAnswer"}, {Kind::Find, "KaosFound"},        {Kind::Start, "Start"},
        {Kind::End, "Stop"},          {Kind::Won, "MatchWon"},
    };
    for (const auto &[kind, key] : keys)
        if (const QString text = files.templateText(QLatin1String(key)); !text.isEmpty())
            m_patterns.append({kind, QLatin1String(key), pattern(text)});
}

// The captures stay in the result for the caller. A line that fits no pattern gives an empty
// match, whose captures are empty and whose numbers read as 0.
HeardGame::Read HeardGame::read(const QString &text) const
{
    for (const Pattern &p : m_patterns)
        if (QRegularExpressionMatch m = p.re.match(text); m.hasMatch())
            return {p.kind, p.key, m};
    return {};
}

void HeardGame::botLine(qint64 ms, const QString &text)
{
    const Line line{ms, text};
    const Read r = read(text);
    const QString user = r.match.captured(QStringLiteral("user"));
    const int score = r.match.captured(QStringLiteral("score")).toInt();
    switch (r.kind) {
    case Kind::Question:
        asked(line, r.match.captured(QStringLiteral("question")));
        break;
    case Kind::Hint:
        if (m_open)
            m_hints << line;
        else
            afterEnd(line, "a hint");
        break;
    case Kind::TimeUp:
        if (m_open)
            ended(line, true);
        else
            afterEnd(line, "a time-up");
        break;
    case Kind::Credit:
        if (m_open) {
            checkPaid(line, user, r.match.captured(QStringLiteral("answer")),
                      r.match.captured(QStringLiteral("points")).toInt());
            ended(line, true);
        }
        // Noted even when no question is open, so that the player's next find is measured from the
        // right score.
        m_score[folded(m_realName(user))] = score;
        break;
    case Kind::Find: {
        const QString who = folded(m_realName(user));
        const QString answer = r.match.captured(QStringLiteral("answer"));
        found(line, answer);
        if (m_open) {
            // A find's pay is the rise of the player's score since the last one known: from 12 to
            // 15 is 3 points. The stored score must therefore be replaced after this check, not
            // before.
            checkPaid(line, user, answer, score - m_score.value(who));
            if (r.match.captured(QStringLiteral("left")).toInt() == 0)
                ended(line, true);
        }
        m_score[who] = score;
        break;
    }
    case Kind::Start:
        // A new game asks whatever it asks anew, the question a kept game
        // had open included; that one keeps what was found of it.
        if (m_open)
            ended(line, false);
        // Lets asked() accept the same question again although its end was heard, and mark the
        // finds kept so far as made before the start.
        m_newGame = true;
        break;
    case Kind::End:
        if (m_open)
            ended(line, false);
        break;
    case Kind::Won:
        if (m_open)
            ended(line, true);
        break;
    case Kind::Other:
        break;
    }
}

void HeardGame::playerLine(qint64 ms, const QString &name, const QString &text)
{
    if (!m_open)
        return;
    // The hint count is fixed when the line is said, so a hint that arrives between the answer and
    // its credit does not lower what is owed.
    m_players.append({{ms, text}, folded(name), int(m_hints.size())});
    if (m_findsOf != m_question)
        return;
    const auto said =
        std::find_if(m_found.cbegin(), m_found.cend(), [&](const QString &a) { return sameAnswer(text, a); });
    if (said == m_found.cend())
        return;
    ++m_foundSaidAgain;
    // Finds are appended in order, so the first m_foundBeforeStart of them predate the new start.
    // With 2 kept, index 1 counts here and index 2 does not.
    if (said - m_found.cbegin() < m_foundBeforeStart)
        ++m_keptFindSaidAgain;
}

// Takes over what a credit or find did to the game without checking its pay. The score moves on,
// or the player's next heard find would seem to pay too much.
void HeardGame::unheardLine(qint64 ms, const QString &text)
{
    const Line line{ms, text};
    const Read r = read(text);
    if (r.kind != Kind::Credit && r.kind != Kind::Find)
        return;
    const QString who = folded(m_realName(r.match.captured(QStringLiteral("user"))));
    m_score[who] = r.match.captured(QStringLiteral("score")).toInt();
    const bool over = r.kind == Kind::Credit || r.match.captured(QStringLiteral("left")).toInt() == 0;
    if (r.kind == Kind::Find)
        found(line, r.match.captured(QStringLiteral("answer")), false);
    // The game is done with the question, though the channel never heard
    // its end: the next start does not go on with it.
    if (over && m_open) {
        // m_endHeard stays false, so neither a late hint nor the question asked again is reported
        // against an end the channel did not hear.
        m_open = false;
        forgetFinds();
    }
}

void HeardGame::forgetFinds()
{
    // m_finds and m_found run in parallel, one index for the line and its answer, and must be
    // cleared together.
    m_findsOf.clear();
    m_finds.clear();
    m_found.clear();
    m_resumed = false;
    m_foundBeforeStart = 0;
}

void HeardGame::setScore(const QString &player, int score)
{
    m_score[folded(player)] = score;
}

void HeardGame::asked(const Line &line, const QString &question)
{
    if (!m_open && m_endHeard && !m_newGame && question == m_question)
        m_violations << QStringLiteral("the question \"%1\" asked at %2, after the channel heard its end at %3: "
                                       "\"%4\"")
                            .arg(question, seconds(line.ms), seconds(m_end.ms), m_end.text);
    // Another question, or this one asked anew after its end: nothing of it
    // is found yet. Asked again while open, or by a new start that goes on
    // with it, it keeps its finds.
    if (question != m_findsOf)
        forgetFinds();
    m_findsOf = question;
    // Stays set through further askings until a heard find uses it up. It has to be worked out
    // before m_newGame is cleared below.
    m_resumed = !m_found.isEmpty() && (m_newGame || m_resumed);
    if (m_newGame)
        m_foundBeforeStart = m_found.size();
    // Asked again in full or anew: whoever hears it now hears its hints
    // from the first.
    m_open = true;
    m_question = question;
    m_asked = line;
    m_hints.clear();
    m_players.clear();
    m_endHeard = false;
    m_newGame = false;
}

// With findsGo the question is settled and its finds are dropped; without it the game merely
// stopped or started anew, and may go on with the question and its finds.
void HeardGame::ended(const Line &line, bool findsGo)
{
    m_open = false;
    m_endHeard = true;
    m_end = line;
    if (findsGo)
        forgetFinds();
}

void HeardGame::found(const Line &line, const QString &answer, bool heard)
{
    for (qsizetype i = 0; i < m_found.size(); ++i)
        if (sameAnswer(answer, m_found[i])) {
            m_violations << QStringLiteral("\"%1\" at %2 paid %3 of \"%4\" again, found already by \"%5\" at %6")
                                .arg(line.text, seconds(line.ms), answer, m_question, m_finds[i].text,
                                     seconds(m_finds[i].ms));
            return;
        }
    // One the channel heard after the question's end is another rule's.
    if (!m_open || m_findsOf != m_question)
        return;
    m_finds << line;
    m_found << answer;
    // The exchange clears the mark, so one resumption counts once. An unheard find leaves it for
    // the next heard one.
    if (heard && std::exchange(m_resumed, false))
        ++m_findsAfterResume;
}

void HeardGame::afterEnd(const Line &line, const char *what)
{
    // Before any question, or after an end the channel missed, there is nothing to hold the line
    // against.
    if (m_endHeard)
        m_violations << QStringLiteral("%1 of \"%2\" at %3, after the channel heard its end at %4 (\"%5\"): \"%6\"")
                            .arg(QLatin1String(what), m_question, seconds(line.ms), seconds(m_end.ms), m_end.text,
                                 line.text);
}

void HeardGame::checkPaid(const Line &line, const QString &shown, const QString &answer, int paid)
{
    const QString name = m_realName(shown);
    if (name.isEmpty())
        return;  // a name nobody has: another rule says so
    const QString who = folded(name);
    // The player's first line that is the answer shown in any of its
    // spellings, or else the last before the credit.
    QStringList spellings{answer};
    // A group belongs to the credit when its first spelling is the answer shown; any of its
    // alternatives may then be what the player typed.
    if (m_answers)
        for (const QStringList &each : m_answers(m_question))
            if (!each.isEmpty() && sameAnswer(each.first(), answer))
                spellings << each;
    const PlayerLine *answering = nullptr;
    const PlayerLine *last = nullptr;
    for (const PlayerLine &p : std::as_const(m_players)) {
        if (p.player != who)
            continue;
        // The earliest fitting line wins: an answer said before any hint and repeated after two is
        // owed the pay for no hints.
        if (!answering && std::any_of(spellings.cbegin(), spellings.cend(),
                                      [&](const QString &s) { return sameAnswer(p.line.text, s); }))
            answering = &p;
        last = &p;
    }
    if (!answering)
        answering = last;
    if (!answering) {
        // The players' lines are cleared at each asking, so something said before it earns
        // nothing.
        m_violations << QStringLiteral("\"%1\" at %2 pays %3, who said nothing since \"%4\" at %5")
                            .arg(line.text, seconds(line.ms), name, m_asked.text, seconds(m_asked.ms));
        return;
    }
    ++m_checked;
    if (answering->hintsBefore > 0)
        ++m_afterHints;
    const int owed = m_points.forHints(answering->hintsBefore);
    if (paid == owed)
        return;
    QStringList hints;
    for (const Line &hint : std::as_const(m_hints))
        hints << QStringLiteral("\"%1\" at %2").arg(hint.text, seconds(hint.ms));
    m_violations << QStringLiteral("\"%1\" at %2 paid %3 for \"%4\" at %5, after %6 hint lines heard, for which "
                                   "[Game] Points pays %7 (\"%8\" at %9; hints: %10)")
                        .arg(line.text, seconds(line.ms), QString::number(paid), answering->line.text,
                             seconds(answering->line.ms), QString::number(answering->hintsBefore),
                             QString::number(owed), m_asked.text, seconds(m_asked.ms),
                             hints.isEmpty() ? QStringLiteral("none") : hints.join(QStringLiteral(", ")));
}

} // namespace chaos
