#pragma once
#include <cstdint>
#include <vector>

#include "DuplicateGroup.h"
#include "EnumText.h"
#include "ScanStats.h"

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

}  // namespace dorvane
