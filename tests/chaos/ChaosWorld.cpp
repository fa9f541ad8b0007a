#include "ChaosWorld.h"

#include "ChatEncoding.h"
#include "ProgramFolder.h"
#include "SendQueue.h"
#include "modAddChat.h"

#include <QTextStream>

#include <csignal>
#include <cstdio>

#include <sys/resource.h>

namespace chaos {

namespace {

const QString kAccount = QStringLiteral("TriviaBot");
const QString kHome = QStringLiteral("Trivia");
const QRegularExpression kCredit(QStringLiteral("^(\\S+) got it: .*! \\+(\\d+), score: (-?\\d+)$"));
// What a program that ends on a full disk names as lost.
const QRegularExpression kScoreLost(
    QStringLiteral("^Not written to userscores\\.ini, and lost as the program ends: the score of (.+), (-?\\d+)\\.$"));
const QRegularExpression kAnswerLost(
    QStringLiteral("^Not written to stats\\.ini, and lost as the program ends: one answer of (.+), (\\d+) points?\\.$"));
const QRegularExpression kDayFile(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})\\.log$"));

QString folded(const QString &name)
{
    return name.toCaseFolded();
}

void copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo &entry : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir())
            copyTree(entry.filePath(), target);
        else
            QFile::copy(entry.filePath(), target);
    }
}

QString typo(QString text)
{
    if (text.size() >= 2)
        std::swap(text[0], text[1]);
    else
        text += QLatin1Char('x');
    return text;
}

// A file size limit makes every write fail as a full disk does (SIGXFSZ
// ignored, the write gets EFBIG); the files already there stay as they are.
void setFileSizeLimit(bool full)
{
    static struct rlimit normal {};
    static bool saved = false;
    if (!saved) {
        getrlimit(RLIMIT_FSIZE, &normal);
        std::signal(SIGXFSZ, SIG_IGN);
        saved = true;
    }
    struct rlimit limit = normal;
    if (full)
        limit.rlim_cur = 1;
    setrlimit(RLIMIT_FSIZE, &limit);
}

} // namespace

Program::Program(const QString &dir, const qint64 &now, const GameClock &clock, SecretStore &store,
                 std::function<void(const QString &)> observe, std::function<double()> policyRandom,
                 std::function<double()> gameRandom)
    : files(dir), logFile(LogFolder(dir), LogDaysSetting(dir), [&clock] { return clock.localTime(); })
{
    // A run's waits start at the moment it starts.
    scheduler.advance(now);
    timer.advanceTo(now);
    bot.setClock([&now] { return now; });
    // What the window's log would show goes to the log file, as AddChat
    // hands it on.
    const ChatRouting::LogEntry log = [this, observe](const QString &first, quint32, const QString &second, quint32) {
        const QString text = ChatEntryText(first, second);
        observe(text);
        logFile.write(text);
    };
    logFile.setReport([log](const QString &why) {
        log(why, TriviaGame::kOrange, QStringLiteral("\r\n"), TriviaGame::kBlack);
    });
    game = std::make_unique<TriviaGame>(files, timer, channel, log, std::move(gameRandom), clock);
    timer.onTick = [this] { game->tick(); };
    routing = std::make_unique<ChatRouting>(bot, *game, files, log);
    policy = std::make_unique<ConnectionPolicy>(bot, files, store, scheduler, std::move(policyRandom));
    routing->follow(*policy);
    runEnd = std::make_unique<RunEnd>(*game, bot, scheduler, [this] { policy->disconnect(); });
    policy->setPasswordPrompt({}, {});
}

Program::~Program()
{
    // Nothing the component says on its way down reaches a part already gone.
    QObject::disconnect(&bot, nullptr, nullptr, nullptr);
    runEnd.reset();
    policy.reset();
    routing.reset();
    game.reset();
}

