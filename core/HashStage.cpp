#include "HashStage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stop_token>
#include <thread>

#include "CpuRelax.h"
#include "ProcessLimits.h"

namespace dorvane {

namespace {

constexpr std::size_t kMaxWindow = 256;
// Waking a sleeping thread costs tens of microseconds on virtual machines,
// more than hashing a small file. The stage's thread is woken once half the
// window waits to be drained, or for a file that took long, and looks by
// itself at least this often, so a report is never late by more.
constexpr auto kDrainInterval = std::chrono::milliseconds(1);
constexpr auto kSlowFile = std::chrono::microseconds(500);
// Polling pays only while a processor would otherwise be idle: when the
// workers and the stage's thread each have one of the usable processors,
// and over the last kIdleSample at least one processor's worth of time of
// the processors this process may run on went idle (while other programs
// keep them busy, a polling thread takes its processor from a worker). Then
// a worker whose window is full polls this long before it sleeps (the window
// usually moves sooner than a sleeping thread could be woken), the stage's
// thread polls this long for results before it sleeps (the window then moves
// without waiting for a wake-up), and a worker polls briefly for a returned
// read permit (VolumeConcurrencyLimiter). Otherwise a polling thread would
// keep a processor from a thread with work: every wait sleeps.
constexpr auto kWindowSpin = std::chrono::microseconds(50);
constexpr auto kDrainSpin = std::chrono::microseconds(200);
// Long enough for the kernel's idle count (in ticks of 10 ms) to tell one
// idle processor from none; reading it costs some 20 us.
constexpr auto kIdleSample = std::chrono::milliseconds(100);
// Workers beyond the read permits when the hashing hands its permit back:
// one hashes what was read while the permits read the next files; a second
// gained little and kept another processor polling for a permit.
constexpr std::size_t kHashingWorkers = 1;

struct Finished {
    std::size_t item;
    FileOutcome outcome;
};

// Gives one read permit back early, for ReadPermitHandBack.
struct PermitHandBack {
    VolumeConcurrencyLimiter& limiter;
    std::span<const VolumeConcurrencyLimiter::Volume> volumes;
    static void release(void* self) {
        auto* permit = static_cast<PermitHandBack*>(self);
        permit->limiter.release(permit->volumes);
    }
};

// The workers of one stage. Each worker takes the next file itself, in
// order, as long as the file lies inside the window the stage's thread
// opens (files started but not yet drained never exceed it), waits for a
// read permit of the file's volume, runs the file's task and leaves the result
// for the stage's thread, which only drains, counts and reports. Nothing
// passes through the stage's thread on the way to a worker, and a worker
// sleeps only when the window is full, its volume's permits are all taken, or
// the scan is paused.
//
// A file inside the window counts as started: once the scan is stopped it is
// not read, but still handed back as cancelled. Files beyond the window when
// the stop came leave no trace.
class StageWorkers {
public:
    StageWorkers(const HashStageSpec& spec, const PipelineFiles& files, const std::vector<std::size_t>& items,
                 const RunControl& control, std::int64_t limitPerVolume, std::size_t threadLimit)
        : spec_(spec),
          files_(files),
          items_(items),
          control_(control),
          limiter_(limitPerVolume),
          volumeOf_(volumeNumbers(files, items, limiter_)),
          wakeOnStop_(control.stop, [this] { wakeAll(); }) {
        // More workers than the volumes have read permits would only wait,
        // unless a worker hands its permit back before it computes; more
        // workers than processors would only take turns.
        const std::size_t volumeCount = limiter_.volumeCount();
        const std::size_t perVolume = limiter_.permitsPerVolume();
        const std::size_t permits = volumeCount > threadLimit / perVolume ? threadLimit : volumeCount * perVolume;
        const std::size_t processors = usableProcessors();
        const std::size_t busy =
            spec.handsBackPermit ? std::max(permits, std::min(permits + kHashingWorkers, processors)) : permits;
        const std::size_t workerCount = std::min({threadLimit, busy, items.size()});
        mayPoll_ = processors > workerCount;
        setPolling(mayPoll_);  // until the first sample of idle time
        if (mayPoll_) {
            lastTimes_ = readProcessorTimes();
            nextSample_ = std::chrono::steady_clock::now() + kIdleSample;
        }
        for (std::size_t i = 0; i < workerCount; ++i) {
            try {
                workers_.emplace_back([this] { work(); });
            } catch (const std::exception&) {
                // The system refused another thread: the workers already
                // running finish the stage, only with less parallelism; with
                // none at all, the stage's own thread runs every file.
                break;
            }
        }
        std::lock_guard lock(finishedMutex_);
        workersAlive_ = workers_.size();
        wakeAt_ = std::max<std::size_t>(1, threadLimit / 2);
    }

