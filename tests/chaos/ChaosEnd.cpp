#include "ChaosWorld.h"

#include "ChaosShared.h"
#include "ProgramFolder.h"

#include <QTextStream>

namespace chaos {

namespace {

const QRegularExpression kDayFile(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})\\.log$"));

} // namespace

// ---- the checks of every moment ------------------------------------------

void ChaosWorld::sample()
{
    // A refused line goes again once the lines on their way behind it have
    // landed: well within the time a reply may take.
    while (!m_refusedOwed.isEmpty() && m_now - m_refusedOwed.first().ms > kReplyBoundMs) {
        violation(QStringLiteral("a line the server refused was not said again: ")
                  + QString::fromUtf8(m_refusedOwed.first().bytes));
        m_refusedOwed.removeFirst();
    }
    while (!m_pending.isEmpty() && m_now - m_pending.first().sent > kReplyBoundMs) {
        if (m_pending.first().owed) {
            ++m_unanswered;
            violation(QStringLiteral("no reply within 20 s to %1's %2").arg(m_pending.first().user,
                                                                            m_pending.first().command));
        }
        m_pending.removeFirst();
    }
    if (!m_program)
        return;
    m_figures.peakTimers = qMax(m_figures.peakTimers, m_program->scheduler.waiting());
    m_figures.peakQueued = qMax(m_figures.peakQueued, m_program->channel.queued());

    // Each part of the game that holds players by name holds no more than
    // the names that could be in it: who is in the channel, who spoke
    // lately, who spoke since the question, who reported that day, who was
    // paid while the disk refused, who was refused what; a leak grows past
    // them. (The unlisted speakers it notes stay none: the samples'
    // Unlisted=0 lets everybody give commands.)
    const TriviaGame::PlayersHeld held = m_program->game->playersHeld();
    checkHeld("the roster", held.inChannel, int(m_inChannelSinceEntry.size()), m_figures.inChannel);
    checkHeld("the skip votes' speakers", held.speakers, 2 * m_mostSpeakersAtOnce + SkipVotes::kPruneSlack,
              m_figures.speakers);
    checkHeld("the skip voters", held.skipVoters, int(m_heardSinceAsked.size()), m_figures.skipVoters);
    checkHeld("the reporters of the question", held.reporters, int(m_heardSinceAsked.size()), m_figures.reporters);
    checkHeld("the reporters of the day", held.reportersOfDay, m_mostReportersOfADay, m_figures.reportersOfDay);
    // A score the disk refused is written again at the game's next step:
    // once one has run on a disk that takes it, none is left.
    checkHeld("the unsaved scores", held.unsavedScores, m_steppedSinceFull ? 0 : int(m_creditedSinceFull.size()),
              m_figures.unsavedScores);
    checkHeld("the refusals noted", held.refusalsNoted,
              qMin(int(m_refusedThisRun.size()), CommandInterpreter::kMaxUnlistedNoted), m_figures.refusalsNoted);
}

void ChaosWorld::checkHeld(const char *what, int held, int bound, HeldPeak &peak)
{
    if (held > peak.peak) {
        peak.peak = held;
        peak.boundAtPeak = bound;
    }
    if (held > bound && !std::exchange(peak.overBound, true))
        violation(QStringLiteral("%1: %2 players held, more than the %3 there can be")
                      .arg(QLatin1String(what))
                      .arg(held)
                      .arg(bound));
}

// ---- the end ---------------------------------------------------------------

