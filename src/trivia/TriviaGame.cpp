#include "TriviaGame.h"
#include "KeptGame.h"
#include "OneLine.h"
#include "QuestionTimer.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {
constexpr qint16 kMaxInt16 = std::numeric_limits<qint16>::max();
} // namespace

TriviaGame::TriviaGame(const DataFiles &files, QuestionTimer &timer, GameChannel &channel, ChatLogFunction addChat,
                       RandomSource random, const GameClock &clock)
    : m_files(files),
      m_timer(timer),
      m_channel(channel),
      m_addChat(std::move(addChat)),
      m_random(std::move(random)),
      m_clock(clock),
      m_order(m_random),
      m_skipVotes(m_roster,
                  [&files](const QString &name) {
                      return files.givesCommands(name)
                             && PassesLevelTest(files.commandAccess(name), files.commandLevel(QStringLiteral("skip")),
                                                name, files.owner());
                  }),
      m_statistics(files),
      m_reports(files, [this](const QString &text) { log(text); }),
      m_listeners{&m_skipVotes, &m_statistics, &m_reports},
      m_interpreter(files, *this, clock)
{
    m_roster.setOnChange([this] { rosterChanged(); });
}

void TriviaGame::addListener(GameListener *listener)
{
    if (listener)
        m_listeners.push_back(listener);
}

void TriviaGame::log(const QString &text)
{
    if (m_addChat)
        m_addChat(text, kOrange, QStringLiteral("\r\n"), kBlack);
}

void TriviaGame::compose(const QString &key, const Replacements &replacements)
{
    const QString templateText = m_files.templateText(key);
    m_state.MessageText = FillTemplate(templateText, replacements);
    m_messageMayCommand = TemplateIsCommand(templateText);
}

void TriviaGame::Send(const QString &text, const LineOrigin &origin)
{
    m_channel.send(text, origin);
}

// ---------------------------------------------------------------------------
// The game's lines and the channel's clock
// ---------------------------------------------------------------------------

quint64 TriviaGame::sendUnlessEmpty(bool ofQuestion)
{
    if (m_state.MessageText.isEmpty())
        return 0;
    return m_lines.say(m_state.MessageText, m_messageMayCommand, ofQuestion);
}

void TriviaGame::lineLeft(quint64 ticket)
{
    m_lines.lineLeft(ticket);
}

void TriviaGame::lineHeard(quint64 serial, bool whole)
{
    // The channel has seen the question once its first piece is out: an
    // answer typed from then on counts.
    if (serial == m_questionLine)
        questionSeen();
    if (whole)
        departed(serial);
}

// From now on the open question can be answered, and answers are timed
// from this first moment the channel had it.
void TriviaGame::questionSeen()
{
    if (m_state.QuestionNumber == 0 || m_state.QuestionSeen)
        return;
    m_state.QuestionSeenMs = m_clock.steadyMs();
    m_state.QuestionSeen = true;
}

void TriviaGame::departed(quint64 serial)
{
    if (serial == m_questionLine) {
        m_questionLine = 0;
        questionSeen();
    }
    if (m_clockWaits && serial == m_clockAfter)
        startClock();
}

void TriviaGame::armAfter(quint64 serial, int intervalMs)
{
    m_timer.setEnabled(false);
    if (!m_running)
        return;
    m_nextLines = comingLines();
    m_clockInterval = intervalMs;
    m_clockWaits = true;
    m_clockAfter = m_lines.unheard(serial) ? serial : 0;
    if (m_clockAfter == 0 && m_channel.inHomeChannel())
        startClock();
    else
        m_channel.setGameRunning(true, m_channel.inHomeChannel() ? 0 : -1, intervalMs, m_nextLines);
}

QStringList TriviaGame::comingLines()
{
    const QString &set = m_state.TriviaSet;
    switch (m_state.QuestionPhase) {
    case 0: {
        // The question is drawn when it is asked; a shuffled round may know
        // it already, and otherwise it is any of the set's.
        std::optional<qint16> known;
        const int count = m_files.questionCount(set);
        if (m_pinnedQuestion >= 1 && m_pinnedQuestion <= count) {
            known = m_pinnedQuestion;
        } else if (m_files.shuffled(set)) {
            resumeRound(count);
            known = m_order.upcoming(set, count);
        }
        return AskingLines(m_files, set, known);
    }
    case 1:
    case 2:
    case 3:
        if (!m_files.hintsEnabled(set))
            return {};
        return {FillTemplate(m_files.templateText(QStringLiteral("Hint")),
                             {{QStringLiteral("*hint*"), openQuestion().widestHint()}})};
    case 4: {
        const KindLine line = openQuestion().timeUp();
        return {m_files.fillTemplate(line.key, line.replacements)};
    }
    default:
        return {};
    }
}

