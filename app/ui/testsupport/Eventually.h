#pragma once
// Waiting assertions for the windows' tests. Qt's QTRY_* macros report to
// QTest's own log and return, which a GoogleTest test never reads: a
// condition that never came true ended the test early and still passed.
// These spin the event loop like them and fail the GoogleTest test.
#include <QTest>
#include <gtest/gtest.h>

// Milliseconds a waiting assertion gives its condition unless told.
inline constexpr int kEventuallyTimeoutMs = 5000;

#define EXPECT_EVENTUALLY_WITH_TIMEOUT(condition, timeoutMs) \
    EXPECT_TRUE(QTest::qWaitFor([&]() -> bool { return static_cast<bool>(condition); }, (timeoutMs))) << #condition
#define EXPECT_EVENTUALLY(condition) EXPECT_EVENTUALLY_WITH_TIMEOUT(condition, kEventuallyTimeoutMs)
#define EXPECT_EVENTUALLY_EQ_WITH_TIMEOUT(actual, expected, timeoutMs)                             \
    do {                                                                                          \
        (void)QTest::qWaitFor([&]() -> bool { return (actual) == (expected); }, (timeoutMs));     \
        EXPECT_EQ(actual, expected);                                                              \
    } while (false)
#define EXPECT_EVENTUALLY_EQ(actual, expected) EXPECT_EVENTUALLY_EQ_WITH_TIMEOUT(actual, expected, kEventuallyTimeoutMs)
