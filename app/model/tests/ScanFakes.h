/*
 * Test doubles for the scan's seams. The enumerator and pipeline replay what a test prepared up
 * front, and the memory probe and uptime clock return values the test sets. A test closes a gate,
 * starts the scan, polls arrivals() until the scan's thread is held there, checks state, then
 * opens the gate; openAll frees every waiter before teardown. Each fake keeps its call log and
 * spool paths under its own mutex, and its getters return copies. Spool files are written into the
 * folder passed to the enumerator's constructor, where spoolFilesLeft lists what remains.
 */
#pragma once
// Fakes for the scan's seams: a walk and a pipeline that hand back prepared
// results and can be held at named gates, a memory probe with fixed answers,
// and a settable uptime clock. The walk and the pipeline run on the scan's
// thread; everything the test reads from them is guarded.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "MemoryProbe.h"
#include "ScanEnumerator.h"
#include "ScanPipeline.h"
#include "UptimeClock.h"

namespace dorvane::test {

// Named points where a fake waits until the test opens them. A gate is open
// unless closed; a stop request also lets the waiter through.
class Gates {
public:
    // No notify is needed here: closing only holds a pass that arrives later.
    void close(const std::string& name) {
        std::lock_guard lock(mutex_);
        closed_.insert(name);
    }
    void openAll() {
        {
            std::lock_guard lock(mutex_);
            closed_.clear();
        }
        // Notifying after the lock is released means woken waiters do not at once block on the
        // mutex.
        changed_.notify_all();
    }
    void open(const std::string& name) {
        {
            std::lock_guard lock(mutex_);
            closed_.erase(name);
        }
        changed_.notify_all();
    }
    // True as soon as the scan's thread reaches the gate, even while it is still held there.
    bool arrived(const std::string& name) const {
        std::lock_guard lock(mutex_);
        return arrivals_.count(name) > 0;
    }
    int arrivals(const std::string& name) const {
        std::lock_guard lock(mutex_);
        const auto it = arrivals_.find(name);
        return it == arrivals_.end() ? 0 : it->second;
    }
    // Called by a fake on the scan's thread.
    void pass(const std::string& name, std::stop_token stop = {}) {
        std::unique_lock lock(mutex_);
        // Counted before waiting, so a test can see the thread arrive at a closed gate while it is
        // held.
        ++arrivals_[name];
        // With the default empty stop_token, only opening the gate ends the wait; with a live
        // token, a stop request also ends it and the gate stays closed.
        changed_.wait(lock, stop, [&] { return closed_.count(name) == 0; });
    }

private:
    mutable std::mutex mutex_;
    // The `_any` variant is needed for the wait overload that takes a stop_token.
    std::condition_variable_any changed_;
    std::set<std::string> closed_;
    // Counts grow with every pass and are never reset, so waitForGate can wait for the Nth
    // arrival.
    std::map<std::string, int> arrivals_;
};

struct FakeMemoryProbe final : MemoryProbe {
    // 64 GiB by default; tests set a smaller size (such as 8 GiB) to make the scan tune its
    // options down.
    std::optional<std::uint64_t> physical = 64ull * 1024 * 1024 * 1024;
    MemorySnapshot current{100 * 1024 * 1024, 50 * 1024 * 1024};
    std::optional<std::uint64_t> physicalMemoryBytes() const override { return physical; }
    MemorySnapshot snapshot() const override { return current; }
};

// Stands still unless `step` is set: then every reading moves it on.
struct FakeUptimeClock {
    std::atomic<double> now{1000.0};
    std::atomic<double> step{0.0};
    UptimeClock clock() {
        // fetch_add returns the old value, so with now 1000 and step 0.5 the readings are 1000,
        // 1000.5, 1001. The lambda captures `this`, so this object must outlive the clock.
        return [this] { return now.fetch_add(step.load()); };
    }
};

// One prepared walk: its reports and its result. A result with a spool gets
// a real spool file (holding `spoolText`) so a test can see it deleted.
struct PreparedWalk {
    std::vector<EnumerationProgress> reports;
    EnumerationResult result;
    bool withSpool = false;
    std::string spoolText = "spooled";
};

class FakeScanEnumerator final : public ScanEnumerator {
public:
    explicit FakeScanEnumerator(std::string spoolFolder) : spoolFolder_(std::move(spoolFolder)) {}

    struct Call {
        IgnoreConfiguration ignore;
        std::vector<AuthorizedRoot> roots;
        ScanOptions options;
        ScanStats initialStats;
    };

    EnumerationResult enumerate(const IgnoreConfiguration& ignore, const std::vector<AuthorizedRoot>& roots,
                                const ScanOptions& options, const ScanStats& initialStats,
                                const std::function<bool()>& shouldPause,
                                const std::function<void(const EnumerationProgress&)>& onProgress,
                                std::stop_token stop) override {
        // With nothing prepared, this default walk yields no reports and a default result.
        PreparedWalk walk;
        int index = 0;
        {
            std::lock_guard lock(mutex_);
            index = static_cast<int>(calls_.size());
            calls_.push_back({ignore, roots, options, initialStats});
            if (!walks_.empty()) {
                walk = walks_.front();
                // The last prepared walk is never removed, so every later call repeats it.
                if (walks_.size() > 1) walks_.erase(walks_.begin());
            }
        }
        gates.pass("walk", stop);
        // Every call passes "walk", then one gate per call numbered from 1, so a test can hold
        // only the second walk at "walk2".
        gates.pass("walk" + std::to_string(index + 1), stop);
        for (const EnumerationProgress& report : walk.reports) {
            // Each turn of the pause loop passes "paused-walk" again, so its arrival count keeps
            // growing while the scan stays paused.
            while (shouldPause && shouldPause() && !stop.stop_requested()) {
                gates.pass("paused-walk", stop);
                std::this_thread::yield();
            }
            // A stop drops the remaining reports, but the result is still returned below.
            if (stop.stop_requested()) break;
            onProgress(report);
        }
        gates.pass("walk-end", stop);
        EnumerationResult result = walk.result;
        // The scan's own start time overrides the prepared one, so a second walk keeps the first
        // walk's start.
        result.stats.startedAt = initialStats.startedAt;
        if (walk.withSpool) {
            // The file is named by the 1-based call number, so two walks leave spool-1 and
            // spool-2.
            const std::string path = spoolFolder_ + "/spool-" + std::to_string(index + 1) + ".jsonl";
            std::ofstream(path) << walk.spoolText;
            result.candidateSpoolURL = FileURL(path);
        }
        return result;
    }

