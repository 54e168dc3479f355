/*
 * Builds exports of scan-run activity logs and diagnostic log entries as CSV text or
 * pretty-printed JSON. The make functions are pure builders over their arguments. Each export
 * method copies its inputs into shared, read-only storage and passes save a closure that calls the
 * right builder. save picks the file type and a name stamped with the current Unix second, then
 * hands both, with the closure, to saver_.
 */
#include "LogExporter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include "CsvText.h"
#include "JsonText.h"

namespace dorvane {

namespace {

constexpr std::string_view kListSeparator = " | ";

// An empty list gives an empty string; items are not escaped, so an item holding " | " cannot be
// told apart from two items.
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) text.append(kListSeparator);
        text.append(items[i]);
    }
    return text;
}

// A run whose end precedes its start reports 0 instead of a negative duration.
double durationSeconds(const ScanRunLog& log) { return std::max(0.0, log.endedAt - log.startedAt); }

// "%.1f" without the locale: always a point.
std::string oneDecimal(double value) {
    char buffer[64];
    // Fixed notation with one digit after the point, so 12.345 becomes "12.3", independent of any
    // locale.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1).ptr;
    return std::string(buffer, end);
}

std::vector<std::string> sourcePaths(const ScanRunLog& log, const std::map<std::string, std::string>& pathByName) {
    std::vector<std::string> paths;
    for (const auto& name : log.sourceNames) {
        const auto it = pathByName.find(name);
        // A name without a known path gets an empty string, so the paths stay aligned one-to-one
        // with sourceNames.
        paths.push_back(it == pathByName.end() ? std::string() : it->second);
    }
    return paths;
}

std::vector<DiagnosticLogEntry> oldestFirst(std::vector<DiagnosticLogEntry> logs) {
    // The sort is stable, so entries with equal timestamps keep their input order.
    std::stable_sort(logs.begin(), logs.end(),
                     [](const auto& a, const auto& b) { return a.timestamp < b.timestamp; });
    return logs;
}

nlohmann::json entryObject(const DiagnosticLogEntry& entry) {
    nlohmann::json metadata = nlohmann::json::object();
    for (const auto& [key, value] : entry.metadata) metadata[key] = value;
    return {{"timestamp", entry.timestamp.iso8601()},
            {"level", std::string(rawValue(entry.level))},
            {"category", entry.category},
            {"message", entry.message},
            {"metadata", std::move(metadata)}};
}

}  // namespace

std::string LogExporter::makeActivityCSV(const std::vector<ScanRunLog>& logs, bool includeFullPaths,
                                         const std::map<std::string, std::string>& sourcePathByDisplayName) {
    std::vector<std::string> lines;
    for (const auto& log : logs) {
        // When paths are excluded, the column still appears as an empty quoted field, so every row
        // has nine fields.
        const std::string paths = includeFullPaths ? joined(sourcePaths(log, sourcePathByDisplayName)) : "";
        // Text fields go through csvQuoted, while the numeric fields are written bare.
        lines.push_back(csvQuoted(log.startedAt.iso8601()) + ',' + csvQuoted(log.endedAt.iso8601()) + ',' +
                        oneDecimal(durationSeconds(log)) + ',' + std::to_string(log.sourceNames.size()) + ',' +
                        csvQuoted(joined(log.sourceNames)) + ',' + csvQuoted(paths) + ',' +
                        std::to_string(log.duplicateGroups) + ',' + std::to_string(log.reclaimableBytes) + ',' +
                        std::to_string(log.errorCount));
    }
    return csvDocument(
        "startedAt,endedAt,durationSeconds,sourceCount,sources,sourcePaths,duplicateGroups,reclaimableBytes,errorCount",
        lines);
}

nlohmann::json LogExporter::makeActivityPayload(const std::vector<ScanRunLog>& logs, bool includeFullPaths,
                                                const std::map<std::string, std::string>& sourcePathByDisplayName) {
    nlohmann::json payload = nlohmann::json::array();
    for (const auto& log : logs) {
        nlohmann::json object = {
            {"startedAt", log.startedAt.iso8601()},
            {"endedAt", log.endedAt.iso8601()},
            {"durationSeconds", durationSeconds(log)},
            {"sourceCount", log.sourceNames.size()},
            {"sourceNames", log.sourceNames},
            {"duplicateGroups", log.duplicateGroups},
            {"reclaimableBytes", log.reclaimableBytes},
            {"errorCount", log.errorCount},
        };
        // When paths are excluded, the key is left out entirely rather than written empty.
        if (includeFullPaths) object["sourcePaths"] = sourcePaths(log, sourcePathByDisplayName);
        payload.push_back(std::move(object));
    }
    return payload;
}

