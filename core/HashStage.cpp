#include "HashStage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

#include "VolumeConcurrencyLimiter.h"

namespace dorvane {

namespace {

constexpr std::size_t kMaxWindow = 256;
// Results usually arrive faster than a sleeping thread can be woken (waking
// one costs tens of microseconds on virtual machines), so the stage's thread
// polls this long before it sleeps.
constexpr auto kResultSpin = std::chrono::microseconds(50);

void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

struct Finished {
    std::size_t item;
    FileOutcome outcome;
};

// The per-file tasks of one stage and the worker threads that run them.
//
// A task that waits for its volume's permit occupies no thread: it sits in
// the semaphore's queue, and the release that hands it the permit makes the
// releasing worker run it next, so a busy volume passes its permits on
// without waking anyone. Tasks whose permit is free, and tasks that must
// wait for a pause, go to the ready queue, where any idle worker takes them.
// With as many workers as tasks can be alive, a task never waits for a
// thread, and one volume's queue never holds up another volume.
class StageTasks {
public:
    StageTasks(const HashStageSpec& spec, const std::vector<const FileRecord*>& files, const RunControl& control,
               std::int64_t limitPerVolume, std::size_t workerCount)
        : spec_(spec), files_(files), control_(control), limiter_(limitPerVolume), semaphores_(files.size()) {
        for (std::size_t i = 0; i < workerCount; ++i) {
            try {
                workers_.emplace_back([this] { work(); });
            } catch (const std::exception&) {
                // The system refused another thread: the workers already
                // running finish the stage, only with less parallelism; with
                // none at all, the stage's own thread runs every task.
                break;
            }
        }
    }

    // Lets every task already started finish, then joins the workers.
    ~StageTasks() {
        {
            std::lock_guard lock(readyMutex_);
            closed_ = true;
        }
        readyCv_.notify_all();
        workers_.clear();
    }

    // Starts the task of files[item]. Stage thread only. Its checks before
    // the permit run here unless the scan is paused, which a worker then
    // waits out.
    void start(std::size_t item) {
        semaphores_[item] = &limiter_.semaphore(volumeKey(*files_[item]));
        if (control_.shouldPause && control_.shouldPause()) {
            schedule({item, Step::beforePermit});
            return;
        }
        if (control_.cancelled()) {
            finish(item, FileOutcome::cancelled(*files_[item]));
            return;
        }
        requestPermit(item);
    }

    // Waits until at least one task has finished, then moves every finished
    // task into `out` in finishing order. Stage thread only.
    void takeFinished(std::vector<Finished>& out) {
        if (workers_.empty()) runReadyHere();
        const auto deadline = std::chrono::steady_clock::now() + kResultSpin;
        for (unsigned spins = 1; finishedCount_.load(std::memory_order_acquire) == 0; ++spins) {
            cpuRelax();
            if (spins % 64 == 0 && std::chrono::steady_clock::now() > deadline) break;
        }
        std::unique_lock lock(finishedMutex_);
        while (finished_.empty()) {
            stageWaiting_ = true;
            finishedCv_.wait(lock);
            stageWaiting_ = false;
        }
        out.swap(finished_);
        finishedCount_.store(0, std::memory_order_relaxed);
    }

private:
    enum class Step { beforePermit, withPermit };
    struct Ready {
        std::size_t item;
        Step step;
    };

    // Per worker thread: the stage it works for, and the task whose permit
    // it has just been handed by its own release (run next, not queued).
    static thread_local StageTasks* workerOf_;
    static thread_local std::optional<std::size_t> handedOver_;

    void work() {
        workerOf_ = this;
        for (;;) {
            Ready next;
            if (handedOver_) {
                next = {*handedOver_, Step::withPermit};
                handedOver_.reset();
            } else {
                std::unique_lock lock(readyMutex_);
                readyCv_.wait(lock, [&] { return !ready_.empty() || closed_; });
                if (ready_.empty()) break;
                next = ready_.front();
                ready_.pop_front();
            }
            run(next);
        }
        workerOf_ = nullptr;
    }

    // Without worker threads: runs ready tasks on the stage's thread until
    // one has finished. A task that waits for a permit waits for one held by
    // a ready task, so the queue is never empty while a task is unfinished.
    void runReadyHere() {
        for (;;) {
            {
                std::lock_guard lock(finishedMutex_);
                if (!finished_.empty()) return;
            }
            Ready next;
            {
                std::lock_guard lock(readyMutex_);
                if (ready_.empty()) return;
                next = ready_.front();
                ready_.pop_front();
            }
            run(next);
        }
    }

    void run(const Ready& task) {
        const FileRecord& record = *files_[task.item];
        control_.pauseWait();
        if (task.step == Step::beforePermit) {
            if (control_.cancelled())
                finish(task.item, FileOutcome::cancelled(record));
            else
                requestPermit(task.item);
            return;
        }
        // A paused task keeps its permit while it waits (above).
        FileOutcome outcome = control_.cancelled() ? FileOutcome::cancelled(record) : hashGuarded(task.item);
        semaphores_[task.item]->release();
        finish(task.item, std::move(outcome));
    }

    // The stage's hashing, which must not end a worker thread by throwing:
    // a failure (memory, say) fails that one file.
    FileOutcome hashGuarded(std::size_t item) {
        try {
            return spec_.hash(item);
        } catch (const std::exception& error) {
            return FileOutcome::failed(*files_[item], error.what());
        } catch (...) {
            return FileOutcome::failed(*files_[item], "Unknown error.");
        }
    }

