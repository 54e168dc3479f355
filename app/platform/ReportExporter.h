#pragma once
// Saves the duplicate-details report: one record per file of every group, as
// CSV or JSON, chosen by the extension of the place the user picks ("json",
// in any case, gives JSON; anything else CSV). A failure is shown to the user,
// never returned. Main thread only.
#include <QString>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DuplicateGroup.h"
#include "ExportSaver.h"
#include "ReportSnapshot.h"
#include "ScanStats.h"

namespace dorvane {

class ReportExporter {
public:
    explicit ReportExporter(ExportSaver saver) : saver_(std::move(saver)) {}

    // The statistics are accepted and not used.
    void exportReport(const std::vector<DuplicateGroup>& groups, const ScanStats& stats) const;

    // Header "groupHash,filePath,size,modifiedDate,volume", one line per file,
    // groups and files in the order given.
    static std::string makeCSV(const std::vector<DuplicateGroup>& groups);
    static std::string makeCSV(const ReportSnapshot& report);
    // {"groups": [{"fullHash", "files": [{"path", "size", "modified", "volume"}]}]}.
    static nlohmann::json makeJSON(const std::vector<DuplicateGroup>& groups);
    static nlohmann::json makeJSON(const ReportSnapshot& report);
    // "dorvane files duplicate details <seconds since 1970, shortest exact decimal>.csv".
    static QString suggestedFileName(double unixSeconds);

private:
    ExportSaver saver_;
};

}  // namespace dorvane
