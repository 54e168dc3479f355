#pragma once
// Bounds how many files of one volume are read at the same time: one
// first-come-first-served semaphore per volume key, created on first use with
// max(limitPerVolume, 1) permits and kept for the limiter's life. Reads of
// different volumes never wait for each other.
//
// Two ways in. withPermit(volumeID, operation) holds one permit of one volume
// around an operation. The pipeline's per-file path resolves each key once to
// a small number (volume()) and then takes one permit of each of several
// volumes at once (acquire()): all or none, so two readers never hold part of
// what the other waits for, and a stop ends the wait holding nothing. Such
// waiters are served in arrival order: a newcomer never takes a permit an
// earlier waiter is waiting for. All permits are those of the volumes'
// semaphores, so both ways share one limit.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AsyncSemaphore.h"

namespace dorvane {

class VolumeConcurrencyLimiter {
public:
    // A volume's number in one limiter: 0, 1, 2, ... in order of first use.
    using Volume = std::uint32_t;

    explicit VolumeConcurrencyLimiter(std::int64_t limitPerVolume) : limitPerVolume_(limitPerVolume) {}
    VolumeConcurrencyLimiter(const VolumeConcurrencyLimiter&) = delete;
    VolumeConcurrencyLimiter& operator=(const VolumeConcurrencyLimiter&) = delete;

    // Runs `operation` on the calling thread under one permit of the volume's
    // semaphore; the permit is returned however the operation ends. Not woken
    // by a stop: the operation checks for that itself. Thread-safe.
    template <class Operation>
    decltype(auto) withPermit(std::string_view volumeID, Operation&& operation) {
        AsyncSemaphore& held = semaphore(volumeID);
        held.acquire();
        struct Releaser {
            VolumeConcurrencyLimiter& limiter;
            AsyncSemaphore& semaphore;
            ~Releaser() { limiter.giveBack(semaphore); }
        } releaser{*this, held};
        return std::forward<Operation>(operation)();
    }

    // The semaphore of a key, created on first use. Lives as long as the
    // limiter. Its permits go back through withPermit() or release(), which
    // also serve the waiters of acquire().
    AsyncSemaphore& semaphore(std::string_view volumeID);
    // The number of a key's volume, its semaphore created on first use.
    Volume volume(std::string_view volumeID);
    std::size_t volumeCount() const;
    // Permits each volume starts with: max(limitPerVolume, 1).
    std::size_t permitsPerVolume() const {
        return limitPerVolume_ < 1 ? 1 : static_cast<std::size_t>(limitPerVolume_);
    }

    // Whether acquire() polls briefly for a returned permit before it
    // sleeps (off at first): worth it only while a processor would otherwise
    // be idle. Thread-safe; waits that began before keep their way.
    void setPermitPolling(bool polls) { polls_.store(polls, std::memory_order_relaxed); }

    // Takes one permit of each of `volumes` (distinct numbers of this
    // limiter) at once, waiting in arrival order while any is taken. Returns
    // false, holding none, once `stop` is requested first. Thread-safe.
    bool acquire(std::span<const Volume> volumes, const std::stop_token& stop);
    // Gives back one permit of each of `volumes`, taken by acquire().
    void release(std::span<const Volume> volumes);
    // Callers of acquire() waiting now.
    std::size_t waitingCount() const;

private:
    struct Waiter {
        std::span<const Volume> volumes;
        std::condition_variable granted;
        bool holding = false;  // guarded by mutex_
    };
    struct Entry {
        std::unique_ptr<AsyncSemaphore> semaphore;
        std::size_t waiting = 0;  // waiters of acquire() that want this volume
    };

    Volume volumeLocked(std::string_view volumeID);
    // One permit of each or, with any taken, none. Caller holds mutex_.
    bool takeAll(std::span<const Volume> volumes);
    // Hands free permits to waiters, oldest first; a volume an older waiter
    // still wants is not given to a younger one. Caller holds mutex_.
    void serveWaiters();
    void giveBack(AsyncSemaphore& semaphore);

    const std::int64_t limitPerVolume_;
    std::atomic<bool> polls_{false};
    // Held to look up or create an entry and for the bookkeeping of
    // acquire() and release(); never while a caller waits or an operation
    // runs. Taken before a semaphore's own lock, never after it.
    mutable std::mutex mutex_;
    std::map<std::string, Volume, std::less<>> numbers_;  // guarded by mutex_
    std::vector<Entry> entries_;                          // by volume number; guarded by mutex_
    std::vector<Waiter*> waiters_;                        // oldest first; guarded by mutex_
    std::vector<char> wanted_;                            // serveWaiters' scratch; guarded by mutex_
    std::atomic<std::uint64_t> returns_{0};               // permits given back so far, for pollers
};

// The key under which a file's reads are limited: its volume identifier, else
// its volume name, else "default" (files without volume facts share it). A
// view of one of the arguments, or of static text.
std::string_view volumeKey(std::optional<std::string_view> identifier, std::optional<std::string_view> name);

}  // namespace dorvane
