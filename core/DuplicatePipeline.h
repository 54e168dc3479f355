#pragma once
// Turns candidate file records into groups of byte-identical files, in four
// stages, each dearer per file than the one before and each applied only to
// what the one before left undecided: equal sizes, equal SHA-256 digests of a
// leading and trailing sample, equal digests of the whole content, equal
// bytes. Results do not depend on timing: grouping keeps first-seen order.
#include <functional>
#include <memory>
#include <stop_token>
#include <utility>
#include <vector>

#include "FileHasher.h"
#include "FileRecord.h"
#include "PipelineFiles.h"
#include "PipelineProgress.h"
#include "ScanOptions.h"

namespace dorvane {

// The sizes of a group's files but its first, for a group named by positions
// in `files`: DuplicateGroup::reclaimableBytes() of its records when no file
// has another hard link (the list does not say which have).
std::int64_t reclaimableBytes(const FileGroup& group, const PipelineFiles& files);

class DuplicatePipeline {
public:
    using ShouldPause = std::function<bool()>;
    using ProgressHandler = std::function<void(const PipelineProgress&)>;

    DuplicatePipeline();                                                   // real file hasher
    explicit DuplicatePipeline(std::shared_ptr<const FileHasher> hasher);  // injectable for tests

    // Runs synchronously on the calling thread; per-file hashing runs on
    // worker threads of its own (on the calling thread when the system grants
    // none). Never fails and never throws: unreadable or changed files become
    // errors in the statistics, and a callback that throws ends the run as a
    // stop request would, with an error that says so. `shouldPause` is called from several
    // threads at once and must be thread-safe; while it holds, the run waits
    // (asking every 100 ms). `progress` is called on the calling thread, one
    // report at a time, and the run goes on only after it returns, so it must
    // be quick. A stop request ends the run early with what is decided.
    // Records that share (device, inode) with an earlier record are one file:
    // the later ones are dropped without a count.
    PipelineResult run(std::vector<FileRecord> records, const ScanOptions& options, std::stop_token stop = {},
                       ShouldPause shouldPause = {}, ProgressHandler progress = {}) const;
    // The same run over a list the caller keeps (a walk's compact list, say):
    // records are taken (PipelineFiles::take) only for the files that end up
    // in groups.
    PipelineResult run(PipelineFiles& files, const ScanOptions& options, std::stop_token stop = {},
                       ShouldPause shouldPause = {}, ProgressHandler progress = {}) const;
    // The same run over a list the caller keeps: groups name their files by
    // position in it, and no record is made.
    FileGroupResult findGroups(const PipelineFiles& files, const ScanOptions& options, std::stop_token stop = {},
                               ShouldPause shouldPause = {}, ProgressHandler progress = {}) const;

private:
    FileGroupResult runGuarded(const PipelineFiles& files, const ScanOptions& options, std::stop_token stop,
                               ShouldPause shouldPause, ProgressHandler progress) const;
    // The run proper, on the run's own stop token and guarded callbacks.
    void runStages(FileGroupResult& result, const PipelineFiles& files, const ScanOptions& options,
                   std::stop_token stop, const ShouldPause& shouldPause, const ProgressHandler& progress) const;

    // What byte confirmation made of one full-hash group, as positions into
    // its files: clusters of files proven identical, in the order of their
    // first file, each file in input order; and the files set aside because
    // they could not be opened or read, each with its reason.
    struct ByteConfirmation {
        std::vector<std::vector<std::size_t>> clusters;
        std::vector<std::pair<std::size_t, FileHasherError>> setAside;
    };

    // Byte confirmation of one full-hash group. A file joins the first
    // cluster whose content equals its own. Fails only when stopped (or when
    // the hasher fails a whole call for another reason); the group is then
    // dropped as a whole.
    FileResult<ByteConfirmation> confirmByteMatches(const std::vector<FileURL>& files, const ScanOptions& options,
                                                    std::stop_token stop) const;

    std::shared_ptr<const FileHasher> hasher_;
};

}  // namespace dorvane