    // Stops the workers once their files are done, and joins them.
    ~StageWorkers() {
        closed_ = true;
        wakeAll();
        workers_.clear();
    }

    // Lets files below `limit` start. Stage thread only; never lowered.
    void openWindow(std::size_t limit) {
        limit_.store(limit);
        if (windowWaiters_.load() > 0) {
            { std::lock_guard lock(windowMutex_); }
            windowCv_.notify_all();
        }
    }

    // Waits until at least one file has finished, then moves every finished
    // file into `out` in finishing order. Stage thread only. Returns false
    // when nothing is left to wait for.
    bool takeFinished(std::vector<Finished>& out) {
        for (;;) {
            samplePolling();
            if (polls_.load(std::memory_order_relaxed))
                pollUntil(std::chrono::steady_clock::now() + kDrainSpin,
                          [this] { return finishedCount_.load(std::memory_order_relaxed) != 0; });
            {
                std::unique_lock lock(finishedMutex_);
                while (finished_.empty() && workersAlive_ > 0) {
                    stageWaiting_ = true;
                    finishedCv_.wait_for(lock, kDrainInterval);
                    stageWaiting_ = false;
                }
                if (!finished_.empty()) {
                    finishedCount_.store(0, std::memory_order_relaxed);
                    out.swap(finished_);
                    return true;
                }
            }
            // No worker left (none could be created, or all saw a stop
            // before the window's last files): this thread runs the next
            // file of the window itself.
            if (!runNext()) return false;
        }
    }

private:
    void setPolling(bool polls) {
        polls_.store(polls, std::memory_order_relaxed);
        limiter_.setPermitPolling(polls);
    }

    // Polls while a processor was idle over the last sample. Stage thread only.
    void samplePolling() {
        if (!mayPoll_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now < nextSample_) return;
        nextSample_ = now + kIdleSample;
        const std::optional<ProcessorTimes> times = readProcessorTimes();
        if (times && lastTimes_)
            if (const std::optional<double> idle = idleProcessors(*lastTimes_, *times)) setPolling(*idle >= 1.0);
        if (times) lastTimes_ = times;
    }

    void work() {
        while (runNext()) {
        }
        bool wake;
        {
            std::lock_guard lock(finishedMutex_);
            --workersAlive_;
            wake = stageWaiting_;
        }
        if (wake) finishedCv_.notify_one();
    }

    // Takes the next file inside the window and runs it; false when there
    // is none and will be none for this thread.
    bool runNext() {
        const std::optional<std::size_t> item = take();
        if (!item) return false;
        if (control_.cancelled()) {
            finish(*item, FileOutcome::cancelled(files_.url(items_[*item])));
            return true;
        }
        const std::span<const VolumeConcurrencyLimiter::Volume> volume(&volumeOf_[*item], 1);
        if (!limiter_.acquire(volume, control_.stop)) {
            finish(*item, FileOutcome::cancelled(files_.url(items_[*item])));
            return true;
        }
        // A paused file keeps its permit while it waits.
        control_.pauseWait();
        const auto started = std::chrono::steady_clock::now();
        FileOutcome outcome;
        bool handedBack = false;
        if (control_.cancelled()) {
            outcome = FileOutcome::cancelled(files_.url(items_[*item]));
        } else {
            PermitHandBack permit{limiter_, volume};
            const ReadPermitHandBack scope(&PermitHandBack::release, &permit);
            outcome = hashGuarded(*item);
            handedBack = scope.handedBack();
        }
        if (!handedBack) limiter_.release(volume);
        finish(*item, std::move(outcome), std::chrono::steady_clock::now() - started > kSlowFile);
        return true;
    }