// A credit still on its way when the bot was thrown out was paid and stored:
// the files hold it, though the channel never heard it.
void ChaosWorld::neverHeard(const QString &said)
{
    ++m_figures.linesNeverHeard;
    // The log names the line as the game put it, before the way out.
    const QString text = shownByBot(said, m_chat);
    const HeardGame::Read read = m_heard->read(text);
    const bool find = read.kind == HeardGame::Kind::Find;
    if (!find && read.kind != HeardGame::Kind::Credit)
        return;
    const QString shown = read.match.captured(QStringLiteral("user"));
    const QString name = m_realNames.value(shown);
    if (name.isEmpty()) {
        violation(QStringLiteral("a credit never heard for %1, whom nobody of the channel is shown as: %2")
                      .arg(shown, text));
        return;
    }
    const QString user = folded(name);
    m_credited.insert(user, name);
    // Its points are on the score the game's lines went on from: the one
    // the channel heard last, or the game's own when a full disk named it
    // lost on this very end (the file keeps the score before).
    const auto lost = m_scoreBeforeLoss.find(user);
    int &before = lost != m_scoreBeforeLoss.end() ? *lost : m_scoreHeard[user];
    const int score = read.match.captured(QStringLiteral("score")).toInt();
    const int paid = find ? score - before : read.match.captured(QStringLiteral("points")).toInt();
    if (!find && score != before + paid)
        violation(QStringLiteral("%1 was paid +%2 on a score of %3, and now %4, in a line never heard: %5")
                      .arg(name)
                      .arg(paid)
                      .arg(before)
                      .arg(score)
                      .arg(text));
    before = score;
    m_pointsNeverHeard[user] += paid;
    ++m_creditsNeverHeardBy[user];
    ++m_figures.creditsNeverHeard;
    m_figures.pointsNeverHeard += paid;
    m_heard->unheardLine(m_now, text);
    if (lost != m_scoreBeforeLoss.end())
        m_heard->setScore(user, m_scoreHeard.value(user));
}

// What the disk holds, read from its bytes.
int ChaosWorld::storedScore(const QString &player) const
{
    QFile file(m_files.scoresFile());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QString wanted = player.toLower() + QLatin1Char('=');
    int score = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.toLower().startsWith(wanted))
            score = text.mid(wanted.size()).toInt();
    }
    return score;
}

std::pair<int, int> ChaosWorld::storedStats(const QString &player) const
{
    QFile file(m_files.statsFile());
    if (!file.open(QIODevice::ReadOnly))
        return {0, 0};
    const QString wanted = player.toLower() + QLatin1Char('=');
    QString section;
    int answers = 0;
    int weekPoints = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))) {
            section = text.mid(1, text.size() - 2);
            continue;
        }
        if (!text.toLower().startsWith(wanted))
            continue;
        const int value = text.mid(wanted.size()).toInt();
        if (section == QLatin1String("Answers"))
            answers = value;
        else if (section.startsWith(QLatin1String("Week ")))
            weekPoints += value;
    }
    return {answers, weekPoints};
}

int ChaosWorld::playersIn(const QString &path, const QString &wanted) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    QString section;
    int players = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')) && !text.contains(QLatin1Char('=')))
            section = text.mid(1, text.size() - 2);
        else if (section == wanted && text.contains(QLatin1Char('=')))
            ++players;
    }
    return players;
}

// The log folder holds no more days than the setting keeps, and a day's file
// no more lines than the log was handed while the clock showed that day: a
// file grows with its own day alone. The code promises no size beyond that.
void ChaosWorld::checkLogs()
{
    const QDir folder(LogFolder(m_dir));
    int files = 0;
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Files)) {
        const QRegularExpressionMatch day = kDayFile.match(entry.fileName());
        if (!day.hasMatch())
            continue;
        ++files;
        m_figures.peakLogFileBytes = qMax(m_figures.peakLogFileBytes, entry.size());
        QFile file(entry.filePath());
        qint64 lines = 0;
        if (file.open(QIODevice::ReadOnly))
            lines = file.readAll().count('\n');
        const qint64 handed = m_logEntriesOn.value(QDate::fromString(day.captured(1), Qt::ISODate));
        if (lines > handed)
            violation(QStringLiteral("the log file %1 holds %2 lines, and the log was handed %3 that day")
                          .arg(entry.fileName())
                          .arg(lines)
                          .arg(handed));
    }
    m_figures.peakLogFiles = qMax(m_figures.peakLogFiles, files);
    if (files > m_figures.logDays)
        violation(QStringLiteral("the log folder holds %1 days, and %2 are kept").arg(files).arg(m_figures.logDays));
}

