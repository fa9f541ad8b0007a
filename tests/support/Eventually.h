#pragma once
// Waiting in a test for what real sockets and timers bring, failing through
// GoogleTest. Qt's QTRY_ macros report to a QTest run, which a GoogleTest
// test is not: a wait that ran out would return from the test unseen, and
// the test would pass.
#include <QTest>
#include <gtest/gtest.h>

// Runs the event loop until `condition` holds; fails the test after
// `timeoutMs`.
#define ASSERT_EVENTUALLY(condition, timeoutMs)                                      \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, (timeoutMs)))        \
        << "still false after " << (timeoutMs) << " ms: " #condition

// The same for `actual == expected`, showing both when it never holds.
#define ASSERT_EVENTUALLY_EQ(actual, expected, timeoutMs)                             \
    do {                                                                              \
        (void)QTest::qWaitFor([&] { return (actual) == (expected); }, (timeoutMs));   \
        ASSERT_EQ(actual, expected) << "after " << (timeoutMs) << " ms: " #actual;    \
    } while (false)
