#pragma once
// A one-shot gate for threaded tests: a worker waits at it until the test
// opens it. Named instances ("walkStarted", "releaseWalk") make the order of a
// test readable.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace dorvane::test {

class Gate {
public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // True when the gate opened within the time limit (a hung test fails
    // instead of blocking the suite).
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return open_; });
    }
    bool isOpen() {
        std::lock_guard lock(mutex_);
        return open_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

}  // namespace dorvane::test
