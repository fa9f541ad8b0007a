#include "ChaosWorld.h"

#include <QTextStream>

#include <csignal>
#include <cstdio>

#include <sys/resource.h>

namespace chaos {

namespace {

const QString kAccount = QStringLiteral("TriviaBot");
const QString kHome = QStringLiteral("Trivia");
const QRegularExpression kCredit(QStringLiteral("^(\\S+) got it: .*! \\+(\\d+), score: (-?\\d+)$"));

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
    }

    const QString config = m_files.configFile();
    WriteINI("BotSettings", "Username", kAccount, config);
    WriteINI("BotSettings", "Server", QStringLiteral("127.0.0.1:%1").arg(m_port), config);
    WriteINI("BotSettings", "HomeChannel", kHome, config);
    const QString set = programDir + QStringLiteral("/questions/trivia.dat");
    const int count = ReadINI("Questions", "Questions", "0", set).toInt();
    for (int i = 1; i <= count; ++i)
        m_answers.insert(ReadINI("Questions", QStringLiteral("Question%1").arg(i), QString(), set),
                         ReadINI("Questions", QStringLiteral("Answer%1").arg(i), QString(), set));

    m_bot.setClock([this] { return m_now; });
    m_store.entries.insert(PasswordEntryName(programDir), QStringLiteral("secret"));
    m_policy = std::make_unique<ConnectionPolicy>(m_bot, m_files, m_store, m_scheduler, [this] {
        return std::uniform_real_distribution<double>(0.0, 1.0)(m_policyRng);
    });
    m_policy->setPasswordPrompt({}, {});
    m_game = std::make_unique<TriviaGame>(
        m_files, m_timer, m_channel, [](const QString &, quint32, const QString &, quint32) {},
        [this] { return std::uniform_real_distribution<double>(0.0, 1.0)(m_gameRng); }, m_clock);
    m_timer.onTick = [this] { m_game->tick(); };
    m_timer.onBadInterval = [this](int interval) {
        violation(QStringLiteral("the game's timer was enabled with an interval of %1 ms").arg(interval));
    };

    // The same wiring as the window's, which the headless program uses.
    CleanSlateBot *c = &m_bot;
    TriviaGame *game = m_game.get();
    ChannelRoster &roster = game->roster();
    QObject::connect(c, &CleanSlateBot::LineLeft, [game](quint64 ticket) { game->lineLeft(ticket); });
    QObject::connect(c, &CleanSlateBot::HomeChannelEntered, [this, game] {
        game->homeChannelEntered();
        if (m_leftHomeAt >= 0 && m_openFault >= 0) {
            KindFigures &kind = m_figures.kinds[int(m_faults[m_openFault].kind)];
            kind.worstOutMs = qMax(kind.worstOutMs, m_now - m_leftHomeAt);
        }
        m_leftHomeAt = -1;
        if (!m_gameStarted)
            m_gameStarted = game->StartTrivia(QStringLiteral("trivia"));
    });
    QObject::connect(c, &CleanSlateBot::HomeChannelLeft, [this, game] {
        game->homeChannelLeft();
        m_leftHomeAt = m_now;
        m_leftSinceQuestion = true;
        if (m_openFault < 0) {
            ++m_unprovokedLeaves;
            violation(QStringLiteral("left the home channel with no fault at %1 s").arg(m_now / 1000));
        }
    });
    QObject::connect(c, &CleanSlateBot::ChannelJoined, [c, &roster] { roster.entered(c->Username()); });
    QObject::connect(c, &CleanSlateBot::UserInChannel, [&roster](const QString &name) { roster.add(name); });
    QObject::connect(c, &CleanSlateBot::UserJoined, [&roster](const QString &name) { roster.add(name); });
    QObject::connect(c, &CleanSlateBot::UserLeft, [&roster](const QString &name) { roster.remove(name); });
    QObject::connect(c, &CleanSlateBot::ServerDisconnected, [&roster] { roster.clear(); });
    QObject::connect(c, &CleanSlateBot::UserTalk,
                     [game](const QString &name, qint32 flags, const QString &text, qint32 ping, qint32 n) {
                         game->UserTalk(name, quint32(flags), text, quint32(ping), quint32(n));
                     });