    // The next file to start, once the window holds it; none when every
    // file is taken, or when the run was stopped and the window's files are
    // all taken, or when the stage closes.
    std::optional<std::size_t> take() {
        control_.pauseWait();
        for (;;) {
            std::size_t item = next_.load();
            while (item < limit_.load() && item < items_.size())
                if (next_.compare_exchange_weak(item, item + 1)) return item;
            if (item >= items_.size() || closed_ || control_.cancelled()) {
                // A stop that came after the stage thread widened the window
                // leaves files for the stage's own thread (takeFinished).
                return std::nullopt;
            }
            // With a processor for every thread, the window usually moves
            // sooner than this thread could sleep and be woken.
            const bool moved =
                polls_.load(std::memory_order_relaxed) &&
                pollUntil(std::chrono::steady_clock::now() + kWindowSpin, [this] {
                    return next_.load(std::memory_order_relaxed) < limit_.load(std::memory_order_relaxed);
                });
            if (moved) continue;
            wakeStage();  // the window moves only when results are drained
            std::unique_lock lock(windowMutex_);
            ++windowWaiters_;
            windowCv_.wait(lock, [&] {
                return next_.load() < limit_.load() || next_.load() >= items_.size() || closed_ ||
                       control_.cancelled();
            });
            --windowWaiters_;
        }
    }

    void wakeAll() {
        { std::lock_guard lock(windowMutex_); }
        windowCv_.notify_all();
    }

    // The stage's hashing, which must not end a worker thread by throwing:
    // a failure (memory, say) fails that one file.
    FileOutcome hashGuarded(std::size_t item) {
        try {
            return spec_.hash(item);
        } catch (const std::exception& error) {
            return FileOutcome::failed(files_.url(items_[item]), error.what());
        } catch (...) {
            return FileOutcome::failed(files_.url(items_[item]), "Unknown error.");
        }
    }

    void finish(std::size_t item, FileOutcome outcome, bool slow = true) {
        bool wake;
        {
            std::lock_guard lock(finishedMutex_);
            finished_.push_back({item, std::move(outcome)});
            finishedCount_.store(finished_.size(), std::memory_order_relaxed);
            wake = stageWaiting_ && (slow || finished_.size() >= wakeAt_ || next_.load() >= items_.size());
        }
        if (wake) finishedCv_.notify_one();
    }

    void wakeStage() {
        bool wake;
        {
            std::lock_guard lock(finishedMutex_);
            wake = stageWaiting_ && !finished_.empty();
        }
        if (wake) finishedCv_.notify_one();
    }

    const HashStageSpec& spec_;
    const PipelineFiles& files_;
    const std::vector<std::size_t>& items_;
    const RunControl& control_;
    VolumeConcurrencyLimiter limiter_;
    std::vector<VolumeConcurrencyLimiter::Volume> volumeOf_;

    std::atomic<std::size_t> next_{0};   // the next file to take
    std::atomic<std::size_t> limit_{0};  // files below it may start
    std::atomic<bool> closed_{false};
    std::mutex windowMutex_;
    std::condition_variable windowCv_;
    std::atomic<int> windowWaiters_{0};

