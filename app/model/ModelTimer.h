#pragma once
// Timers of the model behind a small interface, so tests can fire them on
// demand. Main thread only.
#include <chrono>
#include <functional>
#include <memory>

namespace dorvane {

class ModelTimer {
public:
    virtual ~ModelTimer() = default;
    // (Re)starts the timer: `fire` runs once on the main thread after
    // `interval`, unless the timer is started again or stopped first.
    virtual void start(std::chrono::milliseconds interval, std::function<void()> fire) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

using ModelTimerFactory = std::function<std::unique_ptr<ModelTimer>()>;

// Single-shot QTimer on the calling thread's event loop.
std::unique_ptr<ModelTimer> makeQtModelTimer();

}  // namespace dorvane
