#pragma once
// Hands work from worker threads to the main thread. Payloads pass through a
// queue guarded by a std::mutex; the posted Qt event only rings a doorbell
// (allocated before the payload is queued and never read), so every hand-off
// is ordered by that mutex and visible to a thread sanitizer. One FIFO serves
// posts and waits alike.
//
// Thread safety: post(), runAndWait() and isAbandoned() may be called from
// any thread; abandon() and the destructor from the main thread (the thread
// the executor lives on).
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <deque>
#include <vector>

namespace dorvane {

class MainThreadExecutor : public QObject {
public:
    explicit MainThreadExecutor(QObject* parent = nullptr);
    ~MainThreadExecutor() override;

    // Queues `task` to run on the main thread, after everything queued
    // before it. False (and `task` dropped) once abandoned.
    bool post(std::function<void()> task);
    // Runs `task` on the main thread and waits for it; on the main thread
    // itself it runs at once. False when the executor was abandoned before
    // the task ran (it then never runs); a wait pending at abandon() returns
    // false at once.
    bool runAndWait(std::function<void()> task);
    // Drops every queued task, breaks every pending and later wait.
    void abandon();
    bool isAbandoned() const;

    // Runs every queued task now (main thread); for tests that hold no event loop.
    void drain();

protected:
    bool event(QEvent* event) override;

private:
    struct Waiter;
    struct Item {
        std::function<void()> task;
        std::shared_ptr<Waiter> waiter;  // set for runAndWait
    };

    bool enqueue(Item item);

    mutable std::mutex mutex_;
    std::deque<Item> queue_;                        // guarded by mutex_
    std::vector<std::shared_ptr<Waiter>> waiters_;  // guarded by mutex_: waits not yet answered
    bool abandoned_ = false;                        // guarded by mutex_
};

}  // namespace dorvane