    std::mutex finishedMutex_;
    std::condition_variable finishedCv_;
    std::vector<Finished> finished_;             // guarded by finishedMutex_
    bool stageWaiting_ = false;                  // guarded by finishedMutex_
    std::size_t workersAlive_ = 0;               // guarded by finishedMutex_
    std::size_t wakeAt_ = 1;                     // results waiting that wake the stage's thread
    std::atomic<std::size_t> finishedCount_{0};
    bool mayPoll_ = false;                       // each thread has a processor; set before the workers start
    std::atomic<bool> polls_{false};             // mayPoll_, and one was idle lately
    std::optional<ProcessorTimes> lastTimes_;    // stage thread only
    std::chrono::steady_clock::time_point nextSample_;  // stage thread only

    std::stop_callback<std::function<void()>> wakeOnStop_;
    std::vector<std::jthread> workers_;  // last: joined before the rest goes
};

}  // namespace

std::vector<VolumeConcurrencyLimiter::Volume> volumeNumbers(const PipelineFiles& files,
                                                            const std::vector<std::size_t>& items,
                                                            VolumeConcurrencyLimiter& limiter) {
    std::vector<VolumeConcurrencyLimiter::Volume> volumeOf(items.size());
    std::string lastKey;
    VolumeConcurrencyLimiter::Volume last = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string key = files.volumeKey(items[i]);
        if (i == 0 || key != lastKey) {
            last = limiter.volume(key);
            lastKey = std::move(key);
        }
        volumeOf[i] = last;
    }
    return volumeOf;
}

FileOutcome FileOutcome::cancelled(const FileURL& url) {
    FileOutcome outcome;
    outcome.error = ScanError{Uuid::generate(), url, SkipReason::cancelled, "Cancelled."};
    return outcome;
}

FileOutcome FileOutcome::failed(const FileURL& url, const FileHasherError& error) {
    if (error.kind == FileHasherError::Kind::cancelled) return cancelled(url);
    return failed(url, error.description());
}

FileOutcome FileOutcome::failed(const FileURL& url, std::string message) {
    FileOutcome outcome;
    outcome.error = ScanError{Uuid::generate(), url, SkipReason::unreadable, std::move(message)};
    return outcome;
}

std::size_t hashStageWindow(std::int64_t maxConcurrentReadsPerVolume) {
    const std::int64_t reads = maxConcurrentReadsPerVolume;
    if (reads > static_cast<std::int64_t>(kMaxWindow / 4)) return kMaxWindow;
    if (reads < 3) return 8;  // 4 × reads would be below 9, or overflow
    return static_cast<std::size_t>(4 * reads);
}

std::string_view volumeKey(const FileRecord& record) {
    return volumeKey(record.volumeIdentifier, record.volumeName);
}

std::vector<std::optional<Sha256Digest>> runHashStage(const HashStageSpec& spec,
                                                      const PipelineFiles& files,
                                                      const std::vector<std::size_t>& items,
                                                      const ScanOptions& options, const RunControl& control,
                                                      ScanStats& stats, std::size_t maxStoredErrors,
                                                      const ProgressHandler& progress) {
    const auto total = static_cast<std::int64_t>(std::max<std::size_t>(items.size(), 1));
    auto report = [&](std::int64_t completed) {
        if (progress) progress(PipelineProgress{spec.phase, completed, total, stats});
    };
    std::vector<std::optional<Sha256Digest>> digests(items.size());
    report(0);
    if (items.empty()) return digests;

    // Never more files started and not yet drained than the window; after
    // the first fill, the window moves one file on for each file drained.
    const std::size_t window = std::min(hashStageWindow(options.maxConcurrentReadsPerVolume), items.size());
    StageWorkers workers(spec, files, items, control, options.maxConcurrentReadsPerVolume, window);
    // A stop already requested starts nothing; files never started leave no
    // trace here (the pipeline counts them).
    std::size_t limit = control.cancelled() ? 0 : window;
    workers.openWindow(limit);
    std::int64_t completed = 0;
    std::vector<Finished> batch;
    while (static_cast<std::size_t>(completed) < limit && workers.takeFinished(batch)) {
        for (Finished& done : batch) {
            if (!control.cancelled() && limit < items.size()) workers.openWindow(++limit);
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
