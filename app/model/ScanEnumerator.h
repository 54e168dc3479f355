#pragma once
// The walk of one scan as the scan's thread sees it: the two-pass enumeration
// into a candidate spool, and reading back and deleting that spool. An
// interface so tests can hold the walk at a gate or hand back made-up results.
//
// Called on the scan's thread only, one scan at a time.
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "FileEnumerator.h"
#include "IgnoreConfiguration.h"

namespace dorvane {

class ScanEnumerator {
public:
    virtual ~ScanEnumerator() = default;

    // Candidates go to the spool file. `ignore` is the configuration captured
    // on the main thread when the scan started.
    virtual EnumerationResult enumerate(const IgnoreConfiguration& ignore, const std::vector<AuthorizedRoot>& roots,
                                        const ScanOptions& options, const ScanStats& initialStats,
                                        const std::function<bool()>& shouldPause,
                                        const std::function<void(const EnumerationProgress&)>& onProgress,
                                        std::stop_token stop) = 0;
    // The spool's candidates for the pipeline; none (with the reason in
    // `error`) when the spool cannot be read whole.
    virtual std::unique_ptr<PipelineFiles> loadCandidateSpool(const FileURL& url, std::string* error) = 0;
    virtual void deleteCandidateSpool(const std::optional<FileURL>& url) = 0;
};

// The platform's FileEnumerator over a fixed environment (cloud provider,
// mount table, walk, spool folder), with the ignore rules of each call.
class PlatformScanEnumerator final : public ScanEnumerator {
public:
    PlatformScanEnumerator() = default;
    explicit PlatformScanEnumerator(FileEnumerator::Environment environment) : environment_(std::move(environment)) {}

    EnumerationResult enumerate(const IgnoreConfiguration& ignore, const std::vector<AuthorizedRoot>& roots,
                                const ScanOptions& options, const ScanStats& initialStats,
                                const std::function<bool()>& shouldPause,
                                const std::function<void(const EnumerationProgress&)>& onProgress,
                                std::stop_token stop) override;
    std::unique_ptr<PipelineFiles> loadCandidateSpool(const FileURL& url, std::string* error) override {
        return loadCandidateSpoolFiles(url, error);
    }
    void deleteCandidateSpool(const std::optional<FileURL>& url) override { FileEnumerator::deleteCandidateSpool(url); }

private:
    FileEnumerator::Environment environment_;
};

}  // namespace dorvane