ChaosWorld::ChaosWorld(quint64 seed, const QString &programDir, const QString &sampleDir)
    : m_seed(seed), m_rng(seed), m_dir(programDir), m_files(programDir), m_policyRng(seed ^ 0x9e3779b97f4a7c15ULL),
      m_gameRng(seed ^ 0xc2b2ae3d27d4eb4fULL)
{
    copyTree(sampleDir, programDir);
    m_server.listen();
    m_port = m_server.port();
    m_server.addAccount(kAccount, QStringLiteral("secret"));
    m_server.setClock([this] { return m_now; });
    m_players = {QStringLiteral("Alice"), QStringLiteral("Bob"), QStringLiteral("Carol"), QStringLiteral("Dave"),
                 QStringLiteral("Eve")};
    for (const QString &player : std::as_const(m_players)) {
        m_server.addUser(player);
        m_present.insert(player);
        m_realNames.insert(player, player);
    }

    const QString config = m_files.configFile();
    WriteINI("BotSettings", "Username", kAccount, config);
    WriteINI("BotSettings", "Server", QStringLiteral("127.0.0.1:%1").arg(m_port), config);
    WriteINI("BotSettings", "HomeChannel", kHome, config);
    WriteINI("Logging", "Days", QString::number(kLogDays), config);
    const QString set = programDir + QStringLiteral("/questions/trivia.dat");
    const int count = ReadINI("Questions", "Questions", "0", set).toInt();
    for (int i = 1; i <= count; ++i)
        m_answers.insert(ReadINI("Questions", QStringLiteral("Question%1").arg(i), QString(), set),
                         ReadINI("Questions", QStringLiteral("Answer%1").arg(i), QString(), set));
    m_store.entries.insert(PasswordEntryName(programDir), QStringLiteral("secret"));

    if (qEnvironmentVariableIsSet("BRAINWICK_CHAOS_TRACE"))
        QObject::connect(&m_server, &BnetTestServer::lineReceived, [this](const BnetTestServer::ReceivedLine &l) {
            std::fprintf(stderr, "%9.1f SERVER GOT %s%s\n", m_now / 1000.0, l.refused ? "(refused) " : "",
                         qPrintable(l.text));
        });
    const auto active = [this] { ++m_activity; };
    // What was on its way when the connection ended never arrives.
    QObject::connect(&m_server, &BnetTestServer::clientDisconnected, [this] {
        m_linesSent = m_server.lines().size();
        m_talksSent = m_talksHeard;
    });
    QObject::connect(&m_server, &BnetTestServer::clientConnected, active);
    QObject::connect(&m_server, &BnetTestServer::clientDisconnected, active);
    QObject::connect(&m_server, &BnetTestServer::loggedOn, active);
    QObject::connect(&m_server, &BnetTestServer::lineReceived, [this](const BnetTestServer::ReceivedLine &line) {
        ++m_activity;
        onLine(line);
    });
    QObject::connect(&m_server, &BnetTestServer::clientConnected, [this] {
        if (m_openFault < 0 || m_faults[m_openFault].kind != Fault::Refusals || m_faults[m_openFault].ownLift >= 0)
            return;
        // Each refused logon came on a connection of its own; the one after
        // the last refusal is let in.
        if (m_refusalsLeft-- == 0) {
            m_server.openAccount(kAccount);
            lift(m_faults[m_openFault]);
        }
    });
}

ChaosWorld::~ChaosWorld()
{
    setFileSizeLimit(false);
    QObject::disconnect(&m_server, nullptr, nullptr, nullptr);
    m_program.reset();
}

void ChaosWorld::violation(const QString &what)
{
    if (m_figures.violations.size() < 50)
        m_figures.violations << QStringLiteral("[%1 s] %2").arg(m_now / 1000).arg(what);
}

// ---- the program -----------------------------------------------------------

void ChaosWorld::startProgram()
{
    const auto uniform = [](std::mt19937_64 &rng) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); };
    m_program = std::make_unique<Program>(
        m_dir, m_now, m_clock, m_store, [this](const QString &text) { logEntry(text); },
        [this, uniform] { return uniform(m_policyRng); }, [this, uniform] { return uniform(m_gameRng); });
    ++m_figures.programStarts;
    m_refusedThisRun.clear();
    m_reportedThisAsking.clear();
    m_creditedSinceFull.clear();
    wire(*m_program);
    if (m_openFault >= 0) {
        FaultRecord &f = m_faults[m_openFault];
        f.programStarted = m_now;
        if (f.ownLift >= 0)
            f.lift = m_now;
    }
    m_program->policy->connectNow();
}

