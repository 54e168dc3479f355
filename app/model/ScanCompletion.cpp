/*
 * Builds the string maps logged at scan start, for tuning, after phase one, for peak memory and at
 * scan end, along with the ETA calibration sample and the scan run record. Each is a pure function
 * of its arguments. Where the merged stats have no end time, the caller's now is used as the end.
 */
#include "ScanCompletion.h"

#include <charconv>
#include <cmath>

#include "EnumText.h"

namespace dorvane {
namespace {

const char* boolText(bool value) { return value ? "true" : "false"; }

std::string decimal(std::int64_t value) { return std::to_string(value); }

}  // namespace

DiagnosticMetadata scanStartedMetadata(std::size_t sourceCount, const ScanOptions& options) {
    return {
        {"sourceCount", std::to_string(sourceCount)},
        {"mode", std::string(rawValue(options.scanMode))},
        {"recursive", boolText(options.scanSubfoldersRecursively)},
        {"preventSleep", boolText(options.preventSystemSleepWhileScanning)},
        {"cloudFiles", std::string(rawValue(options.cloudFilesHandling))},
    };
}

DiagnosticMetadata scanTuningMetadata(const ScanOptions& tuned) {
    return {
        {"maxConcurrentReadsPerVolume", decimal(tuned.maxConcurrentReadsPerVolume)},
        {"fullHashChunkBytes", decimal(tuned.fullHashChunkBytes)},
        {"partialHashBytes", decimal(tuned.partialHashBytes)},
    };
}

// candidateStorage is "disk" when a candidate spool URL is set, else "memory".
DiagnosticMetadata phaseOneMetadata(const EnumerationResult& result) {
    return {
        {"enumeratedCount", decimal(result.stats.enumeratedCount)},
        {"candidateRecordsRetained", decimal(result.candidateCount)},
        {"candidateStorage", result.candidateSpoolURL ? "disk" : "memory"},
        {"storedErrors", std::to_string(result.stats.errors.size())},
    };
}

std::string formatMebibytes(std::uint64_t bytes) {
    char buffer[64];
    // Fixed notation with one digit after the point: 13107200 / 1048576 = 12.5 gives "12.5", and
    // 1000000 bytes (0.954 MiB) rounds to "1.0".
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(bytes) / 1048576.0,
                                         std::chars_format::fixed, 1);
    // A conversion error yields "0.0" rather than an empty string.
    return ec == std::errc() ? std::string(buffer, end) : std::string("0.0");
}

DiagnosticMetadata peakMemoryMetadata(std::uint64_t peakResidentBytes, std::uint64_t peakFootprintBytes) {
    DiagnosticMetadata metadata{{"peakResidentMB", formatMebibytes(peakResidentBytes)}};
    // A zero footprint leaves the key out instead of logging "0.0".
    if (peakFootprintBytes != 0) metadata["peakFootprintMB"] = formatMebibytes(peakFootprintBytes);
    return metadata;
}

std::int64_t scanDurationSeconds(const ScanStats& merged, Date now) {
    const double seconds = merged.endedAt.value_or(now) - merged.startedAt;
    // The negated test also returns 0 for NaN; otherwise a duration of 12.9 s truncates to 12.
    if (!(seconds > 0)) return 0;
    return static_cast<std::int64_t>(std::trunc(seconds));
}

DiagnosticMetadata scanEndMetadata(std::size_t duplicateGroups, const ScanStats& merged, Date now) {
    return {
        {"duplicates", std::to_string(duplicateGroups)},
        {"enumeratedCount", decimal(merged.enumeratedCount)},
        {"errorCount", std::to_string(merged.errors.size())},
        {"durationSeconds", decimal(scanDurationSeconds(merged, now))},
    };
}

ETACalibrationSample makeCalibrationSample(const ScanStats& merged, ETASourceScope scope, const ScanOptions& options,
                                           Date now) {
    ETACalibrationSample sample;
    // The sample's time is the scan's end, or now when it has none. The duration runs to that same
    // moment and is clamped at 0.
    sample.capturedAt = merged.endedAt.value_or(now);
    sample.sourceScope = scope;
    sample.scanMode = options.scanMode;
    sample.recursive = options.scanSubfoldersRecursively;
    sample.fileCount = merged.enumeratedCount;
    sample.durationSeconds = std::max(0.0, sample.capturedAt - merged.startedAt);
    return sample;
}

ScanRunLog makeScanRunLog(const std::optional<Uuid>& runID, const ScanStats& merged,
                          const std::vector<AuthorizedRoot>& roots, std::size_t duplicateGroups,
                          std::int64_t reclaimableBytes, Date now) {
    ScanRunLog log;
    log.runID = runID;
    log.startedAt = merged.startedAt;
    // An open scan is recorded as ending now; sourceNames follow the order of roots.
    log.endedAt = merged.endedAt.value_or(now);
    for (const AuthorizedRoot& root : roots) log.sourceNames.push_back(root.displayName);
    log.duplicateGroups = static_cast<std::int64_t>(duplicateGroups);
    log.reclaimableBytes = reclaimableBytes;
    log.errorCount = static_cast<std::int64_t>(merged.errors.size());
    return log;
}

}  // namespace dorvane
