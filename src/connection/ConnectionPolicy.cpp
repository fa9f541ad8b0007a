/*
 * Decides when the bot connects, which password it uses, and what follows a refused logon or an
 * ended connection. Each attempt reads the settings anew, finds a password and hands both to the
 * connection, whose signals then lead to Online, to a timed wait before another attempt, or to
 * Offline. m_wanted tells whether a connection is still to be pursued, and m_request is raised to
 * make answers from older attempts void. Dropped connections and refused logons are counted apart,
 * each with its own waits.
 */
#include "ConnectionPolicy.h"

#include "ConnectionSettings.h"
#include "DataFiles.h"
#include "Products.h"
#include "SecretStore.h"
#include "ServerAddress.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
const QString kNotConnecting = QStringLiteral("BNET: Not connecting: ");
} // namespace

ConnectionPolicy::ConnectionPolicy(ChatConnection &bot, const DataFiles &files, SecretStore &store,
                                   Scheduler &scheduler, Random random, QObject *parent)
    : QObject(parent),
      m_bot(bot),
      m_files(files),
      m_store(&store),
      m_scheduler(scheduler),
      m_random(std::move(random)),
      m_presence(bot, scheduler)
{
    connect(&m_presence, &ChannelPresence::note, this, &ConnectionPolicy::note);
    connect(&bot, &ChatConnection::HomeChannelChanged, this, [this](const QString &channel) { m_runHome = channel; });
    connect(&bot, &ChatConnection::LoggedOn, this, &ConnectionPolicy::onLoggedOn);
    connect(&bot, &ChatConnection::HomeChannelEntered, this, &ConnectionPolicy::onHomeChannelEntered);
    connect(&bot, &ChatConnection::HomeChannelLeft, this, &ConnectionPolicy::onHomeChannelLeft);
    connect(&bot, &ChatConnection::LogonRefused, this, &ConnectionPolicy::onLogonRefused);
    connect(&bot, &ChatConnection::ServerDisconnected, this, &ConnectionPolicy::onDisconnected);
}

ConnectionPolicy::~ConnectionPolicy()
{
    cancelTimers();
}

namespace {
// Shaken by up to kJitter either way, so that many bots sent away by one
// server at once do not all knock again at the same moment.
int shaken(int ms, int longestMs, double r)
{
    const double jitter = ConnectionPolicy::kJitter;
    // r = 0 gives ms * (1 - kJitter), 0.5 gives ms itself and 1 gives ms * (1 + kJitter); values
    // outside that range are clamped. The cap comes after the shaking, so a wait already at the
    // longest can only get shorter.
    return int(std::min<double>(std::lround(ms * (1.0 - jitter + 2 * jitter * std::clamp(r, 0.0, 1.0))), longestMs));
}
} // namespace

int ConnectionPolicy::waitFor(int attempt, double r)
{
    return shaken(DoublingWaitMs(kFirstWaitMs, kLongestWaitMs, attempt), kLongestWaitMs, r);
}

int ConnectionPolicy::refusalWaitFor(int refusal, double r)
{
    return shaken(DoublingWaitMs(kFirstRefusalWaitMs, kLongestRefusalWaitMs, refusal), kLongestRefusalWaitMs, r);
}

// Tells a refusal worth waiting out from one that would come back the same. A wrong password is
// final on its first try, but temporary once the same password has logged on in this run.
ConnectionPolicy::RefusalKind ConnectionPolicy::kindOf(ChatConnection::Refusal cause, bool passwordLoggedOn)
{
    switch (cause) {
    case ChatConnection::Refusal::WrongPassword:
        return passwordLoggedOn ? RefusalKind::Temporary : RefusalKind::Final;
    case ChatConnection::Refusal::NoSuchAccount:
    case ChatConnection::Refusal::VersionOrKey:
    case ChatConnection::Refusal::KeyRefused:   // a revoked key stays revoked, whatever it did before
    case ChatConnection::Refusal::Certificate:  // never waved through
        return RefusalKind::Final;
    case ChatConnection::Refusal::KeyInUse:  // until the server lets go of the session that used it
    case ChatConnection::Refusal::KeyBusy:   // until one of the key's other connections ends
    case ChatConnection::Refusal::Other:
        break;
    }
    return RefusalKind::Temporary;
}