// What the world follows of a run: the moments its events make, and what
// the checks need; connected after the program's own handlers.
void ChaosWorld::wire(Program &program)
{
    CleanSlateBot *c = &program.bot;
    TriviaGame *game = program.game.get();
    game->addListener(this);
    program.timer.onTick = [this, game] {
        game->tick();
        m_steppedSinceFull = m_steppedSinceFull || !m_diskFull;
    };
    program.timer.onBadInterval = [this](int interval) {
        violation(QStringLiteral("the game's timer was enabled with an interval of %1 ms").arg(interval));
    };
    QObject::connect(c, &CleanSlateBot::HomeChannelEntered, [this, game] {
        if (m_leftHomeAt >= 0 && m_openFault >= 0) {
            KindFigures &kind = m_figures.kinds[int(m_faults[m_openFault].kind)];
            kind.worstOutMs = qMax(kind.worstOutMs, m_now - m_leftHomeAt);
        }
        m_leftHomeAt = -1;
        if (!m_gameStarted)
            m_gameStarted = game->StartTrivia(QStringLiteral("trivia"));
    });
    QObject::connect(c, &CleanSlateBot::HomeChannelLeft, [this] {
        m_leftHomeAt = m_now;
        m_leftSinceQuestion = true;
        if (m_openFault < 0) {
            ++m_unprovokedLeaves;
            violation(QStringLiteral("left the home channel with no fault at %1 s").arg(m_now / 1000));
        }
    });
    QObject::connect(c, &CleanSlateBot::ChannelJoined, [this] { m_inChannelSinceEntry.clear(); });
    const auto seen = [this](const QString &name) {
        m_inChannelSinceEntry.insert(folded(name));
        m_namesSeen.insert(folded(name));
    };
    QObject::connect(c, &CleanSlateBot::UserInChannel, seen);
    QObject::connect(c, &CleanSlateBot::UserJoined, seen);

    if (qEnvironmentVariableIsSet("BRAINWICK_CHAOS_TRACE")) {
        const auto trace = [this](const QString &what) {
            std::fprintf(stderr, "%9.1f %s\n", m_now / 1000.0, qPrintable(what));
        };
        QObject::connect(program.policy.get(), &ConnectionPolicy::note, trace);
        QObject::connect(program.policy.get(), &ConnectionPolicy::problem, trace);
        QObject::connect(c, &CleanSlateBot::InfoText, [trace](const QString &t) { trace("INFO " + t); });
        QObject::connect(c, &CleanSlateBot::ErrorText, [trace](const QString &t) { trace("ERROR " + t); });
        QObject::connect(c, &CleanSlateBot::ChannelJoined, [trace](const QString &t) { trace("JOINED " + t); });
        QObject::connect(c, &CleanSlateBot::SendBacklog, [trace](const QString &t) { trace(t); });
        QObject::connect(c, &CleanSlateBot::LineSent, [trace](const QString &t) { trace("SENT " + t); });
        QObject::connect(c, &CleanSlateBot::ServerDisconnected, [trace] { trace("DISCONNECTED"); });
        QObject::connect(c, &CleanSlateBot::UserTalk, [trace](const QString &n, qint32, const QString &t) {
            trace("HEARD " + n + ": " + t);
        });
    }
    const auto active = [this] { ++m_activity; };
    QObject::connect(c, &CleanSlateBot::LineSent, [this] {
        ++m_activity;
        ++m_linesSent;
    });
    // What was on its way when the connection ended never arrives, and a
    // refused line is not owed on the next connection: the game starts its
    // question over there.
    QObject::connect(c, &CleanSlateBot::ServerDisconnected, [this] {
        m_figures.refusedLost += int(m_refusedOwed.size());
        m_refusedOwed.clear();
        m_linesSent = m_server.lines().size();
        m_talksSent = m_talksHeard;
    });
    QObject::connect(c, &CleanSlateBot::LineLeft, active);
    QObject::connect(c, &CleanSlateBot::UserTalk, [this](const QString &name, qint32, const QString &text) {
        ++m_activity;
        ++m_talksHeard;
        onHeard(name, text);
    });
    QObject::connect(c, &CleanSlateBot::UserJoined, active);
    QObject::connect(c, &CleanSlateBot::UserLeft, active);
    QObject::connect(c, &CleanSlateBot::ChannelJoined, active);
    QObject::connect(c, &CleanSlateBot::InfoText, active);
    QObject::connect(c, &CleanSlateBot::ErrorText, active);
    QObject::connect(c, &CleanSlateBot::ServerConnected, active);
    QObject::connect(c, &CleanSlateBot::ServerDisconnected, active);
    QObject::connect(c, &CleanSlateBot::LoggedOn, active);
}

void ChaosWorld::restartProgram()
{
    FaultRecord &f = m_faults[m_openFault];
    ++f.programRestarts;
    // Measured anew from the program's next start.
    f.lift = -1;
    f.deadline = -1;
    f.returned = -1;
    f.gameSpoke = -1;
    f.late = false;
    m_stopping = true;
    // In its channel, on a server that reads, the game says goodbye before
    // the bot logs off.
    m_stopLineOwed = home() && m_program->game->running() && !m_silent;
    // The game kept goes on with the question open now; a game resumed
    // whose question was not asked yet still owes that one.
    const TriviaGame &game = *m_program->game;
    if (game.running() && game.state().QuestionNumber != 0) {
        m_resumeExpected = m_files.question(game.state().TriviaSet, game.state().QuestionNumber);
        m_resumeAwaited = true;
    } else if (!game.running()) {
        m_resumeAwaited = false;
    }
    m_program->runEnd->end([this] {
        // The run is over once the program is gone, after this very step.
        at(m_now, [this] { tearDown(); });
    });
}

