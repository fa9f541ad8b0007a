// SIGTERM and SIGINT arriving while data files are written: every write
// runs to its end, the signals are heard afterwards on the event loop, and
// the file is whole.
#include "Eventually.h"
#include "FileBytes.h"
#include "TerminationSignals.h"
#include "modINI.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>

TEST(TerminationSignals, SignalsDuringWritesLeaveTheFileWholeAndAreHeardAfterwards)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("userscores.ini");
    TerminationSignals termination;
    QList<int> heard;
    QObject::connect(&termination, &TerminationSignals::received, [&](int number) { heard << number; });

    // Aimed at this thread, the one that writes.
    const pthread_t writer = pthread_self();
    std::atomic<bool> writing{true};
    std::atomic<int> sent{0};
    std::thread sender([&] {
        while (writing) {
            pthread_kill(writer, sent % 2 ? SIGINT : SIGTERM);
            ++sent;
            usleep(100);
        }
    });
    constexpr int kUsers = 40, kWrites = 400;
    for (int i = 0; i < kWrites; ++i)
        ASSERT_TRUE(modINI::writeChecked("UserScores", "User" + QString::number(i % kUsers), QString::number(i), file));
    writing = false;
    sender.join();
    ASSERT_GT(sent, 10);

    EXPECT_TRUE(heard.isEmpty()) << "heard inside a handler, not on the event loop";
    QByteArray expected = "[UserScores]\r\n";
    for (int u = 0; u < kUsers; ++u)
        expected += "User" + QByteArray::number(u) + "=" + QByteArray::number(kWrites - kUsers + u) + "\r\n";
    EXPECT_EQ(readBytes(file), expected);

    ASSERT_EVENTUALLY(heard.contains(SIGTERM) && heard.contains(SIGINT), 5000);
}
