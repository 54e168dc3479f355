/*
 * Converts the three log records to JSON objects and back, and sorts scans into the groups the
 * time estimate uses. Writers store ids and dates as text, enums by their case names, and free
 * text through sanitizedUtf8. Readers use JsonReader on the same keys and return no record at all
 * when any field fails. runID and scanRunID are the only optional keys: each is written only when
 * set and read back as absent when missing or null.
 */
#include "LogRecords.h"

#include <nlohmann/json.hpp>

#include "JsonReader.h"
#include "TextUtf8.h"

namespace dorvane {

using nlohmann::json;

ETASourceScope sourceScope(const std::vector<ScanSourceKind>& kinds) {
    bool folders = false, volumes = false;
    // The conditional picks which flag to set, and any kind other than volume counts as a folder.
    // So {folder, volume} gives mixed, and an empty list gives foldersOnly.
    for (const ScanSourceKind kind : kinds) (kind == ScanSourceKind::volume ? volumes : folders) = true;
    if (!volumes) return ETASourceScope::foldersOnly;
    return folders ? ETASourceScope::mixed : ETASourceScope::volumesOnly;
}

ETAFileCountBucket fileCountBucket(std::int64_t fileCount) {
    // Lower bounds are inclusive: 199 is tiny, 200 and 1,999 are small, 2,000 is medium, and
    // 50,000 is huge; a negative count is tiny.
    if (fileCount < 200) return ETAFileCountBucket::tiny;
    if (fileCount < 2000) return ETAFileCountBucket::small;
    if (fileCount < 10000) return ETAFileCountBucket::medium;
    if (fileCount < 50000) return ETAFileCountBucket::large;
    return ETAFileCountBucket::huge;
}

json toJson(const ScanRunLog& log) {
    json j = json::object();
    j["id"] = log.id.toString();
    if (log.runID) j["runID"] = log.runID->toString();
    j["startedAt"] = log.startedAt.iso8601();
    j["endedAt"] = log.endedAt.iso8601();
    json names = json::array();
    for (const auto& name : log.sourceNames) names.push_back(sanitizedUtf8(name));
    j["sourceNames"] = std::move(names);
    j["duplicateGroups"] = log.duplicateGroups;
    j["reclaimableBytes"] = log.reclaimableBytes;
    j["errorCount"] = log.errorCount;
    return j;
}

json toJson(const DiagnosticLogEntry& entry) {
    json j = json::object();
    j["id"] = entry.id.toString();
    if (entry.scanRunID) j["scanRunID"] = entry.scanRunID->toString();
    j["timestamp"] = entry.timestamp.iso8601();
    // rawValue writes the case name that enumCase reads back on the way in.
    j["level"] = rawValue(entry.level);
    j["category"] = sanitizedUtf8(entry.category);
    j["message"] = sanitizedUtf8(entry.message);
    json metadata = json::object();
    for (const auto& [name, value] : entry.metadata) metadata[sanitizedUtf8(name)] = sanitizedUtf8(value);
    j["metadata"] = std::move(metadata);
    return j;
}

json toJson(const ETACalibrationSample& sample) {
    json j = json::object();
    j["id"] = sample.id.toString();
    j["capturedAt"] = sample.capturedAt.iso8601();
    j["sourceScope"] = rawValue(sample.sourceScope);
    j["scanMode"] = rawValue(sample.scanMode);
    j["recursive"] = sample.recursive;
    j["fileCount"] = sample.fileCount;
    j["durationSeconds"] = sample.durationSeconds;
    return j;
}

std::optional<ScanRunLog> scanRunLogFromJson(const json& object) {
    JsonReader in(object);
    // The default-constructed log generates an id that the read replaces. When any read fails the
    // whole result is nullopt, so neither that id nor any fallback value gets out.
    ScanRunLog log;
    log.id = in.uuid("id");
    log.runID = in.optionalUuid("runID");
    log.startedAt = in.isoDate("startedAt");
    log.endedAt = in.isoDate("endedAt");
    log.sourceNames = in.textList("sourceNames");
    // int64 also accepts a whole float, so a count stored as 12.0 reads as 12.
    log.duplicateGroups = in.int64("duplicateGroups");
    log.reclaimableBytes = in.int64("reclaimableBytes");
    log.errorCount = in.int64("errorCount");
    if (!in.ok()) return std::nullopt;
    return log;
}

std::optional<DiagnosticLogEntry> diagnosticLogEntryFromJson(const json& object) {
    JsonReader in(object);
    DiagnosticLogEntry entry;
    entry.id = in.uuid("id");
    entry.scanRunID = in.optionalUuid("scanRunID");
    entry.timestamp = in.isoDate("timestamp");
    entry.level = in.enumCase<DiagnosticLogLevel>("level");
    entry.category = in.text("category");
    entry.message = in.text("message");
    entry.metadata = in.textMap("metadata");
    if (!in.ok()) return std::nullopt;
    return entry;
}

std::optional<ETACalibrationSample> etaCalibrationSampleFromJson(const json& object) {
    JsonReader in(object);
    ETACalibrationSample sample;
    sample.id = in.uuid("id");
    sample.capturedAt = in.isoDate("capturedAt");
    sample.sourceScope = in.enumCase<ETASourceScope>("sourceScope");
    sample.scanMode = in.enumCase<ScanMode>("scanMode");
    sample.recursive = in.flag("recursive");
    sample.fileCount = in.int64("fileCount");
    // number accepts integers as well: a stored 12 reads as 12.0, whereas fileCount above refuses
    // 12.5.
    sample.durationSeconds = in.number("durationSeconds");
    if (!in.ok()) return std::nullopt;
    return sample;
}

}  // namespace dorvane
