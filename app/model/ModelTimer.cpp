/*
 * Implements ModelTimer with one single-shot QTimer. start() replaces the callback and restarts
 * the timer, so only the latest callback can run.
 */
#include "ModelTimer.h"

#include <QTimer>

namespace dorvane {

namespace {

class QtModelTimer final : public ModelTimer {
public:
    QtModelTimer() {
        timer_.setSingleShot(true);
        // timer_ is a member, so the connection ends when the object is destroyed. An empty
        // callback is skipped.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (fire_) fire_();
        });
    }
    void start(std::chrono::milliseconds interval, std::function<void()> fire) override {
        fire_ = std::move(fire);
        timer_.start(interval);
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> fire_;
};

}  // namespace

std::unique_ptr<ModelTimer> makeQtModelTimer() { return std::make_unique<QtModelTimer>(); }

}  // namespace dorvane
