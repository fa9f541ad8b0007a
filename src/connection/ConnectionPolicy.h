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
// with the same account, say) is not hammered.
//
// Refusals come in two kinds. Final ones would fail the same way again (a
// wrong password, an unknown account, client or server, no password at all,
// a refused version or key check), and a server may count failed logons
// against the account: they end the trying. Every other refusal passes (the
// account or the CD key still logged on elsewhere, as by a session of the
// bot's own that the server has not yet noticed is gone; an account locked
// for a while, the server full): it is tried again after long waits, 1 min
// doubling to 30 min.
//
// The password an attempt used is kept for the attempts that follow it, so
// a reconnect in the night never waits on a slow secret store; the store is
// read again at the operator's next Connect, or once the account or the
// server is no longer the one it was used with. While online,
// ChannelPresence keeps the bot in its home channel.
#include "ChannelPresence.h"
#include "ChatConnection.h"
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
    static constexpr int kFirstRefusalWaitMs = 60000;
    static constexpr int kLongestRefusalWaitMs = 30 * 60000;

    enum class RefusalKind { Final, Temporary };
    // Whether trying again can help. A "wrong password" for a password that
    // has logged on in this run is the server's passing trouble (PvPGN says
    // so for a stale server token too), not the password's.
    static RefusalKind kindOf(ChatConnection::Refusal cause, bool passwordLoggedOn);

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

    ConnectionPolicy(ChatConnection &bot, const DataFiles &files, SecretStore &store, Scheduler &scheduler,
                     Random random, QObject *parent = nullptr);
    ~ConnectionPolicy() override;

    void setSecretStore(SecretStore &store) { m_store = &store; }
    // Where the password comes from, first found first: a password file named
    // at start, one typed for this run, the secret store (or an old Password
    // key of config.ini).
    // `file` is the one the operator should correct when the password is
    // wrong: the password file, or the file it was copied from.
    void setPasswordFromFile(const QString &password, const QString &file)
    {
        m_fromFile = password;
        m_fromFileName = file;
    }
    // A password entered in Bot Settings that the store could not keep, or
    // none once the store took one. Either way the run's password is read
    // anew at the next attempt.
    void setTypedPassword(const std::optional<QString> &password);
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
    const ChannelPresence &presence() const { return m_presence; }

    // The wait before attempt `attempt` (from 1), for a draw `r` in [0, 1).
    static int waitFor(int attempt, double r);
    // The wait after passing refusal number `refusal` (from 1).
    static int refusalWaitFor(int refusal, double r);

signals:
    // Progress for the operator's log (orange): waits, attempts, causes.
    void note(const QString &text);
    // What keeps the bot offline (red), always followed by gaveUp.
    void problem(const QString &text);
    // Trying again cannot help: the logon was refused, the settings name no
    // known client or server, or there is no usable password.
    void gaveUp(const QString &reason);
    // The connection dropped (or an attempt failed) and Reconnect=no says
    // not to try again.
    void stoppedAfterDrop(const QString &reason);
    void stateChanged();

private:
    // Where the password in use came from: the file named at start, the
    // prompt, Bot Settings (entered but not stored), the secret store.
    enum class Source { None, File, Prompt, Settings, Store };

    void attempt();
    void forgetRunPasswordIfStranger(const QString &server);
    void logOn(const QString &password, Source source);
    void passwordMissing(const QString &storeError, quint64 request);
    void giveUp(const QString &problemText);
    void retryLater();
    void retryAfterRefusal(const QString &reason);
    void wrongPassword();
    void setState(State state);
    void cancelTimers();
    void closePrompt();

    void onLoggedOn();
    void onHomeChannelEntered();
    void onHomeChannelLeft();
    void onLogonRefused(const QString &reason, ChatConnection::Refusal kind);
    void onDisconnected();

    ChatConnection &m_bot;
    const DataFiles &m_files;
    SecretStore *m_store;
    Scheduler &m_scheduler;
    Random m_random;
    PasswordPrompt m_prompt;
    std::function<void()> m_closePrompt;

    std::optional<QString> m_fromFile;
    QString m_fromFileName;
    std::optional<QString> m_typed;
    Source m_typedSource = Source::None;
    // The password of this Connect's attempts, once one had it, the account
    // and server it was used with; whether it has logged on.
    std::optional<QString> m_runPassword;
    QString m_runAccount;
    QString m_runServer;
    Source m_source = Source::None;
    bool m_passwordLoggedOn = false;
    // The home channel of this Connect, once a move of the bot's own has
    // changed it; config.ini's until then.
    std::optional<QString> m_runHome;
    ChannelPresence m_presence;

    State m_state = State::Offline;
    // The operator wants the bot online: failures are tried again.
    bool m_wanted = false;
    // The connection now ending was refused, or is being replaced by a new
    // attempt: its end is no failure of its own.
    bool m_ending = false;
    int m_failures = 0;
    int m_refusals = 0;  // passing refusals since the last logon
    // Each attempt and Disconnect counts one up: a password read or prompt
    // that answers for an earlier one is ignored.
    quint64 m_request = 0;
    Scheduler::Handle m_wait = 0;
    Scheduler::Handle m_settling = 0;
    Scheduler::Handle m_justLoggedOn = 0;
};
