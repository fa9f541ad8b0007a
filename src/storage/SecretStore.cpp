#include "SecretStore.h"
#include "DataFiles.h"
#include "modINI.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {
const QString kService = QStringLiteral("Brainwick");

// Runs a keychain job to its end, but never longer than `timeoutMs`: a
// store that does not answer must not hang the window.
bool runJob(QKeychain::Job &job, int timeoutMs, QString *error)
{
    job.setAutoDelete(false);
    // Never let QtKeychain fall back to a plain-text settings file.
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job.start();
    if (!finished)
        loop.exec();
    if (!finished) {
        if (error)
            *error = QStringLiteral("The secret store did not answer in time.");
        return false;
    }
    return true;
}
} // namespace

KeychainSecretStore::KeychainSecretStore(int timeoutMs) : m_timeoutMs(timeoutMs) {}

std::optional<QString> KeychainSecretStore::read(const QString &name, QString *error)
{
    if (error)
        error->clear();
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(name);
    if (!runJob(job, m_timeoutMs, error))
        return std::nullopt;
    if (job.error() == QKeychain::EntryNotFound)
        return std::nullopt;
    if (job.error() != QKeychain::NoError) {
        if (error)
            *error = job.errorString();
        return std::nullopt;
    }
    return job.textData();
}

bool KeychainSecretStore::write(const QString &name, const QString &secret, QString *error)
{
    QKeychain::WritePasswordJob job(kService);
    job.setKey(name);
    job.setTextData(secret);
    if (!runJob(job, m_timeoutMs, error))
        return false;
    if (job.error() != QKeychain::NoError) {
        if (error)
            *error = job.errorString();
        return false;
    }
    return true;
}

std::optional<QString> MemorySecretStore::read(const QString &name, QString *error)
{
    if (error)
        error->clear();
    if (!reachable) {
        if (error)
            *error = QStringLiteral("The secret store cannot be reached.");
        return std::nullopt;
    }
    const auto it = entries.constFind(name);
    if (it == entries.constEnd())
        return std::nullopt;
    return *it;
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
    const QString dir = canonical.isEmpty() ? QDir::cleanPath(programDir) : canonical;
    return QStringLiteral("password:") + dir;
}

QString ReadPassword(SecretStore &store, const DataFiles &files)
{
    QString error;
    if (const auto stored = store.read(PasswordEntryName(files.programDir()), &error))
        return *stored;
    if (const auto legacy = files.legacyPassword())
        return *legacy;
    return QStringLiteral("n/a");
}

bool SavePassword(SecretStore &store, const DataFiles &files, const QString &password, QString *error)
{
    QString why;
    if (!store.write(PasswordEntryName(files.programDir()), password, &why)) {
        if (error)
            *error = QStringLiteral("The password could not be saved in the secret store: ")
                     + (why.isEmpty() ? QStringLiteral("unknown error") : why);
        return false;
    }
    if (!modINI::removeKey(QStringLiteral("BotSettings"), QStringLiteral("Password"), files.configFile())) {
        if (error)
            *error = QStringLiteral("The password was saved in the secret store, but the old "
                                    "Password entry could not be removed from config.ini.");
        return false;
    }
    return true;
}
