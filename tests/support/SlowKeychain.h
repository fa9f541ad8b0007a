#pragma once
// A keychain store whose writes and reads the store answers only some time
// later, as a keyring does that first asks the operator to create or
// unlock it.
#include "SecretStore.h"

#include <QTimer>

class SlowWrite : public PendingWrite
{
public:
    SlowWrite(int afterMs, QString error) : m_afterMs(afterMs), m_error(std::move(error)) {}
    void start() override
    {
        QTimer::singleShot(m_afterMs, this, [this] { emit finished(m_error); });
    }

private:
    int m_afterMs;
    QString m_error;
};

class SlowRead : public PendingRead
{
public:
    SlowRead(int afterMs, SecretRead result) : m_afterMs(afterMs), m_result(std::move(result)) {}
    void start() override
    {
        QTimer::singleShot(m_afterMs, this, [this] { emit finished(m_result); });
    }

private:
    int m_afterMs;
    SecretRead m_result;
};

class SlowKeychain : public KeychainSecretStore
{
public:
    SlowKeychain(int timeoutMs, int answerMs, QString error = {}, int noticeMs = -1)
        : KeychainSecretStore(timeoutMs, noticeMs), m_answerMs(answerMs), m_error(std::move(error))
    {
    }

    // What a read finds once it answers.
    SecretRead readResult;

protected:
    PendingWrite *newWrite(const QString &, const QString &) override { return new SlowWrite(m_answerMs, m_error); }
    PendingRead *newRead(const QString &) override { return new SlowRead(m_answerMs, readResult); }

private:
    int m_answerMs;
    QString m_error;
};
