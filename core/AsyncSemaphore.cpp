/*
 * Keeps a permit count and a first-come queue of resumptions under one mutex. acquire(Resume)
 * either takes a permit or queues itself. release() hands a permit straight to the oldest queued
 * resumption rather than adding it to the count. The blocking acquire() waits on a local condition
 * variable that such a resumption sets. Resumptions always run after the lock is dropped, so they
 * may acquire or release again without deadlocking.
 */
#include "AsyncSemaphore.h"

namespace dorvane {

void AsyncSemaphore::acquire(Resume resume) {
    {
        std::lock_guard lock(mutex_);
        if (value_ == 0) {
            waiters_.push_back(std::move(resume));
            return;
        }
        --value_;
    }
    resume();
}

void AsyncSemaphore::acquire() {
    std::mutex mutex;
    std::condition_variable wakeup;
    bool granted = false;  // guarded by mutex
    acquire([&] {
        std::lock_guard lock(mutex);
        granted = true;
        // Notified under the lock: once it is released the waiter may return,
        // and these locals are gone.
        wakeup.notify_one();
    });
    std::unique_lock lock(mutex);
    // The predicate covers a permit granted synchronously before this wait begins, as well as
    // spurious wakeups.
    wakeup.wait(lock, [&] { return granted; });
}

bool AsyncSemaphore::tryAcquire() {
    std::lock_guard lock(mutex_);
    if (value_ == 0) return false;
    --value_;
    return true;
}

void AsyncSemaphore::release() {
    Resume oldest;
    {
        std::lock_guard lock(mutex_);
        if (waiters_.empty()) {
            ++value_;
            return;
        }
        oldest = std::move(waiters_.front());
        waiters_.pop_front();
    }
    oldest();
}

std::int64_t AsyncSemaphore::availablePermits() const {
    std::lock_guard lock(mutex_);
    return value_;
}

std::size_t AsyncSemaphore::waitingCount() const {
    std::lock_guard lock(mutex_);
    return waiters_.size();
}

}  // namespace dorvane
