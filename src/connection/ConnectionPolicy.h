#pragma once
// What the bot does about its connection, for the window and a headless run
// alike: the connect routine (settings and password handed to the
// component), which failures are worth another attempt and how long to wait
// before it, and which ones end the trying for good.
//
// Once the operator has asked for a connection (Connect, --connect), every
// attempt that fails or drops is tried again: first after 5 s, then after
// waits that double up to 5 min, each shaken by up to 20 % so that many bots
// dropped by one server restart do not all knock at the same moment. The
// waits grow until the bot has stayed a whole minute in its home channel, so
// a server that drops it right after each logon (another copy logged on
// with the same account, say) is not hammered. A refusal is final: a wrong
// password, an unknown account or client, or no password at all would fail
// the same way again, and a server may count failed logons against the
// account.
#include "CleanSlateBot.h"
#include "Scheduler.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class DataFiles;
class SecretStore;

class ConnectionPolicy : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFirstWaitMs = 5000;
    static constexpr int kLongestWaitMs = 5 * 60 * 1000;
    static constexpr double kJitter = 0.2;
    // So long in the home channel, and the next drop is a new trouble rather
    // than the same one again.
    static constexpr int kSettledMs = 60000;
    // A connection that ends this soon after its logon was most likely ended
    // by another logon with the same account.
    static constexpr int kEarlyDropMs = 10000;

    enum class State {
        Offline,     // not connected, and not about to be
        Connecting,  // an attempt runs (password read, connection, logon)
        Waiting,     // before the next attempt; waitLeftMs() tells how long
        Online,      // logged on
    };

    using Random = std::function<double()>;  // uniform, 0 <= r < 1
    // Asks the operator for a password for this run; `answer` gets nothing
    // when the question was turned down.
    using Answer = std::function<void(const std::optional<QString> &password)>;
    using PasswordPrompt = std::function<void(const QString &why, Answer answer)>;

    ConnectionPolicy(CleanSlateBot &bot, const DataFiles &files, SecretStore &store, Scheduler &scheduler,
                     Random random, QObject *parent = nullptr);
    ~ConnectionPolicy() override;

    void setSecretStore(SecretStore &store) { m_store = &store; }
    // Where the password comes from, first found first: a password file named
    // at start, one typed for this run, the secret store (or an old Password
    // key of config.ini).
    void setPasswordFromFile(const QString &password) { m_fromFile = password; }
    void setTypedPassword(const std::optional<QString> &password) { m_typed = password; }
    // On a desktop the operator can be asked when the store cannot be read;
    // `close` takes back a question that no longer matters. Without a prompt
    // (headless), an unreadable store is final.
    void setPasswordPrompt(PasswordPrompt prompt, std::function<void()> close);

    // The operator's Connect (the menu, --connect): starts afresh, and keeps
    // trying until logged on.
    void connectNow();
    // The operator's Disconnect, Exit, or a signal: no further attempt.
    void disconnect();

    State state() const { return m_state; }
    // Until the next attempt, while Waiting; -1 otherwise.
    qint64 waitLeftMs() const;
    // Failed or dropped attempts since the bot last settled in its channel.
    int failures() const { return m_failures; }

    // The wait before attempt `attempt` (from 1), for a draw `r` in [0, 1).
    static int waitFor(int attempt, double r);

signals:
    // Progress for the operator's log (orange): waits, attempts, causes.
    void note(const QString &text);
    // What keeps the bot offline (red), always followed by gaveUp.
    void problem(const QString &text);
    // Trying again cannot help: the logon was refused, the settings name no
    // known client or server, or there is no usable password.
    void gaveUp(const QString &reason);
    void stateChanged();

private:
    enum class Source { None, File, Typed, Store };

    void attempt();
    void logOn(const QString &password, Source source);
    void passwordMissing(const QString &storeError, quint64 request);
    void giveUp(const QString &problemText);
    void retryLater();
    void setState(State state);
    void cancelTimers();
    void closePrompt();

    void onLoggedOn();
    void onHomeChannelEntered();
    void onHomeChannelLeft();
    void onLogonRefused(const QString &reason, CleanSlateBot::Refusal kind);
    void onDisconnected();

    CleanSlateBot &m_bot;
    const DataFiles &m_files;
    SecretStore *m_store;
    Scheduler &m_scheduler;
    Random m_random;
    PasswordPrompt m_prompt;
    std::function<void()> m_closePrompt;

    std::optional<QString> m_fromFile;
    std::optional<QString> m_typed;
    Source m_source = Source::None;

    State m_state = State::Offline;
    // The operator wants the bot online: failures are tried again.
    bool m_wanted = false;
    // The connection now ending was refused, or is being replaced by a new
    // attempt: its end is no failure of its own.
    bool m_ending = false;
    int m_failures = 0;
    // Each attempt and Disconnect counts one up: a password read or prompt
    // that answers for an earlier one is ignored.
    quint64 m_request = 0;
    Scheduler::Handle m_wait = 0;
    Scheduler::Handle m_settling = 0;
    Scheduler::Handle m_justLoggedOn = 0;
};
