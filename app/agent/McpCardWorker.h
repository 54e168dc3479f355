#pragma once
// The one thread on which the AI tools card does its file and process work:
// tasks run one at a time, in the order they were submitted, so two
// operations on the companion's folder or the Codex file never overlap. A
// caller on another worker thread (the cleanup of all app data) may submit
// and wait for its task: it then runs behind whatever the card queued before.
//
// Each task's value comes back through a QFuture; a QFutureWatcher delivers
// it on the main thread and drops it when the watcher (and the window that
// owns it) is gone. The future is not tied to a thread pool, so waiting on it
// never runs the task on the waiting thread.
//
// Thread safety: submit() from any thread. The destructor lets the running
// task finish, cancels the queued ones (their futures end without a value)
// and joins the thread.
#include <QFuture>
#include <QPromise>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace dorvane {

class McpCardWorker {
public:
    McpCardWorker();
    ~McpCardWorker();
    McpCardWorker(const McpCardWorker&) = delete;
    McpCardWorker& operator=(const McpCardWorker&) = delete;

    template <class F>
    auto submit(F work) -> QFuture<std::invoke_result_t<F&>> {
        using R = std::invoke_result_t<F&>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        post([promise, work = std::move(work)]() mutable {
            promise->addResult(work());
            promise->finish();
        });
        return future;
    }

    // Whether the caller is this worker's thread (a task must not wait for a
    // later one).
    bool isWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void post(std::function<void()> task);
    void run();

    std::mutex mutex_;                         // guards queue_ and stopping_
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;  // tasks not started yet, oldest first
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the members above exist
};

}  // namespace dorvane
