#pragma once
// The pause flag shared between the model and a running scan. The main
// thread writes it (start, pause, resume, stop); the walk and the pipeline
// poll it from their own threads. One lock, held only for the flag.
#include <mutex>

namespace dorvane {

class ScanPauseController {
public:
    bool isPaused() const {
        std::lock_guard lock(mutex_);
        return paused_;
    }
    void setPaused(bool paused) {
        std::lock_guard lock(mutex_);
        paused_ = paused;
    }

private:
    mutable std::mutex mutex_;
    bool paused_ = false;  // guarded by mutex_
};

}  // namespace dorvane
