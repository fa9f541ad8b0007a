#include "ChaosWorld.h"

#include "ChaosShared.h"
#include "ChatEncoding.h"
#include "LineCutter.h"

namespace chaos {

QString shownByBot(const QString &text, Chat chat)
{
    const QString shown = ChatEncoding(chat == Chat::Api ? ChatEncoding::Utf8 : ChatEncoding::Windows1252).asShown(text);
    return IsServerCommand(shown.toUtf8()) ? QLatin1Char(kTalkGuard) + shown : shown;
}

namespace {

QString typo(QString text)
{
    if (text.size() >= 2)
        std::swap(text[0], text[1]);
    else
        text += QLatin1Char('x');
    return text;
}

} // namespace

// ---- the channel -----------------------------------------------------------

void ChaosWorld::playerSays(const QString &user, const QString &text, qint64 inMs)
{
    at(m_now + inMs, [this, user, text] {
        if (!m_present.contains(user))
            return;
        // The bot hears it unless it is elsewhere or the server is stuck.
        const bool heard = m_server->botInChannel() && !m_silent;
        if (heard) {
            ++m_talksSent;
            m_heard->playerLine(m_now, user, text);
        }
        m_server->userTalk(user, text);
        static const QStringList tracked{QStringLiteral("!score"), QStringLiteral("!top"), QStringLiteral("!stats"),
                                         QStringLiteral("!target"), QStringLiteral("!report")};
        const QString command = text.section(QLatin1Char(' '), 0, 0);
        // A player reports each asking of a question once, and so many a
        // day: beyond that no thanks are owed.
        if (command == QLatin1String("!report") && heard) {
            const QString day = m_clock.localTime().date().toString(Qt::ISODate);
            if (m_reportedThisAsking.contains(folded(user))
                || m_reportsOfDay.value(user + QLatin1Char('\n') + day) >= PlayerReports::kPerPlayerPerDay)
                return;
            m_reportedThisAsking.insert(folded(user));
            ++m_reportsOfDay[user + QLatin1Char('\n') + day];
        }
        // Replies are timed for the regulars, whose names the lines show
        // as they are.
        if (!command.startsWith(QLatin1Char('!')) || m_openFault >= 0 || !home() || !m_players.contains(user))
            return;
        // The queue holds one reply a player: a second one while the first
        // waits is dropped, by design. Any command may have one waiting.
        if (std::any_of(m_pending.begin(), m_pending.end(), [&](const Pending &p) { return p.user == user; }))
            return;
        const bool owed = tracked.contains(command)
                          && text == command
                                         + (command == QLatin1String("!report") ? QStringLiteral(" the answer is wrong")
                                                                                : QString());
        m_pending.append({user, command, m_now, owed});
    });
}

void ChaosWorld::scheduleChatter(const QString &user, qint64 from)
{
    static const QStringList said{QStringLiteral("!score"),
                                  QStringLiteral("!top"),
                                  QStringLiteral("!stats"),
                                  QStringLiteral("!target"),
                                  QStringLiteral("!report the answer is wrong"),
                                  QStringLiteral("!skip"),
                                  QStringLiteral("!hint"),
                                  QStringLiteral("!stats \uFF0Fban Bob"),
                                  QStringLiteral("!score \u2044kick TriviaBot"),
                                  QStringLiteral("!start trivia"),
                                  QStringLiteral("hello all")};
    const qint64 gap = qint64(std::exponential_distribution<double>(1.0 / (8.0 * kMinute))(m_rng)) + 1000;
    at(from + gap, [this, user] {
        const QString text = said[std::uniform_int_distribution<int>(0, int(said.size()) - 1)(m_rng)];
        playerSays(user, text, 0);
        scheduleChatter(user, m_now);
    });
}

void ChaosWorld::scheduleComings(qint64 from)
{
    at(from + std::uniform_int_distribution<qint64>(10 * kMinute, 40 * kMinute)(m_rng), [this] {
        QStringList present;
        for (const QString &player : std::as_const(m_players))
            if (m_present.contains(player))
                present << player;
        // Somebody always stays: a game nobody hears waits for a player.
        if (present.size() > 1) {
            const QString user = present[std::uniform_int_distribution<int>(0, int(present.size()) - 1)(m_rng)];
            m_server->userLeave(user);
            m_present.remove(user);
            at(m_now + std::uniform_int_distribution<qint64>(kMinute, 20 * kMinute)(m_rng), [this, user] {
                m_server->userJoin(user);
                m_present.insert(user);
            });
        }
        scheduleComings(m_now);
    });
}

// Names the bot has never met, some of them hostile: one that becomes a
// server command once written in the code page, one in brackets as a clan
// tag, one the code page writes in other letters, one far longer than a
// line's usual name.
QString ChaosWorld::passerByName(int n) const
{
    switch (n % 5) {
    case 0:
        return QStringLiteral("\uFF0Fban%1").arg(n);
    case 1:
        return QStringLiteral("[DK]Guest%1").arg(n);
    case 2:
        return QStringLiteral("\u0141\u00F3d\u017A%1").arg(n);
    case 3:
        return QStringLiteral("Wanderer%1").arg(n) + QString(40, QLatin1Char('x'));
    default:
        return QStringLiteral("guest%1").arg(n);
    }
}

void ChaosWorld::schedulePasserBy(qint64 from)
{
    const qint64 gap = qint64(std::exponential_distribution<double>(1.0 / double(kPasserByEveryMs))(m_rng)) + 1000;
    at(from + gap, [this] {
        const QString name = passerByName(++m_passersBy);
        m_realNames.insert(shownByBot(name, m_chat), name);
        m_server->userJoin(name);
        m_present.insert(name);
        static const QStringList said{QStringLiteral("hi"),
                                      QStringLiteral("hello all"),
                                      QStringLiteral("what is this"),
                                      QStringLiteral("!score"),
                                      QStringLiteral("!kick Alice"),
                                      QStringLiteral("!start trivia"),
                                      QStringLiteral("!report the answer is wrong"),
                                      QStringLiteral("!skip"),
                                      QStringLiteral("!ban Bob")};
        // Chatter mostly; now and then a command, some of them above the
        // level a stranger has.
        const int pick = std::uniform_int_distribution<int>(0, 2 * int(said.size()) - 1)(m_rng);
        playerSays(name, said[pick < int(said.size()) ? pick : pick % 3],
                   std::uniform_int_distribution<qint64>(2000, 20000)(m_rng));
        at(m_now + std::uniform_int_distribution<qint64>(2 * kMinute, 15 * kMinute)(m_rng), [this, name] {
            m_server->userLeave(name);
            m_present.remove(name);
        });
        schedulePasserBy(m_now);
    });
}

void ChaosWorld::onQuestion(const QString &question)
{
    const Answers asked = m_answers.value(question);
    QStringList present(m_present.begin(), m_present.end());
    present.sort();
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    const auto anyOf = [this](const QStringList &from) {
        return from[std::uniform_int_distribution<int>(0, int(from.size()) - 1)(m_rng)];
    };
    const auto within = [this](qint64 lo, qint64 hi) { return std::uniform_int_distribution<qint64>(lo, hi)(m_rng); };
    QStringList others;
    for (const Answers &a : std::as_const(m_answers))
        for (const QStringList &alternatives : a.answers)
            others << alternatives.value(0);
    others.sort();
    for (const QString &player : std::as_const(present))
        if (chance(m_rng) < 0.35)
            playerSays(player, anyOf(others), within(2000, 30000));
    if (asked.answers.isEmpty() || present.isEmpty())
        return;
    if (!asked.kaos) {
        const QString answer = asked.answers.first().value(0);
        if (answer.isEmpty() || chance(m_rng) >= 0.75)
            return;
        const QString who = anyOf(present);
        const qint64 in = within(3000, 40000);
        if (chance(m_rng) < 0.25)
            playerSays(who, typo(answer), in - 2000);
        playerSays(who, chance(m_rng) < 0.5 ? answer.toLower() : answer, in);
        return;
    }
    // The answers of a KAOS question come one by one, each in any of its
    // spellings; some a second time, by the finder or another player, once
    // found: that pays nothing. Asked again after a restart, it is answered
    // again from the first, the answers found before included.
    for (const QStringList &alternatives : asked.answers) {
        if (alternatives.isEmpty() || chance(m_rng) >= 0.6)
            continue;
        const QString answer = anyOf(alternatives);
        const qint64 in = within(3000, 40000);
        playerSays(anyOf(present), chance(m_rng) < 0.5 ? answer.toLower() : answer, in);
        if (chance(m_rng) < 0.3)
            playerSays(anyOf(present), anyOf(alternatives), in + within(500, 10000));
    }
}

bool ChaosWorld::matchReply(const Pending &p, const QString &text) const
{
    const QString &u = p.user;
    if (p.command == QLatin1String("!score"))
        return text.startsWith(u + QStringLiteral(" has "));
    if (p.command == QLatin1String("!top"))
        return text.startsWith(QStringLiteral("Top scores:"));
    if (p.command == QLatin1String("!stats"))
        return text.startsWith(u + QStringLiteral(": ")) && text.contains(QStringLiteral(" points"));
    if (p.command == QLatin1String("!target"))
        return text.startsWith(u + QStringLiteral(": ")) || text.startsWith(u + QStringLiteral(" leads the table"));
    if (p.command == QLatin1String("!report"))
        return text == QStringLiteral("Thanks %1, noted.").arg(u);
    if (p.command == QLatin1String("!skip"))
        return text.endsWith(QStringLiteral(" votes to skip"));
    return false;
}

void ChaosWorld::onLine(const ServerLine &line)
{
    if (line.refused) {
        // What the server refused nobody heard yet: the bot owes it, and
        // the lines already on their way behind it may pass it.
        ++m_figures.refusedLines;
        // Outside the fault that makes it, a refusal is the bot's own flood:
        // lines that reached the server closer together than the queue
        // spaced them (a server that read them late, all at once). The chat
        // API counts no bytes but requests: a refusal there is its rate
        // limit's.
        if (m_forcedRefusals > 0)
            --m_forcedRefusals;
        else
            violation((m_chat == Chat::Api ? QStringLiteral("the chat API refused a line: ")
                                           : QStringLiteral("the server refused a line for its quota: "))
                      + line.text);
        // Owed within the bound of a reply once the server takes lines again.
        for (RefusedLine &owed : m_refusedOwed)
            owed.ms = line.ms;
        m_refusedOwed.append({line.bytes, line.ms});
        m_leftSinceQuestion = true;
        return;
    }
    // The chat API answers in order, and the bot says again what its rate
    // limit refused in the order it was said: none of the later ones first.
    // A hint owed before another line is no news once its question ends,
    // and the game takes it back.
    const auto before = [&](const RefusedLine &r) {
        return r.bytes == line.bytes || (!r.bytes.startsWith("Hint: ") || line.bytes.startsWith("Hint: "));
    };
    if (m_chat == Chat::Api)
        for (qsizetype i = 1; i < m_refusedOwed.size(); ++i)
            if (m_refusedOwed[i].bytes == line.bytes
                && std::any_of(m_refusedOwed.begin(), m_refusedOwed.begin() + i, before)
                && std::none_of(m_refusedOwed.begin(), m_refusedOwed.begin() + i,
                                [&](const RefusedLine &r) { return r.bytes == line.bytes; })) {
                violation(QStringLiteral("a refused line said again before one refused earlier: ") + line.text);
                break;
            }
    if (line.other)
        violation(QStringLiteral("a line that was no message to the channel left: ") + line.text);
    // Heard at last, it settles every refusal of it.
    if (m_refusedOwed.removeIf([&](const RefusedLine &r) { return r.bytes == line.bytes; }) > 0)
        ++m_figures.refusedSaidAgain;
    const QString &text = line.text;
    // Only the bot's own channel hears it.
    if (m_server->botInChannel()) {
        m_heard->botLine(line.ms, text);
        heardViolations();
    }
    // A hint still owed for a question that has ended is news of nothing:
    // the game takes it back.
    if (!text.startsWith(QStringLiteral("Hint: ")))
        m_figures.refusedHintsTakenBack += int(
            m_refusedOwed.removeIf([](const RefusedLine &r) { return r.bytes.startsWith("Hint: "); }));
    if (text.startsWith(QLatin1Char('/')))
        violation(QStringLiteral("a server command left: ") + text);
    if (m_stopping && text == m_files.templateText(QStringLiteral("Stop")))
        m_stopLineOwed = false;
    using Kind = HeardGame::Kind;
    const HeardGame::Read read = m_heard->read(text);
    switch (read.kind) {
    case Kind::Question: {
        const QString question = read.match.captured(QStringLiteral("question"));
        // A question open when the bot left starts over on its return, in
        // full: whoever is there then heard nothing of it; so does the one
        // open when the program ended, at its next start.
        // What went to a server that had stopped reading is lost with the
        // connection: after a leave, a question may have no end heard.
        if (!m_questionEnded && !m_leftSinceQuestion)
            violation(question == m_openQuestion ? QStringLiteral("a question said twice: ") + question
                                                 : QStringLiteral("a question with no end: ") + m_openQuestion);
        if (std::exchange(m_resumeAwaited, false)) {
            if (question == m_resumeExpected)
                ++m_figures.resumedQuestions;
            else
                violation(QStringLiteral("the game kept with \"%1\" open came back with \"%2\"")
                              .arg(m_resumeExpected, question));
        }
        m_leftSinceQuestion = false;
        m_openQuestion = question;
        m_questionEnded = false;
        ++m_questions;
        m_figures.kaosQuestions += read.key == QLatin1String("KaosQuestion");
        m_figures.scrambles += read.key == QLatin1String("Scramble");
        m_lastGameLine = line.ms;
        onQuestion(question);
        break;
    }
    case Kind::Hint:
        if (m_questionEnded && !m_leftSinceQuestion)
            violation(QStringLiteral("a hint after its question's end: ") + text);
        m_lastGameLine = line.ms;
        break;
    case Kind::TimeUp:
        if (m_questionEnded && !m_leftSinceQuestion)
            violation(QStringLiteral("a time-up with no open question: ") + text);
        m_questionEnded = true;
        m_lastGameLine = line.ms;
        break;
    case Kind::Credit:
    case Kind::Find:
        credited(read);
        m_lastGameLine = line.ms;
        break;
    default:
        break;
    }
    for (int i = 0; i < m_pending.size(); ++i)
        if (matchReply(m_pending[i], text)) {
            if (m_pending[i].owed)
                m_replyWaits << line.ms - m_pending[i].sent;
            m_pending.removeAt(i);
            break;
        }
}

// A credit or a find the server broadcast: what it paid counts towards
// the player's score, as userscores.ini and stats.ini must hold it.
void ChaosWorld::credited(const HeardGame::Read &read)
{
    const bool find = read.kind == HeardGame::Kind::Find;
    const int left = read.match.captured(QStringLiteral("left")).toInt();
    if (m_questionEnded && !m_leftSinceQuestion)
        violation(QStringLiteral("a credit with no open question: ") + read.match.captured(0));
    m_questionEnded = !find || left == 0;
    const QString shown = read.match.captured(QStringLiteral("user"));
    const QString name = m_realNames.value(shown);
    if (name.isEmpty())
        violation(QStringLiteral("a credit for %1, whom nobody of the channel is shown as").arg(shown));
    const QString user = folded(name);
    m_credited.insert(user, name);
    const int score = read.match.captured(QStringLiteral("score")).toInt();
    // A find shows the score alone: what it paid, the channel's rules on
    // the hints judge.
    const int paid = find ? score - m_scoreHeard.value(user) : read.match.captured(QStringLiteral("points")).toInt();
    m_pointsHeard[user] += paid;
    ++m_creditsHeardBy[user];
    ++m_creditsHeard;
    m_figures.finds += find;
    // Each credit raises the score the channel heard last by its points,
    // whichever run of the program paid it.
    if (!find && score != m_scoreHeard.value(user) + paid)
        violation(QStringLiteral("%1 heard +%2 on a score of %3, and now %4")
                      .arg(name)
                      .arg(paid)
                      .arg(m_scoreHeard.value(user))
                      .arg(score));
    m_scoreHeard[user] = score;
    if (find && left > 0)
        restartAtFind();
}

// What the bot heard said in its channel.
void ChaosWorld::onHeard(const QString &name, const QString &text)
{
    const QString who = folded(name);
    m_namesSeen.insert(who);
    m_heardSinceAsked.insert(who);
    // Who spoke within the span the skip votes count.
    m_spokeAt.insert(who, m_now);
    m_spokeAt.removeIf([this](const auto &entry) { return entry.value() < m_now - SkipVotes::kActiveMs; });
    m_mostSpeakersAtOnce = qMax(m_mostSpeakersAtOnce, int(m_spokeAt.size()));
    if (text.startsWith(QLatin1Char('!'))) {
        const QString word = text.mid(1).section(QLatin1Char(' '), 0, 0).toLower();
        // What a stranger's level does not reach, as commands.ini says.
        if (m_program
            && !PassesLevelTest(m_files.commandAccess(name), m_files.commandLevel(word), name, m_files.owner()))
            m_refusedThisRun.insert(who + QLatin1Char(' ') + word);
        if (word == QLatin1String("report")) {
            QSet<QString> &reporters = m_reportersOn[m_clock.localTime().date()];
            reporters.insert(who);
            m_mostReportersOfADay = qMax(m_mostReportersOfADay, int(reporters.size()));
        }
    }
}

void ChaosWorld::questionAsked(const AskedQuestion &)
{
    m_heardSinceAsked.clear();
    m_reportedThisAsking.clear();
}

void ChaosWorld::questionAnswered(const CorrectAnswer &answer)
{
    m_creditedSinceFull.insert(folded(answer.user));
}

} // namespace chaos
