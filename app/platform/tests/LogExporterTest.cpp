/*
 * Pins down the exact text LogExporter produces for scan activity and diagnostic logs, as CSV and
 * as JSON, and how it saves that text. The static make functions are compared byte for byte. The
 * export calls run through ExportSaver with a fake save panel and a fake alert presenter, so a
 * test can read the panel request, the written file and any alert. Every test runs under a German
 * locale scope that writes decimals with a comma, so each expected decimal point shows the output
 * does not follow the process locale.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cstdio>

#include "ExportTestSupport.h"
#include "JsonText.h"
#include "LogExporter.h"
#include "PlatformTestSupport.h"

using namespace dorvane;
using namespace dorvane::testing;

namespace {

// Dereferences the parsed date unchecked, so every string passed must be a valid ISO 8601 time.
Date at(const char* iso) { return *Date::parseIso8601(iso); }

// endedAt is start plus seconds, so a negative duration puts the end before the start. The counts
// stay fixed, so rows differ only in times and names.
ScanRunLog activity(Date start, double seconds, std::vector<std::string> names) {
    ScanRunLog log;
    log.startedAt = start;
    log.endedAt = start + seconds;
    log.sourceNames = std::move(names);
    log.duplicateGroups = 3;
    log.reclaimableBytes = 123456789012;
    log.errorCount = 1;
    return log;
}

DiagnosticLogEntry diagnostic(const char* iso, std::optional<Uuid> run, std::string message,
                              std::map<std::string, std::string> metadata = {}) {
    // Level and category are fixed, so entries differ only in time, run, message and metadata.
    DiagnosticLogEntry entry;
    entry.timestamp = at(iso);
    entry.scanRunID = run;
    entry.level = DiagnosticLogLevel::warning;
    entry.category = "scan";
    entry.message = std::move(message);
    entry.metadata = std::move(metadata);
    return entry;
}

class LogExporterTest : public ::testing::Test {
protected:
    // Held for the whole test, so every exporter call runs with a comma as the decimal sign
    // wherever that locale is installed.
    GermanLocaleScope german;
    const std::map<std::string, std::string> paths{{"Photos, 2024", "/home/u/Photos, 2024"}};
};

TEST_F(LogExporterTest, LocaleReallyUsesCommas) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 12.3);
    if (std::string(buffer) != "12,3") GTEST_SKIP() << "no de_DE.UTF-8 locale installed";
    EXPECT_EQ(QLocale().toString(12.3, 'f', 1), "12,3");
}

// Text columns are always quoted, with inner quotes doubled and line breaks kept, while counts
// stay bare. 12.34 s prints as "12.3", and a run ending 5 s before it starts prints "0.0". The
// path column holds one entry per name and is empty where the map has no path, hence the trailing
// " | ". Rows are joined by line feeds with none after the last, so no logs gives the header
// alone.
TEST_F(LogExporterTest, ActivityCsvIsByteExact) {
    const std::vector<ScanRunLog> logs{
        activity(at("2026-12-13T14:32:22Z"), 12.34, {"Photos, 2024", "Say \"hi\"\nthere"}),
        activity(at("2026-12-14T08:00:00Z"), -5, {}),
    };
    const std::string header =
        "startedAt,endedAt,durationSeconds,sourceCount,sources,sourcePaths,duplicateGroups,reclaimableBytes,errorCount";
    EXPECT_EQ(LogExporter::makeActivityCSV(logs, true, paths),
              header +
                  "\n\"2026-12-13T14:32:22Z\",\"2026-12-13T14:32:34Z\",12.3,2,\"Photos, 2024 | Say \"\"hi\"\"\nthere\","
                  "\"/home/u/Photos, 2024 | \",3,123456789012,1"
                  "\n\"2026-12-14T08:00:00Z\",\"2026-12-14T07:59:55Z\",0.0,0,\"\",\"\",3,123456789012,1");
    EXPECT_EQ(LogExporter::makeActivityCSV({activity(at("2026-12-13T14:32:22Z"), 1, {"x", "y"})}, true, {}),
              header + "\n\"2026-12-13T14:32:22Z\",\"2026-12-13T14:32:23Z\",1.0,2,\"x | y\",\" | \",3,123456789012,1");
    // With paths off, the column stays in the header and each row holds an empty quoted value.
    EXPECT_EQ(LogExporter::makeActivityCSV({activity(at("2026-12-13T14:32:22Z"), 1, {"Photos, 2024"})}, false, paths),
              header + "\n\"2026-12-13T14:32:22Z\",\"2026-12-13T14:32:23Z\",1.0,1,\"Photos, 2024\",\"\",3,123456789012,1");
    EXPECT_EQ(LogExporter::makeActivityCSV({}, true, paths), header);
}

TEST_F(LogExporterTest, ActivityJsonIsByteExact) {
    const std::vector<ScanRunLog> logs{activity(at("2026-12-13T14:32:22Z"), 12.5, {"Photos, 2024", "Gone"})};
    // Keys come out in alphabetical order, and "Gone", missing from the map, gets an empty path,
    // so sourcePaths stays aligned with sourceNames by index.
    EXPECT_EQ(dumpPretty(LogExporter::makeActivityPayload(logs, true, paths), 2),
              "[\n"
              "  {\n"
              "    \"duplicateGroups\": 3,\n"
              "    \"durationSeconds\": 12.5,\n"
              "    \"endedAt\": \"2026-12-13T14:32:34Z\",\n"
              "    \"errorCount\": 1,\n"
              "    \"reclaimableBytes\": 123456789012,\n"
              "    \"sourceCount\": 2,\n"
              "    \"sourceNames\": [\n"
              "      \"Photos, 2024\",\n"
              "      \"Gone\"\n"
              "    ],\n"
              "    \"sourcePaths\": [\n"
              "      \"/home/u/Photos, 2024\",\n"
              "      \"\"\n"
              "    ],\n"
              "    \"startedAt\": \"2026-12-13T14:32:22Z\"\n"
              "  }\n"
              "]");
    const auto withoutPaths = LogExporter::makeActivityPayload(
        {activity(at("2026-12-13T14:32:22Z"), -1, {"\xff"})}, false, paths);
    // Without paths the JSON key is left out entirely, unlike the CSV column, and the negative
    // duration is clamped to 0.0.
    EXPECT_FALSE(withoutPaths[0].contains("sourcePaths"));
    EXPECT_EQ(withoutPaths[0]["durationSeconds"], 0.0);
    // The searched bytes are U+FFFD in UTF-8, standing for the invalid 0xFF byte in the name.
    EXPECT_NE(dumpPretty(withoutPaths, 2).find("\"\xEF\xBF\xBD\""), std::string::npos);  // replaced, not thrown
    EXPECT_EQ(dumpPretty(LogExporter::makeActivityPayload({}, true, paths), 2), "[]");
}

TEST_F(LogExporterTest, DiagnosticsCsvIsOldestFirstAndFullyQuoted) {
    const Uuid run = *Uuid::parse("6F1D3C7E-2B8A-4E5F-9A0B-1C2D3E4F5A6B");
    const std::vector<DiagnosticLogEntry> newestFirst{
        diagnostic("2026-12-13T10:00:05Z", run, "second, \"quoted\"\nline", {{"zeta", "1"}, {"alpha", "x=y"}}),
        diagnostic("2026-12-13T10:00:00Z", std::nullopt, "first A"),
        diagnostic("2026-12-13T10:00:00Z", std::nullopt, "first B"),
    };
    // Input is newest first and output oldest first, and the two entries sharing 10:00:00 keep
    // their input order. A missing run ID is an empty quoted field. Metadata is sorted by key and
    // written as key=value joined by " | ", with an "=" inside a value left as is.
    EXPECT_EQ(LogExporter::makeDiagnosticsCSV(newestFirst),
              "scanRunID,timestamp,level,category,message,metadata\n"
              "\"\",\"2026-12-13T10:00:00Z\",\"warning\",\"scan\",\"first A\",\"\"\n"
              "\"\",\"2026-12-13T10:00:00Z\",\"warning\",\"scan\",\"first B\",\"\"\n"
              "\"6F1D3C7E-2B8A-4E5F-9A0B-1C2D3E4F5A6B\",\"2026-12-13T10:00:05Z\",\"warning\",\"scan\","
              "\"second, \"\"quoted\"\"\nline\",\"alpha=x=y | zeta=1\"");
    EXPECT_EQ(LogExporter::makeDiagnosticsCSV({}), "scanRunID,timestamp,level,category,message,metadata");
}

TEST_F(LogExporterTest, DiagnosticsJsonGroupsByRunInTimeOrder) {
    const Uuid early = *Uuid::parse("00000000-0000-4000-8000-00000000000E");
    const Uuid late = *Uuid::parse("00000000-0000-4000-8000-00000000000A");
    const std::vector<DiagnosticLogEntry> logs{
        diagnostic("2026-12-13T10:09:00Z", late, "late end"),
        diagnostic("2026-12-13T10:05:00Z", late, "late start"),
        diagnostic("2026-12-13T10:00:00Z", std::nullopt, "outside", {{"k", "v"}}),
        diagnostic("2026-12-13T10:01:00Z", early, "early"),
    };
    // Entries without a run go to outsideScanRuns. Runs are ordered by their earliest entry, not
    // by ID: the early run's ID ends in E and the late one's in A. Within a run, entries are
    // oldest first, startedAt and endedAt are the first and last entry times, and entries carry no
    // scanRunID.
    EXPECT_EQ(dumpPretty(LogExporter::makeDiagnosticsJSON(logs), 2),
              R"({
  "outsideScanRuns": [
    {
      "category": "scan",
      "level": "warning",
      "message": "outside",
      "metadata": {
        "k": "v"
      },
      "timestamp": "2026-12-13T10:00:00Z"
    }
  ],
  "scanRuns": [
    {
      "endedAt": "2026-12-13T10:01:00Z",
      "entries": [
        {
          "category": "scan",
          "level": "warning",
          "message": "early",
          "metadata": {},
          "timestamp": "2026-12-13T10:01:00Z"
        }
      ],
      "entryCount": 1,
      "scanRunID": "00000000-0000-4000-8000-00000000000E",
      "startedAt": "2026-12-13T10:01:00Z"
    },
    {
      "endedAt": "2026-12-13T10:09:00Z",
      "entries": [
        {
          "category": "scan",
          "level": "warning",
          "message": "late start",
          "metadata": {},
          "timestamp": "2026-12-13T10:05:00Z"
        },
        {
          "category": "scan",
          "level": "warning",
          "message": "late end",
          "metadata": {},
          "timestamp": "2026-12-13T10:09:00Z"
        }
      ],
      "entryCount": 2,
      "scanRunID": "00000000-0000-4000-8000-00000000000A",
      "startedAt": "2026-12-13T10:05:00Z"
    }
  ]
})");
    EXPECT_EQ(dumpPretty(LogExporter::makeDiagnosticsJSON({}), 2), "{\n  \"outsideScanRuns\": [],\n  \"scanRuns\": []\n}");
}

TEST_F(LogExporterTest, SuggestedNameUsesWholeSeconds) {
    // The fraction of a second is dropped, not rounded: 1765432100.9 gives 1765432100.
    EXPECT_EQ(LogExporter::suggestedFileName("activity-log", LogExporter::Format::csv, 1765432100.9),
              "activity-log-1765432100.csv");
    EXPECT_EQ(LogExporter::suggestedFileName("diagnostics", LogExporter::Format::json, 1765432100.0),
              "diagnostics-1765432100.json");
}

TEST_F(LogExporterTest, SavesWhereTheUserChoseStartingInTheExportFolder) {
    ScratchFolder scratch;
    FakeSavePanel panel;
    FakeAlertPresenter alert;
    panel.answer = QString::fromStdString(scratch.path("out.json"));
    ScratchSettings settings;
    settings.store.setString(SettingsKey::defaultExportDirectoryPath, "/srv/exports");
    const LogExporter exporter(ExportSaver(panel, alert, settings.store));

    exporter.exportDiagnosticLogs({diagnostic("2026-12-13T10:00:00Z", std::nullopt, "m")}, LogExporter::Format::json,
                                  "diagnostics");

    ASSERT_EQ(panel.requests.size(), 1u);
    const auto& request = panel.requests[0];
    // Only the shape is checked, since the seconds come from the clock at export time.
    EXPECT_TRUE(QRegularExpression("^diagnostics-\\d{10,}\\.json$").match(request.suggestedFileName).hasMatch())
        << request.suggestedFileName.toStdString();
    EXPECT_EQ(request.startFolder, "/srv/exports");
    ASSERT_EQ(request.fileTypes.size(), 1u);
    EXPECT_EQ(request.fileTypes[0].extension, "json");
    // The saved file must equal the pure JSON dump with an indent of 2.
    EXPECT_EQ(readText(scratch.path("out.json")),
              dumpPretty(LogExporter::makeDiagnosticsJSON({diagnostic("2026-12-13T10:00:00Z", std::nullopt, "m")}), 2));
    EXPECT_TRUE(alert.messages.empty());
}

TEST_F(LogExporterTest, CancelWritesNothingAndFailureIsShownWithItsReason) {
    ScratchFolder scratch;
    FakeSavePanel panel;
    FakeAlertPresenter alert;
    ScratchSettings settings;
    const LogExporter exporter(ExportSaver(panel, alert, settings.store));

    // With panel.answer unset, the export must finish without any alert.
    exporter.exportActivityLogs({}, LogExporter::Format::csv, false, {}, "activity");
    EXPECT_TRUE(alert.messages.empty());
    // No default export folder is stored, so the panel starts with an empty folder.
    EXPECT_EQ(panel.requests.at(0).startFolder, "");

    // A regular file where a folder is expected makes the write fail. The alert must start with
    // the fixed prefix and go on to a non-empty reason.
    writeText(scratch.path("file"), "not a folder");
    panel.answer = QString::fromStdString(scratch.path("file/out.csv"));
    exporter.exportActivityLogs({}, LogExporter::Format::csv, false, {}, "activity");
    ASSERT_EQ(alert.messages.size(), 1u);
    EXPECT_TRUE(alert.messages[0].startsWith("The file could not be saved: ")) << alert.messages[0].toStdString();
    EXPECT_GT(alert.messages[0].size(), QString("The file could not be saved: ").size());
}

}  // namespace
