// Puts the account password into the desktop's secret store for a program
// directory, exactly where the bot looks for it, or takes it out again.
// Used by the acceptance test and by the demo, which both run the bot on a
// throwaway program directory.
//
// Usage: brainwick_password set <program-dir> <password>
//        brainwick_password delete <program-dir>
// Exit status 0 on success; 1 (with the reason on stderr) when the store
// cannot be reached or refuses; 2 on a usage error.
#include "DataFiles.h"
#include "SecretStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <cstdio>

namespace {

int fail(const QString &why)
{
    std::fprintf(stderr, "brainwick_password: %s\n", qPrintable(why));
    return 1;
}

int setPassword(const QString &dir, const QString &password)
{
    KeychainSecretStore store;
    const DataFiles files(dir);
    QString error;
    if (!SavePassword(store, files, password, &error))
        return fail(error);
    // Read it back the way the bot does: a store that takes a secret but
    // cannot give it back would otherwise only show up as a refused logon.
    const PasswordRead stored = ReadPasswordAndWait(store, files);
    if (stored.password != password || stored.fromOldKey)
        return fail(QStringLiteral("the stored password does not read back: ") + stored.storeError);
    return 0;
}

int deletePassword(const QString &dir)
{
    // The store's service name is the bot's own; it has no delete of its
    // own because the program never forgets a password.
    QKeychain::DeletePasswordJob job(QStringLiteral("Brainwick"));
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(PasswordEntryName(dir));
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    job.start();
    if (!finished)
        loop.exec();
    if (!finished)
        return fail(QStringLiteral("the secret store did not answer in time"));
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        return fail(job.errorString());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("set"))
        return setPassword(args.at(2), args.at(3));
    if (args.size() == 3 && args.at(1) == QLatin1String("delete"))
        return deletePassword(args.at(2));
    std::fprintf(stderr, "usage: brainwick_password set <program-dir> <password>\n"
                         "       brainwick_password delete <program-dir>\n");
    return 2;
}
