// SIGTERM, SIGINT and SIGHUP reach the quit callback on the main thread,
// through the event loop, instead of ending the process; after the guard
// is gone the earlier handlers are back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <signal.h>

#include "TerminationSignals.h"

using dorvane::TerminationSignals;

namespace {

int gCaughtAfterwards = 0;

TEST(TerminationSignals, EachSignalRunsTheQuitPathOnTheMainThread) {
    struct sigaction counting {};
    counting.sa_handler = [](int) { ++gCaughtAfterwards; };
    struct sigaction saved[3] {};
    const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &counting, &saved[i]);
    {
        int quits = 0;
        QThread* quitOn = nullptr;
        TerminationSignals termination([&] {
            ++quits;
            quitOn = QThread::currentThread();
        });
        for (const int number : kSignals) {
            SCOPED_TRACE(number);
            const int before = quits;
            ASSERT_EQ(::raise(number), 0);
            EXPECT_EQ(quits, before) << "never from the handler itself";
            EXPECT_TRUE(QTest::qWaitFor([&] { return quits == before + 1; }, 5000)) << quits;
            EXPECT_EQ(quitOn, QCoreApplication::instance()->thread());
        }
        EXPECT_EQ(gCaughtAfterwards, 0);
    }
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_EQ(gCaughtAfterwards, 1) << "the earlier handler is back";
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &saved[i], nullptr);
}

}  // namespace