    if (qEnvironmentVariableIsSet("BRAINWICK_CHAOS_TRACE")) {
        const auto trace = [this](const QString &what) {
            std::fprintf(stderr, "%9.1f %s\n", m_now / 1000.0, qPrintable(what));
        };
        QObject::connect(m_policy.get(), &ConnectionPolicy::note, trace);
        QObject::connect(m_policy.get(), &ConnectionPolicy::problem, trace);
        QObject::connect(c, &CleanSlateBot::InfoText, [trace](const QString &t) { trace("INFO " + t); });
        QObject::connect(c, &CleanSlateBot::ErrorText, [trace](const QString &t) { trace("ERROR " + t); });
        QObject::connect(c, &CleanSlateBot::ChannelJoined, [trace](const QString &t) { trace("JOINED " + t); });
        QObject::connect(c, &CleanSlateBot::SendBacklog, [trace](const QString &t) { trace(t); });
        QObject::connect(c, &CleanSlateBot::LineSent, [trace](const QString &t) { trace("SENT " + t); });
        QObject::connect(c, &CleanSlateBot::ServerDisconnected, [trace] { trace("DISCONNECTED"); });
        QObject::connect(c, &CleanSlateBot::UserTalk, [trace](const QString &n, qint32, const QString &t) {
            trace("HEARD " + n + ": " + t);
        });
        QObject::connect(&m_server, &BnetTestServer::lineReceived, [trace](const BnetTestServer::ReceivedLine &l) {
            trace(QStringLiteral("SERVER GOT %1%2").arg(l.refused ? "(refused) " : "", l.text));
        });
    }
    const auto active = [this] { ++m_activity; };
    QObject::connect(c, &CleanSlateBot::LineSent, [this] {
        ++m_activity;
        ++m_linesSent;
    });
    // What was on its way when the connection ended never arrives.
    const auto lost = [this] {
        m_linesSent = m_server.lines().size();
        m_talksSent = m_talksHeard;
    };
    QObject::connect(c, &CleanSlateBot::ServerDisconnected, lost);
    QObject::connect(&m_server, &BnetTestServer::clientDisconnected, lost);
    QObject::connect(c, &CleanSlateBot::LineLeft, active);
    QObject::connect(c, &CleanSlateBot::UserTalk, [this] {
        ++m_activity;
        ++m_talksHeard;
    });
    QObject::connect(c, &CleanSlateBot::UserJoined, active);
    QObject::connect(c, &CleanSlateBot::UserLeft, active);
    QObject::connect(c, &CleanSlateBot::ChannelJoined, active);
    QObject::connect(c, &CleanSlateBot::InfoText, active);
    QObject::connect(c, &CleanSlateBot::ErrorText, active);
    QObject::connect(c, &CleanSlateBot::ServerConnected, active);
    QObject::connect(c, &CleanSlateBot::ServerDisconnected, active);
    QObject::connect(c, &CleanSlateBot::LoggedOn, active);
    QObject::connect(&m_server, &BnetTestServer::clientConnected, active);
    QObject::connect(&m_server, &BnetTestServer::clientDisconnected, active);
    QObject::connect(&m_server, &BnetTestServer::loggedOn, active);
    QObject::connect(&m_server, &BnetTestServer::lineReceived, [this](const BnetTestServer::ReceivedLine &line) {
        ++m_activity;
        onLine(line);
    });
    QObject::connect(&m_server, &BnetTestServer::clientConnected, [this] {
        if (m_openFault < 0 || m_faults[m_openFault].kind != Fault::Refusals || m_faults[m_openFault].lift >= 0)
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
    QObject::disconnect(&m_bot, nullptr, nullptr, nullptr);
    m_policy.reset();
    m_game.reset();
}

void ChaosWorld::violation(const QString &what)
{
    if (m_figures.violations.size() < 50)
        m_figures.violations << QStringLiteral("[%1 s] %2").arg(m_now / 1000).arg(what);
}

// ---- time ------------------------------------------------------------------

qint64 ChaosWorld::nextMoment() const
{
    qint64 next = m_now + kLongestJumpMs;
    if (!m_events.empty())
        next = qMin(next, m_events.begin()->first);
    if (m_scheduler.nextDue() >= 0)
        next = qMin(next, m_scheduler.nextDue());
    if (m_timer.due() >= 0)
        next = qMin(next, m_timer.due());
    return qMax(next, m_now);
}

// A logon or a join on its way: network round trips with no wait of the
// bot's own between them.
bool ChaosWorld::busy()
{
    using State = ConnectionPolicy::State;
    return m_policy->state() == State::Connecting
           || (m_policy->state() == State::Online && !m_bot.InHomeChannel() && m_policy->presence().nextTryMs() < 0);
}

// The sockets are in this process: a few turns of the event loop with
// nothing new deliver whatever was written.
void ChaosWorld::settle()
{
    QElapsedTimer waited;
    waited.start();
    int quiet = 0;
    // A stuck server reads nothing: what the bot writes waits in its socket.
    const auto inFlight = [this] {
        return (!m_silent && m_server.lines().size() < m_linesSent) || m_talksHeard < m_talksSent;
    };
    while ((quiet < 3 || inFlight()) && waited.elapsed() < 1000) {
        const quint64 before = m_activity;
        ++m_passes;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        quiet = m_activity == before ? quiet + 1 : 0;
    }
    if (inFlight() && qEnvironmentVariableIsSet("BRAINWICK_CHAOS_TRACE"))
        std::fprintf(stderr, "%9.1f settle gave up: %d lines on their way\n", m_now / 1000.0,
                     int(m_linesSent - m_server.lines().size()));
    // A real server answers a logon step at once: the clock waits for the
    // loopback one, and only one that has not answered at all sees time go.
    while (busy() && waited.elapsed() < 30) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

Figures ChaosWorld::run(qint64 endMs)
{
    m_figures.seed = m_seed;
    m_policy->connectNow();
    settle();
    for (const QString &player : std::as_const(m_players))
        scheduleChatter(player, 0);
    scheduleComings(0);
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
        m_scheduler.advance(m_now - m_scheduler.now());
        m_timer.advanceTo(m_now);
        settle();
        const QDate date = m_clock.localTime().date();
        m_midnightPending = m_midnightPending || date != lastDate;
        lastDate = date;
        if (m_midnightPending && m_openFault < 0 && m_bot.InHomeChannel()) {
            m_midnightPending = false;
            m_faults.append({Fault::Midnight, m_now, m_now, m_now, m_now});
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
    m_figures.peakTimers = qMax(m_figures.peakTimers, m_scheduler.waiting());
    m_figures.peakQueued = qMax(m_figures.peakQueued, m_channel.queued());
    m_figures.peakRoster = qMax(m_figures.peakRoster, m_game->roster().others());
    while (!m_pending.isEmpty() && m_now - m_pending.first().sent > kReplyBoundMs) {
        if (m_pending.first().owed) {
            ++m_unanswered;
            violation(QStringLiteral("no reply within 20 s to %1's %2").arg(m_pending.first().user,
                                                                            m_pending.first().command));
        }
        m_pending.removeFirst();
    }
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
    if (m_openFault >= 0 || !m_bot.InHomeChannel()) {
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
    case Fault::Restart: {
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
        at(m_now + kMinute, [this] {
            setFileSizeLimit(false);
            lift(m_faults[m_openFault]);
        });
        break;
    case Fault::ClockJump:
        m_clock.offsetMs += minutes(0, 1) ? 3600000 : -3600000;
        lift(m_faults.last());
        break;
    case Fault::Midnight:
    case Fault::Count:
        break;
    }
}

void ChaosWorld::lift(FaultRecord &fault)
{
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
        if (m_policy->state() == ConnectionPolicy::State::Waiting)
            wait = m_policy->waitLeftMs();
        else if (m_policy->presence().nextTryMs() >= 0)
            wait = m_policy->presence().nextTryMs();
        f.deadline = m_now + qMax<qint64>(0, wait) + kReturnMarginMs;
    }
    const bool home = m_bot.InHomeChannel() && m_policy->state() == ConnectionPolicy::State::Online;
    if (f.returned >= 0 && !home) {
        // Gone again before the trouble was over (a server that wakes up
        // reads what waited as a flood, say): measured from here anew.
        ++m_figures.kinds[int(f.kind)].relapses;
        f.lift = m_now;
        f.returned = -1;
        f.gameSpoke = -1;
        f.deadline = -1;
        return;
    }
    if (f.returned < 0 && home) {
        f.returned = m_now;
        KindFigures &kind = m_figures.kinds[int(f.kind)];
        kind.worstAfterLiftMs = qMax(kind.worstAfterLiftMs, f.returned - f.lift);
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
    KindFigures &kind = m_figures.kinds[int(f.kind)];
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
        // A player reports a question once, and so many a day: beyond that
        // no thanks are owed.
        if (command == QLatin1String("!report") && heard) {
            const QString day = m_clock.localTime().date().toString(Qt::ISODate);
            if (m_reported.contains(user + QLatin1Char('\n') + m_openQuestion)
                || m_reportsOfDay.value(user + QLatin1Char('\n') + day) >= PlayerReports::kPerPlayerPerDay)
                return;
            m_reported.insert(user + QLatin1Char('\n') + m_openQuestion);
            ++m_reportsOfDay[user + QLatin1Char('\n') + day];
        }
        if (!command.startsWith(QLatin1Char('!')) || m_openFault >= 0 || !m_bot.InHomeChannel())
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
        // Somebody always stays: a game nobody hears waits for a player.
        if (m_present.size() > 1) {
            QStringList present(m_present.begin(), m_present.end());
            present.sort();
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
        // What the server refused nobody heard: the order of what is left
        // has a gap.
        ++m_figures.refusedLines;
        m_leftSinceQuestion = true;
        return;
    }
    const QString &text = line.text;
    if (text.startsWith(QLatin1Char('/')))
        violation(QStringLiteral("a server command left: ") + text);
    if (text.startsWith(QStringLiteral("Question: "))) {
        const QString question = text.mid(10);
        // A question open when the bot left starts over on its return, in
        // full: whoever is there then heard nothing of it.
        // What went to a server that had stopped reading is lost with the
        // connection: after a leave, a question may have no end heard.
        if (!m_questionEnded && !m_leftSinceQuestion)
            violation(question == m_openQuestion ? QStringLiteral("a question said twice: ") + question
                                                 : QStringLiteral("a question with no end: ") + m_openQuestion);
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
        const QString user = credit.captured(1);
        const int paid = credit.captured(2).toInt();
        const int score = credit.captured(3).toInt();
        m_pointsHeard[user] += paid;
        ++m_creditsHeardBy[user];
        ++m_creditsHeard;
        // Each credit raises the score the channel heard last by its points.
        if (score != m_scoreHeard.value(user) + paid)
            violation(QStringLiteral("%1 heard +%2 on a score of %3, and now %4")
                          .arg(user)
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

void ChaosWorld::finish(Figures &out)
{
    // A run may end in the middle of a full disk; what follows is written.
    setFileSizeLimit(false);
    out.simulatedMs = m_now;
    if (m_openFault >= 0)
        ++out.kinds[int(m_faults[m_openFault].kind)].count;
    // The answers the game holds yet reach the disk, as at any stop.
    if (m_game && !m_game->statistics().flush())
        violation(QStringLiteral("stats.ini could not be written at the end"));
    for (const QString &player : std::as_const(m_players)) {
        const auto [answers, weekPoints] = storedStats(player);
        out.answersStored += answers;
        if (answers != m_creditsHeardBy.value(player) || weekPoints != m_pointsHeard.value(player))
            violation(QStringLiteral("%1 has %2 answers and %3 points of the weeks in stats.ini, and the channel "
                                     "heard %4 credits of %5 points")
                          .arg(player)
                          .arg(answers)
                          .arg(weekPoints)
                          .arg(m_creditsHeardBy.value(player))
                          .arg(m_pointsHeard.value(player)));
        const int stored = storedScore(player);
        out.pointsStored += stored;
        if (stored != m_pointsHeard.value(player) || stored != m_scoreHeard.value(player))
            violation(QStringLiteral("%1 has %2 in userscores.ini, and the channel heard %3 in credits, a score of %4")
                          .arg(player)
                          .arg(stored)
                          .arg(m_pointsHeard.value(player))
                          .arg(m_scoreHeard.value(player)));
    }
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
         "next line):\n";
    int total = 0;
    for (int k = 0; k < kFaultKinds; ++k) {
        const KindFigures &f = kinds[k];
        total += f.count;
        o << QStringLiteral("  %1 %2  out %3 s  after lift %4 s  game %5 s  gone again %6\n")
                 .arg(QString::fromLatin1(faultName(Fault(k))), -13)
                 .arg(f.count, 4)
                 .arg(f.worstOutMs / 1000.0, 7, 'f', 1)
                 .arg(f.worstAfterLiftMs / 1000.0, 7, 'f', 1)
                 .arg(f.worstGameMs / 1000.0, 5, 'f', 1)
                 .arg(f.relapses);
    }
    o << "  faults in all: " << total << "\n";
    o << "questions heard " << questions << ", credits heard " << creditsHeard << ", points heard " << pointsHeard
      << ", points stored " << pointsStored << ", answers in stats.ini " << answersStored << "\n";
    o << "replies " << replies << ", p95 wait " << replyP95Ms / 1000.0 << " s, worst " << replyWorstMs / 1000.0
      << " s, unanswered " << repliesUnanswered << "\n";
    o << "peak timers " << peakTimers << ", peak queued lines " << peakQueued << ", peak roster " << peakRoster
      << ", lines refused by the server " << refusedLines << ", reports.txt " << reportsBytes << " bytes\n";
    o << "violations: " << violations.size() << "\n";
    for (const QString &v : violations)
        o << "  " << v << "\n";
    return s;
}

} // namespace chaos
