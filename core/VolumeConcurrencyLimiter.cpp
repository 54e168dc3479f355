#include "VolumeConcurrencyLimiter.h"

namespace dorvane {

AsyncSemaphore& VolumeConcurrencyLimiter::semaphore(std::string_view volumeID) {
    std::lock_guard lock(mutex_);
    auto found = semaphores_.find(volumeID);
    if (found == semaphores_.end()) {
        const std::int64_t permits = limitPerVolume_ < 1 ? 1 : limitPerVolume_;
        found = semaphores_.emplace(std::string(volumeID), std::make_unique<AsyncSemaphore>(permits)).first;
    }
    return *found->second;
}

std::size_t VolumeConcurrencyLimiter::volumeCount() const {
    std::lock_guard lock(mutex_);
    return semaphores_.size();
}

}  // namespace dorvane
