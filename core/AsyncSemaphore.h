#pragma once
// A counting semaphore that serves acquirers strictly first come, first
// served. A release while someone waits hands the permit straight to the
// oldest waiter, so a newcomer can never overtake a waiting acquirer
// (std::counting_semaphore makes no such promise). No lock is held while an
// acquirer waits or while an operation runs.
//
// An acquirer waits either by blocking its thread (acquire()) or as a queued
// resumption (acquire(Resume)): the release that hands over the permit calls
// it on the releasing thread, so work can move on without waking a thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace dorvane {

class AsyncSemaphore {
public:
    using Resume = std::function<void()>;

    explicit AsyncSemaphore(std::int64_t value) : value_(value < 0 ? 0 : value) {}
    AsyncSemaphore(const AsyncSemaphore&) = delete;
    AsyncSemaphore& operator=(const AsyncSemaphore&) = delete;

    // With a free permit: takes it and calls `resume` at once on this thread.
    // Otherwise queues `resume`; a later release() gives it the permit and
    // calls it on the releasing thread. `resume` must not throw.
    void acquire(Resume resume);
    // Blocks the calling thread until it holds a permit. Not woken by
    // cancellation: a waiter keeps its place and gets its permit in turn.
    void acquire();
    // Takes a free permit without waiting; false, queuing nothing, when none
    // is free (then someone may be waiting, and a newcomer must not overtake).
    bool tryAcquire();
    // Gives a permit back: to the oldest waiter if there is one, else to the
    // pool (with no upper bound).
    void release();

    // Runs `operation` on this thread while holding a permit; the permit is
    // returned however the operation ends, before its result or exception
    // reaches the caller.
    template <class Operation>
    decltype(auto) withPermit(Operation&& operation) {
        acquire();
        struct Releaser {
            AsyncSemaphore& semaphore;
            ~Releaser() { semaphore.release(); }
        } releaser{*this};
        return std::forward<Operation>(operation)();
    }

    std::int64_t availablePermits() const;
    std::size_t waitingCount() const;

private:
    mutable std::mutex mutex_;
    std::int64_t value_;          // free permits; 0 while anyone waits. Guarded by mutex_.
    std::deque<Resume> waiters_;  // oldest first. Guarded by mutex_.
};

}  // namespace dorvane
