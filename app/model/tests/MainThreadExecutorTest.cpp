/*
 * Checks that `MainThreadExecutor` runs jobs posted from other threads on the main thread, in the
 * order they were posted. `runAndWait` blocks its caller until the job has run and then returns
 * true; called on the main thread, it runs the job at once. After `abandon()`, pending and later
 * waits return false, queued jobs never run, and `post` fails.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <thread>

#include "MainThreadExecutor.h"

using namespace dorvane;

namespace {

TEST(MainThreadExecutor, RunsPostsAndWaitsInOneOrder) {
    MainThreadExecutor executor;
    std::vector<int> order;  // main thread only
    std::atomic<bool> waited{false};
    std::jthread worker([&] {
        for (int i = 0; i < 100; ++i) executor.post([&order, i] { order.push_back(i); });
        EXPECT_TRUE(executor.runAndWait([&order] { order.push_back(-1); }));
        waited = true;
    });
    // `qWaitFor` spins the main event loop, which is where the posted jobs run, so `order` is
    // touched only by this thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return waited.load(); }, 5000));
    ASSERT_EQ(order.size(), 101u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    // The wait was queued after the 100 posts, so it runs last: 101 entries, ending in -1.
    EXPECT_EQ(order.back(), -1);
}

TEST(MainThreadExecutor, AbandonBreaksPendingAndLaterWaits) {
    MainThreadExecutor executor;
    std::atomic<int> answered{0};
    std::atomic<bool> ran{false};
    std::promise<void> queued;
    std::jthread worker([&] {
        executor.post([&] { ran = true; });
        queued.set_value();
        const bool first = executor.runAndWait([&] { ran = true; });  // pending at abandon()
        const bool later = executor.runAndWait([&] { ran = true; });  // after abandon()
        // The result is 10 plus one for each wait that returned true; 10 therefore means both
        // waits answered false.
        answered = (first ? 1 : 0) + (later ? 1 : 0) + 10;
    });
    queued.get_future().wait();
    // Give the wait time to be queued, without running the event loop.
    while (!answered && !executor.isAbandoned()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        executor.abandon();
    }
    worker.join();
    // Events are processed only after abandoning, to prove that queued jobs are dropped rather
    // than run late.
    QCoreApplication::processEvents();
    EXPECT_EQ(answered.load(), 10);  // both waits answered false
    EXPECT_FALSE(ran.load());        // nothing queued ever ran
    EXPECT_FALSE(executor.post([] {}));
}

TEST(MainThreadExecutor, WaitOnTheMainThreadRunsAtOnce) {
    MainThreadExecutor executor;
    bool ran = false;
    EXPECT_TRUE(executor.runAndWait([&] { ran = true; }));
    EXPECT_TRUE(ran);
}

}  // namespace
