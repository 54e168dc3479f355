// The run, step by step: size buckets (records whose size no other record
// shares leave here, unread); the partial-hash stage and grouping by (size,
// sample digest); the full-hash stage over the files that still share a group,
// with a change test, and grouping by (size, full digest); byte confirmation
// of each full group, one after another, on the calling thread; a stable sort
// by reclaimable bytes. Progress reports come in that order, one at a time, on
// the calling thread. A stop is answered at fixed points, each with its own
// `cancelled` count, so the statistics always say what was left undone.
//
// When the samples of the partial hash were a whole file (size at most the
// sample size, or exactly twice it), their digest is also the file's full
// digest; the full-hash stage then uses it instead of reading the file again,
// still counting the file, its bytes and its change test.
#include "DuplicatePipeline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "HashStage.h"
#include "ProcessLimits.h"
#include "RunControl.h"
#include "SizedHashGroups.h"

namespace dorvane {

namespace {

using Phase = PipelineProgress::Phase;

// The partial stage counts the nominal size of its two samples, not what was
// actually read: min(2 × partialHashBytes, size), never below 0.
std::int64_t partialByteCount(std::int64_t partialHashBytes, std::int64_t size) {
    if (partialHashBytes <= 0 || size <= 0) return 0;
    const std::int64_t samples =
        partialHashBytes > INT64_MAX / 2 ? INT64_MAX : 2 * partialHashBytes;
    return std::min(samples, size);
}

// Positions of the records whose size another record shares, in input order.
// A record with the (device, inode) of an earlier record is the same file
// reached twice (a hard link, overlapping roots) and is left out.
std::vector<std::size_t> sizeCandidates(const PipelineFiles& files) {
    const std::size_t n = files.count();
    const std::vector<bool> repeated = repeatedIdentities(files);

    std::vector<std::pair<std::int64_t, std::size_t>> bySize;
    bySize.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (!repeated[i]) bySize.emplace_back(files.size(i), i);
    std::sort(bySize.begin(), bySize.end());
    std::vector<bool> shared(n, false);
    for (std::size_t start = 0; start < bySize.size();) {
        std::size_t end = start + 1;
        while (end < bySize.size() && bySize[end].first == bySize[start].first) ++end;
        if (end - start > 1)
            for (std::size_t k = start; k < end; ++k) shared[bySize[k].second] = true;
        start = end;
    }
    std::vector<std::size_t> candidates;
    candidates.reserve(static_cast<std::size_t>(std::count(shared.begin(), shared.end(), true)));
    for (std::size_t i = 0; i < n; ++i)
        if (shared[i]) candidates.push_back(i);
    return candidates;
}

std::vector<std::int64_t> sizesOf(const PipelineFiles& files, const std::vector<std::size_t>& items) {
    std::vector<std::int64_t> sizes(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) sizes[i] = files.size(items[i]);
    return sizes;
}

// The volumes each of a list of tasks reads: task i's are
// numbers[starts[i], starts[i + 1]).
struct TaskVolumes {
    std::vector<std::size_t> starts{0};
    std::vector<VolumeConcurrencyLimiter::Volume> numbers;

    std::size_t count() const { return starts.size() - 1; }
    std::span<const VolumeConcurrencyLimiter::Volume> of(std::size_t i) const {
        return {numbers.data() + starts[i], starts[i + 1] - starts[i]};
    }
};

// Tasks run ahead on worker threads, taken in order, each under a read permit
// of every volume it reads, never more than kLead ahead of the results
// taken; the calling thread takes the results in order (take(i)), running a
// task itself when no worker has started it yet. After a stop, workers start
// no further task. A task that throws passes its exception to the caller of
// take().
template <class Result>
class OrderedTasks {
public:
    using Task = std::function<Result(std::size_t)>;

    OrderedTasks(TaskVolumes volumes, VolumeConcurrencyLimiter& limiter, const RunControl& control,
                 std::size_t threadLimit, Task task)
        : volumes_(std::move(volumes)),
          limiter_(limiter),
          control_(control),
          task_(std::move(task)),
          states_(volumes_.count()),
          results_(volumes_.count()),
          wakeOnStop_(control.stop, [this] {
              { std::lock_guard lock(mutex_); }
              done_.notify_all();
              room_.notify_all();
          }) {
        for (std::size_t i = 0; i < std::min(threadLimit, volumes_.count()); ++i) {
            try {
                workers_.emplace_back([this] {
                    for (;;) {
                        control_.pauseWait();
                        const std::size_t item = next_.fetch_add(1);
                        if (item >= volumes_.count() || !waitForRoom(item)) break;
                        run(item);
                    }
                });
            } catch (const std::exception&) {
                break;  // fewer workers; the calling thread runs what none takes
            }
        }
    }

