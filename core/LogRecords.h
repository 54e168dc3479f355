/*
 * Declares each log record as a plain struct, with its JSON writer and reader defined alongside,
 * plus two classifiers for the time estimate. Every record starts with a freshly generated id. Its
 * defaulted == compares all fields, id included, so two records built apart with the same contents
 * still compare unequal.
 */
#pragma once
// The activity log, the diagnostic log and the samples of the time estimate.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Date.h"
#include "EnumText.h"
#include "ScanOptions.h"
#include "ScanSource.h"
#include "Uuid.h"

namespace dorvane {

// One activity-log entry per scan.
struct ScanRunLog {
    // Generated for each default-constructed log; the reader replaces it with the stored id.
    Uuid id = Uuid::generate();
    std::optional<Uuid> runID;
    Date startedAt;
    Date endedAt;
    std::vector<std::string> sourceNames;
    // Signed 64-bit counts, matching what JsonReader::int64 reads back.
    std::int64_t duplicateGroups = 0;
    std::int64_t reclaimableBytes = 0;
    std::int64_t errorCount = 0;

    friend bool operator==(const ScanRunLog&, const ScanRunLog&) = default;
};

enum class DiagnosticLogLevel { debug, info, warning, error };
template <>
struct EnumText<DiagnosticLogLevel> {
    // These names are the stored text of each level, listed in enumerator order. A stored level
    // that matches none of them makes the whole entry unreadable.
    static constexpr std::array<std::string_view, 4> names{"debug", "info", "warning", "error"};
};

struct DiagnosticLogEntry {
    Uuid id = Uuid::generate();
    std::optional<Uuid> scanRunID;
    Date timestamp;
    DiagnosticLogLevel level = DiagnosticLogLevel::info;
    std::string category;
    std::string message;
    std::map<std::string, std::string> metadata;

    friend bool operator==(const DiagnosticLogEntry&, const DiagnosticLogEntry&) = default;
};

enum class ETASourceScope { foldersOnly, volumesOnly, mixed };
template <>
struct EnumText<ETASourceScope> {
    static constexpr std::array<std::string_view, 3> names{"foldersOnly", "volumesOnly", "mixed"};
};
// No volume (or no source) -> foldersOnly; only volumes -> volumesOnly; both -> mixed.
ETASourceScope sourceScope(const std::vector<ScanSourceKind>& kinds);

enum class ETAFileCountBucket { tiny, small, medium, large, huge };
template <>
struct EnumText<ETAFileCountBucket> {
    static constexpr std::array<std::string_view, 5> names{"tiny", "small", "medium", "large", "huge"};
};
// Below 200, 2,000, 10,000, 50,000; from 50,000 up: huge.
ETAFileCountBucket fileCountBucket(std::int64_t fileCount);

// The defaults (foldersOnly, fast, recursive, zero files) only show before a read: a sample read
// from JSON has every field set from its stored keys.
struct ETACalibrationSample {
    Uuid id = Uuid::generate();
    Date capturedAt;
    ETASourceScope sourceScope = ETASourceScope::foldersOnly;
    ScanMode scanMode = ScanMode::fast;
    bool recursive = true;
    std::int64_t fileCount = 0;
    double durationSeconds = 0;

    friend bool operator==(const ETACalibrationSample&, const ETACalibrationSample&) = default;
};

nlohmann::json toJson(const ScanRunLog& log);
nlohmann::json toJson(const DiagnosticLogEntry& entry);
nlohmann::json toJson(const ETACalibrationSample& sample);
std::optional<ScanRunLog> scanRunLogFromJson(const nlohmann::json& object);
std::optional<DiagnosticLogEntry> diagnosticLogEntryFromJson(const nlohmann::json& object);
std::optional<ETACalibrationSample> etaCalibrationSampleFromJson(const nlohmann::json& object);

}  // namespace dorvane