void TriviaGame::startClock()
{
    m_clockWaits = false;
    m_clockAfter = 0;
    m_timer.setInterval(m_clockInterval);
    m_timer.setEnabled(true);
    m_channel.setGameRunning(true, m_clockInterval, m_clockInterval, m_nextLines);
}

void TriviaGame::dropLines(bool questionLinesOnly)
{
    m_lines.drop(questionLinesOnly);
    if (!m_lines.unheard(m_questionLine))
        m_questionLine = 0;
    if (!m_lines.unheard(m_clockAfter))
        m_clockAfter = 0;
}

void TriviaGame::homeChannelLeft()
{
    // What still waits in the connection's queue would be said elsewhere, or
    // is gone with the connection: it waits here instead, and only what was
    // not heard goes out on return.
    m_lines.takeBack();
    if (!m_running)
        return;
    // Whoever heard the open question may be gone, and whoever is there on
    // return heard nothing of it meanwhile: it starts over then, in full,
    // with its whole time. Until then nobody can answer it.
    if (m_state.QuestionNumber != 0) {
        m_askAgain = true;
        m_state.QuestionSeen = false;
        m_state.QuestionSeenMs = -1;
    }
    // A wait in progress starts over once the channel is back.
    if (m_timer.isEnabled()) {
        m_timer.setEnabled(false);
        m_clockWaits = true;
        m_clockAfter = 0;
    }
    // No game line is coming until then: replies need not wait for one.
    m_channel.setGameRunning(true, -1, m_clockInterval, m_nextLines);
}

void TriviaGame::homeChannelEntered()
{
    const bool askAgain = std::exchange(m_askAgain, false) && m_running && m_state.QuestionNumber != 0;
    // Its lines not heard before the leave are old news.
    if (askAgain)
        dropLines(true);
    m_lines.handWaiting();
    if (!m_channel.inHomeChannel())
        return;
    // The first entry of the run, with no game started meanwhile.
    if (!std::exchange(m_resumeTried, true) && !m_running) {
        resumeKept();
        return;
    }
    if (askAgain) {
        // Who is there shows only after the entry itself; until someone
        // does, the question waits as a new one would.
        if (m_files.pauseWhenAlone() && m_roster.others() == 0)
            waitForPlayer();
        else
            sayQuestion();
        return;
    }
    if (!m_running || !m_clockWaits)
        return;
    if (m_lines.unheard(m_clockAfter))
        m_channel.setGameRunning(true, 0, m_clockInterval, m_nextLines);
    else
        startClock();
}

// ---------------------------------------------------------------------------

bool TriviaGame::StartTrivia(const QString &setName)
{
    const QString matchTo = m_files.matchToSetting();
    const std::optional<int> target = Match::parseTarget(matchTo);
    if (!matchTo.isEmpty() && !target && m_files.questionSetExists(setName))
        log(QStringLiteral("[Game] MatchTo=%1 in config.ini is not a whole number from %2 to %3: the game is no "
                           "match.")
                .arg(OneLine(matchTo))
                .arg(Match::kLeastTarget)
                .arg(Match::kMostTarget));
    return begin(setName, target);
}

Started TriviaGame::StartMatch(const QString &setName, const QString &matchTo)
{
    const std::optional<int> target = Match::parseTarget(matchTo);
    if (!target)
        return Started::BadMatchTo;
    return begin(setName, target) ? Started::Yes : Started::NoSet;
}

