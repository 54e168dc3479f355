#pragma once
// The engine shared by the partial-hash and the full-hash stage of the
// duplicate pipeline (internal to it). It hashes every listed file inside a
// bounded window of files started and not yet drained. Worker threads (no
// more than the window, nor than the volumes' read permits, or one more when
// the hashing hands its permit back; as many as the system grants, and with
// none the calling thread does the work) take the next file themselves, in
// order, each under a read permit of its volume (a VolumeConcurrencyLimiter
// created for this stage alone). The calling
// thread drains the results in the order they finish, moves the window on by
// one file for each, and is the only writer of the statistics; progress is
// reported on the calling thread after every file.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FileHasher.h"
#include "FileRecord.h"
#include "PipelineFiles.h"
#include "PipelineProgress.h"
#include "RunControl.h"
#include "ScanOptions.h"
#include "ScanStats.h"
#include "VolumeConcurrencyLimiter.h"

namespace dorvane {

// What one per-file task hands back: exactly one of digest and error.
struct FileOutcome {
    std::optional<Sha256Digest> digest;
    std::int64_t bytes = 0;
    std::optional<ScanError> error;

    static FileOutcome cancelled(const FileURL& url);
    // "Cancelled." for a cancellation, else reason unreadable with the
    // error's description; 0 bytes either way.
    static FileOutcome failed(const FileURL& url, const FileHasherError& error);
    // Reason unreadable with `message`.
    static FileOutcome failed(const FileURL& url, std::string message);
};

struct HashStageSpec {
    PipelineProgress::Phase phase;
    std::int64_t ScanStats::*counter;  // partialHashedCount or fullHashedCount
    // The stage's hashing of files.at(items[item]), run inside the volume permit on a
    // worker thread after the pause wait and the cancellation check.
    std::function<FileOutcome(std::size_t item)> hash;
    // The hashing may hand the read permit back before it computes
    // (ReadPermitHandBack): then the stage runs a worker beyond the permits,
    // within the usable processors, so files are read while others are hashed.
    bool handsBackPermit = false;
};

using ProgressHandler = std::function<void(const PipelineProgress&)>;

// The limiter's number of files.volumeKey(items[i]) for each i, resolving
// each run of equal keys once.
std::vector<VolumeConcurrencyLimiter::Volume> volumeNumbers(const PipelineFiles& files,
                                                            const std::vector<std::size_t>& items,
                                                            VolumeConcurrencyLimiter& limiter);

// Tasks alive at once: max(4 × reads per volume, 8), so that every volume
// read permit has a few files queued behind it. Capped at 256 threads, far
// beyond what any disk serves in parallel.
std::size_t hashStageWindow(std::int64_t maxConcurrentReadsPerVolume);

// The volume key of a record's reads: its volume identifier, else its volume
// name, else "default".
std::string_view volumeKey(const FileRecord& record);

// Runs the stage over files items[0], items[1], ... (in start order) and returns each file's digest
// by position; failed, changed and cancelled files have none. Never fails.
// Reports (phase, 0, total) first and (phase, completed, total) after each
// file when `progress` is set. Files never started because of a stop leave no
// trace.
std::vector<std::optional<Sha256Digest>> runHashStage(const HashStageSpec& spec,
                                                      const PipelineFiles& files,
                                                      const std::vector<std::size_t>& items,
                                                      const ScanOptions& options, const RunControl& control,
                                                      ScanStats& stats, std::size_t maxStoredErrors,
                                                      const ProgressHandler& progress);

}  // namespace dorvane