void ConnectionPolicy::setTypedPassword(const std::optional<QString> &password)
{
    // The run's password goes too, because attempt() prefers it and would otherwise keep using the
    // old one. Clearing m_passwordLoggedOn makes a refusal of the new password final again.
    m_typed = password;
    m_typedSource = password ? Source::Settings : Source::None;
    m_runPassword.reset();
    m_passwordLoggedOn = false;
}

void ConnectionPolicy::setPasswordPrompt(PasswordPrompt prompt, std::function<void()> close)
{
    m_prompt = std::move(prompt);
    m_closePrompt = std::move(close);
}

qint64 ConnectionPolicy::waitLeftMs() const
{
    // -1 means that no retry is pending.
    return m_state == State::Waiting ? m_scheduler.remaining(m_wait) : -1;
}

void ConnectionPolicy::setState(State state)
{
    if (m_state == state)
        return;
    // Stored before the signal, so a receiver that asks for the state gets the new one.
    m_state = state;
    emit stateChanged();
}

void ConnectionPolicy::cancelTimers()
{
    for (Scheduler::Handle *h : {&m_wait, &m_settling, &m_justLoggedOn}) {
        // The handles are zeroed as well, since other methods take a nonzero m_settling or
        // m_justLoggedOn to mean that the timer is still running.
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
    // A Connect by the operator starts a new run: short waits again, the home channel from the
    // settings, and a password read afresh, so one corrected in the store is picked up. A typed
    // password stays in m_typed.
    cancelTimers();
    m_failures = 0;
    m_refusals = 0;
    m_runPassword.reset();
    m_passwordLoggedOn = false;
    m_runHome.reset();
    m_presence.reset();
    m_wanted = true;
    attempt();
}

void ConnectionPolicy::disconnect()
{
    m_wanted = false;
    cancelTimers();
    // Makes a store read or a password prompt still under way moot: its callback compares the
    // number it was given with this one.
    ++m_request;
    closePrompt();
    // While this is set, onDisconnected only clears its timers, so a hang-up asked for here
    // neither plans a retry nor prints a note.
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
    // This attempt's number. The store and prompt callbacks carry it and do nothing once a newer
    // attempt, a Disconnect or a refusal has raised the counter.
    const quint64 request = ++m_request;
    closePrompt();
    // Whatever runs now is replaced: its end is not a failure to retry.
    m_ending = true;
    m_bot.Disconnect();
    m_ending = false;
    // A receiver of the disconnect may itself have called connectNow or disconnect; the later
    // decision stands and this attempt ends here.
    if (request != m_request)
        return;
    setState(State::Connecting);

    // Mistakes in the settings fail the same way at every attempt.
    const QString client = m_files.client();
    // An empty Client setting is allowed; logOn then leaves the connection's product untouched.
    if (!client.isEmpty() && ProductCode(client).isEmpty())
        return giveUp(QStringLiteral("the Client setting \"%1\" names no client the bot can present. "
                                     "Use one of: %2 (spelled exactly so).")
                          .arg(client, ClientNames().join(QStringLiteral(", "))));
    const QString server = m_files.server();
    if (!NamesAServer(server))
        return giveUp(QStringLiteral("the Server setting \"%1\" is no server address. Write a name or address, "
                                     "with :port when not 6112, as Server in [BotSettings] of config.ini or in "
                                     "Bot Settings.")
                          .arg(server));
    if (IsChatApiUrl(server)
        && KeyWouldTravelInTheClear(ChatApiUrl(server), ConnectionSettings::load(m_files.configFile()).allowPlainChatApi))
        return giveUp(QStringLiteral("the Server setting \"%1\" would send the API key unencrypted to another "
                                     "machine. Use wss://, or set AllowPlainChatApi=yes in [Connection] of "
                                     "config.ini.")
                          .arg(server));

    forgetRunPasswordIfStranger(server);
    // The order of the sources: the password already used in this run, the password file, a typed
    // one, and last the store. The run's password goes out under its first source, so that
    // wrongPassword still forgets or names the right place.
    if (m_runPassword)
        return logOn(*m_runPassword, m_source);
    if (m_fromFile)
        return logOn(*m_fromFile, Source::File);
    if (m_typed)
        return logOn(*m_typed, m_typedSource);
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


// The settings are read anew at every attempt. A password kept from an
// account or server the operator has since left would be sent to the new
// one, and its "wrong password" taken for passing trouble because it once
// logged on elsewhere.
void ConnectionPolicy::forgetRunPasswordIfStranger(const QString &server)
{
    if (!m_runPassword)
        return;
    // Account names are the same in any letter case.
    if (m_files.username().compare(m_runAccount, Qt::CaseInsensitive) == 0 && SameServer(server, m_runServer))
        return;
    // Both go together: the flag speaks only for the password it was earned with.
    m_runPassword.reset();
    m_passwordLoggedOn = false;
    emit note(QStringLiteral("BNET: The account or server is no longer the one the password of this run was used "
                             "with; the password is read anew."));
}

void ConnectionPolicy::logOn(const QString &password, Source source)
{
    // A key is a token: blanks around it are a copying slip, and none left
    // would be refused by the service after a round trip.
    if (IsChatApiUrl(m_files.server()) && password.trimmed().isEmpty())
        return giveUp(QStringLiteral("the API key is empty. Enter the key the channel's owner got with "
                                     "/register-bot in Bot Settings, or start the bot with --password-file FILE."));
    // Noted before connecting: wrongPassword needs the source, and the next attempt compares
    // account and server with these to see whether the password may be used again.
    m_source = source;
    m_runPassword = password;
    m_runAccount = m_files.username();
    m_runServer = m_files.server();
    // A home channel changed during the run wins over the configured one, so a reconnect returns
    // to where the bot was; connectNow drops it.
    m_bot.setHomeChannel(m_runHome.value_or(m_files.homeChannel()));
    m_bot.setPassword(password);
    const QString product = ProductCode(m_files.client());
    if (!product.isEmpty())
        m_bot.setProduct(product);
    m_bot.setServer(m_runServer);
    m_bot.setUsername(m_runAccount);
    const ConnectionSettings settings = ConnectionSettings::load(m_files.configFile());
    for (const QString &text : settings.notes)
        emit note(text);
    // Everything must be set before Connect, which picks its client and logs on with what it has
    // been given.
    m_bot.setConnectionSettings(settings);
    m_bot.Connect();
}

void ConnectionPolicy::passwordMissing(const QString &storeError, quint64 request)
{
    // No error text means the store was read and holds no password, which a prompt is not used
    // for. With an error the store could not be read, and the operator is asked if a prompt was
    // set.
    if (storeError.isEmpty())
        return giveUp(QStringLiteral("no password is stored. Enter it in Bot Settings, "
                                     "or start the bot with --password-file FILE."));
    if (!m_prompt)
        return giveUp(storeError + QStringLiteral(" Start the bot with --password-file FILE."));
    // A desktop without a working store: ask, and keep the answer for this
    // run only.
    m_prompt(storeError, [this, request](const std::optional<QString> &typed) {
        if (request != m_request)
            return;
        if (!typed || typed->isEmpty())
            return giveUp(QStringLiteral("no password was entered."));
        // Kept beyond this attempt, so a later Connect uses it without asking again, until a
        // refusal shows it to be wrong.
        m_typed = typed;
        m_typedSource = Source::Prompt;
        logOn(*typed, Source::Prompt);
    });
}

void ConnectionPolicy::giveUp(const QString &problemText)
{
    // State and timers are settled before the signals, so a receiver that calls connectNow at once
    // does not have its new attempt undone by the lines here.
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
    // From now on a "wrong password" answer counts as passing trouble. Only the refusals are
    // forgotten here; m_failures stays, so a server that drops the bot soon after each logon still
    // meets growing waits.
    m_passwordLoggedOn = true;
    m_refusals = 0;
    m_scheduler.cancel(m_justLoggedOn);
    // The running timer is itself the flag: onDisconnected calls the end early while the handle is
    // nonzero, and it becomes zero after kEarlyDropMs.
    m_justLoggedOn = m_scheduler.start(kEarlyDropMs, [this] { m_justLoggedOn = 0; });
    setState(State::Online);
}

void ConnectionPolicy::onHomeChannelEntered()
{
    // A second entry does not restart the count. Failures are forgotten only after kSettledMs in
    // the home channel without leaving it or losing the connection.
    if (m_settling)
        return;
    m_settling = m_scheduler.start(kSettledMs, [this] {
        m_settling = 0;
        m_failures = 0;
    });
}

void ConnectionPolicy::onHomeChannelLeft()
{
    // Leaving throws away the time gathered so far; the next entry starts a full kSettledMs again.
    m_scheduler.cancel(m_settling);
    m_settling = 0;
}

void ConnectionPolicy::onLogonRefused(const QString &reason, ChatConnection::Refusal cause)
{
    const bool loggedOnBefore = m_passwordLoggedOn;
    // A temporary refusal keeps the password and plans another logon; a final one falls through,
    // ends the run and goes Offline.
    if (kindOf(cause, loggedOnBefore) == RefusalKind::Temporary) {
        if (cause == ChatConnection::Refusal::WrongPassword)
            emit note(QStringLiteral("BNET: The server calls the password wrong, but it logged on earlier in this "
                                     "run: taken as the server's passing trouble."));
        return retryAfterRefusal(reason);
    }
    if (cause == ChatConnection::Refusal::WrongPassword)
        wrongPassword();
    // Said only when the bot had been retrying by itself; after a first attempt, gaveUp with its
    // reason is enough.
    if (m_failures > 0 || m_refusals > 0)
        emit note(QStringLiteral("BNET: The logon was refused; not reconnecting."));
    // Cleared before the connection's end is reported, so that onDisconnected finds nothing wanted
    // and plans no retry.
    m_wanted = false;
    cancelTimers();
    ++m_request;
    setState(State::Offline);
    emit gaveUp(reason);
}

// What the operator reads says what the next Connect will do.
void ConnectionPolicy::wrongPassword()
{
    const Source source = m_source;
    // Done for every source, or the next automatic attempt would prefer the refused password over
    // a corrected one.
    m_runPassword.reset();
    m_passwordLoggedOn = false;
    switch (source) {
    case Source::Prompt:
        // Kept, it would be tried at every Connect of the run.
        m_typed.reset();
        m_typedSource = Source::None;
        emit note(QStringLiteral("BNET: The password typed for this run is wrong and forgotten; the next Connect "
                                 "tries the secret store, and asks again when it cannot be read."));
        break;
    case Source::Settings:
        m_typed.reset();
        m_typedSource = Source::None;
        emit note(QStringLiteral("BNET: The password entered in Bot Settings is wrong and forgotten; enter the "
                                 "right one in Bot Settings, then Connect."));
        break;
    // Nothing more to forget: the next Connect reads the store again.
    case Source::Store:
        emit note(QStringLiteral("BNET: The stored password is wrong; correct it in Bot Settings, then Connect."));
        break;
    // m_fromFile is kept, so another Connect would send the same password again; hence the note
    // asks for a restart.
    case Source::File:
        emit note(QStringLiteral("BNET: The password in %1 is wrong; correct that file and start the bot again.")
                      .arg(m_fromFileName));
        break;
    case Source::None:
        break;
    }
}

void ConnectionPolicy::retryAfterRefusal(const QString &reason)
{
    ++m_request;
    // The file is read at each refusal, so a Reconnect setting changed while the bot runs counts
    // from the next one.
    if (!m_wanted || !ConnectionSettings::load(m_files.configFile()).reconnect) {
        cancelTimers();
        setState(State::Offline);
        // Tells of the stop only if a connection was still wanted; when the operator has already
        // ended it, the bot goes Offline without a word.
        if (std::exchange(m_wanted, false)) {
            emit note(QStringLiteral("BNET: Not trying again: Reconnect=no in [Connection] of config.ini."));
            emit stoppedAfterDrop(reason);
        }
        return;
    }
    ++m_refusals;
    const int attemptNumber = m_refusals;
    // Without a random source 0.5 is used, which leaves the wait unshaken.
    const int ms = refusalWaitFor(attemptNumber, m_random ? m_random() : 0.5);
    cancelTimers();
    m_wait = m_scheduler.start(ms, [this] {
        m_wait = 0;
        emit note(QStringLiteral("BNET: Logging on again..."));
        attempt();
    });
    // Before the component hangs up, so that its end is no drop of its own.
    setState(State::Waiting);
    emit note(QStringLiteral("BNET: The server refused the logon for now; trying again in %1.").arg(WaitText(ms)));
}

void ConnectionPolicy::onDisconnected()
{
    m_scheduler.cancel(m_settling);
    m_settling = 0;
    // Must be read before the handle is cleared just below.
    const bool early = m_justLoggedOn != 0;
    m_scheduler.cancel(m_justLoggedOn);
    m_justLoggedOn = 0;
    // Either the policy closed the connection itself, or a refusal has already planned the next
    // logon; a retry here would replace that wait and count a failure too many.
    if (m_ending || m_state == State::Waiting)
        return;
    if (early)
        emit note(QStringLiteral("BNET: The connection ended within %1 s of the logon: another logon with the "
                                 "same account (a second copy of the bot?) is the likely cause.")
                      .arg(kEarlyDropMs / 1000));
    // Reached, for example, when the server hangs up after a final refusal.
    if (!m_wanted)
        return setState(State::Offline);
    if (!ConnectionSettings::load(m_files.configFile()).reconnect) {
        m_wanted = false;
        setState(State::Offline);
        emit note(QStringLiteral("BNET: Not reconnecting: Reconnect=no in [Connection] of config.ini."));
        emit stoppedAfterDrop(QStringLiteral("the connection ended and Reconnect=no in [Connection] of config.ini "
                                             "says not to reconnect."));
        return;
    }
    retryLater();
}

void ConnectionPolicy::retryLater()
{
    ++m_failures;
    // Copied so that the note printed when the timer fires names the same attempt as the one
    // announced now.
    const int attemptNumber = m_failures;
    const int ms = waitFor(attemptNumber, m_random ? m_random() : 0.5);
    // No two waits may run at once, or each would start an attempt of its own.
    m_scheduler.cancel(m_wait);
    m_wait = m_scheduler.start(ms, [this, attemptNumber] {
        // The timer has fired, so its handle no longer names anything to cancel.
        m_wait = 0;
        emit note(QStringLiteral("BNET: Reconnecting (attempt %1)...").arg(attemptNumber));
        attempt();
    });
    setState(State::Waiting);
    // Shown in seconds with one decimal: a wait of 4730 ms reads as 4.7 s.
    emit note(QStringLiteral("BNET: Reconnecting in %1 s (attempt %2).")
                  .arg(double(ms) / 1000.0, 0, 'f', 1)
                  .arg(attemptNumber));
}
