#pragma once
// Bounds how many files of one volume are read at the same time: one
// first-come-first-served semaphore per volume key, created on first use with
// max(limitPerVolume, 1) permits and kept for the limiter's life. Reads of
// different volumes never wait for each other.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "AsyncSemaphore.h"

namespace dorvane {

class VolumeConcurrencyLimiter {
public:
    explicit VolumeConcurrencyLimiter(std::int64_t limitPerVolume) : limitPerVolume_(limitPerVolume) {}

    // Runs `operation` on the calling thread under one permit of the volume's
    // semaphore. Thread-safe.
    template <class Operation>
    decltype(auto) withPermit(std::string_view volumeID, Operation&& operation) {
        return semaphore(volumeID).withPermit(std::forward<Operation>(operation));
    }

    // The semaphore of a key, created on first use. Lives as long as the limiter.
    AsyncSemaphore& semaphore(std::string_view volumeID);
    std::size_t volumeCount() const;

private:
    const std::int64_t limitPerVolume_;
    mutable std::mutex mutex_;  // held only to look up or create an entry
    std::map<std::string, std::unique_ptr<AsyncSemaphore>, std::less<>> semaphores_;  // guarded by mutex_
};

}  // namespace dorvane