void ChaosWorld::finish(Figures &out)
{
    // A run may end in the middle of a full disk; what follows is written.
    setFileSizeLimit(false);
    out.simulatedMs = m_now;
    if (m_openFault >= 0) {
        ++out.kinds[int(m_faults[m_openFault].kind)].count;
        out.kinds[int(m_faults[m_openFault].kind)].programRestarts += m_faults[m_openFault].programRestarts;
    }
    // The answers the game holds yet reach the disk, as at any stop.
    if (m_program && !m_program->game->statistics().flush())
        violation(QStringLiteral("stats.ini could not be written at the end"));
    checkLogs();
    QStringList credited = m_credited.values();
    credited.sort();
    for (const QString &player : std::as_const(credited)) {
        const QString user = folded(player);
        // Whatever the channel heard is stored, and what a program's end
        // named as never heard, but for what a program that ended on a full
        // disk named as lost.
        const int credits = m_creditsHeardBy.value(user) + m_creditsNeverHeardBy.value(user);
        const int points = m_pointsHeard.value(user) + m_pointsNeverHeard.value(user);
        const auto [answers, weekPoints] = storedStats(player);
        out.answersStored += answers;
        out.answersLost += m_answersLost.value(user);
        if (answers != credits - m_answersLost.value(user) || weekPoints != points - m_weekPointsLost.value(user))
            violation(QStringLiteral("%1 has %2 answers and %3 points of the weeks in stats.ini, and the channel "
                                     "heard %4 credits of %5 points, %6 credits of %7 points more named never heard, "
                                     "%8 answers and %9 points of them all named lost")
                          .arg(player)
                          .arg(answers)
                          .arg(weekPoints)
                          .arg(m_creditsHeardBy.value(user))
                          .arg(m_pointsHeard.value(user))
                          .arg(m_creditsNeverHeardBy.value(user))
                          .arg(m_pointsNeverHeard.value(user))
                          .arg(m_answersLost.value(user))
                          .arg(m_weekPointsLost.value(user)));
        const int stored = storedScore(player);
        out.pointsStored += stored;
        out.pointsLost += m_pointsLost.value(user);
        if (stored != points - m_pointsLost.value(user) || stored != m_scoreHeard.value(user))
            violation(QStringLiteral("%1 has %2 in userscores.ini, and the channel heard %3 in credits, with %4 "
                                     "named never heard, %5 of them named lost, and a score of %6")
                          .arg(player)
                          .arg(stored)
                          .arg(m_pointsHeard.value(user))
                          .arg(m_pointsNeverHeard.value(user))
                          .arg(m_pointsLost.value(user))
                          .arg(m_scoreHeard.value(user)));
    }
    // The files keep every player who scored, on purpose, and nobody else.
    out.namesSeen = int(m_namesSeen.size());
    out.passersBy = m_passersBy;
    out.namesCredited = int(m_credited.size());
    out.scoresKept = playersIn(m_files.scoresFile(), QStringLiteral("UserScores"));
    out.statsKept = playersIn(m_files.statsFile(), QStringLiteral("Answers"));
    if (out.scoresKept > out.namesCredited || out.statsKept > out.namesCredited)
        violation(QStringLiteral("userscores.ini keeps %1 players and stats.ini %2, and %3 were ever paid")
                      .arg(out.scoresKept)
                      .arg(out.statsKept)
                      .arg(out.namesCredited));
    out.pointsHeard = 0;
    for (int points : std::as_const(m_pointsHeard))
        out.pointsHeard += points;
    out.creditsHeard = m_creditsHeard;
    out.paymentsChecked = m_heard->paymentsChecked();
    out.paymentsAfterHints = m_heard->paymentsAfterHints();
    out.findsAfterResume = m_heard->findsAfterResume();
    out.foundSaidAgain = m_heard->foundSaidAgain();
    out.keptFindSaidAgain = m_heard->keptFindSaidAgain();
    out.questions = m_questions;
    out.replies = int(m_replyWaits.size());
    out.repliesUnanswered = m_unanswered;
    if (!m_replyWaits.isEmpty()) {
        QList<qint64> waits = m_replyWaits;
        std::sort(waits.begin(), waits.end());
        out.replyP95Ms = waits[qMin<qsizetype>(waits.size() - 1, waits.size() * 95 / 100)];
        out.replyWorstMs = waits.last();
    }
    out.reportsBytes = QFileInfo(m_files.reportsFile()).size();
    // A report is one line; the file rolls over past 1 MB.
    if (out.reportsBytes > 1024 * 1024 + 4096)
        violation(QStringLiteral("reports.txt holds %1 bytes").arg(out.reportsBytes));
    out.unprovokedLeaves = m_unprovokedLeaves;
    out.violations = m_figures.violations;
}

