#include "VolumeConcurrencyLimiter.h"

#include <algorithm>
#include <chrono>

#include "CpuRelax.h"

namespace dorvane {

namespace {

// A caller of acquire() that finds its permits taken polls this long before
// it queues and sleeps, when polling is on: a read permit is usually given
// back sooner than a sleeping thread could be woken.
constexpr auto kPermitSpin = std::chrono::microseconds(50);

}  // namespace

AsyncSemaphore& VolumeConcurrencyLimiter::semaphore(std::string_view volumeID) {
    std::lock_guard lock(mutex_);
    return *entries_[volumeLocked(volumeID)].semaphore;
}

VolumeConcurrencyLimiter::Volume VolumeConcurrencyLimiter::volume(std::string_view volumeID) {
    std::lock_guard lock(mutex_);
    return volumeLocked(volumeID);
}

VolumeConcurrencyLimiter::Volume VolumeConcurrencyLimiter::volumeLocked(std::string_view volumeID) {
    auto found = numbers_.find(volumeID);
    if (found == numbers_.end()) {
        const auto permits = static_cast<std::int64_t>(permitsPerVolume());
        entries_.push_back({std::make_unique<AsyncSemaphore>(permits)});
        wanted_.push_back(0);
        found = numbers_.emplace(std::string(volumeID), static_cast<Volume>(entries_.size() - 1)).first;
    }
    return found->second;
}

std::size_t VolumeConcurrencyLimiter::volumeCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

bool VolumeConcurrencyLimiter::takeAll(std::span<const Volume> volumes) {
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        if (!entries_[volumes[i]].semaphore->tryAcquire()) {
            while (i > 0) entries_[volumes[--i]].semaphore->release();
            return false;
        }
    }
    return true;
}

bool VolumeConcurrencyLimiter::acquire(std::span<const Volume> volumes, const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    // A free permit an earlier waiter wants is not for a newcomer.
    const auto takeFree = [&] {
        const bool overtakes =
            std::any_of(volumes.begin(), volumes.end(), [&](Volume v) { return entries_[v].waiting > 0; });
        return !overtakes && takeAll(volumes);
    };
    if (takeFree()) return true;
    // Polled without the lock, so that pollers never hold up a release.
    const auto deadline = std::chrono::steady_clock::now() + kPermitSpin;
    for (bool polling = polls_.load(std::memory_order_relaxed); polling && !stop.stop_requested();) {
        const std::uint64_t seen = returns_.load(std::memory_order_relaxed);
        lock.unlock();
        polling = pollUntil(deadline, [&] { return returns_.load(std::memory_order_relaxed) != seen; });
        lock.lock();
        if (takeFree()) return true;
    }
    if (stop.stop_requested()) return false;

    Waiter waiter{volumes, {}, false};
    waiters_.push_back(&waiter);
    for (Volume v : volumes) ++entries_[v].waiting;
    lock.unlock();
    bool holding;
    {
        // Registered without the lock: a stop already requested runs the
        // callback at once, and it takes the lock.
        std::stop_callback onStop(stop, [&] {
            std::lock_guard wake(mutex_);
            waiter.granted.notify_one();
        });
        lock.lock();
        waiter.granted.wait(lock, [&] { return waiter.holding || stop.stop_requested(); });
        holding = waiter.holding;
        if (!holding) {
            waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &waiter));
            for (Volume v : volumes) --entries_[v].waiting;
            serveWaiters();  // those behind it may go now
        }
        lock.unlock();  // before onStop goes: a running callback waits for the lock
    }
    return holding;
}

void VolumeConcurrencyLimiter::release(std::span<const Volume> volumes) {
    std::lock_guard lock(mutex_);
    for (Volume v : volumes) entries_[v].semaphore->release();
    returns_.fetch_add(1, std::memory_order_relaxed);
    if (!waiters_.empty()) serveWaiters();
}

std::size_t VolumeConcurrencyLimiter::waitingCount() const {
    std::lock_guard lock(mutex_);
    return waiters_.size();
}

void VolumeConcurrencyLimiter::giveBack(AsyncSemaphore& semaphore) {
    std::lock_guard lock(mutex_);
    semaphore.release();
    returns_.fetch_add(1, std::memory_order_relaxed);
    if (!waiters_.empty()) serveWaiters();
}

void VolumeConcurrencyLimiter::serveWaiters() {
    std::size_t kept = 0;
    for (Waiter* waiter : waiters_) {
        const bool behind =
            std::any_of(waiter->volumes.begin(), waiter->volumes.end(), [&](Volume v) { return wanted_[v] != 0; });
        if (!behind && takeAll(waiter->volumes)) {
            for (Volume v : waiter->volumes) --entries_[v].waiting;
            waiter->holding = true;
            // Under the lock: once it is released the waiter may return, and
            // its condition variable is gone.
            waiter->granted.notify_one();
        } else {
            for (Volume v : waiter->volumes) wanted_[v] = 1;
            waiters_[kept++] = waiter;
        }
    }
    waiters_.resize(kept);
    std::fill(wanted_.begin(), wanted_.end(), 0);
}

std::string_view volumeKey(std::optional<std::string_view> identifier, std::optional<std::string_view> name) {
    if (identifier) return *identifier;
    if (name) return *name;
    return "default";
}

}  // namespace dorvane
