#pragma once
#include <functional>
#include <stop_token>
#include <vector>

#include "FileRecord.h"
#include "PipelineProgress.h"
#include "ScanOptions.h"

namespace dorvane {

using ShouldPause = std::function<bool()>;
using ProgressHandler = std::function<void(const PipelineProgress&)>;

// Size buckets, then a whole-file SHA-256; enough for the server's own tests.
class DuplicatePipeline {
public:
    PipelineResult run(std::vector<FileRecord> records, const ScanOptions& options, std::stop_token stop = {},
                       ShouldPause shouldPause = {}, ProgressHandler progress = {});
};

}  // namespace dorvane
