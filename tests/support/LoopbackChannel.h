#pragma once
// The real connection component and the real game against the loopback
// server, all on one virtual clock that the test moves on in small steps.
// Between two steps the event loop runs until every line written has
// arrived, so the server stamps each line with the moment the bot sent it,
// however loaded the machine is. A line the queue holds back leaves at the
// first step at or after its moment.
#include "BnetTestServer.h"
#include "BotGameChannel.h"
#include "CleanSlateBot.h"
#include "DataFiles.h"
#include "FakeGameClock.h"
#include "TriviaGame.h"
#include "VirtualQuestionTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class LoopbackChannel
{
public:
    static constexpr qint64 kStepMs = 100;

    explicit LoopbackChannel(const QString &programDir, const QStringList &users = {}) : files(programDir)
    {
        server.listen();
        server.addAccount(QStringLiteral("TriviaBot"), QStringLiteral("secret"));
        for (const QString &user : users)
            server.addUser(user);
        server.setClock([this] { return now; });
        // The queue's timer comes due within a millisecond of real time; it
        // looks at this clock to see whether its line is due.
        bot.setClock([this] { return now; }, 1e6);
        bot.setServer(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        bot.setUsername(QStringLiteral("TriviaBot"));
        bot.setPassword(QStringLiteral("secret"));
        bot.setHomeChannel(QStringLiteral("Trivia"));
        bot.setConnectionSettings(ConnectionSettings::load(files.configFile()));
        game = std::make_unique<TriviaGame>(files, timer, channel, nullptr, [] { return 0.3; }, clock);
        timer.onTick = [this] { game->tick(); };
        QObject::connect(&bot, &CleanSlateBot::LineLeft, [this](quint64 t) { game->lineLeft(t); });
        QObject::connect(&bot, &CleanSlateBot::HomeChannelEntered, [this] { game->homeChannelEntered(); });
        QObject::connect(&bot, &CleanSlateBot::HomeChannelLeft, [this] { game->homeChannelLeft(); });
        QObject::connect(&bot, &CleanSlateBot::UserTalk,
                         [this](const QString &name, qint32 flags, const QString &text, qint32 ping, qint32 n) {
                             ++m_talksHeard;
                             game->UserTalk(name, quint32(flags), text, quint32(ping), quint32(n));
                         });
        QObject::connect(&bot, &CleanSlateBot::LineSent, [this] { ++m_linesSent; });
    }

    // Logs on and enters the home channel; the virtual clock stands still.
    bool connect()
    {
        bot.Connect();
        QElapsedTimer waited;
        waited.start();
        while (!bot.InHomeChannel() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        settle();
        return bot.InHomeChannel();
    }

    void at(qint64 ms, std::function<void()> action) { m_events.emplace(ms, std::move(action)); }
    // A user of the channel says `text` at `ms`.
    void talk(qint64 ms, const QString &user, const QString &text)
    {
        at(ms, [this, user, text] {
            ++m_talksSent;
            server.userTalk(user, text);
        });
    }

    void runUntil(qint64 end)
    {
        while (now < end) {
            now = qMin(end, now + kStepMs);
            while (!m_events.empty() && m_events.begin()->first <= now) {
                const std::function<void()> action = m_events.begin()->second;
                m_events.erase(m_events.begin());
                settle();
                action();
            }
            timer.advanceTo(now);
            settle();
        }
    }
    bool runUntil(const std::function<bool()> &done, qint64 end)
    {
        while (!done()) {
            if (now >= end)
                return false;
            runUntil(qMin(end, now + kStepMs));
        }
        return true;
    }

    // The n-th line (from 1) the server received that `match` accepts.
    std::optional<BnetTestServer::ReceivedLine>
    received(const std::function<bool(const BnetTestServer::ReceivedLine &)> &match, int n = 1) const
    {
        for (const auto &line : server.lines())
            if (match(line) && --n == 0)
                return line;
        return std::nullopt;
    }

    qint64 now = 0;
    BnetTestServer server;
    CleanSlateBot bot;
    DataFiles files;
    VirtualQuestionTimer timer;
    BotGameChannel channel{bot};
    FakeGameClock clock{[this] { return now; }};
    std::unique_ptr<TriviaGame> game;

private:
    // A turn of the event loop long enough for the queue's timer, then more
    // until the server has every line the bot wrote and the bot every line
    // the channel's users said, and a little more for the server's answers
    // to the reads behind those lines: on a loaded machine they would reach
    // the bot a step late, and the lines after them with them. A line the
    // server refused stays unsettled until it goes again, so that wait is
    // short.
    void settle()
    {
        QElapsedTimer waited;
        waited.start();
        do {
            QEventLoop loop;
            QTimer::singleShot(2, &loop, &QEventLoop::quit);
            loop.exec();
        } while ((server.lines().size() < m_linesSent || m_talksHeard < m_talksSent) && waited.elapsed() < 5000);
        QElapsedTimer reads;
        reads.start();
        while (bot.Unsettled() && reads.elapsed() < kReadAnswersWaitMs) {
            QEventLoop loop;
            QTimer::singleShot(1, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
    static constexpr qint64 kReadAnswersWaitMs = 50;  // of real time

    std::multimap<qint64, std::function<void()>> m_events;
    qsizetype m_linesSent = 0;
    int m_talksSent = 0;
    int m_talksHeard = 0;
};
