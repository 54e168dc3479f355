#pragma once
// Test doubles of the model's own seams: a revealer that records what it was
// asked to show, timers that fire only when the test says so, and a power
// assertion and a sleep and wake source that never reach the system bus.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "FileRevealer.h"
#include "ModelTimer.h"
#include "PowerAssertion.h"
#include "SleepWakeSource.h"

namespace dorvane::test {

class FakeFileRevealer final : public FileRevealer {
public:
    using FileRevealer::reveal;
    void reveal(const std::vector<FileURL>& urls) override { requests.push_back(urls); }
    std::vector<std::vector<FileURL>> requests;
};

// Timers made by factory(); fire() runs every started one as if its interval
// had passed.
class ManualTimers {
public:
    class Timer final : public ModelTimer {
    public:
        void start(std::chrono::milliseconds interval, std::function<void()> fire) override {
            lastInterval = interval;
            fire_ = std::move(fire);
            active_ = true;
        }
        void stop() override { active_ = false; }
        bool isActive() const override { return active_; }
        // Fires when started; returns whether it did.
        bool fire() {
            if (!active_) return false;
            active_ = false;
            if (fire_) fire_();
            return true;
        }
        std::chrono::milliseconds lastInterval{0};

    private:
        std::function<void()> fire_;
        bool active_ = false;
    };

    ModelTimerFactory factory() {
        return [this] {
            auto timer = std::make_unique<Timer>();
            timers.push_back(timer.get());
            return std::unique_ptr<ModelTimer>(std::move(timer));
        };
    }
    // Fires every active timer once; returns how many fired.
    int fireAll() {
        int fired = 0;
        for (auto* timer : timers) fired += timer->fire() ? 1 : 0;
        return fired;
    }
    bool anyActive() const {
        for (auto* timer : timers)
            if (timer->isActive()) return true;
        return false;
    }

    std::vector<Timer*> timers;  // owned by the model
};

// A named stop for a worker: the worker calls pass() and waits there until
// the test opens the gate; the test can wait until the worker has arrived.
class Gate {
public:
    // Worker side: announces arrival, then blocks until open().
    void pass() {
        std::unique_lock lock(mutex_);
        ++arrivals_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    // Test side.
    bool waitUntilReached(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return arrivals_ > 0; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int arrivals() const {
        std::lock_guard lock(mutex_);
        return arrivals_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int arrivals_ = 0;   // guarded by mutex_
    bool open_ = false;  // guarded by mutex_
};

// Counts what the model asks of the system's power management.
class FakePowerAssertion final : public PowerAssertion {
public:
    void acquire() override {
        ++acquires;
        held = !refuse;
    }
    void release() override {
        ++releases;
        held = false;
    }
    bool isHeld() const override { return held; }
    int acquires = 0;
    int releases = 0;
    bool held = false;
    bool refuse = false;  // the system says no: nothing held
};

// Sleep and wake when the test says so (sleep(), wake()).
class FakeSleepWakeSource final : public SleepWakeSource {
    Q_OBJECT
public:
    void setDelayingSleep(bool delaying) override {
        delaying_ = delaying;
        ++(delaying ? delaysTaken : delaysReleased);
    }
    bool isDelayingSleep() const override { return delaying_; }
    void sleep() { emit willSleep(); }
    void wake() { emit didWake(); }
    int delaysTaken = 0;
    int delaysReleased = 0;

private:
    bool delaying_ = false;
};

}  // namespace dorvane::test