bool TriviaGame::begin(const QString &setName, std::optional<int> matchTo)
{
    // A mistyped name would run a game of questions that do not exist.
    if (!m_files.questionSetExists(setName)) {
        log(QStringLiteral("No game started: there is no question set ") + OneLine(setName) + u'.');
        return false;
    }
    // Its first question would be the reader's error text.
    if (!m_files.hasQuestions(setName)) {
        log(QStringLiteral("No game started: the question set ") + OneLine(setName) + QStringLiteral(" has no questions."));
        return false;
    }
    // The question open now belongs to the game before: a line checked
    // against this number in another set would score against a question
    // nobody saw.
    dropOpenQuestion();
    // A game started again owes nothing of the questions before; what they
    // paid is stored, so the channel still hears it.
    dropLines(true);
    m_state.TriviaSet = setName;
    m_state.QuestionPhase = 0;
    m_pinnedQuestion = 0;
    m_running = true;
    m_waitingForPlayer = false;
    m_match.reset();
    if (matchTo)
        m_match.emplace(*matchTo);
    // Each game names a bad value once, before its first answer.
    m_toldPoints.clear();
    points();
    keep();
    compose(QStringLiteral("Start"));
    quint64 said = sendUnlessEmpty();
    if (m_match) {
        compose(QStringLiteral("MatchStart"), {{QStringLiteral("*target*"), QString::number(m_match->target())}});
        said = std::max(said, sendUnlessEmpty());
    }
    armAfter(said, kStartDelayMs);
    return true;
}

void TriviaGame::dropOpenQuestion()
{
    m_askAgain = false;
    if (m_state.QuestionNumber == 0)
        return;
    // Otherwise a late answer would score, and its restart of the cycle
    // would bring a stopped game back to life.
    m_state.QuestionNumber = 0;
    m_state.QuestionSeen = false;
    m_state.QuestionSeenMs = -1;
    tell([](GameListener &l) { l.questionDropped(); });
}

void TriviaGame::halt()
{
    m_timer.setEnabled(false);
    m_running = false;
    m_waitingForPlayer = false;
    m_clockWaits = false;
    m_state.QuestionPhase = 0;
    m_match.reset();
    tell([](GameListener &l) { l.gameStopped(); });
}

void TriviaGame::StopTrivia()
{
    stop(true);
}

void TriviaGame::suspend()
{
    if (m_running)
        stop(false);
}

void TriviaGame::stop(bool forGood)
{
    m_unsaved.retry();
    if (forGood)
        ForgetKeptGame(m_files.resumeFile());
    else
        keep();
    m_pinnedQuestion = 0;
    dropOpenQuestion();
    // The open question's lines are news of nothing now; a credit still
    // waiting tells of a score already stored, and goes before the Stop line.
    dropLines(true);
    halt();
    compose(QStringLiteral("Stop"));
    // Nobody is there to hear it, and on return it would be news of nothing.
    if (m_channel.inHomeChannel())
        sendUnlessEmpty();
    // Only now may replies have the quota again: the stop line goes first.
    m_channel.setGameRunning(false, 0, 0, {});
}

void TriviaGame::closeFiles()
{
    m_unsaved.retry();
    QList<QPair<QString, QString>> scores = m_unsaved.kept();
    std::sort(scores.begin(), scores.end());
    for (const auto &[name, score] : std::as_const(scores))
        log(QStringLiteral("Not written to userscores.ini, and lost as the program ends: the score of %1, %2.")
                .arg(OneLine(name), score));
    PlayerStats &stats = m_statistics.stats();
    if (stats.flush())
        return;
    for (const auto &[name, points] : stats.pendingPoints())
        log(QStringLiteral("Not written to stats.ini, and lost as the program ends: one answer of %1, %2 %3.")
                .arg(OneLine(name))
                .arg(points)
                .arg(points == 1 ? QStringLiteral("point") : QStringLiteral("points")));
}

void TriviaGame::keep()
{
    if (!m_running || !m_files.resumeGames())
        return;
    const KeptGame kept = KeptGame::of(m_state.TriviaSet,
                                       m_state.QuestionNumber != 0 ? m_state.QuestionNumber : m_pinnedQuestion,
                                       m_match ? &*m_match : nullptr);
    if (!WriteKeptGame(m_files.resumeFile(), kept))
        log(QStringLiteral("The game could not be kept in resume.ini for the next start."));
}

