/*
 * Tests for the concurrency limits on reads. AsyncSemaphore must serve waiters strictly in arrival
 * order and hand a released permit straight to the oldest waiter. VolumeConcurrencyLimiter keeps
 * one such semaphore per volume key, and the tests check its limits, its independence across
 * volumes and that a permit comes back after a throw. Its multi-volume acquire() takes all the
 * wanted volumes or none, queues in one arrival order across volumes, and gives up on a stop. The
 * Reader helper runs acquire() on its own thread, reports the outcome, and releases only when the
 * test lets it go. The hash stage's window size and volume key are checked here too.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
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
    // The deadline keeps a broken limiter from hanging the test: the caller asserts on the false
    // result instead of spinning forever.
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
    // Each thread is started only after the previous one is seen queued, so the arrival order is
    // exactly 0, 1, 2, 3.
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
    // Clearing the vector joins every jthread, so `order` is complete before it is read.
    threads.clear();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(semaphore.availablePermits(), 1);
    EXPECT_EQ(semaphore.waitingCount(), 0u);
}

TEST(AsyncSemaphore, ReleaseHandsThePermitToTheOldestWaiterNotANewcomer) {
    AsyncSemaphore semaphore(1);
    std::vector<char> resumed;
    // The callback form runs its work at once when a permit is free, and otherwise queues it to
    // run on a later release.
    semaphore.acquire([&] { resumed.push_back('a'); });  // free: runs at once
    semaphore.acquire([&] { resumed.push_back('b'); });  // queued
    EXPECT_EQ(resumed, std::vector<char>{'a'});
    // Permits stay at 0 afterwards, which shows the permit went to b directly and never passed
    // through the pool.
    semaphore.release();  // straight to b, never through the pool
    EXPECT_EQ(resumed, (std::vector<char>{'a', 'b'}));
    EXPECT_EQ(semaphore.availablePermits(), 0);
    semaphore.acquire([&] { resumed.push_back('c'); });
    EXPECT_EQ(semaphore.waitingCount(), 1u);
    // The first release hands the permit to c and the second returns it to the pool, leaving 1.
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
                // Records the highest number of threads inside at once. compare_exchange_weak
                // reloads `seen` on failure, and the loop stops once `most` is at least `now`.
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

    // A limit of zero or below still gives each volume one permit.
    for (std::int64_t limit : {0, -4}) EXPECT_EQ(VolumeConcurrencyLimiter(limit).semaphore("x").availablePermits(), 1);
}

TEST(VolumeConcurrencyLimiter, VolumesDoNotWaitForEachOther) {
    VolumeConcurrencyLimiter limiter(1);
    Gate bothInside(2);
    // With a limit of one, both threads being inside the gate together shows that "a" and "b" have
    // separate permits.
    std::jthread a([&] { limiter.withPermit("a", [&] { EXPECT_TRUE(bothInside.pass()); }); });
    std::jthread b([&] { limiter.withPermit("b", [&] { EXPECT_TRUE(bothInside.pass()); }); });
    a.join();
    b.join();
    EXPECT_EQ(bothInside.maxInside(), 2);
}

TEST(VolumeConcurrencyLimiter, AFailingOperationReturnsItsPermit) {
    VolumeConcurrencyLimiter limiter(1);
    // The throw must pass through withPermit. The next call still gets in and returns 7, and the
    // one permit is back in the pool.
    EXPECT_THROW(limiter.withPermit("v", []() -> int { throw std::runtime_error("read failed"); }),
                 std::runtime_error);
    EXPECT_EQ(limiter.withPermit("v", [] { return 7; }), 7);
    EXPECT_EQ(limiter.semaphore("v").availablePermits(), 1);
}

TEST(HashStageWindow, FourFilesPerReadAndAtLeastEight) {
    // The window is four times the read count, held between 8 and 256: 3 gives 12, 64 gives 256.
    // Extreme counts such as INT64_MAX and INT64_MIN still land on the bounds instead of
    // overflowing.
    const std::pair<std::int64_t, std::size_t> cases[] = {{3, 12}, {4, 16}, {2, 8}, {1, 8}, {0, 8},
                                                          {-3, 8}, {64, 256}, {INT64_MAX, 256},
                                                          {INT64_MIN / 4 - 1, 8}, {INT64_MIN, 8}};
    for (const auto& [reads, window] : cases) EXPECT_EQ(hashStageWindow(reads), window) << reads;
}

TEST(HashStageVolumeKey, IdentifierElseNameElseDefault) {
    FileRecord record;
    // A record with neither an identifier nor a name falls back to "default". A name is used when
    // set, and once an identifier is set it is the key ahead of the name, whatever it holds.
    EXPECT_EQ(volumeKey(record), "default");
    record.volumeName = "Backup";
    EXPECT_EQ(volumeKey(record), "Backup");
    record.volumeIdentifier = "";
    EXPECT_EQ(volumeKey(record), "");
}

namespace {

using Volume = VolumeConcurrencyLimiter::Volume;

// A reading thread: takes one permit of each of its volumes through
// acquire(), reports whether it holds them, and gives them back when the test
// lets it go (letGo(), or at the end of the test, which also stops a wait
// that a failed test left behind).
class Reader {
public:
    enum class State { waiting, holding, refused };

    // The thread starts in the initializer, so it relies on every member declared before `thread_`
    // already existing.
    Reader(VolumeConcurrencyLimiter& limiter, std::vector<Volume> volumes, std::stop_token stop = {})
        : volumes_(std::move(volumes)), thread_([this, &limiter, stop] {
              // A default std::stop_token has no stop possible, so a Reader given none waits on
              // its own cleanup token. That token is stopped by the destructor.
              const bool holding = limiter.acquire(volumes_, stop.stop_possible() ? stop : cleanup_.get_token());
              std::unique_lock lock(mutex_);
              state_ = holding ? State::holding : State::refused;
              changed_.notify_all();
              // The reader holds its permits until the test calls letGo(), which lets the test see
              // other readers blocked behind it.
              changed_.wait(lock, [&] { return letGo_; });
              if (holding) limiter.release(volumes_);
          }) {}
    ~Reader() {
        // Stopping first ends an acquire() that is still waiting; only then can letGo() join the
        // thread.
        cleanup_.request_stop();
        letGo();
    }

    // The state once it is no longer waiting; waiting after ten seconds (a
    // failure guard).
    State settled() {
        std::unique_lock lock(mutex_);
        // The predicate guards against spurious wake-ups. After ten seconds the state is returned
        // still waiting, so the test fails instead of hanging.
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return state_ != State::waiting; });
        return state_;
    }
    State now() {
        std::lock_guard lock(mutex_);
        return state_;
    }
    // Gives the permits back and ends the thread.
    void letGo() {
        {
            std::lock_guard lock(mutex_);
            letGo_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    const std::vector<Volume> volumes_;
    std::stop_source cleanup_;
    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::waiting;  // guarded by mutex_
    bool letGo_ = false;            // guarded by mutex_
    std::jthread thread_;           // last: starts once the rest exists
};

}  // namespace

TEST(VolumeConcurrencyLimiter, AcquireTakesEveryVolumeOrNoneAndServesWaitersInArrivalOrder) {
    VolumeConcurrencyLimiter limiter(1);
    const Volume a = limiter.volume("a"), b = limiter.volume("b"), c = limiter.volume("c");
    // Asking for a key a second time returns the same Volume rather than adding one, so the count
    // stays at 3.
    EXPECT_EQ(limiter.volume("b"), b);  // a key keeps its number
    EXPECT_EQ(limiter.volumeCount(), 3u);

    Reader first(limiter, {a});
    ASSERT_EQ(first.settled(), Reader::State::holding);
    // This reader wants b and a. It queues for a while b's permit stays in the pool, so acquire()
    // takes nothing until it can take everything.
    Reader both(limiter, {b, a});
    ASSERT_TRUE(eventually([&] { return limiter.waitingCount() == 1; }));
    // It waits for a without holding b.
    EXPECT_EQ(limiter.semaphore("b").availablePermits(), 1);
    // b is free, but the earlier reader waits for it.
    Reader later(limiter, {b});
    // b is free, yet this reader queues behind the earlier one, because waiters are served in
    // arrival order across volumes.
    ASSERT_TRUE(eventually([&] { return limiter.waitingCount() == 2; }));
    // Another volume never waits.
    Reader other(limiter, {c});
    EXPECT_EQ(other.settled(), Reader::State::holding);

    first.letGo();
    // When a comes free, the waiting reader takes both volumes. The later reader stays queued
    // because b is now held, not because of its place in line.
    EXPECT_EQ(both.settled(), Reader::State::holding);
    EXPECT_EQ(later.now(), Reader::State::waiting);
    EXPECT_EQ(limiter.waitingCount(), 1u);
    both.letGo();
    EXPECT_EQ(later.settled(), Reader::State::holding);
    later.letGo();
    other.letGo();
    for (const char* key : {"a", "b", "c"}) EXPECT_EQ(limiter.semaphore(key).availablePermits(), 1) << key;
    EXPECT_EQ(limiter.waitingCount(), 0u);
}

TEST(VolumeConcurrencyLimiter, AStopEndsAWaitHoldingNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> wants;  // a is held throughout
        bool stoppedBefore;
    };
    const Case cases[] = {
        {"one busy volume", {"a"}, false},
        {"busy and free volume", {"a", "b"}, false},
        {"free and busy volume", {"b", "a"}, false},
        {"stopped before the call", {"b", "a"}, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        VolumeConcurrencyLimiter limiter(1);
        std::vector<Volume> wants;
        // The wanted volumes are registered before a and b, so in "free and busy volume" b gets
        // the smaller number.
        for (const auto& key : test.wants) wants.push_back(limiter.volume(key));
        const Volume a = limiter.volume("a"), b = limiter.volume("b");
        Reader holder(limiter, {a});
        ASSERT_EQ(holder.settled(), Reader::State::holding);

        std::stop_source stop;
        if (test.stoppedBefore) stop.request_stop();
        Reader stopped(limiter, wants, stop.get_token());
        // A reader stopped before the call never queues, so the test waits for the queue only in
        // the other cases.
        if (!test.stoppedBefore) {
            ASSERT_TRUE(eventually([&] { return limiter.waitingCount() == 1; }));
        }
        // Queued behind the stopped reader when it wants b too.
        Reader behind(limiter, {b});
        // The stop is requested only after `behind` has queued for b, so `behind` can get b only
        // if the stopped reader leaves the queue holding nothing.
        stop.request_stop();
        EXPECT_EQ(stopped.settled(), Reader::State::refused);
        // With one permit per volume, b is free for the next reader only if
        // the stopped one left holding nothing.
        EXPECT_EQ(behind.settled(), Reader::State::holding);
        // a stays with the holder the whole time; a stopped wait must not take or return its
        // permit.
        EXPECT_EQ(limiter.semaphore("a").availablePermits(), 0);
        EXPECT_EQ(limiter.waitingCount(), 0u);
        behind.letGo();
        holder.letGo();
        EXPECT_EQ(limiter.semaphore("a").availablePermits(), 1);
        EXPECT_EQ(limiter.semaphore("b").availablePermits(), 1);
    }
}

TEST(VolumeConcurrencyLimiter, BothWaysInShareOneLimit) {
    VolumeConcurrencyLimiter limiter(1);
    const Volume v = limiter.volume("v");
    Gate inside(2);  // the operation and this thread
    std::jthread operation([&] { limiter.withPermit("v", [&] { EXPECT_TRUE(inside.pass()); }); });
    // With no permits left, the operation is known to be inside before the reader starts.
    ASSERT_TRUE(eventually([&] { return limiter.semaphore("v").availablePermits() == 0; }));
    Reader reader(limiter, {v});
    ASSERT_TRUE(eventually([&] { return limiter.waitingCount() == 1; }));
    // This thread's pass is the second arrival the gate needs, so the operation can finish. Its
    // permit then goes to the queued reader, showing that withPermit and acquire draw on the same
    // per-volume semaphore.
    EXPECT_TRUE(inside.pass());  // lets the operation finish: its permit goes to the reader
    EXPECT_EQ(reader.settled(), Reader::State::holding);
    reader.letGo();
    EXPECT_EQ(limiter.semaphore("v").availablePermits(), 1);
}
