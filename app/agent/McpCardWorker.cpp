/*
 * Runs posted tasks one at a time, in order, on the single thread it owns. post() appends to the
 * mutex-guarded queue and wakes that thread; run() waits for a task or a stop and runs each task
 * outside the lock. The destructor sets stopping_ first, so nothing queued afterwards ever runs.
 */
#include "McpCardWorker.h"

namespace dorvane {

McpCardWorker::McpCardWorker() : thread_([this] { run(); }) {}

McpCardWorker::~McpCardWorker() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // The tasks leave the queue under the lock, so run() cannot start any of them.
        dropped.swap(queue_);
    }
    wake_.notify_all();
    thread_.join();
    // Destroying the tasks cancels their futures.
}

void McpCardWorker::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;  // the task is destroyed here, which cancels its future
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void McpCardWorker::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // A stop wins over queued tasks: run() returns without taking another.
            if (stopping_) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // Outside the lock, so post() can queue while a task runs.
        task();
    }
}

}  // namespace dorvane