    ~OrderedTasks() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        room_.notify_all();
        workers_.clear();
    }

    Result take(std::size_t item) {
        run(item);
        Slot outcome;
        {
            std::unique_lock lock(mutex_);
            done_.wait(lock, [&] { return states_[item].load() == kDone; });
            outcome = std::move(results_[item]);
            taken_ = item + 1;
        }
        room_.notify_all();
        if (outcome.failure) std::rethrow_exception(outcome.failure);
        return std::move(*outcome.value);
    }

private:
    static constexpr int kFree = 0, kTaken = 1, kDone = 2;
    // Results held at once: bounds memory when the calling thread is slower.
    static constexpr std::size_t kLead = 256;

    // Waits until `item` is within kLead of the results taken; false when
    // the run stops or the tasks close first.
    bool waitForRoom(std::size_t item) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return item < taken_ + kLead || closed_ || control_.cancelled(); });
        return !closed_ && !control_.cancelled();
    }
    struct Slot {
        std::optional<Result> value;
        std::exception_ptr failure;
    };

    // Runs the task unless another thread took it first.
    void run(std::size_t item) {
        int expected = kFree;
        if (!states_[item].compare_exchange_strong(expected, kTaken)) return;
        Slot outcome;
        try {
            if (limiter_.acquire(volumes_.of(item), control_.stop)) {
                struct Release {
                    VolumeConcurrencyLimiter& limiter;
                    std::span<const VolumeConcurrencyLimiter::Volume> volumes;
                    ~Release() { limiter.release(volumes); }
                } release{limiter_, volumes_.of(item)};
                outcome.value.emplace(task_(item));
            } else {
                outcome.value.emplace(FileHasherError::cancellation());
            }
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            results_[item] = std::move(outcome);
            states_[item] = kDone;
        }
        done_.notify_all();
    }

    const TaskVolumes volumes_;
    VolumeConcurrencyLimiter& limiter_;
    const RunControl& control_;
    const Task task_;
    std::vector<std::atomic<int>> states_;
    std::vector<Slot> results_;  // an entry is written once, under mutex_, before its state is kDone
    std::mutex mutex_;
    std::condition_variable done_, room_;
    std::size_t taken_ = 0;  // results taken so far; guarded by mutex_
    bool closed_ = false;    // guarded by mutex_
    std::atomic<std::size_t> next_{0};
    std::stop_callback<std::function<void()>> wakeOnStop_;
    std::vector<std::jthread> workers_;  // last: joined before the rest goes
};

}  // namespace

DuplicatePipeline::DuplicatePipeline() : hasher_(std::make_shared<FileHasher>()) {}

DuplicatePipeline::DuplicatePipeline(std::shared_ptr<const FileHasher> hasher) : hasher_(std::move(hasher)) {}

namespace {

void addStopError(ScanStats& stats, std::string message) {
    stats.errors.appendCapped(ScanError{Uuid::generate(), std::nullopt, SkipReason::cancelled, std::move(message)});
}

// The groups with their files' records, each taken once; a failure to make
// them (out of memory, most likely) keeps the groups made so far.
PipelineResult withRecords(FileGroupResult found, PipelineFiles& files) {
    PipelineResult result{{}, std::move(found.stats)};
    try {
        result.groups.reserve(found.groups.size());
        for (FileGroup& byPosition : found.groups) {
            DuplicateGroup group{toBytes(byPosition.fullHash), {}, byPosition.splitNumber};
            group.files.reserve(byPosition.files.size());
            for (std::size_t i : byPosition.files) {
                FileRecord record = files.take(i);
                record.fullHash = group.fullHash;
                group.files.push_back(std::move(record));
            }
            result.groups.push_back(std::move(group));
            byPosition.files = {};
        }
    } catch (const std::exception& error) {
        addStopError(result.stats, std::string("The scan stopped: ") + error.what());
    }
    return result;
}

}  // namespace

