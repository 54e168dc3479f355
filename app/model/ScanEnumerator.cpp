/*
 * Runs one scan's walk by copying the fixed environment, making its ignore-configuration source
 * return the configuration passed to this call, and handing the copy to a fresh FileEnumerator
 * that writes candidates to a spool file.
 */
#include "ScanEnumerator.h"

namespace dorvane {

EnumerationResult PlatformScanEnumerator::enumerate(const IgnoreConfiguration& ignore,
                                                    const std::vector<AuthorizedRoot>& roots,
                                                    const ScanOptions& options, const ScanStats& initialStats,
                                                    const std::function<bool()>& shouldPause,
                                                    const std::function<void(const EnumerationProgress&)>& onProgress,
                                                    std::stop_token stop) {
    FileEnumerator::Environment environment = environment_;
    // The lambda captures `ignore` by value, so the rules stay valid after the caller's reference
    // goes away.
    environment.ignoreConfiguration = [ignore] { return ignore; };
    return FileEnumerator(std::move(environment))
        .enumerate(roots, options, CandidateStorageMode::spoolFile, initialStats, shouldPause, onProgress,
                   std::move(stop));
}

}  // namespace dorvane
