#include "TriviaGame.h"
#include "KeptGame.h"
#include "OneLine.h"
#include "QuestionTimer.h"

#include <algorithm>
#include <utility>

TriviaGame::TriviaGame(const DataFiles &files, QuestionTimer &timer, GameChannel &channel, ChatLogFunction addChat,
                       RandomSource random, const GameClock &clock)
    : m_files(files),
      m_timer(timer),
      m_channel(channel),
      m_addChat(std::move(addChat)),
      m_random(std::move(random)),
      m_clock(clock),
      m_draw(files, m_random, [this](const QString &text) { log(text); }),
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

void TriviaGame::Send(const QString &text, const LineOrigin &origin)
{
    m_channel.send(text, origin);
}

// ---------------------------------------------------------------------------
// The game's lines and the channel's clock
// ---------------------------------------------------------------------------

void TriviaGame::lineHeard(const GameLines::Piece &piece)
{
    // Only the open question's lines are still about: the lines of one that
    // ended were dropped with it, and are never told of.
    if (m_state.QuestionNumber != 0) {
        // The channel has seen the question once its first piece is out: an
        // answer typed from then on counts. One that never goes out is seen
        // as far as it ever will be once it is done with.
        if (piece.role == LineRole::Question && (piece.first || piece.whole))
            questionSeen();
        // A hint shows something from its first piece on; one taken back or
        // refused never does, and pays as if it had not been given.
        if (piece.role == LineRole::Hint && piece.first)
            ++m_state.HintsHeard;
    }
    if (piece.whole)
        m_stepClock.lineDone(piece.serial);
}

// From now on the open question can be answered, and answers are timed
// from this first moment the channel had it.
void TriviaGame::questionSeen()
{
    if (m_state.QuestionNumber == 0 || m_state.heard())
        return;
    m_state.HeardAtMs = m_clock.steadyMs();
}

void TriviaGame::armAfter(quint64 serial, int intervalMs)
{
    if (!m_running) {
        m_stepClock.halt();
        return;
    }
    m_clockAfter = lines().unheard(serial) ? serial : 0;
    m_stepClock.arm(m_clockAfter, intervalMs, comingLines());
}

QStringList TriviaGame::comingLines()
{
    const QString &set = m_state.TriviaSet;
    if (m_state.QuestionPhase != 0)
        return m_announcer.comingLines(openQuestion());
    // The question is drawn when it is asked; a shuffled round may know it
    // already, and otherwise it is any of the set's.
    const int count = m_files.questionCount(set);
    if (m_pinned && m_pinned->QuestionNumber >= 1 && m_pinned->QuestionNumber <= count)
        return AskingLines(m_files, set, m_pinned->QuestionNumber);
    return AskingLines(m_files, set, m_draw.upcoming(set, count));
}

void TriviaGame::dropLines(bool questionLinesOnly)
{
    lines().drop(questionLinesOnly);
    if (!lines().unheard(m_clockAfter))
        m_stepClock.lineDropped(std::exchange(m_clockAfter, 0));
}

void TriviaGame::homeChannelLeft()
{
    // What still waits in the connection's queue would be said elsewhere, or
    // is gone with the connection: it waits here instead, and only what was
    // not heard goes out on return.
    lines().takeBack();
    if (!m_running)
        return;
    // Whoever heard the open question may be gone, and whoever is there on
    // return heard nothing of it meanwhile: it starts over then, in full,
    // with its whole time and its hints. Until then nobody can answer it.
    // What was found of it stays found.
    if (m_state.QuestionNumber != 0) {
        m_askAgain = true;
        m_state.HeardAtMs = -1;
    }
    // A wait in progress starts over once the channel is back.
    if (m_timer.isEnabled())
        m_clockAfter = 0;
    m_stepClock.channelLeft();
}

void TriviaGame::homeChannelEntered()
{
    const bool askAgain = std::exchange(m_askAgain, false) && m_running && m_state.QuestionNumber != 0;
    // Its lines not heard before the leave are old news.
    if (askAgain)
        dropLines(true);
    lines().handWaiting();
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
    if (m_running)
        m_stepClock.channelEntered(lines().unheard(m_clockAfter));
}

// ---------------------------------------------------------------------------

bool TriviaGame::StartTrivia(const QString &setName)
{
    QString why;
    const std::optional<int> target = MatchPlay::targetOfSetting(m_files.matchToSetting(), &why);
    if (!why.isEmpty() && m_files.questionSetExists(setName))
        log(why);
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
    m_pinned.reset();
    m_running = true;
    m_waitingForPlayer = false;
    m_matchPlay.begin(matchTo);
    m_pay.gameBegins();
    keep();
    quint64 said = m_announcer.say(QStringLiteral("Start"));
    if (const std::optional<KindLine> line = m_matchPlay.startLine())
        said = std::max(said, m_announcer.say(line->key, line->replacements));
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
    m_state.open() = OpenQuestion{};
    tell([](GameListener &l) { l.questionDropped(); });
}

