#pragma once
// Saves the activity log (one ScanRunLog per scan) or the diagnostic log as
// CSV or JSON at a place the user picks. The caller chooses the entries
// (diagnostic entries of category "export" already left out) and the base of
// the suggested file name; a failure is shown to the user, never returned.
//
// The builders are pure functions of their arguments; numbers never depend on
// the locale. The export operations run on the main thread.
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ExportSaver.h"
#include "LogRecords.h"

namespace dorvane {

class LogExporter {
public:
    enum class Format { csv, json };

    explicit LogExporter(ExportSaver saver) : saver_(std::move(saver)) {}

    // CSV from makeActivityCSV, JSON from makeActivityPayload.
    void exportActivityLogs(const std::vector<ScanRunLog>& logs, Format format, bool includeFullPaths,
                            const std::map<std::string, std::string>& sourcePathByDisplayName,
                            const QString& suggestedBaseName) const;
    // CSV from makeDiagnosticsCSV, JSON from makeDiagnosticsJSON.
    void exportDiagnosticLogs(const std::vector<DiagnosticLogEntry>& logs, Format format,
                              const QString& suggestedBaseName) const;

    // One line per entry in the order given; `sourcePaths` holds, with full
    // paths, each source's mapped path (empty when unknown) joined by " | ".
    static std::string makeActivityCSV(const std::vector<ScanRunLog>& logs, bool includeFullPaths,
                                       const std::map<std::string, std::string>& sourcePathByDisplayName);
    // An array of entry objects; "sourcePaths" only with full paths.
    static nlohmann::json makeActivityPayload(const std::vector<ScanRunLog>& logs, bool includeFullPaths,
                                              const std::map<std::string, std::string>& sourcePathByDisplayName);
    // Oldest first (a stable sort by time), every field quoted.
    static std::string makeDiagnosticsCSV(const std::vector<DiagnosticLogEntry>& logs);
    // {"scanRuns": runs by first entry, "outsideScanRuns": entries without a run}.
    static nlohmann::json makeDiagnosticsJSON(const std::vector<DiagnosticLogEntry>& logs);
    // "<base>-<whole seconds since 1970>.<csv|json>".
    static QString suggestedFileName(const QString& baseName, Format format, double unixSeconds);

private:
    // `build` may run on a worker (background exports): it owns what it reads.
    void save(Format format, const QString& baseName, std::function<std::string()> build) const;

    ExportSaver saver_;
};

}  // namespace dorvane
