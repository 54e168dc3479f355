#pragma once
// A few threads that share short loops of independent calls with the thread
// that hands them out: forEach() runs work(0 .. count-1), chunk indices at a
// time claimed from one atomic index, on the caller and every helper, and
// returns once every call has returned. Meant for bursts of system calls too
// short to be worth a task each (a folder's file statuses): the caller never
// waits for a helper that has not started on the loop, only for calls under
// way, so a helper that is slow to be scheduled costs nothing.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace dorvane {

class HelperThreads {
public:
    // Starts `helpers` threads, fewer when the system refuses more (none:
    // forEach runs on the caller alone).
    explicit HelperThreads(std::size_t helpers);
    // Joins the helpers; no forEach may be running.
    ~HelperThreads();
    HelperThreads(const HelperThreads&) = delete;
    HelperThreads& operator=(const HelperThreads&) = delete;

    std::size_t helpers() const { return threads_.size(); }

    // Calls work(i) once for every i below `count` (below 2^32), on this
    // thread and the helpers, in no particular order; returns when all calls
    // have returned, their effects visible to the caller. `work` must not
    // throw and must not call forEach. One caller at a time.
    void forEach(std::size_t count, std::size_t chunk, const std::function<void(std::size_t)>& work);

private:
    struct Loop;

    void serve();

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;  // a new loop or quit_, for the helpers
    // Guarded by mutex_: the loop handed out last (kept alive by each helper
    // that took it until it finds no index left), counted by generation_.
    std::shared_ptr<Loop> loop_;
    std::uint64_t generation_ = 0;
    bool quit_ = false;
};

}  // namespace dorvane
