/*
 * Reads and writes named secrets through QtKeychain or an in-memory table, and builds the
 * program's password handling on top. Keychain jobs answer through a signal, so a read or write
 * races its job against a time limit, with a second timer for the notice that the store may be
 * waiting on the user. A read hands its result to a callback, while a write blocks in a local
 * event loop until the answer or the limit comes. The password functions key the entry by program
 * directory, fall back to the old stored value when reading, and remove that value after a
 * successful write.
 */
#include "SecretStore.h"
#include "DataFiles.h"
#include "modINI.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>
#include <optional>
#include <utility>

const QString kSecretStoreNoAnswer = QStringLiteral("The secret store did not answer in time.");

namespace {
const QString kService = QStringLiteral("Brainwick");

// The keychain's own words ("The given address is empty") name neither the
// store nor what failed: one sentence that does.
QString unreadable(QString why)
{
    // Full stops at the end are cut before one is added, so "Access denied." and "Access denied"
    // both come out with a single stop. A text of nothing but blanks, or nothing but stops, ends
    // up empty and becomes "unknown error".
    why = why.trimmed();
    while (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    return QStringLiteral("The secret store cannot be read: ") + (why.isEmpty() ? QStringLiteral("unknown error") : why)
           + QLatin1Char('.');
}

const QString &kNoAnswer = kSecretStoreNoAnswer;
const QString kWaiting = QStringLiteral("Waiting for the secret store: it may be asking on the desktop to unlock "
                                        "or create a keyring. Answer it there.");

// Never let QtKeychain fall back to a plain-text settings file.
void prepare(QKeychain::Job &job, const QString &name)
{
    job.setInsecureFallback(false);
    job.setKey(name);
}
} // namespace

KeychainSecretStore::KeychainSecretStore(int timeoutMs, int noticeMs) : m_timeoutMs(timeoutMs), m_noticeMs(noticeMs) {}

namespace {
// The keychain's own read job, behind the interface the store waits on. It
// outlives a reader that goes away while the store thinks, and deletes
// itself once it has its answer, or goes with the application.
class KeychainRead : public PendingRead
{
public:
    explicit KeychainRead(const QString &name) : m_job(new QKeychain::ReadPasswordJob(kService, this))
    {
        m_job->setAutoDelete(false);
        prepare(*m_job, name);
        connect(m_job, &QKeychain::Job::finished, this, [this] {
            SecretRead result;
            // Three outcomes: a secret, an error, or neither. A missing entry is the last one, so
            // a caller can tell "nothing stored yet" from a store that failed.
            if (m_job->error() == QKeychain::NoError)
                result.secret = m_job->textData();
            else if (m_job->error() != QKeychain::EntryNotFound)
                result.error = unreadable(m_job->errorString());
            emit finished(result);
        });
    }
    void start() override { m_job->start(); }

private:
    QKeychain::ReadPasswordJob *m_job;
};
} // namespace

PendingRead *KeychainSecretStore::newRead(const QString &name)
{
    return new KeychainRead(name);
}

void KeychainSecretStore::armNotice(QObject *context, std::shared_ptr<bool> answered) const
{
    // A negative delay turns the notice off, as does having no callback or no living context for
    // it.
    if (m_noticeMs < 0 || !m_notice || !m_noticeContext)
        return;
    // The timer belongs to the caller's context, so the notice is dropped when that goes away. The
    // shared flag is looked at when the timer fires, which keeps an operation answered in the
    // meantime quiet.
    QObject *owner = context ? context : m_noticeContext.data();
    QTimer::singleShot(m_noticeMs, owner, [answered, notice = m_notice, where = m_noticeContext] {
        if (!*answered && where)
            notice(kWaiting);
    });
}

void KeychainSecretStore::read(const QString &name, QObject *context, ReadDone done)
{
    PendingRead *job = newRead(name);
    job->setParent(QCoreApplication::instance());

    // The answer and the time limit race; whichever comes first is the one.
    auto answered = std::make_shared<bool>(false);
    // Both copies of this lambda, one for the signal and one for the timer, share the flag through
    // the pointer. The second to arrive returns early, so `done` runs at most once.
    auto answer = [answered, done = std::move(done)](const SecretRead &result) {
        if (*answered)
            return;
        *answered = true;
        done(result);
    };
    // Tied to `context`: once that is destroyed, neither the answer nor the time limit calls
    // `done`.
    QObject::connect(job, &PendingRead::finished, context, answer);
    // Tied to the job itself, so it is cleaned up after its answer even when the reader is gone or
    // the time limit came first.
    QObject::connect(job, &PendingRead::finished, job, &QObject::deleteLater);
    QTimer::singleShot(m_timeoutMs, context, [answer] { answer(SecretRead{std::nullopt, kNoAnswer}); });
    armNotice(context, answered);
    job->start();
}

namespace {
// The keychain's own write job, behind the interface the store waits on.
class KeychainWrite : public PendingWrite
{
public:
    KeychainWrite(const QString &name, const QString &secret) : m_job(kService, this)
    {
        // The job is a member and not a heap object of its own, so it must not delete itself when
        // finished; it goes with this wrapper.
        m_job.setAutoDelete(false);
        prepare(m_job, name);
        m_job.setTextData(secret);
        connect(&m_job, &QKeychain::Job::finished, this, [this] {
            // An empty string stands for success; write() below relies on that.
            emit finished(m_job.error() == QKeychain::NoError ? QString() : m_job.errorString());
        });
    }
    void start() override { m_job.start(); }

private:
    QKeychain::WritePasswordJob m_job;
};
} // namespace

PendingWrite *KeychainSecretStore::newWrite(const QString &name, const QString &secret)
{
    return new KeychainWrite(name, secret);
}

void KeychainSecretStore::setLateReport(QObject *context, LateReport report)
{
    m_reportContext = context;
    m_report = std::move(report);
}

void KeychainSecretStore::setWaitNotice(QObject *context, LateReport notice)
{
    m_noticeContext = context;
    m_notice = std::move(notice);
}

bool KeychainSecretStore::write(const QString &name, const QString &secret, QString *error)
{
    // Owned by the application, not by this call: the store may answer
    // after the wait below is over, and must find the job still there.
    PendingWrite *job = newWrite(name, secret);
    job->setParent(QCoreApplication::instance());

    QEventLoop loop;
    auto answer = std::make_shared<std::optional<QString>>();
    auto answered = std::make_shared<bool>(false);
    QObject::connect(job, &PendingWrite::finished, &loop, [answer, answered, &loop](const QString &why) {
        *answer = why;
        *answered = true;
        loop.quit();
    });
    QTimer::singleShot(m_timeoutMs, &loop, &QEventLoop::quit);
    armNotice(&loop, answered);
    job->start();
    // The job may answer from within start(). The quit() would then come before exec() and have no
    // effect, so the loop is entered only while there is no answer.
    if (!*answer)
        loop.exec();
    if (!*answer) {
        // Given up on, not gone: what the store says later is still told.
        QObject *context = m_reportContext ? m_reportContext.data() : job;
        // The first connection ends with the local loop when this function returns, so a late
        // answer needs one of its own. The callback is copied here; one set afterwards does not
        // change what this job reports to.
        QObject::connect(job, &PendingWrite::finished, context, [report = m_report](const QString &why) {
            if (report)
                report(why.isEmpty() ? QStringLiteral("The secret store answered late: the password is stored now.")
                                     : QStringLiteral("The secret store answered late: the password was not "
                                                      "stored (") + why + QStringLiteral(")."));
        });
        QObject::connect(job, &PendingWrite::finished, job, &QObject::deleteLater);
        if (error)
            *error = kNoAnswer;
        return false;
    }
    job->deleteLater();
    // The outer optional says whether an answer came, the string in it what went wrong: empty
    // means stored.
    if (!answer->value().isEmpty()) {
        if (error)
            *error = answer->value();
        return false;
    }
    return true;
}

SecretRead MemorySecretStore::answer(const QString &name) const
{
    if (!reachable)
        return {std::nullopt, QStringLiteral("The secret store cannot be reached.")};
    const auto it = entries.constFind(name);
    if (it == entries.constEnd())
        return {};
    return {*it, QString()};
}

void MemorySecretStore::read(const QString &name, QObject *context, ReadDone done)
{
    if (holdReads)
        m_held.append({name, context, std::move(done)});
    else
        done(answer(name));
}

int MemorySecretStore::releaseReads()
{
    // The list is emptied before any callback runs, so a callback that asks for another read adds
    // to a fresh list and not to the one being walked.
    const QList<HeldRead> held = std::exchange(m_held, {});
    int answered = 0;
    for (const HeldRead &r : held) {
        // A read without a context any more is dropped and not counted: three held reads, one of
        // them orphaned, return 2.
        if (!r.context)
            continue;
        // Looked up now, not when the read was asked for, so changes to the entries or to
        // `reachable` made while it was held show in the answer.
        r.done(answer(r.name));
        ++answered;
    }
    return answered;
}

bool MemorySecretStore::write(const QString &name, const QString &secret, QString *error)
{
    if (!reachable) {
        if (error)
            *error = QStringLiteral("The secret store cannot be reached.");
        return false;
    }
    entries.insert(name, secret);
    return true;
}

QString PasswordEntryName(const QString &programDir)
{
    // Keyed by the program directory, so two installs keep two passwords.
    const QString canonical = QDir(programDir).canonicalPath();
    // canonicalPath() is empty for a directory that does not exist; the cleaned path then serves
    // as the key. For one that exists, symbolic links are resolved, so different paths to it share
    // one entry.
    const QString dir = canonical.isEmpty() ? QDir::cleanPath(programDir) : canonical;
    return QStringLiteral("password:") + dir;
}

void ReadPassword(SecretStore &store, const DataFiles &files, QObject *context,
                  std::function<void(const PasswordRead &)> done)
{
    // An empty password and the text "n/a" both count as no password.
    auto usable = [](const std::optional<QString> &p) {
        return p && !p->isEmpty() && *p != QLatin1String("n/a");
    };
    // `files` is captured by copy because the answer may come after this function has returned.
    store.read(PasswordEntryName(files.programDir()), context,
               [files, usable, done = std::move(done)](const SecretRead &stored) {
                   PasswordRead result;
                   // Kept even when the old value supplies the password, so the caller can still
                   // tell that the store failed.
                   result.storeError = stored.error;
                   if (usable(stored.secret)) {
                       result.password = stored.secret;
                   } else if (const auto old = files.legacyPassword(); usable(old)) {
                       result.password = old;
                       result.fromOldKey = true;
                   }
                   done(result);
               });
}

PasswordRead ReadPasswordAndWait(SecretStore &store, const DataFiles &files)
{
    QEventLoop loop;
    std::optional<PasswordRead> result;
    ReadPassword(store, files, &loop, [&](const PasswordRead &r) {
        result = r;
        loop.quit();
    });
    // A store may answer inside the call, as the in-memory one does when it is not holding reads;
    // entering the loop then would wait for a quit() that has already happened.
    if (!result)
        loop.exec();
    return result.value_or(PasswordRead{std::nullopt, false, kNoAnswer});
}

bool SavePassword(SecretStore &store, const DataFiles &files, const QString &password, QString *error)
{
    QString why;
    // Stored first, removed second: if the write fails, the old entry is still there for
    // ReadPassword to fall back on.
    if (!store.write(PasswordEntryName(files.programDir()), password, &why)) {
        if (error)
            *error = QStringLiteral("The password could not be saved in the secret store: ")
                     + (why.isEmpty() ? QStringLiteral("unknown error") : why);
        return false;
    }
    // False here does not mean the password is lost. It is in the store already, and ReadPassword
    // prefers that one to the old entry left behind.
    if (!modINI::removeKey(QStringLiteral("BotSettings"), QStringLiteral("Password"), files.configFile())) {
        if (error)
            *error = QStringLiteral("The password was saved in the secret store, but the old "
                                    "Password entry could not be removed from config.ini.");
        return false;
    }
    return true;
}
