/*
 * Turns duplicate groups into CSV or JSON text and hands a builder for it to the export saver with
 * a timestamped suggested name. Both builders walk a ReportSnapshot, the vector overloads packing
 * one first; each group's files are the contiguous run of file rows starting at firstFile.
 */
#include "ReportExporter.h"

#include <QFileInfo>

#include <charconv>
#include <memory>

#include "CsvText.h"
#include "JsonText.h"

namespace dorvane {

std::string ReportExporter::makeCSV(const std::vector<DuplicateGroup>& groups) {
    return makeCSV(ReportSnapshot(groups));
}

std::string ReportExporter::makeCSV(const ReportSnapshot& report) {
    std::vector<std::string> lines;
    for (std::size_t g = 0; g < report.groupCount(); ++g) {
        const auto group = report.group(g);
        for (std::size_t f = group.firstFile; f < group.firstFile + group.fileCount; ++f) {
            const auto file = report.file(f);
            // The group id is written unquoted, while path and volume pass through csvQuoted.
            std::string line(group.id);
            line += ',' + csvQuoted(file.path) + ',' + std::to_string(file.size) + ',' + file.modDate.iso8601() + ',' +
                    csvQuoted(file.volume);
            lines.push_back(std::move(line));
        }
    }
    return csvDocument("groupHash,filePath,size,modifiedDate,volume", lines);
}

nlohmann::json ReportExporter::makeJSON(const std::vector<DuplicateGroup>& groups) {
    return makeJSON(ReportSnapshot(groups));
}

nlohmann::json ReportExporter::makeJSON(const ReportSnapshot& report) {
    nlohmann::json groupObjects = nlohmann::json::array();
    for (std::size_t g = 0; g < report.groupCount(); ++g) {
        const auto group = report.group(g);
        nlohmann::json files = nlohmann::json::array();
        for (std::size_t f = group.firstFile; f < group.firstFile + group.fileCount; ++f) {
            const auto file = report.file(f);
            // The snapshot's string views are copied into std::string for the JSON values.
            files.push_back({{"path", std::string(file.path)},
                             {"size", file.size},
                             {"modified", file.modDate.iso8601()},
                             {"volume", std::string(file.volume)}});
        }
        groupObjects.push_back({{"fullHash", std::string(group.fullHash)}, {"files", std::move(files)}});
    }
    return {{"groups", std::move(groupObjects)}};
}

QString ReportExporter::suggestedFileName(double unixSeconds) {
    char buffer[64];
    // Shortest round-trip decimal in fixed notation: 1700000000.25 gives "1700000000.25", while
    // 1700000000.0 gives "1700000000".
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, unixSeconds, std::chars_format::fixed).ptr;
    QString number = QString::fromLatin1(buffer, static_cast<int>(end - buffer));
    // A whole number gets ".0" appended, so the name always shows a fraction, as in
    // "1700000000.0".
    if (!number.contains(QLatin1Char('.'))) number += QStringLiteral(".0");
    return QStringLiteral("dorvane files duplicate details %1.csv").arg(number);
}

void ReportExporter::exportReport(const std::vector<DuplicateGroup>& groups, const ScanStats& stats) const {
    (void)stats;
    // The builder may run on a worker (background exports): it reads a packed
    // snapshot, shared so that handing the builder on copies nothing more.
    auto copied = std::make_shared<const ReportSnapshot>(groups);
    // The time is read when the export starts, before the user picks a place.
    saver_.save(suggestedFileName(Date::now().unixSeconds()),
                {{QStringLiteral("CSV"), QStringLiteral("csv")}, {QStringLiteral("JSON"), QStringLiteral("json")}},
                [copied](const QString& chosenPath) {
                    // suffix() is the text after the last dot, so "a.tar.json" gives JSON and
                    // "a.json.csv" gives CSV; a name with no dot gives CSV.
                    const bool json = QFileInfo(chosenPath).suffix().toLower() == QStringLiteral("json");
                    return json ? dumpPretty(makeJSON(*copied), 2) : makeCSV(*copied);
                });
}

}  // namespace dorvane
