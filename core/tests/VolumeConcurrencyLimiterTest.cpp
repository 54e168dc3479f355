#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "AsyncSemaphore.h"
#include "HashStage.h"
#include "PipelineFixtures.h"
#include "VolumeConcurrencyLimiter.h"

using namespace dorvane;
using namespace dorvane::testing;

namespace {

// Spins until `condition` holds; false after ten seconds (a failure guard).
template <class Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

TEST(AsyncSemaphore, WaitersAreServedInArrivalOrder) {
    AsyncSemaphore semaphore(1);
    semaphore.acquire();
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            semaphore.withPermit([&] {
                std::lock_guard lock(mutex);
                order.push_back(i);
            });
        });
        ASSERT_TRUE(eventually([&] { return semaphore.waitingCount() == static_cast<std::size_t>(i + 1); }));
    }
    semaphore.release();
    threads.clear();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(semaphore.availablePermits(), 1);
    EXPECT_EQ(semaphore.waitingCount(), 0u);
}

TEST(AsyncSemaphore, ReleaseHandsThePermitToTheOldestWaiterNotANewcomer) {
    AsyncSemaphore semaphore(1);
    std::vector<char> resumed;
    semaphore.acquire([&] { resumed.push_back('a'); });  // free: runs at once
    semaphore.acquire([&] { resumed.push_back('b'); });  // queued
    EXPECT_EQ(resumed, std::vector<char>{'a'});
    semaphore.release();  // straight to b, never through the pool
    EXPECT_EQ(resumed, (std::vector<char>{'a', 'b'}));
    EXPECT_EQ(semaphore.availablePermits(), 0);
    semaphore.acquire([&] { resumed.push_back('c'); });
    EXPECT_EQ(semaphore.waitingCount(), 1u);
    semaphore.release();
    semaphore.release();
    EXPECT_EQ(resumed, (std::vector<char>{'a', 'b', 'c'}));
    EXPECT_EQ(semaphore.availablePermits(), 1);
}

TEST(VolumeConcurrencyLimiter, LimitsOneVolumeAndCountsBelowOneAsOne) {
    VolumeConcurrencyLimiter limiter(3);
    std::atomic<int> active = 0, most = 0;
    std::atomic<bool> open = false;
    std::vector<std::jthread> threads;
    for (int i = 0; i < 5; ++i)
        threads.emplace_back([&] {
            limiter.withPermit("v", [&] {
                const int now = ++active;
                int seen = most;
                while (now > seen && !most.compare_exchange_weak(seen, now)) {}
                while (!open) std::this_thread::yield();
                --active;
            });
        });
    ASSERT_TRUE(eventually([&] { return active == 3 && limiter.semaphore("v").waitingCount() == 2; }));
    open = true;
    threads.clear();
    EXPECT_EQ(most, 3);
    EXPECT_EQ(limiter.semaphore("v").availablePermits(), 3);
    EXPECT_EQ(limiter.semaphore("v").waitingCount(), 0u);
    EXPECT_EQ(limiter.volumeCount(), 1u);

    for (std::int64_t limit : {0, -4}) EXPECT_EQ(VolumeConcurrencyLimiter(limit).semaphore("x").availablePermits(), 1);
}

TEST(VolumeConcurrencyLimiter, VolumesDoNotWaitForEachOther) {
    VolumeConcurrencyLimiter limiter(1);
    Gate bothInside(2);
    std::jthread a([&] { limiter.withPermit("a", [&] { EXPECT_TRUE(bothInside.pass()); }); });
    std::jthread b([&] { limiter.withPermit("b", [&] { EXPECT_TRUE(bothInside.pass()); }); });
    a.join();
    b.join();
    EXPECT_EQ(bothInside.maxInside(), 2);
}

TEST(VolumeConcurrencyLimiter, AFailingOperationReturnsItsPermit) {
    VolumeConcurrencyLimiter limiter(1);
    EXPECT_THROW(limiter.withPermit("v", []() -> int { throw std::runtime_error("read failed"); }),
                 std::runtime_error);
    EXPECT_EQ(limiter.withPermit("v", [] { return 7; }), 7);
    EXPECT_EQ(limiter.semaphore("v").availablePermits(), 1);
}

TEST(HashStageWindow, FourFilesPerReadAndAtLeastEight) {
    const std::pair<std::int64_t, std::size_t> cases[] = {{3, 12}, {4, 16}, {2, 8}, {1, 8}, {0, 8},
                                                          {-3, 8}, {64, 256}, {INT64_MAX, 256},
                                                          {INT64_MIN / 4 - 1, 8}, {INT64_MIN, 8}};
    for (const auto& [reads, window] : cases) EXPECT_EQ(hashStageWindow(reads), window) << reads;
}

TEST(HashStageVolumeKey, IdentifierElseNameElseDefault) {
    FileRecord record;
    EXPECT_EQ(volumeKey(record), "default");
    record.volumeName = "Backup";
    EXPECT_EQ(volumeKey(record), "Backup");
    record.volumeIdentifier = "";
    EXPECT_EQ(volumeKey(record), "");
}
