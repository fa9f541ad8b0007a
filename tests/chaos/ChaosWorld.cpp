#include "ChaosWorld.h"

#include "ChaosShared.h"
#include "KaosQuestion.h"
#include "ProgramFolder.h"
#include "modAddChat.h"

#include <cstdio>

namespace chaos {

namespace {

// What a program that ends on a full disk names as lost.
const QRegularExpression kScoreLost(
    QStringLiteral("^Not written to userscores\\.ini, and lost as the program ends: the score of (.+), (-?\\d+)\\.$"));
const QRegularExpression kAnswerLost(
    QStringLiteral("^Not written to stats\\.ini, and lost as the program ends: one answer of (.+), (\\d+) points?\\.$"));
const QRegularExpression kNeverHeard(QStringLiteral("^Never heard by the channel, as the program ends: (.*)$"));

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

// The run's own set: the plain questions of the samples' trivia set, with
// questions of several answers to find among them (some answers in letters
// the code page lacks or writes otherwise, one with a slash that is no
// solidus) and a few scrambles.
void writeRunSet(const QString &programDir)
{
    const QString plain = programDir + QStringLiteral("/questions/trivia.dat");
    modINI::Section set{QStringLiteral("Questions"), {}};
    int questions = 0;
    const auto add = [&](const QString &question, const QString &answer, const QString &kind) {
        const QString n = QString::number(++questions);
        set.entries.append({QStringLiteral("Question") + n, question});
        set.entries.append({QStringLiteral("Answer") + n, answer});
        if (!kind.isEmpty())
            set.entries.append({QStringLiteral("Kind") + n, kind});
    };
    const int count = ReadINI("Questions", "Questions", "0", plain).toInt();
    for (int i = 1; i <= count; ++i)
        add(ReadINI("Questions", QStringLiteral("Question%1").arg(i), QString(), plain),
            ReadINI("Questions", QStringLiteral("Answer%1").arg(i), QString(), plain), QString());
    const std::pair<const char *, const char *> kaos[] = {
        {"Name the four Beatles",
         "John Lennon|Lennon; Paul McCartney|McCartney; George Harrison|Harrison; Ringo Starr|Starr"},
        {"Name the three primary colours of light", "Red; Green; Blue"},
        {"Name the five Great Lakes of North America", "Superior; Michigan; Huron; Erie; Ontario"},
        {"Name three cities of Poland", "Warszawa|Warsaw; Krak\u00F3w|Krakow; \u0141\u00F3d\u017A|Lodz"},
        {"Name two bands of the seventies", "AC\u2215DC|AC/DC; Queen"},
        {"Name the Scandinavian capitals", "Oslo; Stockholm; K\u00F8benhavn|Copenhagen"},
        {"Name the first three planets from the Sun", "Mercury; Venus; Earth"},
        {"Name the three states of matter", "Solid; Liquid; Gas"},
    };
    for (const auto &[question, answers] : kaos)
        add(QString::fromUtf8(question), QString::fromUtf8(answers), QStringLiteral("kaos"));
    const std::pair<const char *, const char *> scrambles[] = {
        {"A planet", "Jupiter"}, {"A fruit", "Banana"}, {"An ocean", "Atlantic"}, {"A metal", "Silver"}};
    for (const auto &[clue, answer] : scrambles)
        add(QString::fromUtf8(clue), QString::fromUtf8(answer), QStringLiteral("scramble"));
    set.entries.prepend({QStringLiteral("Order"), QStringLiteral("shuffle")});
    set.entries.prepend({QStringLiteral("UserHints"), QStringLiteral("yes")});
    set.entries.prepend({QStringLiteral("Questions"), QString::number(questions)});
    modINI::writeFile({set}, programDir + QStringLiteral("/questions/") + kSet + QStringLiteral(".dat"));
}

} // namespace

namespace {

std::unique_ptr<ChatConnection> connectionFor(Chat chat, Scheduler *scheduler)
{
    if (chat == Chat::Api)
        return std::make_unique<ChosenConnection>(nullptr, scheduler);
    return std::make_unique<CleanSlateBot>(nullptr, scheduler);
}

} // namespace

Program::Program(Chat chat, const QString &dir, const qint64 &now, const GameClock &clock, SecretStore &store,
                 std::function<void(const QString &)> observe, std::function<double()> policyRandom,
                 std::function<double()> gameRandom)
    : files(dir), logFile(LogFolder(dir), LogDaysSetting(dir), [&clock] { return clock.localTime(); }),
      connection(connectionFor(chat, &scheduler)), bot(*connection)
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

ChaosWorld::ChaosWorld(quint64 seed, const QString &programDir, const QString &sampleDir, Chat chat)
    : m_seed(seed), m_rng(seed), m_dir(programDir), m_files(programDir), m_chat(chat),
      m_server(ChaosServer::make(chat, [this] { return m_now; })), m_policyRng(seed ^ 0x9e3779b97f4a7c15ULL),
      m_gameRng(seed ^ 0xc2b2ae3d27d4eb4fULL)
{
    copyTree(sampleDir, programDir);
    m_server->start(kHome, kAccount);
    m_players = {QStringLiteral("Alice"), QStringLiteral("Bob"), QStringLiteral("Carol"), QStringLiteral("Dave"),
                 QStringLiteral("Eve")};
    for (const QString &player : std::as_const(m_players)) {
        m_server->addUser(player);
        m_present.insert(player);
        m_realNames.insert(player, player);
    }

    const QString config = m_files.configFile();
    WriteINI("BotSettings", "Username", kAccount, config);
    WriteINI("BotSettings", "Server", m_server->address(), config);
    WriteINI("BotSettings", "HomeChannel", kHome, config);
    WriteINI("Logging", "Days", QString::number(kLogDays), config);
    // Every answer pays by the hints heard before it.
    WriteINI("Game", "Points", QStringLiteral("5,3,2,1"), config);
    writeRunSet(programDir);
    for (int i = 1; i <= m_files.questionCount(kSet); ++i) {
        const bool kaos = m_files.questionKind(kSet, i).toLower() == QLatin1String("kaos");
        const QString answer = m_files.answer(kSet, i);
        m_answers.insert(m_files.question(kSet, i),
                         {kaos, kaos ? KaosQuestion::Answers(answer) : QList<QStringList>{{answer}}});
    }
    m_store.entries.insert(PasswordEntryName(programDir), m_server->password());
    m_heard = std::make_unique<HeardGame>(
        m_files, [this](const QString &shown) { return m_realNames.value(shown); },
        [this](const QString &question) { return m_answers.value(question).answers; });

    if (qEnvironmentVariableIsSet("BRAINWICK_CHAOS_TRACE"))
        QObject::connect(m_server.get(), &ChaosServer::lineReceived, [this](const ServerLine &l) {
            std::fprintf(stderr, "%9.1f SERVER GOT %s%s\n", m_now / 1000.0, l.refused ? "(refused) " : "",
                         qPrintable(l.text));
        });
    const auto active = [this] { ++m_activity; };
    // What was on its way when the connection ended never arrives.
    QObject::connect(m_server.get(), &ChaosServer::clientDisconnected, [this] {
        m_linesSent = m_server->lineCount();
        m_talksSent = m_talksHeard;
    });
    QObject::connect(m_server.get(), &ChaosServer::clientConnected, active);
    QObject::connect(m_server.get(), &ChaosServer::clientDisconnected, active);
    QObject::connect(m_server.get(), &ChaosServer::loggedOn, active);
    QObject::connect(m_server.get(), &ChaosServer::lineReceived, [this](const ServerLine &line) {
        ++m_activity;
        onLine(line);
    });
    QObject::connect(m_server.get(), &ChaosServer::clientConnected, [this] {
        m_keyBusyRefused += m_keyBusy;
        if (m_gaveUp) {
            ++m_figures.attemptsWhileAway;
            violation(QStringLiteral("the bot connected again after it gave up on a revoked key"));
        }
        if (m_openFault < 0 || m_faults[m_openFault].kind != Fault::Refusals || m_faults[m_openFault].ownLift >= 0)
            return;
        // Each refused logon came on a connection of its own; the one after
        // the last refusal is let in.
        if (m_chat == Chat::Binary && m_refusalsLeft-- == 0) {
            m_server->refuseLogons(false);
            lift(m_faults[m_openFault]);
        }
    });
}

ChaosWorld::~ChaosWorld()
{
    setFileSizeLimit(false);
    QObject::disconnect(m_server.get(), nullptr, nullptr, nullptr);
    m_program.reset();
}

void ChaosWorld::violation(const QString &what)
{
    if (m_figures.violations.size() < 50)
        m_figures.violations << QStringLiteral("[%1 s] %2").arg(m_now / 1000).arg(what);
}

void ChaosWorld::heardViolations()
{
    for (const QString &what : m_heard->takeViolations())
        violation(QStringLiteral("day %1, seed %2: %3").arg(QString::number(m_now / kDay + 1), QString::number(m_seed), what));
}

// ---- the program -----------------------------------------------------------

void ChaosWorld::startProgram()
{
    const auto uniform = [](std::mt19937_64 &rng) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); };
    m_program = std::make_unique<Program>(
        m_chat, m_dir, m_now, m_clock, m_store, [this](const QString &text) { logEntry(text); },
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
    ChatConnection *c = &program.bot;
    TriviaGame *game = program.game.get();
    game->addListener(this);
    program.timer.onTick = [this, game] {
        game->tick();
        m_steppedSinceFull = m_steppedSinceFull || !m_diskFull;
    };
    program.timer.onBadInterval = [this](int interval) {
        violation(QStringLiteral("the game's timer was enabled with an interval of %1 ms").arg(interval));
    };
    QObject::connect(c, &ChatConnection::HomeChannelEntered, [this, game] {
        if (m_leftHomeAt >= 0 && m_openFault >= 0) {
            KindFigures &kind = m_figures.kinds[int(m_faults[m_openFault].kind)];
            kind.worstOutMs = qMax(kind.worstOutMs, m_now - m_leftHomeAt);
        }
        m_leftHomeAt = -1;
        if (!m_gameStarted)
            m_gameStarted = game->StartTrivia(kSet);
    });
    QObject::connect(c, &ChatConnection::HomeChannelLeft, [this] {
        m_leftHomeAt = m_now;
        m_leftInFault = true;
        m_leftSinceQuestion = true;
        if (m_openFault < 0) {
            ++m_unprovokedLeaves;
            violation(QStringLiteral("left the home channel with no fault at %1 s").arg(m_now / 1000));
        }
    });
    QObject::connect(program.policy.get(), &ConnectionPolicy::gaveUp, [this](const QString &why) { gaveUp(why); });
    QObject::connect(c, &ChatConnection::ChannelJoined, [this] { m_inChannelSinceEntry.clear(); });
    const auto seen = [this](const QString &name) {
        m_inChannelSinceEntry.insert(folded(name));
        m_namesSeen.insert(folded(name));
    };
    QObject::connect(c, &ChatConnection::UserInChannel, seen);
    QObject::connect(c, &ChatConnection::UserJoined, seen);

    if (qEnvironmentVariableIsSet("BRAINWICK_CHAOS_TRACE")) {
        const auto trace = [this](const QString &what) {
            std::fprintf(stderr, "%9.1f %s\n", m_now / 1000.0, qPrintable(what));
        };
        QObject::connect(program.policy.get(), &ConnectionPolicy::note, trace);
        QObject::connect(program.policy.get(), &ConnectionPolicy::problem, trace);
        QObject::connect(c, &ChatConnection::InfoText, [trace](const QString &t) { trace("INFO " + t); });
        QObject::connect(c, &ChatConnection::ErrorText, [trace](const QString &t) { trace("ERROR " + t); });
        QObject::connect(c, &ChatConnection::ChannelJoined, [trace](const QString &t) { trace("JOINED " + t); });
        QObject::connect(c, &ChatConnection::SendBacklog, [trace](const QString &t) { trace(t); });
        QObject::connect(c, &ChatConnection::LineSent, [trace](const QString &t) { trace("SENT " + t); });
        QObject::connect(c, &ChatConnection::ServerDisconnected, [trace] { trace("DISCONNECTED"); });
        QObject::connect(c, &ChatConnection::ServerError, [trace](qint16 n, const QString &t) {
            trace(QStringLiteral("SERVER ERROR %1 ").arg(n) + t);
        });
        QObject::connect(c, &ChatConnection::UserTalk, [trace](const QString &n, qint32, const QString &t) {
            trace("HEARD " + n + ": " + t);
        });
    }
    const auto active = [this] { ++m_activity; };
    QObject::connect(c, &ChatConnection::LineSent, [this] {
        ++m_activity;
        ++m_linesSent;
    });
    // What was on its way when the connection ended never arrives, and a
    // refused line is not owed on the next connection: the game starts its
    // question over there.
    QObject::connect(c, &ChatConnection::ServerDisconnected, [this] {
        m_figures.refusedLost += int(m_refusedOwed.size());
        m_refusedOwed.clear();
        m_linesSent = m_server->lineCount();
        m_talksSent = m_talksHeard;
    });
    QObject::connect(c, &ChatConnection::LineLeft, active);
    QObject::connect(c, &ChatConnection::UserTalk, [this](const QString &name, qint32, const QString &text) {
        ++m_activity;
        ++m_talksHeard;
        onHeard(name, text);
    });
    QObject::connect(c, &ChatConnection::UserJoined, active);
    QObject::connect(c, &ChatConnection::UserLeft, active);
    QObject::connect(c, &ChatConnection::ChannelJoined, active);
    QObject::connect(c, &ChatConnection::InfoText, active);
    QObject::connect(c, &ChatConnection::ErrorText, active);
    QObject::connect(c, &ChatConnection::ServerConnected, active);
    QObject::connect(c, &ChatConnection::ServerDisconnected, active);
    QObject::connect(c, &ChatConnection::LoggedOn, active);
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
    m_scoreBeforeLoss.clear();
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

void ChaosWorld::tearDown(bool restart)
{
    if (!m_program)
        return;
    if (m_program->bot.InHomeChannel() && m_leftHomeAt < 0) {
        m_leftHomeAt = m_now;
        m_leftInFault = true;
    }
    if (std::exchange(m_stopLineOwed, false))
        violation(QStringLiteral("the program ended without its Stop line"));
    m_program.reset();
    m_stopping = false;
    m_linesSent = m_server->lineCount();
    m_talksSent = m_talksHeard;
    m_leftSinceQuestion = true;
    if (!restart)
        return;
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
    if (m_stopping && text.startsWith(QStringLiteral("The game could not be kept in resume.ini"))) {
        m_resumeAwaited = false;
        m_heard->forgetFinds();
    }
    m_keyBusySaid = m_keyBusySaid || (m_keyBusy && text.contains(QStringLiteral("has all the connections it may have")));
    // A program that ends on a full disk loses what the disk would not
    // take, and says so: the next run builds on the score the file holds.
    if (const QRegularExpressionMatch lost = kScoreLost.match(text); m_stopping && lost.hasMatch()) {
        const QString user = folded(lost.captured(1));
        const int onFile = storedScore(lost.captured(1));
        m_pointsLost[user] += lost.captured(2).toInt() - onFile;
        m_scoreBeforeLoss.insert(user, m_scoreHeard.value(user));
        m_scoreHeard[user] = onFile;
        m_heard->setScore(user, onFile);
    }
    if (const QRegularExpressionMatch lost = kAnswerLost.match(text); m_stopping && lost.hasMatch()) {
        const QString user = folded(lost.captured(1));
        ++m_answersLost[user];
        m_weekPointsLost[user] += lost.captured(2).toInt();
    }
    if (const QRegularExpressionMatch never = kNeverHeard.match(text); m_stopping && never.hasMatch())
        neverHeard(never.captured(1));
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
    if (m_server->scheduler.nextDue() >= 0)
        next = qMin(next, m_server->scheduler.nextDue());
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
        return (!m_silent && m_server->lineCount() < m_linesSent) || m_talksHeard < m_talksSent
               || m_server->awaitsBot();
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
            std::fprintf(stderr, "%9.1f settle gave up: %d lines on their way, %d talks\n", m_now / 1000.0,
                         int(m_linesSent - m_server->lineCount()), m_talksSent - m_talksHeard);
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
    m_figures.chat = m_chat;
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
        m_server->scheduler.advance(m_now - m_server->scheduler.now());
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

} // namespace chaos
