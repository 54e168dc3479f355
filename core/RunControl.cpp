#include "RunControl.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace dorvane {

// Long enough to cost nothing while paused, short enough that resuming
// feels immediate.
static constexpr std::chrono::milliseconds kPausePollInterval{100};

void RunControl::pauseWait() const {
    if (!shouldPause) return;
    while (!stop.stop_requested() && shouldPause()) {
        std::mutex mutex;
        std::condition_variable_any wakeup;
        std::unique_lock lock(mutex);
        wakeup.wait_for(lock, stop, kPausePollInterval, [] { return false; });
    }
}

}  // namespace dorvane