void TriviaGame::resumeKept()
{
    QString why;
    const std::optional<KeptGame> kept = TakeUpKeptGame(m_files, &why);
    if (!kept) {
        if (!why.isEmpty())
            log(why);
        return;
    }
    log(QStringLiteral("The game of ") + OneLine(kept->set) + QStringLiteral(" resumes where it was."));
    const std::optional<int> match = Match::parseTarget(QString::number(kept->matchTo));
    if (!begin(kept->set, match))
        return;
    // Added again in the order they were reached, the points rank as they did.
    if (m_match)
        for (const auto &[name, points] : kept->matchPoints)
            m_match->add(name, points);
    // A question the set no longer holds is drawn anew.
    if (kept->question >= 1 && kept->question <= m_files.questionCount(kept->set))
        m_pinnedQuestion = kept->question;
    keep();
}

bool TriviaGame::startFromMenu(const QString &promptResult, const QString &matchTo)
{
    const QString n = matchTo.trimmed();
    if (n.isEmpty())
        return begin(promptResult, std::nullopt);
    const std::optional<int> target = Match::parseTarget(n);
    if (!target) {
        log(QStringLiteral("No game started: a match is played to a whole number of points from %1 to %2, not %3.")
                .arg(Match::kLeastTarget)
                .arg(Match::kMostTarget)
                .arg(OneLine(matchTo)));
        return false;
    }
    return begin(promptResult, target);
}

// A score the disk would not take (full, say) is the player's all the same:
// it is kept and written again at every step until it lands.
void TriviaGame::storeScore(const QString &name, const QString &score)
{
    const bool first = m_unsaved.empty();
    if (!m_unsaved.store(name, score) && first)
        log(QStringLiteral("The score of %1 could not be written to userscores.ini; it is kept and written again "
                           "until the file takes it.")
                .arg(OneLine(name)));
}

void TriviaGame::tick()
{
    if (!m_unsaved.empty())
        m_unsaved.retry();
    switch (m_state.QuestionPhase) {
    case 0:
        askQuestion();
        break;
    case 1:
    case 2:
    case 3:
        hintStep();
        break;
    case 4:
        timeUp(false);
        break;
    default:
        // Only a hand-edited state gets here; start over with a new question.
        m_state.QuestionPhase = 0;
        break;
    }
}

std::optional<int> TriviaGame::nextStepInMs() const
{
    if (!m_running || !m_timer.isEnabled())
        return std::nullopt;
    return qMax(0, m_timer.remainingMs());
}

bool TriviaGame::skipQuestion()
{
    if (!m_running || m_state.QuestionNumber == 0)
        return false;
    timeUp(true);
    return true;
}

void TriviaGame::askQuestion()
{
    if (m_files.pauseWhenAlone() && m_roster.others() == 0) {
        waitForPlayer();
        log(QStringLiteral("Nobody is in the channel: the next question waits for a player."));
        return;
    }
    m_waitingForPlayer = false;
    m_askAgain = false;
    const int count = m_files.questionCount(m_state.TriviaSet);
    const qint16 pinned = std::exchange(m_pinnedQuestion, 0);
    if (pinned >= 1 && pinned <= count && UnplayableReason(m_files, m_state.TriviaSet, pinned).isEmpty()) {
        // The question a resumed game had open, asked again in full.
        m_state.QuestionNumber = pinned;
    } else if (!drawPlayable(count)) {
        m_state.QuestionNumber = 0;
        log(QStringLiteral("No question of set ") + OneLine(m_state.TriviaSet)
            + QStringLiteral(" can be played: the game stops."));
        StopTrivia();
        return;
    }

    keep();
    dropLines(true);
    m_kind = MakeQuestion(m_files, m_state, m_state.TriviaSet, m_state.QuestionNumber, m_random);
    m_asked = {m_state.TriviaSet, m_state.QuestionNumber, m_kind->question()};
    tell([this](GameListener &l) { l.questionAsked(m_asked); });
    sayQuestion();
}

