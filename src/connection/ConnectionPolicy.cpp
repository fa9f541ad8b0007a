#include "ConnectionPolicy.h"

#include "ConnectionSettings.h"
#include "DataFiles.h"
#include "Products.h"
#include "SecretStore.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kNotConnecting = QStringLiteral("BNET: Not connecting: ");
} // namespace

ConnectionPolicy::ConnectionPolicy(CleanSlateBot &bot, const DataFiles &files, SecretStore &store,
                                   Scheduler &scheduler, Random random, QObject *parent)
    : QObject(parent),
      m_bot(bot),
      m_files(files),
      m_store(&store),
      m_scheduler(scheduler),
      m_random(std::move(random))
{
    connect(&bot, &CleanSlateBot::LoggedOn, this, &ConnectionPolicy::onLoggedOn);
    connect(&bot, &CleanSlateBot::HomeChannelEntered, this, &ConnectionPolicy::onHomeChannelEntered);
    connect(&bot, &CleanSlateBot::HomeChannelLeft, this, &ConnectionPolicy::onHomeChannelLeft);
    connect(&bot, &CleanSlateBot::LogonRefused, this, &ConnectionPolicy::onLogonRefused);
    connect(&bot, &CleanSlateBot::ServerDisconnected, this, &ConnectionPolicy::onDisconnected);
}

ConnectionPolicy::~ConnectionPolicy()
{
    cancelTimers();
}

int ConnectionPolicy::waitFor(int attempt, double r)
{
    double base = kFirstWaitMs;
    for (int i = 1; i < attempt && base < kLongestWaitMs; ++i)
        base *= 2;
    base = std::min<double>(base, kLongestWaitMs);
    const double shaken = base * (1.0 - kJitter + 2 * kJitter * std::clamp(r, 0.0, 1.0));
    return int(std::min<double>(std::lround(shaken), kLongestWaitMs));
}

void ConnectionPolicy::setPasswordPrompt(PasswordPrompt prompt, std::function<void()> close)
{
    m_prompt = std::move(prompt);
    m_closePrompt = std::move(close);
}

qint64 ConnectionPolicy::waitLeftMs() const
{
    return m_state == State::Waiting ? m_scheduler.remaining(m_wait) : -1;
}

void ConnectionPolicy::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void ConnectionPolicy::cancelTimers()
{
    for (Scheduler::Handle *h : {&m_wait, &m_settling, &m_justLoggedOn}) {
        m_scheduler.cancel(*h);
        *h = 0;
    }
}

void ConnectionPolicy::closePrompt()
{
    if (m_closePrompt)
        m_closePrompt();
}

// ---------------------------------------------------------------------------
// The operator
// ---------------------------------------------------------------------------

void ConnectionPolicy::connectNow()
{
    cancelTimers();
    m_failures = 0;
    m_wanted = true;
    attempt();
}

void ConnectionPolicy::disconnect()
{
    m_wanted = false;
    cancelTimers();
    ++m_request;
    closePrompt();
    m_ending = true;
    m_bot.Disconnect();
    m_ending = false;
    setState(State::Offline);
}

// ---------------------------------------------------------------------------
// One attempt: settings, password, the component's Connect
// ---------------------------------------------------------------------------

void ConnectionPolicy::attempt()
{
    m_wait = 0;
    const quint64 request = ++m_request;
    closePrompt();
    // Whatever runs now is replaced: its end is not a failure to retry.
    m_ending = true;
    m_bot.Disconnect();
    m_ending = false;
    if (request != m_request)
        return;
    setState(State::Connecting);

    // Mistakes in the settings fail the same way at every attempt.
    const QString client = m_files.client();
    if (!client.isEmpty() && ProductCode(client).isEmpty())
        return giveUp(QStringLiteral("the Client setting \"%1\" names no client the bot can present. "
                                     "Use one of: %2 (spelled exactly so).")
                          .arg(client, ClientNames().join(QStringLiteral(", "))));
    const QString server = m_files.server();
    if (!CleanSlateBot::ParseServer(server, nullptr, nullptr))
        return giveUp(QStringLiteral("the Server setting \"%1\" is no server address "
                                     "(a name or address, with :port when not 6112).")
                          .arg(server));

    if (m_fromFile)
        return logOn(*m_fromFile, Source::File);
    if (m_typed)
        return logOn(*m_typed, Source::Typed);
    // The store may take a while (a keyring that asks to be unlocked): the
    // program goes on meanwhile, and a later attempt or Disconnect makes
    // this answer moot.
    ReadPassword(*m_store, m_files, this, [this, request](const PasswordRead &read) {
        if (request != m_request)
            return;
        if (read.password)
            logOn(*read.password, Source::Store);
        else
            passwordMissing(read.storeError, request);
    });
}