    void requestPermit(std::size_t item) {
        semaphores_[item]->acquire([this, item] {
            if (workerOf_ == this && !handedOver_)
                handedOver_ = item;
            else
                schedule({item, Step::withPermit});
        });
    }

    void schedule(Ready task) {
        {
            std::lock_guard lock(readyMutex_);
            ready_.push_back(task);
        }
        readyCv_.notify_one();
    }

    void finish(std::size_t item, FileOutcome outcome) {
        bool wake;
        {
            std::lock_guard lock(finishedMutex_);
            finished_.push_back({item, std::move(outcome)});
            finishedCount_.fetch_add(1, std::memory_order_release);
            wake = stageWaiting_;
        }
        if (wake) finishedCv_.notify_one();
    }

    const HashStageSpec& spec_;
    const std::vector<const FileRecord*>& files_;
    const RunControl& control_;
    VolumeConcurrencyLimiter limiter_;
    // Each task's semaphore, set by start() before the task can run.
    std::vector<AsyncSemaphore*> semaphores_;

    std::mutex readyMutex_;
    std::condition_variable readyCv_;
    std::deque<Ready> ready_;  // guarded by readyMutex_
    bool closed_ = false;      // guarded by readyMutex_

    std::mutex finishedMutex_;
    std::condition_variable finishedCv_;
    std::vector<Finished> finished_;           // guarded by finishedMutex_
    bool stageWaiting_ = false;                // guarded by finishedMutex_
    std::atomic<std::size_t> finishedCount_{0};  // size of finished_, for polling without the lock

    std::vector<std::jthread> workers_;  // last: joined before the queues go
};

thread_local StageTasks* StageTasks::workerOf_ = nullptr;
thread_local std::optional<std::size_t> StageTasks::handedOver_;

}  // namespace

FileOutcome FileOutcome::cancelled(const FileRecord& record) {
    FileOutcome outcome;
    outcome.error = ScanError{Uuid::generate(), record.url, SkipReason::cancelled, "Cancelled."};
    return outcome;
}

FileOutcome FileOutcome::failed(const FileRecord& record, const FileHasherError& error) {
    if (error.kind == FileHasherError::Kind::cancelled) return cancelled(record);
    return failed(record, error.description());
}

FileOutcome FileOutcome::failed(const FileRecord& record, std::string message) {
    FileOutcome outcome;
    outcome.error = ScanError{Uuid::generate(), record.url, SkipReason::unreadable, std::move(message)};
    return outcome;
}

std::size_t hashStageWindow(std::int64_t maxConcurrentReadsPerVolume) {
    const std::int64_t reads = maxConcurrentReadsPerVolume;
    if (reads > static_cast<std::int64_t>(kMaxWindow / 4)) return kMaxWindow;
    if (reads < 3) return 8;  // 4 × reads would be below 9, or overflow
    return static_cast<std::size_t>(4 * reads);
}

std::string_view volumeKey(const FileRecord& record) {
    if (record.volumeIdentifier) return *record.volumeIdentifier;
    if (record.volumeName) return *record.volumeName;
    return "default";
}

std::vector<std::optional<Sha256Digest>> runHashStage(const HashStageSpec& spec,
                                                      const std::vector<const FileRecord*>& files,
                                                      const ScanOptions& options, const RunControl& control,
                                                      ScanStats& stats, std::size_t maxStoredErrors,
                                                      const ProgressHandler& progress) {
    const auto total = static_cast<std::int64_t>(std::max<std::size_t>(files.size(), 1));
    auto report = [&](std::int64_t completed) {
        if (progress) progress(PipelineProgress{spec.phase, completed, total, stats});
    };
    std::vector<std::optional<Sha256Digest>> digests(files.size());
    report(0);
    if (files.empty()) return digests;

    // Never more tasks alive than the window; after the first fill, one new
    // task for each finished one drained.
    const std::size_t window = std::min(hashStageWindow(options.maxConcurrentReadsPerVolume), files.size());
    StageTasks tasks(spec, files, control, std::max<std::int64_t>(options.maxConcurrentReadsPerVolume, 1), window);
    // A stop already requested starts nothing; files never started leave no
    // trace here (the pipeline counts them).
    std::size_t next = 0, inFlight = 0;
    for (; next < window && !control.cancelled(); ++next, ++inFlight) tasks.start(next);
    std::int64_t completed = 0;
    std::vector<Finished> batch;
    while (inFlight > 0) {
        tasks.takeFinished(batch);
        for (Finished& done : batch) {
            --inFlight;
            control.pauseWait();
            if (!control.cancelled() && next < files.size()) {
                tasks.start(next++);
                ++inFlight;
            }
            ++completed;
            ++(stats.*spec.counter);
            stats.bytesHashed += done.outcome.bytes;
            if (done.outcome.digest) digests[done.item] = *done.outcome.digest;
            if (done.outcome.error) {
                stats.skippedByReason.add(done.outcome.error->reason);
                if (stats.errors.size() < maxStoredErrors) stats.errors.push_back(std::move(*done.outcome.error));
            }
            report(completed);
        }
        batch.clear();
    }
    return digests;
}

}  // namespace dorvane
