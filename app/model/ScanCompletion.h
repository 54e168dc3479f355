#pragma once
// The records and log texts made when a scan starts and ends: metadata of the
// scan's diagnostic entries, the activity record and the estimate sample.
// Plain functions over values; numbers are written without grouping and
// without the locale ("12.5" everywhere).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Date.h"
#include "FileEnumerator.h"
#include "LogRecords.h"
#include "PipelineProgress.h"
#include "ScanOptions.h"
#include "ScanStats.h"
#include "Uuid.h"

namespace dorvane {

using DiagnosticMetadata = std::map<std::string, std::string>;

// What the finish step of a scan receives from the scan's thread.
struct ScanFinishInput {
    std::vector<Uuid> accessedSourceIDs;  // in the order of the included sources
    std::vector<AuthorizedRoot> roots;
    ScanStats enumerationStats;
    PipelineResult result;
    bool cancelled = false;
    ETASourceScope sourceScope = ETASourceScope::foldersOnly;
    ScanOptions options;  // the effective options the scan ran with
};

// "Scan started.": sourceCount, mode, recursive, preventSleep, cloudFiles.
DiagnosticMetadata scanStartedMetadata(std::size_t sourceCount, const ScanOptions& options);
// "Applied low-memory scan tuning for this device.": the three tuned values.
DiagnosticMetadata scanTuningMetadata(const ScanOptions& tuned);
// "Phase 1 completed.": enumeratedCount, candidateRecordsRetained,
// candidateStorage ("disk" or "memory"), storedErrors.
DiagnosticMetadata phaseOneMetadata(const EnumerationResult& result);

// Bytes in MiB with one decimal, e.g. 13107200 -> "12.5".
std::string formatMebibytes(std::uint64_t bytes);
// "Peak memory during scan.": peakResidentMB, and peakFootprintMB unless 0.
DiagnosticMetadata peakMemoryMetadata(std::uint64_t peakResidentBytes, std::uint64_t peakFootprintBytes);

// Whole seconds from the merged start to its end (`now` when open), 0 when negative.
std::int64_t scanDurationSeconds(const ScanStats& merged, Date now);
// "Scan finished." and "Scan cancelled.": duplicates, enumeratedCount,
// errorCount, durationSeconds.
DiagnosticMetadata scanEndMetadata(std::size_t duplicateGroups, const ScanStats& merged, Date now);

// The estimate sample of a scan that was not cancelled.
ETACalibrationSample makeCalibrationSample(const ScanStats& merged, ETASourceScope scope, const ScanOptions& options,
                                           Date now);
// The activity record of every scan that reached its finish step.
ScanRunLog makeScanRunLog(const std::optional<Uuid>& runID, const ScanStats& merged,
                          const std::vector<AuthorizedRoot>& roots, std::size_t duplicateGroups,
                          std::int64_t reclaimableBytes, Date now);

}  // namespace dorvane