void ConnectionPolicy::logOn(const QString &password, Source source)
{
    m_source = source;
    m_bot.setHomeChannel(m_files.homeChannel());
    m_bot.setPassword(password);
    const QString product = ProductCode(m_files.client());
    if (!product.isEmpty())
        m_bot.setProduct(product);
    m_bot.setServer(m_files.server());
    m_bot.setUsername(m_files.username());
    const ConnectionSettings settings = ConnectionSettings::load(m_files.configFile());
    for (const QString &text : settings.notes)
        emit note(text);
    m_bot.setConnectionSettings(settings);
    m_bot.Connect();
}

void ConnectionPolicy::passwordMissing(const QString &storeError, quint64 request)
{
    if (storeError.isEmpty())
        return giveUp(QStringLiteral("no password is stored. Enter it in Bot Settings, "
                                     "or start the bot with --password-file FILE."));
    if (!m_prompt)
        return giveUp(QStringLiteral("the secret store cannot be read (") + storeError
                      + QStringLiteral("). Start the bot with --password-file FILE."));
    // A desktop without a working store: ask, and keep the answer for this
    // run only.
    m_prompt(storeError, [this, request](const std::optional<QString> &typed) {
        if (request != m_request)
            return;
        if (!typed || typed->isEmpty())
            return giveUp(QStringLiteral("no password was entered."));
        m_typed = typed;
        logOn(*typed, Source::Typed);
    });
}

void ConnectionPolicy::giveUp(const QString &problemText)
{
    m_wanted = false;
    cancelTimers();
    setState(State::Offline);
    emit problem(kNotConnecting + problemText);
    emit gaveUp(problemText);
}

// ---------------------------------------------------------------------------
// What the connection reports
// ---------------------------------------------------------------------------

void ConnectionPolicy::onLoggedOn()
{
    m_scheduler.cancel(m_justLoggedOn);
    m_justLoggedOn = m_scheduler.start(kEarlyDropMs, [this] { m_justLoggedOn = 0; });
    setState(State::Online);
}

void ConnectionPolicy::onHomeChannelEntered()
{
    if (m_settling)
        return;
    m_settling = m_scheduler.start(kSettledMs, [this] {
        m_settling = 0;
        m_failures = 0;
    });
}

void ConnectionPolicy::onHomeChannelLeft()
{
    m_scheduler.cancel(m_settling);
    m_settling = 0;
}

void ConnectionPolicy::onLogonRefused(const QString &reason, CleanSlateBot::Refusal kind)
{
    if (kind == CleanSlateBot::Refusal::WrongPassword) {
        switch (m_source) {
        case Source::Typed:
            // Kept, it would be tried at every Connect of the run.
            m_typed.reset();
            emit note(QStringLiteral("BNET: The password typed for this run is forgotten; Connect asks again."));
            break;
        case Source::Store:
            emit note(QStringLiteral("BNET: Correct the stored password in Bot Settings."));
            break;
        case Source::File:
            emit note(QStringLiteral("BNET: Correct the password in the file given with --password-file."));
            break;
        case Source::None:
            break;
        }
    }
    if (m_failures > 0)
        emit note(QStringLiteral("BNET: The logon was refused; not reconnecting."));
    m_wanted = false;
    cancelTimers();
    ++m_request;
    setState(State::Offline);
    emit gaveUp(reason);
}

void ConnectionPolicy::onDisconnected()
{
    m_scheduler.cancel(m_settling);
    m_settling = 0;
    const bool early = m_justLoggedOn != 0;
    m_scheduler.cancel(m_justLoggedOn);
    m_justLoggedOn = 0;
    if (m_ending || m_state == State::Waiting)
        return;
    if (early)
        emit note(QStringLiteral("BNET: The connection ended within %1 s of the logon: another logon with the "
                                 "same account (a second copy of the bot?) is the likely cause.")
                      .arg(kEarlyDropMs / 1000));
    if (!m_wanted || !ConnectionSettings::load(m_files.configFile()).reconnect) {
        m_wanted = false;
        setState(State::Offline);
        return;
    }
    retryLater();
}

void ConnectionPolicy::retryLater()
{
    ++m_failures;
    const int attemptNumber = m_failures;
    const int ms = waitFor(attemptNumber, m_random ? m_random() : 0.5);
    m_scheduler.cancel(m_wait);
    m_wait = m_scheduler.start(ms, [this, attemptNumber] {
        m_wait = 0;
        emit note(QStringLiteral("BNET: Reconnecting (attempt %1)...").arg(attemptNumber));
        attempt();
    });
    setState(State::Waiting);
    emit note(QStringLiteral("BNET: Reconnecting in %1 s (attempt %2).")
                  .arg(double(ms) / 1000.0, 0, 'f', 1)
                  .arg(attemptNumber));
}