std::string LogExporter::makeDiagnosticsCSV(const std::vector<DiagnosticLogEntry>& logs) {
    std::vector<std::string> lines;
    for (const auto& entry : oldestFirst(logs)) {
        std::vector<std::string> pairs;
        for (const auto& [key, value] : entry.metadata) pairs.push_back(key + '=' + value);  // the map keeps keys sorted
        // An entry outside any scan run gets an empty quoted first field.
        lines.push_back(csvQuoted(entry.scanRunID ? entry.scanRunID->toString() : "") + ',' +
                        csvQuoted(entry.timestamp.iso8601()) + ',' + csvQuoted(rawValue(entry.level)) + ',' +
                        csvQuoted(entry.category) + ',' + csvQuoted(entry.message) + ',' + csvQuoted(joined(pairs)));
    }
    return csvDocument("scanRunID,timestamp,level,category,message,metadata", lines);
}

nlohmann::json LogExporter::makeDiagnosticsJSON(const std::vector<DiagnosticLogEntry>& logs) {
    struct Run {
        // The pointers refer into sorted, which outlives every use of them in this function.
        Uuid id;
        std::vector<const DiagnosticLogEntry*> entries;
    };
    const auto sorted = oldestFirst(logs);
    std::vector<Run> runs;  // in the order of their first entry
    nlohmann::json outside = nlohmann::json::array();
    for (const auto& entry : sorted) {
        if (!entry.scanRunID) {
            outside.push_back(entryObject(entry));
            continue;
        }
        // A linear search over the runs; each new scan-run ID is added in the order its first
        // entry appears.
        auto run = std::find_if(runs.begin(), runs.end(), [&](const Run& r) { return r.id == *entry.scanRunID; });
        if (run == runs.end()) run = runs.insert(runs.end(), Run{*entry.scanRunID, {}});
        run->entries.push_back(&entry);
    }
    std::vector<nlohmann::json> runObjects;
    for (const auto& run : runs) {
        nlohmann::json entries = nlohmann::json::array();
        for (const auto* entry : run.entries) entries.push_back(entryObject(*entry));
        // The entries are oldest first, so the first and last entries give the run's start and
        // end.
        runObjects.push_back({{"scanRunID", run.id.toString()},
                              {"startedAt", run.entries.front()->timestamp.iso8601()},
                              {"endedAt", run.entries.back()->timestamp.iso8601()},
                              {"entryCount", run.entries.size()},
                              {"entries", std::move(entries)}});
    }
    // Stable, so runs that start at the same time keep the order of their first entries.
    std::stable_sort(runObjects.begin(), runObjects.end(), [](const auto& a, const auto& b) {
        return a["startedAt"].template get<std::string>() < b["startedAt"].template get<std::string>();
    });
    return {{"scanRuns", runObjects}, {"outsideScanRuns", std::move(outside)}};
}

QString LogExporter::suggestedFileName(const QString& baseName, Format format, double unixSeconds) {
    // Truncates toward zero. For example, base "activity", CSV and 1234.9 give
    // "activity-1234.csv".
    const auto seconds = static_cast<long long>(std::trunc(unixSeconds));
    return QStringLiteral("%1-%2.%3")
        .arg(baseName, QString::number(seconds), format == Format::csv ? QStringLiteral("csv") : QStringLiteral("json"));
}

void LogExporter::exportActivityLogs(const std::vector<ScanRunLog>& logs, Format format, bool includeFullPaths,
                                     const std::map<std::string, std::string>& sourcePathByDisplayName,
                                     const QString& suggestedBaseName) const {
    // The builder may run on a worker: it reads its own copy.
    auto copied = std::make_shared<const std::vector<ScanRunLog>>(logs);
    auto paths = std::make_shared<const std::map<std::string, std::string>>(sourcePathByDisplayName);
    save(format, suggestedBaseName, [copied, paths, format, includeFullPaths] {
        return format == Format::csv ? makeActivityCSV(*copied, includeFullPaths, *paths)
                                     : dumpPretty(makeActivityPayload(*copied, includeFullPaths, *paths), 2);
    });
}

void LogExporter::exportDiagnosticLogs(const std::vector<DiagnosticLogEntry>& logs, Format format,
                                       const QString& suggestedBaseName) const {
    auto copied = std::make_shared<const std::vector<DiagnosticLogEntry>>(logs);
    save(format, suggestedBaseName, [copied, format] {
        return format == Format::csv ? makeDiagnosticsCSV(*copied) : dumpPretty(makeDiagnosticsJSON(*copied), 2);
    });
}

void LogExporter::save(Format format, const QString& baseName, std::function<std::string()> build) const {
    const SaveFileType type = format == Format::csv ? SaveFileType{QStringLiteral("CSV"), QStringLiteral("csv")}
                                                    : SaveFileType{QStringLiteral("JSON"), QStringLiteral("json")};
    // The name is stamped when save is called, not when the builder runs. The chosen path given to
    // the callback is not used; the callback only returns the built text.
    saver_.save(suggestedFileName(baseName, format, Date::now().unixSeconds()), {type},
                [build = std::move(build)](const QString&) { return build(); });
}

}  // namespace dorvane