QString Figures::text() const
{
    QString s;
    QTextStream o(&s);
    o << "chaos seed " << seed << ", " << simulatedMs / 3600000.0 << " simulated hours"
      << (chat == Chat::Api ? " on the chat API" : "") << "\n";
    o << "faults by kind (count, longest out of the channel, longest from lift to home, longest to the game's "
         "next line, left again, program restarts within, longest from a new start to home):\n";
    int total = 0;
    int restarts = 0;
    for (int k = 0; k < kFaultKinds; ++k) {
        if (Fault(k) == Fault::KeyRevoked && chat != Chat::Api)
            continue;
        const KindFigures &f = kinds[k];
        total += f.count;
        restarts += f.programRestarts;
        o << QStringLiteral("  %1 %2  out %3 s  after lift %4 s  game %5 s  gone again %6  restarts %7  after start "
                            "%8 s\n")
                 .arg(QString::fromLatin1(faultName(Fault(k), chat)), -15)
                 .arg(f.count, 4)
                 .arg(f.worstOutMs / 1000.0, 7, 'f', 1)
                 .arg(f.worstAfterLiftMs / 1000.0, 7, 'f', 1)
                 .arg(f.worstGameMs / 1000.0, 5, 'f', 1)
                 .arg(f.relapses)
                 .arg(f.programRestarts, 3)
                 .arg(f.worstAfterStartMs / 1000.0, 6, 'f', 1);
    }
    o << "  faults in all: " << total << ", program restarts in all: " << restarts << " (" << programStarts
      << " starts), resumed with the question kept: " << resumedQuestions << "\n";
    o << "questions heard " << questions << ", credits heard " << creditsHeard << ", points heard " << pointsHeard
      << ", points stored " << pointsStored << ", answers in stats.ini " << answersStored
      << "; named lost by a program ending on a full disk: " << pointsLost << " points, " << answersLost
      << " answers; named never heard by a program's end: " << linesNeverHeard << " lines, " << creditsNeverHeard
      << " credits of them, of " << pointsNeverHeard << " points\n";
    o << "of the questions KAOS " << kaosQuestions << ", scrambles " << scrambles << "; finds heard " << finds
      << " (in all the credits), answers found already said again " << foundSaidAgain << " (" << keptFindSaidAgain
      << " of them found before a new start went on with the question), program restarts put right after a find "
      << restartsAtAFind << ", questions going on after a new start with finds heard again " << findsAfterResume
      << "\n";
    o << "credits held to the hints heard before their answers " << paymentsChecked << ", " << paymentsAfterHints
      << " of them after a hint\n";
    o << "replies " << replies << ", p95 wait " << replyP95Ms / 1000.0 << " s, worst " << replyWorstMs / 1000.0
      << " s, unanswered " << repliesUnanswered << "\n";
    o << "peak timers " << peakTimers << ", peak queued lines " << peakQueued << ", lines refused by the server "
      << refusedLines << " (said again " << refusedSaidAgain << ", lost with their connection " << refusedLost
      << ", hints of an ended question " << refusedHintsTakenBack
      << "), reports.txt " << reportsBytes << " bytes\n";
    if (chat == Chat::Api)
        o << "gave up on a revoked key " << gaveUp << " times, connections opened while meant to stay away "
          << attemptsWhileAway << "\n";
    o << "names seen " << namesSeen << " (passers-by " << passersBy << "), paid " << namesCredited
      << "; kept in userscores.ini " << scoresKept << ", in stats.ini " << statsKept << "\n";
    o << "players held at most (bound then): roster " << inChannel.peak << " (" << inChannel.boundAtPeak
      << "), skip speakers " << speakers.peak << " (" << speakers.boundAtPeak << "), skip voters " << skipVoters.peak
      << " (" << skipVoters.boundAtPeak << "), reporters " << reporters.peak << " (" << reporters.boundAtPeak
      << "), reporters of a day " << reportersOfDay.peak << " (" << reportersOfDay.boundAtPeak << "), unsaved scores "
      << unsavedScores.peak << " (" << unsavedScores.boundAtPeak << "), refusals noted " << refusalsNoted.peak
      << " (" << refusalsNoted.boundAtPeak << ")\n";
    o << "log: " << logEntries << " entries, " << logDays << " days kept, at most " << peakLogFiles
      << " files, the largest " << peakLogFileBytes << " bytes\n";
    o << "violations: " << violations.size() << "\n";
    for (const QString &v : violations)
        o << "  " << v << "\n";
    return s;
}

} // namespace chaos