bool TriviaGame::drawPlayable(int count)
{
    const QString &set = m_state.TriviaSet;
    const bool shuffled = m_files.shuffled(set);
    const int numbers = qMax(count, 1);
    QSet<qint16> tried;
    // What is left of a round and the whole next one hold every question.
    for (int attempt = 0; attempt <= 2 * numbers && tried.size() < numbers; ++attempt) {
        if (shuffled) {
            m_state.QuestionNumber = nextOfRound(count);
        } else if (attempt == 0) {
            const double r = m_random ? m_random() : 0.0;
            const qint64 drawn = static_cast<qint64>(std::floor(count * r + 1));
            m_state.QuestionNumber = static_cast<qint16>(qBound(qint64(1), drawn, qint64(numbers)));
        } else {
            // The next one in turn: no draw, so each is tried once.
            m_state.QuestionNumber = static_cast<qint16>(m_state.QuestionNumber % numbers + 1);
        }
        const QString why = UnplayableReason(m_files, set, m_state.QuestionNumber);
        if (why.isEmpty())
            return true;
        if (!tried.contains(m_state.QuestionNumber))
            log(QStringLiteral("Question %1 of set %2 is skipped: %3.").arg(m_state.QuestionNumber).arg(OneLine(set), why));
        tried.insert(m_state.QuestionNumber);
    }
    return false;
}

void TriviaGame::sayQuestion()
{
    m_toldNoHintLeft = false;
    m_hintsGiven = 0;
    const KindLine asking = openQuestion().asking();
    compose(asking.key, asking.replacements);
    const quint64 line = sendUnlessEmpty(true);
    // Open for answers once the channel has seen its first piece, which
    // may have left already.
    m_questionLine = m_lines.unheard(line) ? line : 0;
    m_state.QuestionSeen = false;
    m_state.QuestionSeenMs = -1;
    if (m_questionLine == 0 || m_lines.piecesHeard(line) > 0)
        questionSeen();

    m_state.QuestionPhase = 1;
    openQuestion().said();
    armAfter(line, m_files.hintDelayMs());
}

// Nobody would hear the question; the first user to come in gets it at once.
void TriviaGame::waitForPlayer()
{
    m_waitingForPlayer = true;
    m_timer.setEnabled(false);
    m_clockWaits = false;
    m_channel.setGameRunning(true, -1, m_clockInterval, m_nextLines);
}

void TriviaGame::rosterChanged()
{
    if (!m_waitingForPlayer || !m_running || m_roster.others() == 0 || !m_channel.inHomeChannel())
        return;
    m_waitingForPlayer = false;
    // The question the bot left open, or a new one.
    if (m_state.QuestionNumber != 0)
        sayQuestion();
    else
        askQuestion();
}

void TriviaGame::resumeRound(int count)
{
    const QString &set = m_state.TriviaSet;
    if (m_order.setName() == set)
        return;
    if (const std::optional<SavedRound> kept = m_files.savedRound(set))
        m_order.resume(set, count, *kept);
}

qint16 TriviaGame::nextOfRound(int count)
{
    const QString &set = m_state.TriviaSet;
    resumeRound(count);
    const qint16 number = m_order.next(set, count);
    if (count >= 1)
        m_files.saveRound(set, m_order.saved());
    return number;
}

QuestionKind &TriviaGame::openQuestion()
{
    if (!m_kind || m_kind->set() != m_state.TriviaSet || m_kind->number() != m_state.QuestionNumber)
        m_kind = MakeQuestion(m_files, m_state, m_state.TriviaSet, m_state.QuestionNumber, m_random);
    return *m_kind;
}

void TriviaGame::hintStep()
{
    ++m_state.QuestionPhase;
    // With hints off the step still counts, so time-up comes just as late;
    // an answer still pays as one found before any hint.
    const bool hints = m_files.hintsEnabled(m_state.TriviaSet);
    if (hints)
        ++m_hintsGiven;
    const quint64 line = hints ? SendHint() : 0;
    armAfter(line, m_clockInterval);
}

void TriviaGame::timeUp(bool skipped)
{
    dropLines(true);
    const KindLine told = openQuestion().timeUp();
    compose(told.key, told.replacements);
    const quint64 line = sendUnlessEmpty();

    // The run drops back to one answer: the last answerer keeps it going
    // with the next question. A question that makes no runs leaves it be.
    if (openQuestion().makesRuns())
        m_state.AnswerRow = 0;
    m_state.QuestionPhase = 0;
    m_state.QuestionNumber = 0;
    m_state.QuestionSeen = false;
    keep();
    if (skipped)
        tell([](GameListener &l) { l.questionSkipped(); });
    else
        tell([](GameListener &l) { l.questionTimedOut(); });
    armAfter(line, m_files.questionDelayMs());
}