void ChaosWorld::tearDown()
{
    if (!m_program)
        return;
    if (m_program->bot.InHomeChannel() && m_leftHomeAt < 0)
        m_leftHomeAt = m_now;
    if (std::exchange(m_stopLineOwed, false))
        violation(QStringLiteral("the program ended without its Stop line"));
    m_program.reset();
    m_stopping = false;
    m_linesSent = m_server.lines().size();
    m_talksSent = m_talksHeard;
    m_leftSinceQuestion = true;
    at(m_now + std::uniform_int_distribution<qint64>(kProgramDownLeastMs, kProgramDownMostMs)(m_rng),
       [this] { startProgram(); });
}

// A line of the window's log, on its way to the log file.
void ChaosWorld::logEntry(const QString &text)
{
    ++m_figures.logEntries;
    ++m_logEntriesOn[m_clock.localTime().date()];
    // The kept game is the one written before: the next start may take up
    // another question.
    if (m_stopping && text.startsWith(QStringLiteral("The game could not be kept in resume.ini")))
        m_resumeAwaited = false;
    // A program that ends on a full disk loses what the disk would not
    // take, and says so: the next run builds on the score the file holds.
    if (const QRegularExpressionMatch lost = kScoreLost.match(text); m_stopping && lost.hasMatch()) {
        const QString user = folded(lost.captured(1));
        const int onFile = storedScore(lost.captured(1));
        m_pointsLost[user] += lost.captured(2).toInt() - onFile;
        m_scoreHeard[user] = onFile;
    }
    if (const QRegularExpressionMatch lost = kAnswerLost.match(text); m_stopping && lost.hasMatch()) {
        const QString user = folded(lost.captured(1));
        ++m_answersLost[user];
        m_weekPointsLost[user] += lost.captured(2).toInt();
    }
}

// ---- time ------------------------------------------------------------------

qint64 ChaosWorld::nextMoment() const
{
    qint64 next = m_now + kLongestJumpMs;
    if (!m_events.empty())
        next = qMin(next, m_events.begin()->first);
    if (m_program && m_program->scheduler.nextDue() >= 0)
        next = qMin(next, m_program->scheduler.nextDue());
    if (m_program && m_program->timer.due() >= 0)
        next = qMin(next, m_program->timer.due());
    return qMax(next, m_now);
}

// A logon or a join on its way: network round trips with no wait of the
// bot's own between them. A stuck server answers none of them: the bot's
// own waits (the logon's timeout) are what move on then.
bool ChaosWorld::busy() const
{
    if (!m_program || m_silent)
        return false;
    using State = ConnectionPolicy::State;
    const ConnectionPolicy &policy = *m_program->policy;
    return policy.state() == State::Connecting
           || (policy.state() == State::Online && !m_program->bot.InHomeChannel() && policy.presence().nextTryMs() < 0);
}

bool ChaosWorld::home() const
{
    return m_program && !m_stopping && m_program->bot.InHomeChannel()
           && m_program->policy->state() == ConnectionPolicy::State::Online;
}

