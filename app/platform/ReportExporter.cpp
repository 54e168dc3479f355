#include "ReportExporter.h"

#include <QFileInfo>

#include <charconv>
#include <memory>

#include "CsvText.h"
#include "JsonText.h"

namespace dorvane {

std::string ReportExporter::makeCSV(const std::vector<DuplicateGroup>& groups) {
    std::vector<std::string> lines;
    for (const auto& group : groups) {
        const std::string groupHash = group.id();
        for (const auto& file : group.files)
            lines.push_back(groupHash + ',' + csvQuoted(file.url.path()) + ',' + std::to_string(file.size) + ',' +
                            file.modDate.iso8601() + ',' + csvQuoted(file.volumeName.value_or("")));
    }
    return csvDocument("groupHash,filePath,size,modifiedDate,volume", lines);
}

nlohmann::json ReportExporter::makeJSON(const std::vector<DuplicateGroup>& groups) {
    nlohmann::json groupObjects = nlohmann::json::array();
    for (const auto& group : groups) {
        nlohmann::json files = nlohmann::json::array();
        for (const auto& file : group.files)
            files.push_back({{"path", file.url.path()},
                             {"size", file.size},
                             {"modified", file.modDate.iso8601()},
                             {"volume", file.volumeName.value_or("")}});
        groupObjects.push_back({{"fullHash", hexString(group.fullHash)}, {"files", std::move(files)}});
    }
    return {{"groups", std::move(groupObjects)}};
}

QString ReportExporter::suggestedFileName(double unixSeconds) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, unixSeconds, std::chars_format::fixed).ptr;
    QString number = QString::fromLatin1(buffer, static_cast<int>(end - buffer));
    if (!number.contains(QLatin1Char('.'))) number += QStringLiteral(".0");
    return QStringLiteral("dorvane files duplicate details %1.csv").arg(number);
}

void ReportExporter::exportReport(const std::vector<DuplicateGroup>& groups, const ScanStats& stats) const {
    (void)stats;
    // The builder may run on a worker (background exports): it reads its own
    // copy, shared so that handing the builder on copies no groups.
    auto copied = std::make_shared<const std::vector<DuplicateGroup>>(groups);
    saver_.save(suggestedFileName(Date::now().unixSeconds()),
                {{QStringLiteral("CSV"), QStringLiteral("csv")}, {QStringLiteral("JSON"), QStringLiteral("json")}},
                [copied](const QString& chosenPath) {
                    const bool json = QFileInfo(chosenPath).suffix().toLower() == QStringLiteral("json");
                    return json ? dumpPretty(makeJSON(*copied), 2) : makeCSV(*copied);
                });
}

}  // namespace dorvane
