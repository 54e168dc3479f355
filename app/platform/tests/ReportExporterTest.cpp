/*
 * Pins the exported CSV and JSON byte for byte for one duplicate group whose paths need escaping,
 * checks the suggested file name, and drives exportReport through fake panel and alert objects to
 * show that the chosen name's extension picks the format. The fixture keeps a GermanLocaleScope
 * alive for every test, so each byte-exact expectation is checked while that scope is held.
 */
#include <gtest/gtest.h>

#include "ExportTestSupport.h"
#include "JsonText.h"
#include "ReportExporter.h"
#include "PlatformTestSupport.h"

using namespace dorvane;
using namespace dorvane::testing;

namespace {

// Every record gets the same modification date, so each row's date column reads
// 2026-12-13T14:32:22Z.
FileRecord file(std::string path, std::int64_t size, std::optional<std::string> volume) {
    FileRecord record;
    record.url = FileURL(std::move(path));
    record.size = size;
    record.modDate = *Date::parseIso8601("2026-12-13T14:32:22Z");
    record.volumeName = std::move(volume);
    return record;
}

std::vector<DuplicateGroup> sampleGroups() {
    DuplicateGroup group;
    // Thirty-two bytes of 0xAB with the first set to 0x01 give the hex text "01" followed by 31
    // "ab".
    group.fullHash = Bytes(32, 0xAB);
    group.fullHash[0] = 0x01;
    // The paths cover a comma with quotes, an embedded newline and an invalid UTF-8 byte 0xFF; the
    // second record has no volume. The size 1234567890123 is beyond 32 bits, so any truncation or
    // digit grouping would break the match.
    group.files = {file("/data/a, \"b\".txt", 1234567890123, "Data Disk"),
                   file("/data/line\nbreak.txt", 1234567890123, std::nullopt),
                   file("/data/bad\xff.txt", 1234567890123, "Backup")};
    return {group};
}

class ReportExporterTest : public ::testing::Test {
protected:
    GermanLocaleScope german;
};

TEST_F(ReportExporterTest, CsvIsByteExact) {
    // The CSV group column holds only the first 8 hash bytes: "01" plus seven "ab" is 16 digits.
    const std::string line = "01ababababababab,";  // 16 hexadecimal digits
    // Paths and volumes are always quoted, inner quotes doubled, the newline kept inside quotes,
    // 0xFF replaced by the UTF-8 replacement character EF BF BD, a missing volume written as "",
    // and the last row has no trailing newline.
    EXPECT_EQ(ReportExporter::makeCSV(sampleGroups()),
              "groupHash,filePath,size,modifiedDate,volume\n" + line +
                  "\"/data/a, \"\"b\"\".txt\",1234567890123,2026-12-13T14:32:22Z,\"Data Disk\"\n" + line +
                  "\"/data/line\nbreak.txt\",1234567890123,2026-12-13T14:32:22Z,\"\"\n" + line +
                  "\"/data/bad\xEF\xBF\xBD.txt\",1234567890123,2026-12-13T14:32:22Z,\"Backup\"");
    // With no groups only the header remains, again with no newline after it.
    EXPECT_EQ(ReportExporter::makeCSV({}), "groupHash,filePath,size,modifiedDate,volume");
}

TEST_F(ReportExporterTest, JsonIsByteExact) {
    // Unlike the CSV column, JSON carries the full hash: 2 plus 31 times 2 gives 64 digits.
    std::string fullHash = "01";
    for (int i = 0; i < 31; ++i) fullHash += "ab";
    // Keys appear in alphabetical order at every level (files before fullHash; modified, path,
    // size, volume), with a two-space indent, and the newline in the path is escaped as \n.
    EXPECT_EQ(dumpPretty(ReportExporter::makeJSON(sampleGroups()), 2),
              "{\n"
              "  \"groups\": [\n"
              "    {\n"
              "      \"files\": [\n"
              "        {\n"
              "          \"modified\": \"2026-12-13T14:32:22Z\",\n"
              "          \"path\": \"/data/a, \\\"b\\\".txt\",\n"
              "          \"size\": 1234567890123,\n"
              "          \"volume\": \"Data Disk\"\n"
              "        },\n"
              "        {\n"
              "          \"modified\": \"2026-12-13T14:32:22Z\",\n"
              "          \"path\": \"/data/line\\nbreak.txt\",\n"
              "          \"size\": 1234567890123,\n"
              "          \"volume\": \"\"\n"
              "        },\n"
              "        {\n"
              "          \"modified\": \"2026-12-13T14:32:22Z\",\n"
              "          \"path\": \"/data/bad\xEF\xBF\xBD.txt\",\n"
              "          \"size\": 1234567890123,\n"
              "          \"volume\": \"Backup\"\n"
              "        }\n"
              "      ],\n"
              "      \"fullHash\": \"" + fullHash + "\"\n"
              "    }\n"
              "  ]\n"
              "}");
    // An empty input still yields a groups key holding an empty array.
    EXPECT_EQ(dumpPretty(ReportExporter::makeJSON({}), 2), "{\n  \"groups\": []\n}");
}

TEST_F(ReportExporterTest, SuggestedNameKeepsTheFraction) {
    // The fraction is kept as given: .5 stays, a whole number still shows .0, and six decimals
    // survive unrounded.
    EXPECT_EQ(ReportExporter::suggestedFileName(1765432100.5), "dorvane files duplicate details 1765432100.5.csv");
    EXPECT_EQ(ReportExporter::suggestedFileName(1765432100.0), "dorvane files duplicate details 1765432100.0.csv");
    EXPECT_EQ(ReportExporter::suggestedFileName(1765432100.123456),
              "dorvane files duplicate details 1765432100.123456.csv");
}

TEST_F(ReportExporterTest, ChosenExtensionPicksTheFormat) {
    ScratchFolder scratch;
    FakeSavePanel panel;
    FakeAlertPresenter alert;
    ScratchSettings settings;
    settings.store.setString(SettingsKey::defaultExportDirectoryPath, "/srv/exports");
    const ReportExporter exporter(ExportSaver(panel, alert, settings.store));
    struct Case {
        std::string name;
        bool json;
    };
    // Both .JSON and .json give JSON, so the match ignores case; any other extension, or none,
    // gives CSV. Each case saves under its own name, so readText sees only that case's output.
    for (const Case& c : {Case{"r.JSON", true}, Case{"r.json", true}, Case{"r.txt", false}, Case{"r", false}}) {
        panel.answer = QString::fromStdString(scratch.path(c.name));
        exporter.exportReport(sampleGroups(), ScanStats{});
        EXPECT_EQ(readText(scratch.path(c.name)), c.json ? dumpPretty(ReportExporter::makeJSON(sampleGroups()), 2)
                                                         : ReportExporter::makeCSV(sampleGroups()))
            << c.name;
    }
    // The start folder comes from the defaultExportDirectoryPath setting, and the file types are
    // offered with csv first and json second.
    const auto& request = panel.requests.at(0);
    EXPECT_TRUE(request.suggestedFileName.startsWith("dorvane files duplicate details "));
    EXPECT_EQ(request.startFolder, "/srv/exports");
    ASSERT_EQ(request.fileTypes.size(), 2u);
    EXPECT_EQ(request.fileTypes[0].extension, "csv");
    EXPECT_EQ(request.fileTypes[1].extension, "json");
    // None of the four saves raised a failure alert.
    EXPECT_TRUE(alert.messages.empty());
}

}  // namespace