void TriviaGame::halt()
{
    m_stepClock.halt();
    m_running = false;
    m_waitingForPlayer = false;
    m_state.QuestionPhase = 0;
    m_matchPlay.end();
    tell([](GameListener &l) { l.gameStopped(); });
}

void TriviaGame::suspend()
{
    if (m_running)
        stop(false);
}

void TriviaGame::stop(bool forGood)
{
    m_pay.retry();
    if (forGood)
        ForgetKeptGame(m_files.resumeFile());
    else
        keep();
    m_pinned.reset();
    dropOpenQuestion();
    // The open question's lines are news of nothing now; a credit still
    // waiting tells of a score already stored, and goes before the Stop line.
    dropLines(true);
    halt();
    m_announcer.compose(QStringLiteral("Stop"));
    // Nobody is there to hear it, and on return it would be news of nothing.
    if (m_channel.inHomeChannel())
        m_announcer.sayComposed();
    // Only now may replies have the quota again: the stop line goes first.
    m_channel.setGameRunning(false, 0, 0, {});
}

void TriviaGame::closeFiles()
{
    m_pay.closeFiles(m_statistics.stats());
    for (const QString &text : lines().unheardTexts())
        log(QStringLiteral("Never heard by the channel, as the program ends: ") + OneLine(text));
}

void TriviaGame::keep()
{
    if (!m_running || !m_files.resumeGames())
        return;
    const OpenQuestion &open = m_state.QuestionNumber != 0 ? m_state.open() : m_pinned.value_or(OpenQuestion{});
    const KeptGame kept = KeptGame::of(m_state.TriviaSet, open, match() ? &*match() : nullptr);
    if (!WriteKeptGame(m_files.resumeFile(), kept))
        log(QStringLiteral("The game could not be kept in resume.ini for the next start."));
}

void TriviaGame::resumeKept()
{
    QStringList notes;
    const std::optional<KeptGame> kept = TakeUpKeptGame(m_files, &notes);
    for (const QString &note : std::as_const(notes))
        log(note);
    if (!kept || !begin(kept->set, Match::parseTarget(QString::number(kept->matchTo))))
        return;
    m_matchPlay.resume(kept->matchPoints);
    // A question the set no longer holds is drawn anew.
    if (kept->question >= 1 && kept->question <= m_files.questionCount(kept->set)) {
        OpenQuestion pinned = kept->open.value_or(OpenQuestion{});
        pinned.QuestionNumber = kept->question;
        m_pinned = pinned;
    }
    keep();
}

bool TriviaGame::startFromMenu(const QString &promptResult, const QString &matchTo)
{
    QString why;
    const std::optional<int> target = MatchPlay::targetOfPrompt(matchTo, &why);
    if (!why.isEmpty()) {
        log(why);
        return false;
    }
    return begin(promptResult, target);
}

void TriviaGame::tick()
{
    if (m_pay.behind())
        m_pay.retry();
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
    const std::optional<OpenQuestion> pinned = std::exchange(m_pinned, std::nullopt);
    m_state.open() = OpenQuestion{};
    if (pinned && pinned->QuestionNumber >= 1 && pinned->QuestionNumber <= count
        && UnplayableReason(m_files, m_state.TriviaSet, pinned->QuestionNumber, m_channel.encoding()).isEmpty()) {
        // The question a resumed game had open, asked again in full, what
        // was found of it kept.
        m_state.QuestionNumber = pinned->QuestionNumber;
        m_state.Finds = pinned->Finds;
    } else if (const std::optional<qint16> drawn = m_draw.draw(m_state.TriviaSet, count, m_channel.encoding())) {
        m_state.QuestionNumber = *drawn;
    } else {
        log(QStringLiteral("No question of set ") + OneLine(m_state.TriviaSet)
            + QStringLiteral(" can be played: the game stops."));
        StopTrivia();
        return;
    }

    dropLines(true);
    m_kind = MakeQuestion(m_files, m_state, m_state.TriviaSet, m_state.QuestionNumber, m_random, m_channel.encoding());
    if (!m_state.Finds.isEmpty()) {
        QString why;
        m_state.Finds = KeptFinds(m_state.Finds, m_kind->answersToFind(), &why);
        if (!why.isEmpty())
            log(QStringLiteral("Question %1 of set %2 ").arg(m_state.QuestionNumber).arg(OneLine(m_state.TriviaSet))
                + why);
    }
    keep();
    m_asked = {m_state.TriviaSet, m_state.QuestionNumber, m_kind->question()};
    tell([this](GameListener &l) { l.questionAsked(m_asked); });
    sayQuestion();
}