std::int64_t reclaimableBytes(const FileGroup& group, const PipelineFiles& files) {
    if (group.files.size() < 2) return 0;
    std::int64_t sum = 0;
    for (std::size_t i : group.files) sum += files.size(i);
    const std::int64_t result = sum - files.size(group.files.front());
    return result < 0 ? 0 : result;
}

PipelineResult DuplicatePipeline::run(std::vector<FileRecord> records, const ScanOptions& options,
                                      std::stop_token stop, ShouldPause shouldPause,
                                      ProgressHandler progress) const {
    RecordFiles files(std::move(records));
    return withRecords(runGuarded(files, options, std::move(stop), std::move(shouldPause), std::move(progress)),
                       files);
}

PipelineResult DuplicatePipeline::run(PipelineFiles& files, const ScanOptions& options, std::stop_token stop,
                                      ShouldPause shouldPause, ProgressHandler progress) const {
    return withRecords(runGuarded(files, options, std::move(stop), std::move(shouldPause), std::move(progress)),
                       files);
}

FileGroupResult DuplicatePipeline::findGroups(const PipelineFiles& files, const ScanOptions& options,
                                              std::stop_token stop, ShouldPause shouldPause,
                                              ProgressHandler progress) const {
    return runGuarded(files, options, std::move(stop), std::move(shouldPause), std::move(progress));
}

FileGroupResult DuplicatePipeline::runGuarded(const PipelineFiles& files, const ScanOptions& options,
                                              std::stop_token stop, ShouldPause shouldPause,
                                              ProgressHandler progress) const {
    FileGroupResult result;
    // The run answers to a stop source of its own, which the caller's stop
    // request sets, and so does a fault of the caller's callbacks: a callback
    // that throws ends the run as a stop would, and says so in the errors.
    std::stop_source halt;
    const std::stop_callback forward(stop, [&halt] { halt.request_stop(); });
    std::atomic<bool> pauseFailed{false};
    std::optional<std::string> progressFailure;  // calling thread only
    ShouldPause guardedPause;
    if (shouldPause)
        guardedPause = [&halt, &pauseFailed, pause = std::move(shouldPause)] {
            try {
                return pause();
            } catch (...) {
                pauseFailed = true;
                halt.request_stop();
                return false;
            }
        };
    ProgressHandler guardedProgress;
    if (progress)
        guardedProgress = [&halt, &progressFailure, report = std::move(progress)](const PipelineProgress& p) {
            if (progressFailure) return;  // a handler that failed is not called again
            try {
                report(p);
            } catch (const std::exception& error) {
                progressFailure = error.what();
            } catch (...) {
                progressFailure = "Unknown error.";
            }
            if (progressFailure) halt.request_stop();
        };

    auto addError = [&](std::string message) { addStopError(result.stats, std::move(message)); };
    try {
        runStages(result, files, options, halt.get_token(), guardedPause, guardedProgress);
    } catch (const std::exception& error) {
        // Out of memory, most likely: the run ends with what it has decided.
        addError(std::string("The scan stopped: ") + error.what());
        result.stats.endedAt = Date::now();
    }
    if (progressFailure) addError("The scan stopped because its progress report failed: " + *progressFailure);
    if (pauseFailed) addError("The scan stopped because its pause check failed.");
    return result;
}