// The sockets are in this process: a few turns of the event loop with
// nothing new deliver whatever was written.
void ChaosWorld::settle()
{
    QElapsedTimer waited;
    waited.start();
    // A stuck server reads nothing: what the bot writes waits in its socket.
    const auto inFlight = [this] {
        return (!m_silent && m_server.lines().size() < m_linesSent) || m_talksHeard < m_talksSent;
    };
    for (;;) {
        int quiet = 0;
        while ((quiet < 3 || inFlight()) && waited.elapsed() < 1000) {
            const quint64 before = m_activity;
            ++m_passes;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            quiet = m_activity == before ? quiet + 1 : 0;
        }
        if (inFlight() && qEnvironmentVariableIsSet("BRAINWICK_CHAOS_TRACE"))
            std::fprintf(stderr, "%9.1f settle gave up: %d lines on their way\n", m_now / 1000.0,
                         int(m_linesSent - m_server.lines().size()));
        // A real server answers a logon step at once: the clock waits for
        // the loopback one, and only one that has not answered at all sees
        // time go. What the answer brings about (the game's first line once
        // the bot is in its channel) arrives at the same moment.
        const quint64 before = m_activity;
        while (busy() && waited.elapsed() < 30) {
            QEventLoop loop;
            QTimer::singleShot(1, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (m_activity == before || waited.elapsed() >= 1000)
            return;
    }
}

Figures ChaosWorld::run(qint64 endMs)
{
    m_figures.seed = m_seed;
    m_figures.logDays = LogDaysSetting(m_dir)();
    startProgram();
    settle();
    for (const QString &player : std::as_const(m_players))
        scheduleChatter(player, 0);
    scheduleComings(0);
    schedulePasserBy(0);
    scheduleNextFault(0);
    QDate lastDate = m_clock.localTime().date();
    int sameMoment = 0;
    while (m_now < endMs) {
        qint64 next = nextMoment();
        if (busy()) {
            if (m_busySince < 0)
                m_busySince = m_now;
            next = qMin(next, m_now + (m_now - m_busySince < 2000 ? kStepMs : 20 * kStepMs));
        } else {
            m_busySince = -1;
        }
        // A wait that keeps falling due at once would hold the clock still.
        sameMoment = next == m_now ? sameMoment + 1 : 0;
        if (sameMoment > 1000) {
            violation(QStringLiteral("something falls due again and again at the same moment"));
            next = m_now + kStepMs;
        }
        m_now = qMin(next, endMs);
        ++m_moments;
        while (!m_events.empty() && m_events.begin()->first <= m_now) {
            const std::function<void()> action = m_events.begin()->second;
            m_events.erase(m_events.begin());
            settle();
            action();
        }
        if (m_program) {
            m_program->scheduler.advance(m_now - m_program->scheduler.now());
            m_program->timer.advanceTo(m_now);
        }
        settle();
        const QDate date = m_clock.localTime().date();
        if (date != lastDate) {
            m_midnightPending = true;
            checkLogs();
        }
        lastDate = date;
        if (m_midnightPending && m_openFault < 0 && home()) {
            m_midnightPending = false;
            FaultRecord midnight{Fault::Midnight, m_now};
            midnight.ownLift = midnight.lift = midnight.deadline = midnight.returned = m_now;
            m_faults.append(midnight);
            m_openFault = int(m_faults.size()) - 1;
        }
        watchFault();
        sample();
    }
    finish(m_figures);
    if (qEnvironmentVariableIsSet("BRAINWICK_CHAOS_TRACE"))
        std::fprintf(stderr, "moments %lld, event loop passes %lld\n", m_moments, m_passes);
    return m_figures;
}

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

// ---- faults ----------------------------------------------------------------

void ChaosWorld::scheduleNextFault(qint64 from)
{
    const qint64 gap = std::uniform_int_distribution<qint64>(kFaultEveryMs / 2, kFaultEveryMs * 3 / 2)(m_rng);
    at(from + gap, [this] { startFault(); });
}

void ChaosWorld::startFault()
{
    // One trouble at a time, each met in the channel, so every return is
    // measured against its own fault.
    if (m_openFault >= 0 || !home()) {
        at(m_now + kMinute, [this] { startFault(); });
        return;
    }
    // Midnight comes by itself, every simulated day.
    const auto kind = Fault(std::uniform_int_distribution<int>(0, int(Fault::Midnight) - 1)(m_rng));
    m_faults.append({kind, m_now});
    m_openFault = int(m_faults.size()) - 1;
    // A command asked just before the trouble is answered, if at all,
    // after it: no reply is owed across an outage.
    m_pending.clear();
    const auto minutes = [this](qint64 lo, qint64 hi) {
        return std::uniform_int_distribution<qint64>(lo, hi)(m_rng);
    };
    switch (kind) {
    case Fault::Drop:
        m_server.closeClients();
        lift(m_faults.last());
        break;
    case Fault::ServerRestart: {
        const qint64 down = minutes(5000, 10 * kMinute);
        m_server.stopListening();
        m_server.closeClients();
        at(m_now + down, [this] {
            if (!m_server.listen(QHostAddress::LocalHost, m_port))
                violation(QStringLiteral("the loopback server could not listen again on its port"));
            lift(m_faults[m_openFault]);
        });
        break;
    }
    case Fault::Refusals:
        m_refusalsLeft = int(minutes(1, 5));
        m_server.closeAccount(kAccount, QStringLiteral("This account is already logged in."));
        m_server.closeClients();
        break;
    case Fault::Kick:
        m_server.kickClient(kAccount, QStringLiteral("op"));
        lift(m_faults.last());
        break;
    case Fault::Ban:
        m_server.banClient(kAccount, QStringLiteral("op"));
        at(m_now + minutes(kMinute, 30 * kMinute), [this] {
            m_server.unbanClient(kAccount);
            lift(m_faults[m_openFault]);
        });
        break;
    case Fault::Silence:
        m_server.setSilent(true);
        m_silent = true;
        at(m_now + minutes(kMinute, 10 * kMinute), [this] {
            m_server.setSilent(false);
            m_silent = false;
            lift(m_faults[m_openFault]);
        });
        break;
    case Fault::SlowKeyring:
        // The keyring is locked at the moment of a drop, and answers 30 s
        // later: the reconnect must not wait for it.
        m_store.holdReads = true;
        m_server.closeClients();
        lift(m_faults.last());
        at(m_now + 30000, [this] {
            m_store.holdReads = false;
            m_store.releaseReads();
        });
        break;
    case Fault::DiskFull:
        // Every write of a file fails, as on a full disk, for a minute.
        setFileSizeLimit(true);
        m_diskFull = true;
        m_steppedSinceFull = false;
        m_creditedSinceFull.clear();
        at(m_now + kMinute, [this] {
            setFileSizeLimit(false);
            m_diskFull = false;
            lift(m_faults[m_openFault]);
        });
        break;
    case Fault::ClockJump:
        m_clock.offsetMs += minutes(0, 1) ? 3600000 : -3600000;
        lift(m_faults.last());
        break;
    case Fault::QuotaRefusal:
        // A server whose count is off for a moment (or a way there that
        // bunched the lines up) refuses the next lines it gets: the bot
        // must say them again.
        m_forcedRefusals = int(minutes(1, 3));
        m_server.refuseNextLines(m_forcedRefusals);
        lift(m_faults.last());
        break;
    case Fault::ProgramRestart:
        // Nothing is wrong outside the program: it is back once it runs.
        lift(m_faults.last());
        restartProgram();
        break;
    case Fault::Midnight:
    case Fault::Count:
        break;
    }
    // Now and then the program is ended inside another trouble: on its way
    // back, or while the server is away, the bot banned, the disk full.
    if (kind != Fault::ProgramRestart && std::uniform_real_distribution<double>(0.0, 1.0)(m_rng) < kRestartWithinChance) {
        const int fault = m_openFault;
        at(m_now + minutes(0, kRestartWithinMs), [this, fault] {
            if (m_openFault == fault && m_program && !m_stopping)
                restartProgram();
        });
    }
}

void ChaosWorld::lift(FaultRecord &fault)
{
    fault.ownLift = m_now;
    if (m_program && !m_stopping)
        fault.lift = m_now;
}

void ChaosWorld::watchFault()
{
    if (m_openFault < 0)
        return;
    FaultRecord &f = m_faults[m_openFault];
    if (f.lift < 0)
        return;
    if (f.deadline < 0) {
        // The policy's own bound: the wait it announced once the server was
        // well again, for the connection or for the channel.
        qint64 wait = 0;
        const ConnectionPolicy &policy = *m_program->policy;
        if (policy.state() == ConnectionPolicy::State::Waiting)
            wait = policy.waitLeftMs();
        else if (policy.presence().nextTryMs() >= 0)
            wait = policy.presence().nextTryMs();
        f.deadline = m_now + qMax<qint64>(0, wait) + kReturnMarginMs;
    }
    if (f.returned >= 0 && !home()) {
        // Gone again before the trouble was over (a server that wakes up
        // reads what waited as a flood, say): measured from here anew.
        ++m_figures.kinds[int(f.kind)].relapses;
        f.lift = m_now;
        f.returned = -1;
        f.gameSpoke = -1;
        f.deadline = -1;
        return;
    }
    KindFigures &kind = m_figures.kinds[int(f.kind)];
    if (f.returned < 0 && home()) {
        f.returned = m_now;
        kind.worstAfterLiftMs = qMax(kind.worstAfterLiftMs, f.returned - f.lift);
        if (f.programStarted >= 0)
            kind.worstAfterStartMs = qMax(kind.worstAfterStartMs, f.returned - f.programStarted);
    }
    if (f.returned < 0) {
        if (m_now > f.deadline && !f.late) {
            f.late = true;
            violation(QStringLiteral("not back in the channel %1 s after a %2 lifted (bound %3 s)")
                          .arg((m_now - f.lift) / 1000)
                          .arg(faultName(f.kind))
                          .arg((f.deadline - f.lift) / 1000));
        }
        return;
    }
    const qint64 gameBound = ReadINI("BotSettings", "QuestionDelay", "15000", m_files.configFile()).toLongLong()
                             + 30000;
    if (f.gameSpoke < 0) {
        const bool spoke = m_lastGameLine >= f.returned;
        if (!spoke && m_now - f.returned <= gameBound)
            return;
        f.gameSpoke = spoke ? m_lastGameLine : m_now;
        kind.worstGameMs = qMax(kind.worstGameMs, f.gameSpoke - f.returned);
        if (!spoke)
            violation(QStringLiteral("the game said nothing within %1 s after a %2")
                          .arg(gameBound / 1000)
                          .arg(faultName(f.kind)));
    }
    if (m_now - f.returned < kSettledMs)
        return;
    ++kind.count;
    kind.programRestarts += f.programRestarts;
    m_openFault = -1;
    if (f.kind != Fault::Midnight)
        scheduleNextFault(m_now);
}

// ---- the channel -----------------------------------------------------------

void ChaosWorld::playerSays(const QString &user, const QString &text, qint64 inMs)
{
    at(m_now + inMs, [this, user, text] {
        if (!m_present.contains(user))
            return;
        // The bot hears it unless it is elsewhere or the server is stuck.
        const bool heard = m_server.channelOf(kAccount) == kHome && !m_silent;
        if (heard)
            ++m_talksSent;
        m_server.userTalk(user, text);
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
            m_server.userLeave(user);
            m_present.remove(user);
            at(m_now + std::uniform_int_distribution<qint64>(kMinute, 20 * kMinute)(m_rng), [this, user] {
                m_server.userJoin(user);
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
        // What the channel sees of the name at the start of a line of the
        // bot's: the code page's letters, behind the guard when they would
        // make a command.
        const QString shown = ChatEncoding().asShown(name);
        m_realNames.insert(IsServerCommand(shown.toUtf8()) ? QLatin1Char(kTalkGuard) + shown : shown, name);
        m_server.userJoin(name);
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
            m_server.userLeave(name);
            m_present.remove(name);
        });
        schedulePasserBy(m_now);
    });
}

void ChaosWorld::onQuestion(const QString &question)
{
    const QString answer = m_answers.value(question);
    QStringList present(m_present.begin(), m_present.end());
    present.sort();
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    QStringList others = m_answers.values();
    others.sort();
    for (const QString &player : std::as_const(present))
        if (chance(m_rng) < 0.35)
            playerSays(player, others[std::uniform_int_distribution<int>(0, int(others.size()) - 1)(m_rng)],
                       std::uniform_int_distribution<qint64>(2000, 30000)(m_rng));
    if (answer.isEmpty() || present.isEmpty() || chance(m_rng) >= 0.75)
        return;
    const QString who = present[std::uniform_int_distribution<int>(0, int(present.size()) - 1)(m_rng)];
    const qint64 in = std::uniform_int_distribution<qint64>(3000, 40000)(m_rng);
    if (chance(m_rng) < 0.25)
        playerSays(who, typo(answer), in - 2000);
    playerSays(who, chance(m_rng) < 0.5 ? answer.toLower() : answer, in);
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

void ChaosWorld::onLine(const BnetTestServer::ReceivedLine &line)
{
    if (line.refused) {
        // What the server refused nobody heard yet: the bot owes it, and
        // the lines already on their way behind it may pass it.
        ++m_figures.refusedLines;
        // Outside the fault that makes it, a refusal is the bot's own flood:
        // lines that reached the server closer together than the queue
        // spaced them (a server that read them late, all at once).
        if (m_forcedRefusals > 0)
            --m_forcedRefusals;
        else
            violation(QStringLiteral("the server refused a line for its quota: ") + line.text);
        // Owed within the bound of a reply once the server takes lines again.
        for (RefusedLine &owed : m_refusedOwed)
            owed.ms = line.ms;
        m_refusedOwed.append({line.bytes, line.ms});
        m_leftSinceQuestion = true;
        return;
    }
    // Heard at last, it settles every refusal of it.
    if (m_refusedOwed.removeIf([&](const RefusedLine &r) { return r.bytes == line.bytes; }) > 0)
        ++m_figures.refusedSaidAgain;
    const QString &text = line.text;
    // A hint still owed for a question that has ended is news of nothing:
    // the game takes it back.
    if (!text.startsWith(QStringLiteral("Hint: ")))
        m_figures.refusedHintsTakenBack += int(
            m_refusedOwed.removeIf([](const RefusedLine &r) { return r.bytes.startsWith("Hint: "); }));
    if (text.startsWith(QLatin1Char('/')))
        violation(QStringLiteral("a server command left: ") + text);
    if (m_stopping && text == m_files.templateText(QStringLiteral("Stop")))
        m_stopLineOwed = false;
    if (text.startsWith(QStringLiteral("Question: "))) {
        const QString question = text.mid(10);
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
        m_lastGameLine = line.ms;
        onQuestion(question);
    } else if (text.startsWith(QStringLiteral("Hint: "))) {
        if (m_questionEnded && !m_leftSinceQuestion)
            violation(QStringLiteral("a hint after its question's end: ") + text);
        m_lastGameLine = line.ms;
    } else if (text.startsWith(QStringLiteral("Time is up!"))) {
        if (m_questionEnded && !m_leftSinceQuestion)
            violation(QStringLiteral("a time-up with no open question: ") + text);
        m_questionEnded = true;
        m_lastGameLine = line.ms;
    } else if (const QRegularExpressionMatch credit = kCredit.match(text); credit.hasMatch()) {
        if (m_questionEnded && !m_leftSinceQuestion)
            violation(QStringLiteral("a credit with no open question: ") + text);
        m_questionEnded = true;
        const QString shown = credit.captured(1);
        const QString name = m_realNames.value(shown);
        if (name.isEmpty())
            violation(QStringLiteral("a credit for %1, whom nobody of the channel is shown as").arg(shown));
        const QString user = folded(name);
        m_credited.insert(user, name);
        const int paid = credit.captured(2).toInt();
        const int score = credit.captured(3).toInt();
        m_pointsHeard[user] += paid;
        ++m_creditsHeardBy[user];
        ++m_creditsHeard;
        // Each credit raises the score the channel heard last by its
        // points, whichever run of the program paid it.
        if (score != m_scoreHeard.value(user) + paid)
            violation(QStringLiteral("%1 heard +%2 on a score of %3, and now %4")
                          .arg(name)
                          .arg(paid)
                          .arg(m_scoreHeard.value(user))
                          .arg(score));
        m_scoreHeard[user] = score;
        m_lastGameLine = line.ms;
    }
    for (int i = 0; i < m_pending.size(); ++i)
        if (matchReply(m_pending[i], text)) {
            if (m_pending[i].owed)
                m_replyWaits << line.ms - m_pending[i].sent;
            m_pending.removeAt(i);
            break;
        }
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

// ---- the end ---------------------------------------------------------------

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
        // Whatever the channel heard is stored, but for what a program
        // that ended on a full disk named as lost.
        const auto [answers, weekPoints] = storedStats(player);
        out.answersStored += answers;
        out.answersLost += m_answersLost.value(user);
        if (answers != m_creditsHeardBy.value(user) - m_answersLost.value(user)
            || weekPoints != m_pointsHeard.value(user) - m_weekPointsLost.value(user))
            violation(QStringLiteral("%1 has %2 answers and %3 points of the weeks in stats.ini, and the channel "
                                     "heard %4 credits of %5 points, %6 and %7 of them named lost")
                          .arg(player)
                          .arg(answers)
                          .arg(weekPoints)
                          .arg(m_creditsHeardBy.value(user))
                          .arg(m_pointsHeard.value(user))
                          .arg(m_answersLost.value(user))
                          .arg(m_weekPointsLost.value(user)));
        const int stored = storedScore(player);
        out.pointsStored += stored;
        out.pointsLost += m_pointsLost.value(user);
        if (stored != m_pointsHeard.value(user) - m_pointsLost.value(user) || stored != m_scoreHeard.value(user))
            violation(QStringLiteral("%1 has %2 in userscores.ini, and the channel heard %3 in credits, %4 of them "
                                     "named lost, and a score of %5")
                          .arg(player)
                          .arg(stored)
                          .arg(m_pointsHeard.value(user))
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
    o << "chaos seed " << seed << ", " << simulatedMs / 3600000.0 << " simulated hours\n";
    o << "faults by kind (count, longest out of the channel, longest from lift to home, longest to the game's "
         "next line, left again, program restarts within, longest from a new start to home):\n";
    int total = 0;
    int restarts = 0;
    for (int k = 0; k < kFaultKinds; ++k) {
        const KindFigures &f = kinds[k];
        total += f.count;
        restarts += f.programRestarts;
        o << QStringLiteral("  %1 %2  out %3 s  after lift %4 s  game %5 s  gone again %6  restarts %7  after start "
                            "%8 s\n")
                 .arg(QString::fromLatin1(faultName(Fault(k))), -15)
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
      << " answers\n";
    o << "replies " << replies << ", p95 wait " << replyP95Ms / 1000.0 << " s, worst " << replyWorstMs / 1000.0
      << " s, unanswered " << repliesUnanswered << "\n";
    o << "peak timers " << peakTimers << ", peak queued lines " << peakQueued << ", lines refused by the server "
      << refusedLines << " (said again " << refusedSaidAgain << ", lost with their connection " << refusedLost
      << ", hints of an ended question " << refusedHintsTakenBack
      << "), reports.txt " << reportsBytes << " bytes\n";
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