quint64 TriviaGame::SendHint()
{
    compose(QStringLiteral("Hint"), {{QStringLiteral("*hint*"), BuildHint()}});
    return sendUnlessEmpty(true);
}

QString TriviaGame::BuildHint()
{
    return openQuestion().nextHint();
}

void TriviaGame::UserTalk(const QString &name, quint32 flags, const QString &text, quint32 ping, quint32 n)
{
    if (m_addChat)
        m_addChat(name + QStringLiteral(": "), kYellow, text + QStringLiteral("\r\n"), kWhite);

    if (m_files.isBanned(name))
        return;
    // Before the command: a vote to skip counts its voter among the players.
    m_skipVotes.spoke(name, m_clock.steadyMs());
    if (m_files.givesCommands(name))
        m_interpreter.ProcessCommand(name, flags, text, ping, n);
    else if (const QString note = m_interpreter.NoteUnlisted(name, text); !note.isEmpty() && m_addChat)
        m_addChat(note, kOrange, QStringLiteral("\r\n"), kBlack);

    // No question open (a set is never numbered from 0), or the channel has
    // not seen it yet: nothing to answer. Nor can the people of another
    // channel answer it while the bot is there.
    if (m_state.QuestionNumber == 0 || !m_state.QuestionSeen || !m_channel.inHomeChannel())
        return;
    const Heard heard = openQuestion().hear(text, m_channel.encoding());
    if (heard != Heard::Nothing)
        countAnswer(name, heard == Heard::AllFound);
}

HintAsked TriviaGame::AskHint()
{
    // Only a question the channel has heard takes hints, and only while the
    // game speaks there.
    if (!m_running || m_state.QuestionNumber == 0 || !m_state.QuestionSeen || !m_channel.inHomeChannel()
        || !m_files.hintsEnabled(m_state.TriviaSet))
        return HintAsked::NotNow;
    const qint64 now = m_clock.steadyMs();
    if (m_lastAskedHintMs >= 0 && now - m_lastAskedHintMs < kAskedHintEveryMs)
        return HintAsked::NotNow;
    if (m_state.QuestionPhase < 1 || m_state.QuestionPhase > 3)
        return std::exchange(m_toldNoHintLeft, true) ? HintAsked::NotNow : HintAsked::NoneLeft;
    m_lastAskedHintMs = now;
    // The hint step the timer would have taken: the next one follows a
    // whole hint delay after this hint has left.
    hintStep();
    return HintAsked::Given;
}

SkipVote TriviaGame::VoteToSkip(const QString &voter, bool owner)
{
    if (!m_running || m_state.QuestionNumber == 0)
        return {};
    const SkipVote vote = m_skipVotes.vote(voter, owner, m_clock.steadyMs());
    if (vote.passed)
        skipQuestion();
    return vote;
}

bool TriviaGame::Report(const QString &user, const QString &text)
{
    return m_reports.report(user, text, m_clock.localTime());
}

