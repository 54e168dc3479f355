#pragma once
// The duplicate pipeline as the scan's thread sees it; an interface so tests
// can hold a run at a gate. Called on the scan's thread only.
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

#include "DuplicatePipeline.h"

namespace dorvane {

class ScanPipeline {
public:
    virtual ~ScanPipeline() = default;
    // Records are taken from `files` only for the files in groups.
    virtual PipelineResult run(PipelineFiles& files, const ScanOptions& options, std::stop_token stop,
                               const std::function<bool()>& shouldPause,
                               const std::function<void(const PipelineProgress&)>& progress) = 0;
};

class CoreScanPipeline final : public ScanPipeline {
public:
    CoreScanPipeline() = default;
    explicit CoreScanPipeline(DuplicatePipeline pipeline) : pipeline_(std::move(pipeline)) {}

    PipelineResult run(PipelineFiles& files, const ScanOptions& options, std::stop_token stop,
                       const std::function<bool()>& shouldPause,
                       const std::function<void(const PipelineProgress&)>& progress) override {
        return pipeline_.run(files, options, std::move(stop), shouldPause, progress);
    }

private:
    DuplicatePipeline pipeline_;
};

}  // namespace dorvane
