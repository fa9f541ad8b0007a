#pragma once
// The account password lives in the desktop's secret store, never in
// config.ini. One entry per program directory, so two installs don't collide.
#include <QHash>
#include <QString>
#include <optional>

class DataFiles;

class SecretStore
{
public:
    virtual ~SecretStore() = default;
    // The stored secret, std::nullopt when none is stored or the store cannot
    // be reached (`error` tells which; empty when simply none is stored).
    virtual std::optional<QString> read(const QString &name, QString *error) = 0;
    virtual bool write(const QString &name, const QString &secret, QString *error) = 0;
};

// QtKeychain: Secret Service on Linux, the native stores elsewhere. Jobs are
// waited for in a bounded local event loop.
class KeychainSecretStore : public SecretStore
{
public:
    explicit KeychainSecretStore(int timeoutMs = 10000);
    std::optional<QString> read(const QString &name, QString *error) override;
    bool write(const QString &name, const QString &secret, QString *error) override;

private:
    int m_timeoutMs;
};

// For tests, and a stand-in when no store is wanted.
class MemorySecretStore : public SecretStore
{
public:
    std::optional<QString> read(const QString &name, QString *error) override;
    bool write(const QString &name, const QString &secret, QString *error) override;
    bool reachable = true;
    QHash<QString, QString> entries;
};

// Name of the password entry for one program directory.
QString PasswordEntryName(const QString &programDir);

// The store's password, else a Password key still in config.ini, else "n/a".
QString ReadPassword(SecretStore &store, const DataFiles &files);

// Into the store, then the Password key leaves config.ini. On failure
// nothing is written anywhere and `error` says why.
bool SavePassword(SecretStore &store, const DataFiles &files, const QString &password, QString *error);