    std::unique_ptr<PipelineFiles> loadCandidateSpool(const FileURL& url, std::string* error) override {
        {
            std::lock_guard lock(mutex_);
            // Every load is logged first, whichever of the three sources then answers.
            loaded_.push_back(url.path());
        }
        // The real loader takes precedence over spoolUnreadable.
        if (realSpoolLoader) return loadCandidateSpoolFiles(url, error);
        if (spoolUnreadable) {
            if (error) *error = "line 1 is not a record";
            return nullptr;
        }
        return std::make_unique<RecordFiles>(spoolRecords);
    }

    void deleteCandidateSpool(const std::optional<FileURL>& url) override {
        if (!url) return;
        std::error_code ignored;
        // Removal errors are ignored, so a missing file is still logged as deleted; a nullopt URL
        // is neither removed nor logged.
        std::filesystem::remove(url->path(), ignored);
        std::lock_guard lock(mutex_);
        deleted_.push_back(url->path());
    }

    void prepare(std::vector<PreparedWalk> walks) {
        std::lock_guard lock(mutex_);
        // Replaces the whole queue rather than adding to it.
        walks_ = std::move(walks);
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> deleted() const {
        std::lock_guard lock(mutex_);
        return deleted_;
    }
    std::vector<std::string> loaded() const {
        std::lock_guard lock(mutex_);
        return loaded_;
    }
    // Spool files written and still on disk.
    std::vector<std::string> spoolFilesLeft() const {
        std::vector<std::string> left;
        // Lists everything in the folder, not only files this fake wrote.
        for (const auto& entry : std::filesystem::directory_iterator(spoolFolder_)) left.push_back(entry.path());
        return left;
    }

    Gates gates;
    // Set before the scan starts.
    bool spoolUnreadable = false;
    bool realSpoolLoader = false;  // read spools with the platform's loader
    std::vector<FileRecord> spoolRecords;

private:
    std::string spoolFolder_;
    mutable std::mutex mutex_;
    std::vector<PreparedWalk> walks_;
    std::vector<Call> calls_;
    std::vector<std::string> loaded_;
    std::vector<std::string> deleted_;
};

class FakeScanPipeline final : public ScanPipeline {
public:
    struct Call {
        std::vector<FileRecord> records;
        ScanOptions options;
        bool stoppedAtStart = false;
    };

    // Takes every record of `files`, for calls().
    PipelineResult run(PipelineFiles& files, const ScanOptions& options, std::stop_token stop,
                       const std::function<bool()>& shouldPause,
                       const std::function<void(const PipelineProgress&)>& progress) override {
        std::vector<FileRecord> records;
        // Moves every record out by index; the log below keeps the moved copies.
        for (std::size_t i = 0; i < files.count(); ++i) records.push_back(files.take(i));
        {
            std::lock_guard lock(mutex_);
            // stoppedAtStart is whether the stop was requested before any gate or report.
            calls_.push_back({records, options, stop.stop_requested()});
        }
        PipelineResult result = prepared;
        // An already stopped run drops the prepared groups, counts all of its records as cancelled
        // skips, and passes no gate.
        if (stop.stop_requested()) {
            result.groups.clear();
            result.stats.skippedByReason.add(SkipReason::cancelled, static_cast<std::int64_t>(records.size()));
            return result;
        }
        gates.pass("hash", stop);
        for (const PipelineProgress& report : reports) {
            while (shouldPause && shouldPause() && !stop.stop_requested()) {
                gates.pass("paused-hash", stop);
                std::this_thread::yield();
            }
            if (stop.stop_requested()) break;
            // Passed before each report is delivered, so its arrivals count the reports reached.
            gates.pass("report", stop);
            progress(report);
        }
        // Also reached after a stop breaks the loop.
        gates.pass("hash-end", stop);
        return result;
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    Gates gates;
    // Set before the scan starts.
    std::vector<PipelineProgress> reports;
    PipelineResult prepared;

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

// Builds a walk report for root 1 of 1.
inline EnumerationProgress walkReport(std::int64_t count, EnumerationProgress::Pass pass = EnumerationProgress::Pass::first,
                                      std::optional<double> fraction = std::nullopt, std::string root = "Root") {
    EnumerationProgress progress;
    progress.enumeratedCount = count;
    progress.pass = pass;
    progress.passFraction = fraction;
    progress.currentRootName = std::move(root);
    progress.currentRootIndex = 1;
    progress.totalRoots = 1;
    return progress;
}

inline PipelineProgress hashReport(PipelineProgress::Phase phase, std::int64_t completed, std::int64_t total) {
    PipelineProgress progress;
    progress.phase = phase;
    progress.completed = completed;
    progress.total = total;
    return progress;
}

}  // namespace dorvane::test
