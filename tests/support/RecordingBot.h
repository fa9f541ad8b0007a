/*
 * Records what the code under test asks of the bot instead of doing it. Lines given to SendOwn()
 * and SendFrom() land in `sent`, with their kind in `origins`, while operations and property
 * writes land in `calls`. Connect() and Disconnect() are only recorded, so a test sets `connected`
 * itself before it expects tickets or LineSent. setHomeChannel() and setProduct() also call the
 * base class, whose own state therefore follows them.
 */
#pragma once
// Connection component stand-in: a settable connection state and name, and
// a record of every line sent.
#include "CleanSlateBot.h"

#include <QStringList>

class RecordingBot : public CleanSlateBot
{
public:
    bool connected = false;
    QString name = QStringLiteral("brainwick");
    QStringList sent;
    // Every operation and property write, in order, e.g. "setServer n/a".
    QStringList calls;
    QStringList profileRequests;
    quint64 lastTicket = 0;

    bool Connected() const override { return connected; }
    QString Username() const override { return name; }
    void Send(const QString &text) override { sent << text; }
    // The bot's own lines leave at once while "connected".
    void SendOwn(const QString &text) override { SendFrom(text, LineOrigin::game()); }
    quint64 SendFrom(const QString &text, const LineOrigin &origin) override
    {
        // Operator lines take the virtual Send(), so a subclass that overrides it sees them too;
        // other lines go straight into the list.
        if (origin.kind == LineOrigin::Operator)
            Send(text);
        else
            sent << text;
        origins << origin.kind;
        // A line sent while disconnected is still recorded, but yields ticket 0, emits nothing and
        // leaves `lastTicket` as it was.
        if (!connected)
            return 0;
        // Emitted before the ticket is counted: a directly connected slot still sees the previous
        // `lastTicket`, 0 for the first line.
        if (origin.own())
            emit LineSent(text, true);
        // Counting up first makes the first ticket 1, which keeps 0 for "not sent".
        return ++lastTicket;
    }
    // "Connected" means in the home channel too.
    bool InHomeChannel() const override { return connected; }
    bool Waiting(quint64) const override { return false; }
    void Withdraw(quint64) override {}
    void ReserveForGame(bool running, int, int, const QStringList &) override { gameRunning = running; }
    QList<LineOrigin::Kind> origins;  // of every line, in order
    bool gameRunning = false;
    void Connect() override { calls << QStringLiteral("Connect"); }
    void Disconnect() override { calls << QStringLiteral("Disconnect"); }
    // Sets `name` as well, so Username() answers with the new value at once.
    void setUsername(const QString &v) override { calls << QStringLiteral("setUsername ") + v; name = v; }
    void setPassword(const QString &v) override { calls << QStringLiteral("setPassword ") + v; }
    void setHomeChannel(const QString &v) override
    {
        calls << QStringLiteral("setHomeChannel ") + v;
        CleanSlateBot::setHomeChannel(v);
    }
    void JoinHomeChannel() override { calls << QStringLiteral("JoinHomeChannel"); }
    void setProduct(const QString &v) override
    {
        calls << QStringLiteral("setProduct ") + v;
        CleanSlateBot::setProduct(v);
    }
    void setServer(const QString &v) override { calls << QStringLiteral("setServer ") + v; }
    void RequestProfile(qint32 count, const QString &account, const QStringList &keys) override
    {
        // Count 1, account "bob" and keys a and b are recorded as "1 bob a,b".
        profileRequests << QString::number(count) + QLatin1Char(' ') + account + QLatin1Char(' ')
                               + keys.join(QLatin1Char(','));
    }
};
