#include "HelperThreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>

#include "CpuRelax.h"

namespace dorvane {

namespace {

// How long the caller polls for the last calls under way on helpers before
// it sleeps: about what a few status calls take, far less than a wake-up.
constexpr auto kFinishPolling = std::chrono::microseconds(50);

}  // namespace

// One forEach. `work` is called only for an index claimed from `next`, and
// forEach returns only when every index is `done`: a helper that takes the
// loop late finds no index left and never touches `work`, which is gone.
struct HelperThreads::Loop {
    const std::function<void(std::size_t)>* work;
    std::size_t count;
    std::size_t chunk;
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint32_t> done{0};

    // Claims chunks and runs them until no index is left.
    void drain() {
        for (;;) {
            const std::size_t first = next.fetch_add(chunk, std::memory_order_relaxed);
            if (first >= count) return;
            const std::size_t last = std::min(first + chunk, count);
            for (std::size_t i = first; i < last; ++i) (*work)(i);
            const auto finished = static_cast<std::uint32_t>(last - first);
            if (done.fetch_add(finished, std::memory_order_release) + finished == count) done.notify_one();
        }
    }
};

HelperThreads::HelperThreads(std::size_t helpers) {
    threads_.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i) {
        try {
            threads_.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
            break;  // the system gives no more threads: work with those it gave
        }
    }
}

HelperThreads::~HelperThreads() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void HelperThreads::forEach(std::size_t count, std::size_t chunk, const std::function<void(std::size_t)>& work) {
    chunk = std::max<std::size_t>(chunk, 1);
    if (threads_.empty() || count <= chunk) {
        for (std::size_t i = 0; i < count; ++i) work(i);
        return;
    }
    auto loop = std::make_shared<Loop>();
    loop->work = &work;
    loop->count = count;
    loop->chunk = chunk;
    {
        std::lock_guard lock(mutex_);
        loop_ = loop;
        ++generation_;
    }
    wake_.notify_all();
    loop->drain();
    const auto all = static_cast<std::uint32_t>(count);
    const auto finished = [&] { return loop->done.load(std::memory_order_acquire) == all; };
    if (!pollUntil(std::chrono::steady_clock::now() + kFinishPolling, finished)) {
        for (std::uint32_t seen; (seen = loop->done.load(std::memory_order_acquire)) != all;)
            loop->done.wait(seen, std::memory_order_acquire);
    }
    std::lock_guard lock(mutex_);
    if (loop_ == loop) loop_.reset();
}

void HelperThreads::serve() {
    std::uint64_t seen = 0;
    for (;;) {
        std::shared_ptr<Loop> loop;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
            if (quit_) return;
            seen = generation_;
            loop = loop_;
        }
        if (loop) loop->drain();
    }
}

}  // namespace dorvane