void DuplicatePipeline::runStages(FileGroupResult& result, const PipelineFiles& files, const ScanOptions& options,
                                  std::stop_token stop, const ShouldPause& shouldPause,
                                  const ProgressHandler& progress) const {
    ScanStats& stats = result.stats;
    const RunControl control{stop, shouldPause};
    auto report = [&](Phase phase, std::int64_t completed, std::int64_t total) {
        if (progress) progress(PipelineProgress{phase, completed, total, stats});
    };
    auto stopWithCancelled = [&](std::size_t count) {
        stats.skippedByReason.add(SkipReason::cancelled, static_cast<std::int64_t>(count));
        stats.endedAt = Date::now();
    };

    control.pauseWait();
    if (control.cancelled()) return stopWithCancelled(files.count());
    report(Phase::sizeBucketing, 0, 1);

    std::vector<std::size_t> candidates = sizeCandidates(files);
    stats.enumeratedCount = static_cast<std::int64_t>(files.count());
    stats.candidateCount = static_cast<std::int64_t>(candidates.size());
    if (candidates.empty()) {
        stats.endedAt = Date::now();
        report(Phase::finished, 1, 1);
        return;
    }

    // Partial-hash stage over every candidate.
    // For a file whose samples were its whole content (the sample digest is
    // then its full digest): its length, else -1. Written by the file's own task.
    std::vector<std::int64_t> wholeBytes(candidates.size(), -1);
    const HashStageSpec partialStage{
        Phase::partialHashing, &ScanStats::partialHashedCount, [&](std::size_t c) {
            const FileURL url = files.url(candidates[c]);
            auto digest = hasher_->partialHash(url, options.partialHashBytes, stop);
            if (!digest) return FileOutcome::failed(url, digest.error());
            if (digest->whole) wholeBytes[c] = digest->wholeBytes;
            return FileOutcome{digest->sample, partialByteCount(options.partialHashBytes, files.size(candidates[c])),
                               {}};
        },
        true};
    auto partialDigests =
        runHashStage(partialStage, files, candidates, options, control, stats, kMaxStoredErrors, progress);
    if (control.cancelled()) return stopWithCancelled(candidates.size());

    // Full-hash stage over the files that share a partial group.
    std::vector<std::size_t> fullList;  // candidate positions
    {
        const SizedHashGroups partialGroups(sizesOf(files, candidates), partialDigests);
        std::size_t shared = 0;
        for (std::size_t g = 0; g < partialGroups.count(); ++g)
            if (partialGroups.members(g).size() > 1) shared += partialGroups.members(g).size();
        fullList.reserve(shared);
        for (std::size_t g = 0; g < partialGroups.count(); ++g)
            if (partialGroups.members(g).size() > 1)
                fullList.insert(fullList.end(), partialGroups.members(g).begin(), partialGroups.members(g).end());
    }
    std::vector<std::size_t> fullFiles(fullList.size());  // file positions
    for (std::size_t f = 0; f < fullList.size(); ++f) fullFiles[f] = candidates[fullList[f]];
    const HashStageSpec fullStage{
        Phase::fullHashing, &ScanStats::fullHashedCount, [&](std::size_t f) {
            const std::size_t file = fullFiles[f];
            const FileURL url = files.url(file);
            const std::size_t c = fullList[f];
            Sha256Digest digest;
            std::int64_t bytes = 0;
            if (wholeBytes[c] >= 0) {
                if (stop.stop_requested()) return FileOutcome::cancelled(url);
                digest = *partialDigests[c];
                bytes = wholeBytes[c];
            } else {
                auto hashed = hasher_->fullHash(url, options.fullHashChunkBytes, stop,
                                                [&](std::int64_t chunk) { bytes += chunk; });
                if (!hashed) return FileOutcome::failed(url, hashed.error());
                digest = *hashed;
            }
            // The change test: the file must still have the size and date the
            // walk saw, compared through the walkers' own date conversion.
            auto now = hasher_->status(url);
            if (!now) return FileOutcome::failed(url, now.error());
            if (now->size == files.size(file) && now->modDate == files.modDate(file))
                return FileOutcome{digest, bytes, {}};
            return FileOutcome{{}, bytes, ScanError{Uuid::generate(), url, SkipReason::fileChangedDuringScan,
                                                    "File changed while hashing."}};
        }};
    const auto fullDigests =
        runHashStage(fullStage, files, fullFiles, options, control, stats, kMaxStoredErrors, progress);
    if (control.cancelled()) return stopWithCancelled(fullList.size());
    // What the partial stage left is needed no longer.
    candidates = {};
    wholeBytes = {};
    partialDigests = {};
    fullList = {};

    // Byte confirmation of every full group of two or more, on workers that
    // run ahead in group order under the same per-volume read limit as the
    // hash stages (with a limiter of its own); the results are taken, counted
    // and reported one group after another, as if confirmed here in turn.
    const SizedHashGroups fullGroups(sizesOf(files, fullFiles), fullDigests);
    VolumeConcurrencyLimiter confirmLimiter(options.maxConcurrentReadsPerVolume);
    std::vector<std::size_t> confirmed;  // full groups of two or more
    TaskVolumes groupVolumes;
    {
        const auto volumeOf = volumeNumbers(files, fullFiles, confirmLimiter);
        for (std::size_t g = 0; g < fullGroups.count(); ++g) {
            const auto members = fullGroups.members(g);
            if (members.size() < 2) continue;
            confirmed.push_back(g);
            auto& numbers = groupVolumes.numbers;
            const auto start = static_cast<std::ptrdiff_t>(groupVolumes.starts.back());
            for (std::size_t f : members)
                if (std::find(numbers.begin() + start, numbers.end(), volumeOf[f]) == numbers.end())
                    numbers.push_back(volumeOf[f]);
            groupVolumes.starts.push_back(numbers.size());
        }
    }
    const std::size_t confirmThreads = std::min(confirmLimiter.volumeCount() * confirmLimiter.permitsPerVolume(),
                                                hashStageWindow(options.maxConcurrentReadsPerVolume));
    // Polling for a permit pays only while the workers and this thread each have a processor.
    confirmLimiter.setPermitPolling(usableProcessors() > confirmThreads);
    OrderedTasks<FileResult<ByteConfirmation>> confirmations(
        std::move(groupVolumes), confirmLimiter, control, confirmThreads, [&](std::size_t k) {
            const auto members = fullGroups.members(confirmed[k]);
            std::vector<FileURL> urls;
            urls.reserve(members.size());
            for (std::size_t f : members) urls.push_back(files.url(fullFiles[f]));
            return confirmByteMatches(urls, options, stop);
        });
    const auto groupTotal = static_cast<std::int64_t>(std::max<std::size_t>(fullGroups.count(), 1));
    report(Phase::byteComparing, 0, groupTotal);
    std::int64_t compared = 0;
    std::size_t nextConfirmed = 0;
    for (std::size_t g = 0; g < fullGroups.count(); ++g) {
        const auto members = fullGroups.members(g);
        control.pauseWait();
        if (control.cancelled()) {
            stats.skippedByReason.add(SkipReason::cancelled, static_cast<std::int64_t>(members.size()));
            break;
        }
        if (members.size() < 2) continue;
        const Sha256Digest& digest = *fullDigests[members.front()];
        auto confirmation = confirmations.take(nextConfirmed++);
        if (!confirmation) {
            stats.errors.appendCapped(ScanError{Uuid::generate(), std::nullopt, SkipReason::unreadable,
                                                "Byte comparison failed for hash group " +
                                                    hexString(digest.data(), 4) + "."});
        } else {
            // A file that could not be opened or read again leaves alone,
            // counted and recorded like a file the stages could not read.
            for (const auto& [i, error] : confirmation->setAside) {
                FileOutcome outcome = FileOutcome::failed(files.url(fullFiles[members[i]]), error);
                stats.skippedByReason.add(outcome.error->reason);
                stats.errors.appendCapped(std::move(*outcome.error));
            }
            int splitNumber = 0;
            for (const auto& cluster : confirmation->clusters) {
                if (cluster.size() < 2) continue;
                FileGroup group{digest, {}, ++splitNumber};
                group.files.reserve(cluster.size());
                for (std::size_t i : cluster) group.files.push_back(fullFiles[members[i]]);
                result.groups.push_back(std::move(group));
            }
        }
        stats.comparedCount = ++compared;
        report(Phase::byteComparing, compared, groupTotal);
    }

    // Most reclaimable space first; equal values keep their confirmation order.
    std::vector<std::pair<std::int64_t, std::size_t>> order(result.groups.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = {reclaimableBytes(result.groups[i], files), i};
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<FileGroup> sorted;
    sorted.reserve(order.size());
    for (const auto& entry : order) sorted.push_back(std::move(result.groups[entry.second]));
    result.groups = std::move(sorted);

    stats.duplicateGroupCount = static_cast<std::int64_t>(result.groups.size());
    stats.endedAt = Date::now();
    report(Phase::finished, 1, 1);
}

FileResult<DuplicatePipeline::ByteConfirmation> DuplicatePipeline::confirmByteMatches(
    const std::vector<FileURL>& files, const ScanOptions& options, std::stop_token stop) const {
    ByteConfirmation out;
    auto& clusters = out.clusters;
    // Files open at once: the hasher's most, halved each time the process
    // runs out of descriptors, never below a pair.
    std::size_t limit = FileHasher::kMaxFilesCompared;
    // Files not yet placed, in input order; those before `head` are done.
    std::vector<std::size_t> pending(files.size());
    std::iota(pending.begin(), pending.end(), std::size_t{0});
    std::size_t head = 0;
    auto compare = [&](const std::vector<FileURL>& urls) {
        return hasher_->contentClasses(urls, options.fullHashChunkBytes, stop);
    };
    // A representative that can no longer be read is set aside; the next
    // member of its cluster represents it, and an emptied cluster goes.
    auto setAsideRepresentative = [&](std::size_t k, const FileHasherError& error) {
        out.setAside.emplace_back(clusters[k].front(), error);
        clusters[k].erase(clusters[k].begin());
        if (clusters[k].empty()) clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(k));
    };

    while (head < pending.size()) {
        if (stop.stop_requested()) return FileHasherError::cancellation();
        const std::size_t known = clusters.size();

        // Many distinct contents under one digest only arise from files
        // changed after hashing: past half the limit, the next file is
        // compared with one representative at a time.
        if (known * 2 > limit) {
            const std::size_t file = pending[head++];
            bool placed = false;
            for (std::size_t k = 0; k < clusters.size() && !placed;) {
                auto classes = compare({files[clusters[k].front()], files[file]});
                if (!classes && !classes.error().isOutOfDescriptors()) return classes.error();
                if (!classes || classes->errors[1]) {
                    out.setAside.emplace_back(file, classes ? *classes->errors[1] : classes.error());
                    placed = true;
                } else if (classes->errors[0]) {
                    setAsideRepresentative(k, *classes->errors[0]);  // k now names the next cluster
                } else if (classes->firstOfClass[1] == 0) {
                    clusters[k].push_back(file);
                    placed = true;
                } else {
                    ++k;
                }
            }
            if (!placed) clusters.push_back({file});
            continue;
        }

        // Files are read side by side in batches, each batch together with
        // the first file of every cluster found so far, so a cluster's first
        // file is read once per batch rather than once per member.
        const std::size_t take = std::min(pending.size() - head, limit - known);
        std::vector<FileURL> urls;
        urls.reserve(known + take);
        for (const auto& cluster : clusters) urls.push_back(files[cluster.front()]);
        for (std::size_t i = 0; i < take; ++i) urls.push_back(files[pending[head + i]]);
        auto classes = compare(urls);
        if (!classes) {
            if (!classes.error().isOutOfDescriptors()) return classes.error();
            if (urls.size() > 2) {
                limit = std::max<std::size_t>(2, urls.size() / 2);
            } else {
                out.setAside.emplace_back(pending[head++], classes.error());  // not even a pair can be opened
            }
            continue;
        }

        // Files of this batch that failed are set aside for good. When a
        // representative failed, the batch is compared again with the
        // cluster's next member in its place.
        bool representativeFailed = false;
        for (std::size_t k = known; k-- > 0;)
            if (classes->errors[k]) {
                setAsideRepresentative(k, *classes->errors[k]);
                representativeFailed = true;
            }
        std::vector<std::size_t> failed;
        for (std::size_t k = known; k < urls.size(); ++k)
            if (classes->errors[k]) {
                out.setAside.emplace_back(pending[head + k - known], *classes->errors[k]);
                failed.push_back(head + k - known);
            }
        if (representativeFailed) {
            for (auto it = failed.rbegin(); it != failed.rend(); ++it)
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(*it));
            continue;
        }

        // A batch position's class is named by its first position: an
        // existing cluster's first file, or a file of this batch.
        std::vector<std::size_t> clusterAt(urls.size());
        for (std::size_t k = 0; k < known; ++k) clusterAt[k] = k;
        for (std::size_t k = known; k < urls.size(); ++k) {
            if (classes->errors[k]) continue;
            const std::size_t first = classes->firstOfClass[k];
            if (first == k) {
                clusterAt[k] = clusters.size();
                clusters.push_back({});
            } else {
                clusterAt[k] = clusterAt[first];
            }
            clusters[clusterAt[k]].push_back(pending[head + k - known]);
        }
        head += take;
    }
    // A representative set aside may leave a cluster led by a later file.
    std::sort(clusters.begin(), clusters.end(), [](const auto& a, const auto& b) { return a.front() < b.front(); });
    return out;
}

}  // namespace dorvane