void TriviaGame::countAnswer(const QString &name, bool allFound)
{
    const qint64 answerMs = m_state.QuestionSeenMs >= 0 ? m_clock.steadyMs() - m_state.QuestionSeenMs : -1;
    const QString user = QStringLiteral("*user*");
    const QString scoreKey = QStringLiteral("*score*");
    const QString award = QStringLiteral("*award*");

    // A hand-edited score that is no 16-bit number counts as 0; the top
    // score stays where it is rather than wrap to a negative one.
    const qint16 old = ParseInt16(m_unsaved.of(name)).value_or(0);
    const int paid = points().forHints(m_hintsGiven);
    const qint16 raised = qint16(std::min(int(old) + paid, int(kMaxInt16)));
    storeScore(name, QString::number(raised));

    // Hints of the answered question still queued would only confuse.
    if (allFound)
        dropLines(true);
    quint64 lastLine = 0;
    auto announce = [&] {
        if (const quint64 line = sendUnlessEmpty())
            lastLine = line;
    };

    const KindLine found = openQuestion().found();
    compose(found.key, Replacements{{user, name}} + found.replacements
                           + Replacements{{scoreKey, m_unsaved.of(name)},
                                          {QStringLiteral("*points*"), QString::number(paid)}});
    announce();

    for (const QString &reached : ScoresReached(old, m_unsaved.of(name))) {
        const QString scoreAward = m_files.scoreAward(reached);
        if (scoreAward != kAbsent) {
            compose(QStringLiteral("AwardScore"), {{user, name}, {scoreKey, reached}, {award, scoreAward}});
            announce();
        }
    }

    // A find among several answers is no answer in a row: the run, its
    // award and its answerer stay as the last question that makes runs
    // left them.
    const bool makesRuns = openQuestion().makesRuns();
    if (makesRuns) {
        // Names are compared exactly here: Bob and bob share a score but not a run.
        if (name == m_state.LastAnswerer) {
            if (m_state.AnswerRow < kMaxInt16 - 1)
                ++m_state.AnswerRow;
        } else {
            m_state.AnswerRow = 0;
        }
        const QString row = QString::number(m_state.AnswerRow + 1);
        const QString rowAward = m_files.rowAward(row);
        if (rowAward != kAbsent) {
            compose(QStringLiteral("AwardRow"), {{user, name}, {QStringLiteral("*row*"), row}, {award, rowAward}});
            announce();
        }
        m_state.LastAnswerer = name;
    }
    const bool matchWon = m_match && m_match->add(name, paid);
    if (matchWon) {
        compose(QStringLiteral("MatchWon"),
                {{user, name},
                 {QStringLiteral("*points*"), QString::number(m_match->pointsOf(name))},
                 {QStringLiteral("*target*"), QString::number(m_match->target())},
                 {QStringLiteral("*top*"), TopScoresList(m_match->top(3))}});
        announce();
    }
    const CorrectAnswer answer{name, makesRuns ? m_state.AnswerRow + 1 : 0, answerMs, m_clock.localTime(), paid};
    if (allFound) {
        // The next question follows the pause after the channel has heard
        // the last of this.
        m_state.QuestionPhase = 0;
        m_state.QuestionNumber = 0;
        m_state.QuestionSeen = false;
        tell([&answer](GameListener &l) { l.questionAnswered(answer); });
    } else {
        // The question stays open, its hints and its time going on; to the
        // listeners an answered question is one that has ended.
        tell([&answer](GameListener &l) { l.answerFound(answer); });
    }
    if (matchWon) {
        endMatch();
        return;
    }
    keep();
    if (allFound)
        armAfter(lastLine, kAfterAnswerDelayMs);
}

Points TriviaGame::points()
{
    const QString text = m_files.pointsSetting();
    if (text.isEmpty())
        return {};
    if (const std::optional<Points> points = Points::parse(text))
        return *points;
    if (text != m_toldPoints) {
        m_toldPoints = text;
        log(QStringLiteral("[Game] Points=%1 in config.ini is not a list of 1 to %2 whole numbers from %3 to %4: "
                           "each answer pays 1 point.")
                .arg(OneLine(text))
                .arg(Points::kMostValues)
                .arg(Points::kLeast)
                .arg(Points::kMost));
    }
    return {};
}

// The winner's line has said that the game is over: the Stop line would
// only say it again.
void TriviaGame::endMatch()
{
    // A match that is over does not come back at the next start.
    ForgetKeptGame(m_files.resumeFile());
    dropOpenQuestion();
    dropLines(true);
    halt();
    m_channel.setGameRunning(false, 0, 0, {});
}

TriviaGame::PlayersHeld TriviaGame::playersHeld() const
{
    PlayersHeld held;
    held.inChannel = m_roster.others();
    held.speakers = m_skipVotes.speakersHeld();
    held.skipVoters = m_skipVotes.voters();
    held.reporters = m_reports.reporters();
    held.reportersOfDay = m_reports.reportersOfDay();
    held.unsavedScores = m_unsaved.size();
    held.unlistedNoted = m_interpreter.unlistedNoted();
    held.refusalsNoted = m_interpreter.refusalsNoted();
    held.matchPlayers = m_match ? int(m_match->players().size()) : 0;
    return held;
}

std::optional<MatchStanding> TriviaGame::MatchPoints(const QString &user)
{
    if (!m_running || !m_match)
        return std::nullopt;
    return MatchStanding{m_match->pointsOf(user), m_match->target()};
}
