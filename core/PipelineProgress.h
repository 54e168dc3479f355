#pragma once
#include <cstdint>
#include <vector>

#include "DuplicateGroup.h"
#include "EnumText.h"
#include "ScanStats.h"
#include "Sha256.h"

namespace dorvane {

// One progress report of the duplicate pipeline.
struct PipelineProgress {
    enum class Phase { idle, sizeBucketing, partialHashing, fullHashing, byteComparing, finished };

    Phase phase = Phase::idle;
    std::int64_t completed = 0;
    std::int64_t total = 1;
    ScanStats stats;  // a copy taken when the report was made
};

template <>
struct EnumText<PipelineProgress::Phase> {
    static constexpr std::array<std::string_view, 6> names{
        "idle", "sizeBucketing", "partialHashing", "fullHashing", "byteComparing", "finished"};
};

// What one run of the pipeline returns: groups with the most reclaimable space
// first, and the run's statistics with startedAt and endedAt set.
struct PipelineResult {
    std::vector<DuplicateGroup> groups;
    ScanStats stats;
};

// A group of byte-identical files named by their positions in the file list
// the run read, for a caller that keeps the list and takes from it only what
// it needs. Fields as in DuplicateGroup.
struct FileGroup {
    Sha256Digest fullHash{};
    std::vector<std::size_t> files;
    int splitNumber = 1;
};

// The same as PipelineResult, by position.
struct FileGroupResult {
    std::vector<FileGroup> groups;
    ScanStats stats;
};

}  // namespace dorvane