void TriviaGame::sayQuestion()
{
    m_toldNoHintLeft = false;
    // Said again, it is heard afresh, and its hints start over.
    m_state.HintsHeard = 0;
    m_state.HeardAtMs = -1;
    const KindLine asking = openQuestion().asking();
    // Open for answers once the channel has seen its first piece, which
    // may have left already; a question that says nothing is open at once.
    const quint64 line = m_announcer.say(asking.key, asking.replacements, LineRole::Question);
    if (line == 0)
        questionSeen();

    m_state.QuestionPhase = 1;
    openQuestion().said();
    armAfter(line, m_files.hintDelayMs());
}

// Nobody would hear the question; the first user to come in gets it at once.
void TriviaGame::waitForPlayer()
{
    m_waitingForPlayer = true;
    m_stepClock.waitForPlayer();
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

QuestionKind &TriviaGame::openQuestion()
{
    if (!m_kind || m_kind->set() != m_state.TriviaSet || m_kind->number() != m_state.QuestionNumber)
        m_kind = MakeQuestion(m_files, m_state, m_state.TriviaSet, m_state.QuestionNumber, m_random,
                              m_channel.encoding());
    return *m_kind;
}

void TriviaGame::hintStep()
{
    ++m_state.QuestionPhase;
    // With hints off the step still counts, so time-up comes just as late;
    // an answer still pays as one found before any hint.
    const quint64 line = m_files.hintsEnabled(m_state.TriviaSet) ? SendHint() : 0;
    armAfter(line, m_stepClock.interval());
}

void TriviaGame::timeUp(bool skipped)
{
    dropLines(true);
    const KindLine told = openQuestion().timeUp();
    const quint64 line = m_announcer.say(told.key, told.replacements);
    if (openQuestion().makesRuns())
        m_runs.unanswered();
    m_state.open() = OpenQuestion{};
    keep();
    if (skipped)
        tell([](GameListener &l) { l.questionSkipped(); });
    else
        tell([](GameListener &l) { l.questionTimedOut(); });
    armAfter(line, m_files.questionDelayMs());
}

quint64 TriviaGame::SendHint()
{
    return m_announcer.say(QStringLiteral("Hint"), {{QStringLiteral("*hint*"), BuildHint()}}, LineRole::Hint);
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
    if (m_state.QuestionNumber == 0 || !m_state.heard() || !m_channel.inHomeChannel())
        return;
    const Heard heard = openQuestion().hear(text, m_channel.encoding());
    if (heard != Heard::Nothing)
        countAnswer(name, heard == Heard::AllFound);
}

HintAsked TriviaGame::AskHint()
{
    // Only a question the channel has heard takes hints, and only while the
    // game speaks there.
    if (!m_running || m_state.QuestionNumber == 0 || !m_state.heard() || !m_channel.inHomeChannel()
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
    const qint64 answerMs = m_state.heard() ? m_clock.steadyMs() - m_state.HeardAtMs : -1;

    // Paid by the hints the channel has heard: one still on its way has
    // shown nobody anything yet.
    const AnswerPay::Credit credit = m_pay.pay(name, m_state.HintsHeard);

    // Hints of the answered question still queued would only confuse.
    if (allFound)
        dropLines(true);
    // A find among several answers is no answer in a row: the run, its
    // award and its answerer stay as the last question that makes runs
    // left them.
    const int row = openQuestion().makesRuns() ? m_runs.answered(name) : 0;
    const bool matchWon = m_matchPlay.credit(name, credit.points);
    const std::optional<KindLine> won = matchWon ? std::optional(m_matchPlay.wonLine(name)) : std::nullopt;
    const quint64 lastLine = m_announcer.sayCredit(name, openQuestion().found(), credit, row, won);
    const CorrectAnswer answer{name, row, answerMs, m_clock.localTime(), credit.points};
    if (allFound) {
        // The next question follows the pause after the channel has heard
        // the last of this.
        m_state.open() = OpenQuestion{};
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
    held.unsavedScores = m_pay.waiting();
    held.unlistedNoted = m_interpreter.unlistedNoted();
    held.refusalsNoted = m_interpreter.refusalsNoted();
    held.matchPlayers = m_matchPlay.players();
    return held;
}

std::optional<MatchStanding> TriviaGame::MatchPoints(const QString &user)
{
    if (!m_running)
        return std::nullopt;
    return m_matchPlay.standing(user);
}
