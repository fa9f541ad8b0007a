#pragma once
// The account password lives in the desktop's secret store, never in
// config.ini. One entry per program directory, so two installs don't collide.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>

class DataFiles;

// What one read of the store found.
struct SecretRead
{
    std::optional<QString> secret;  // std::nullopt: none stored, or the store could not be read
    QString error;                  // why the store could not be read; empty when it simply holds none
};

class SecretStore
{
public:
    using ReadDone = std::function<void(const SecretRead &)>;
    using LateReport = std::function<void(const QString &text)>;

    virtual ~SecretStore() = default;
    // Asks for a secret without waiting for it: `done` runs exactly once,
    // at once or from the event loop later, unless `context` is destroyed
    // first. A store that does not answer in time counts as unreadable.
    virtual void read(const QString &name, QObject *context, ReadDone done) = 0;
    virtual bool write(const QString &name, const QString &secret, QString *error) = 0;
    // Where a write that answers only after write() gave up on it tells what
    // became of it; `report` runs only while `context` lives.
    virtual void setLateReport(QObject *context, LateReport report)
    {
        Q_UNUSED(context);
        Q_UNUSED(report);
    }
    // Where a store that keeps a read or a write waiting says, once, that
    // the bot waits for it; `notice` runs only while `context` lives.
    virtual void setWaitNotice(QObject *context, LateReport notice)
    {
        Q_UNUSED(context);
        Q_UNUSED(notice);
    }
};

// What a write that gave up tells: the store did not answer in time. It may
// still answer, and then the late report tells what became of the secret.
extern const QString kSecretStoreNoAnswer;

// One read of a store, which answers once, whenever it likes.
class PendingRead : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
signals:
    void finished(const SecretRead &result);
};

// One write to a store, which answers once, whenever it likes: an empty
// error when the secret is stored.
class PendingWrite : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
signals:
    void finished(const QString &error);
};

// QtKeychain: Secret Service on Linux, the native stores elsewhere. Writes
// are waited for in a bounded local event loop; reads are not. A keyring
// may first ask the operator something (create a keyring, unlock it) and
// answer long after: a write lives on past the wait until it has its answer.
class KeychainSecretStore : public SecretStore
{
public:
    // Gives up on an answer after `timeoutMs`. With `noticeMs` (0 or more),
    // a store that has not answered by then is taken to be asking the
    // operator on the desktop: the wait notice says so, once for each read
    // or write, and the bot goes on waiting for it up to `timeoutMs`.
    explicit KeychainSecretStore(int timeoutMs = 10000, int noticeMs = -1);
    void read(const QString &name, QObject *context, ReadDone done) override;
    bool write(const QString &name, const QString &secret, QString *error) override;
    void setLateReport(QObject *context, LateReport report) override;
    void setWaitNotice(QObject *context, LateReport notice) override;

protected:
    // A new write of `secret` under `name`, not started yet.
    virtual PendingWrite *newWrite(const QString &name, const QString &secret);
    // A new read of the secret under `name`, not started yet.
    virtual PendingRead *newRead(const QString &name);

private:
    // Arms the wait notice for one read or write; it stays silent once
    // `answered` is true, or `context` is gone.
    void armNotice(QObject *context, std::shared_ptr<bool> answered) const;

    int m_timeoutMs;
    int m_noticeMs;
    QPointer<QObject> m_reportContext;
    LateReport m_report;
    QPointer<QObject> m_noticeContext;
    LateReport m_notice;
};

// For tests, and a stand-in when no store is wanted. Answers reads at once,
// or, with `holdReads`, only when releaseReads() is called, so tests can act
// while a read waits.
class MemorySecretStore : public SecretStore
{
public:
    void read(const QString &name, QObject *context, ReadDone done) override;
    bool write(const QString &name, const QString &secret, QString *error) override;
    // Answers every held read from the entries as they are now; returns how
    // many were still wanted.
    int releaseReads();

    bool reachable = true;
    bool holdReads = false;
    QHash<QString, QString> entries;

private:
    struct HeldRead
    {
        QString name;
        QPointer<QObject> context;
        ReadDone done;
    };
    SecretRead answer(const QString &name) const;
    QList<HeldRead> m_held;
};

// Name of the password entry for one program directory.
QString PasswordEntryName(const QString &programDir);

// The account password as the bot finds it.
struct PasswordRead
{
    // The store's entry, else a Password key config.ini still holds. An
    // empty text or "n/a" (what saving an unset field once stored) is none.
    std::optional<QString> password;
    bool fromOldKey = false;  // taken from config.ini: still to be moved into the store
    QString storeError;       // the store could not be read, and why
};

// Reads the store, then config.ini; `done` as for SecretStore::read.
void ReadPassword(SecretStore &store, const DataFiles &files, QObject *context,
                  std::function<void(const PasswordRead &)> done);

// ReadPassword that waits for its answer, for command-line tools, which
// have no window to keep responsive.
PasswordRead ReadPasswordAndWait(SecretStore &store, const DataFiles &files);

// Into the store, then the Password key leaves config.ini. On failure
// nothing is written anywhere and `error` says why.
bool SavePassword(SecretStore &store, const DataFiles &files, const QString &password, QString *error);
