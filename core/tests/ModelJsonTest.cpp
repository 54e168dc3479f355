/*
 * Tests the JSON form of the stored records, log entries, calibration samples and rule settings,
 * and the exact-name mapping between enum cases and their texts. roundTrip sends a value through
 * the same toJson, dumpCompact and parse steps a stored record takes, then reads it back with the
 * given reader. expectEachUnreadable starts from an object that reads and applies one change at a
 * time: a changed type, a bad text, a number out of range or a removed key. It expects the reader
 * to refuse each result. The file also checks which optional keys may be absent or null, and how
 * text that is not UTF-8 is written.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "FileRecord.h"
#include "JsonText.h"
#include "LogRecords.h"
#include "PipelineProgress.h"
#include "RulesEngine.h"
#include "ScanSource.h"

using namespace dorvane;
using nlohmann::json;

// Writes, dumps, parses and reads back: the way every stored record travels.
template <class T, class Read>
std::optional<T> roundTrip(const T& value, Read read) {
    // Going through the dumped text makes the check cover how numbers and strings are written, not
    // just the in-memory json values.
    return read(json::parse(dumpCompact(toJson(value))));
}

// In a table of changes, this value removes the key.
static const json kRemove = json(json::value_t::discarded);

// Applies each change on its own to `good` and expects `read` to refuse the result.
template <class Read>
void expectEachUnreadable(const json& good, const std::vector<std::pair<std::string, json>>& changes, Read read) {
    // The untouched object must read, so each refusal below comes from its one change alone.
    ASSERT_TRUE(read(good));
    for (const auto& [key, value] : changes) {
        // A fresh copy per change keeps the changes from adding up.
        json broken = good;
        // A discarded value is the kRemove marker, so the key is erased instead of stored.
        if (value.is_discarded()) broken.erase(key);
        else broken[key] = value;
        EXPECT_FALSE(read(broken)) << key << " " << value.dump();
    }
}

// Every optional field is set, so a round trip exercises every key the writer can produce.
static FileRecord fullRecord() {
    FileRecord r;
    r.url = FileURL("/home/u/Photos/a b.JPG");
    r.sourceID = Uuid::generate();
    r.relativePath = "Photos/a b.JPG";
    // This is 2^53 + 1, the first integer a double cannot hold; through a double it would come
    // back as 9007199254740992.
    r.size = 9007199254740993;  // not exact as a double
    r.modDate = Date{-1234.000000123456789};
    r.fileTypeHint = "jpg";
    r.volumeName = "Home";
    r.volumeIdentifier = "8E1F-22AB";
    r.partialHash = Bytes(32, 0x5A);
    r.fullHash = Bytes(32, 0xF0);
    r.readError = "x";
    // All 64 bits are set, which is beyond the int64 range, so the writer must keep it unsigned.
    r.device = 0xFFFFFFFFFFFFFFFFull;
    r.inode = 42;
    r.linkCount = 2;
    // About 1.7e18, well past 2^53, so any pass through a double would lose the last digits.
    r.changeTime = 1'700'000'000'123'456'789;  // not exact as a double
    return r;
}

TEST(FileRecordJson, RoundTripsEveryFieldExactly) {
    const FileRecord full = fullRecord();
    EXPECT_EQ(roundTrip(full, fileRecordFromJson), full);
    // 0.1 + 0.2 gives 0.30000000000000004, 1e9/3 has no short decimal form, and -0.0 differs from
    // 0.0 only in its sign bit.
    for (const double date : {0.1 + 0.2, 1.0e9 / 3, 7.0, -0.0}) {
        FileRecord r = full;
        r.modDate = Date{date};
        const auto back = roundTrip(r, fileRecordFromJson);
        ASSERT_TRUE(back);
        // The bit patterns are compared because -0.0 == 0.0 would pass even if the sign were lost.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(back->modDate.sinceReferenceDate), std::bit_cast<std::uint64_t>(date));
    }

    const json j = toJson(full);
    EXPECT_EQ(j["id"], full.id.toString());
    EXPECT_EQ(j["url"], "file:///home/u/Photos/a%20b.JPG");
    // 32 bytes in base64 take ceil(32/3) = 11 groups of 4 characters, which makes 44 with padding.
    EXPECT_EQ(j["fullHash"].get<std::string>().size(), 44u);
    const std::string text = j["sourceID"];
    EXPECT_EQ(text, full.sourceID.toString());
    // The UUID text holds no lower-case hex letters.
    EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'f'; }));
}

TEST(FileRecordJson, AbsentOptionalsLeaveNoKey) {
    FileRecord r = fullRecord();
    for (auto* text : {&r.fileTypeHint, &r.volumeName, &r.volumeIdentifier, &r.readError}) text->reset();
    r.partialHash.reset();
    r.fullHash.reset();
    r.device.reset();
    r.inode.reset();
    r.linkCount.reset();
    r.changeTime.reset();
    const json j = toJson(r);
    // Only six keys remain: id, url, sourceID, relativePath, size and modDate, which are the keys
    // whose removal the malformed-object test refuses.
    EXPECT_EQ(j.size(), 6u);
    EXPECT_EQ(dumpCompact(j).find("null"), std::string::npos);
    EXPECT_EQ(roundTrip(r, fileRecordFromJson), r);
}

// The change time is whole nanoseconds, of any sign; a record stored before
// it was kept reads back without one.
TEST(FileRecordJson, TheChangeTimeIsExactAndMayBeAbsent) {
    struct Case {
        std::optional<std::int64_t> changeTime;
        const char* stored;  // the "changeTime" value as written; none when absent
    };
    const Case cases[] = {
        {1'700'000'000'123'456'789, "1700000000123456789"},
        {-1, "-1"},
        {INT64_MAX, "9223372036854775807"},
        {std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        FileRecord r = fullRecord();
        r.changeTime = c.changeTime;
        const std::string line = dumpCompact(toJson(r));
        // The match includes the comma after the value, so the value must be an unquoted integer
        // with nothing appended.
        if (c.stored) EXPECT_NE(line.find(std::string("\"changeTime\":") + c.stored + ","), std::string::npos) << line;
        else EXPECT_EQ(line.find("changeTime"), std::string::npos) << line;
        EXPECT_EQ(roundTrip(r, fileRecordFromJson), r);
    }

    struct stat st {};
    st.st_ctim = {1700000000, 999999999};
    // 1700000000 s × 1e9 + 999999999 ns gives 1700000000999999999.
    EXPECT_EQ(changeTimeOf(st), 1'700'000'000'999'999'999);
    st.st_ctim = {-2, 500000000};
    // -2 s plus 0.5 s is -1.5 s, which is -1500000000 ns.
    EXPECT_EQ(changeTimeOf(st), -1'500'000'000);
    st.st_ctim = {INT64_MAX / 2, 0};
    // INT64_MAX/2 seconds times 1e9 does not fit in int64, and the expected result is INT64_MAX,
    // not a wrapped value.
    EXPECT_EQ(changeTimeOf(st), INT64_MAX);
}

TEST(FileRecordJson, RejectsMalformedObjectsAndReadsNullAsAbsent) {
    const json good = toJson(fullRecord());
    // 9223372036854775808 is 2^63, one past INT64_MAX, so it is refused for size and changeTime.
    // Required keys may not be missing, size may not be null, url must be a file URL, and device
    // may not be negative.
    expectEachUnreadable(good,
                         {{"id", kRemove},          {"url", kRemove},           {"sourceID", kRemove},
                          {"relativePath", kRemove}, {"size", kRemove},         {"modDate", kRemove},
                          {"size", nullptr},         {"id", "not-a-uuid"},      {"id", 12},
                          {"url", "/plain/path"},    {"url", "http://x/y"},     {"relativePath", 5},
                          {"size", "12"},            {"size", 1.5},             {"size", 9223372036854775808ull},
                          {"modDate", "12"},         {"fullHash", "not base64"}, {"partialHash", 7},
                          {"volumeName", true},      {"device", -1},            {"inode", 1.5},
                          {"linkCount", "2"},        {"changeTime", "1"},       {"changeTime", 1.5},
                          {"changeTime", 9223372036854775808ull}},
                         fileRecordFromJson);
    // A JSON array is refused where an object is expected.
    EXPECT_FALSE(fileRecordFromJson(json::array()));

    json j = good;
    // Null in any optional key reads as absent instead of failing.
    for (const char* key : {"fileTypeHint", "volumeName", "volumeIdentifier", "partialHash", "fullHash", "readError",
                            "device", "inode", "linkCount", "changeTime"})
        j[key] = nullptr;
    // An unknown key is ignored, and INT64_MAX itself is still accepted for size.
    j["unknownKey"] = {1, 2};
    j["size"] = 9223372036854775807ll;
    const auto r = fileRecordFromJson(j);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->volumeName || r->fileTypeHint || r->fullHash || r->device);
    EXPECT_EQ(r->size, 9223372036854775807ll);
}

TEST(FileRecordJson, NamesThatAreNotUtf8KeepTheirBytesInTheUrl) {
    FileRecord r = fullRecord();
    // The bytes \xE9, \xFF and the lone \xC3 are not valid UTF-8.
    r.url = FileURL("/tmp/caf\xE9/\xFF.txt");
    r.relativePath = "caf\xE9/\xFF.txt";
    r.volumeName = "Vol\xC3";
    std::string line;
    ASSERT_NO_THROW(line = dumpCompact(toJson(r)));
    const auto back = fileRecordFromJson(json::parse(line));
    ASSERT_TRUE(back);
    // The URL keeps the exact path bytes, while relativePath below gets each bad byte replaced by
    // U+FFFD (EF BF BD).
    EXPECT_EQ(back->url.path(), r.url.path());
    EXPECT_EQ(back->relativePath, "caf\xEF\xBF\xBD/\xEF\xBF\xBD.txt");

    // The writers replace rather than throw, whatever a caller put in a value.
    const json raw = {{"name", std::string("a\xFF")}};
    EXPECT_EQ(dumpCompact(raw), "{\"name\":\"a\xEF\xBF\xBD\"}");
    EXPECT_EQ(dumpPretty(raw, 2), "{\n  \"name\": \"a\xEF\xBF\xBD\"\n}");
}

TEST(FileRecordJson, TypeHintIsTheLowerCaseExtension) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"a.JPG", "jpg"}, {"x.tar.gz", "gz"}, {".bashrc", std::nullopt}, {"a.", std::nullopt}, {"a", std::nullopt}};
    for (const auto& [name, hint] : cases) EXPECT_EQ(fileTypeHintForName(name), hint) << name;
}

static ScanSource source() {
    ScanSource s;
    s.kind = ScanSourceKind::volume;
    s.displayName = "Backup";
    s.bookmarkData = Bytes{1, 2, 3, 250};
    s.createdAt = Date{800000000};
    return s;
}

TEST(ScanSourceJson, OptionalDatesAndTheIncludeSwitch) {
    ScanSource s = source();
    json j = toJson(s);
    // An unset lastScanAt leaves no key.
    EXPECT_FALSE(j.contains("lastScanAt"));
    EXPECT_EQ(j["kind"], "volume");
    EXPECT_EQ(j["createdAt"], "2026-05-09T06:13:20Z");
    EXPECT_EQ(roundTrip(s, scanSourceFromJson), s);

    s.lastScanAt = Date{800000100.75};
    s.lastResolvedPath = "/media/u/Backup";
    s.volumeUUID = "1234-ABCD";
    s.includeInScans = false;
    j = toJson(s);
    EXPECT_EQ(j["lastScanAt"], "2026-05-09T06:15:00Z");
    const auto back = scanSourceFromJson(j);
    ASSERT_TRUE(back);
    // The .75 is dropped because dates are written as text to the whole second.
    EXPECT_EQ(back->lastScanAt, Date{800000100});  // whole seconds
    EXPECT_FALSE(back->includeInScans);

    j.erase("includeInScans");
    // A missing or null includeInScans reads as true.
    EXPECT_TRUE(scanSourceFromJson(j)->includeInScans);
    j["includeInScans"] = nullptr;
    EXPECT_TRUE(scanSourceFromJson(j)->includeInScans);
    j["lastScanAt"] = nullptr;
    EXPECT_FALSE(scanSourceFromJson(j)->lastScanAt);

    // Kind names must match exactly in case. bookmarkData is required and must be valid base64.
    expectEachUnreadable(toJson(source()),
                         {{"kind", "Folder"}, {"bookmarkData", kRemove}, {"bookmarkData", "%%%%"},
                          {"createdAt", "yesterday"}, {"includeInScans", "true"}, {"lastScanAt", 5},
                          {"volumeUUID", 5}, {"id", "x"}},
                         scanSourceFromJson);
}

TEST(LogJson, RunLogAndDiagnosticEntry) {
    ScanRunLog log;
    log.startedAt = Date{700000000};
    log.endedAt = Date{700000060};
    log.sourceNames = {"Home", "Backup"};
    log.duplicateGroups = 3;
    log.reclaimableBytes = 1 << 20;
    log.errorCount = 1;
    json j = toJson(log);
    // An unset runID leaves no key, and the log still round-trips both with and without one.
    EXPECT_FALSE(j.contains("runID"));
    EXPECT_EQ(roundTrip(log, scanRunLogFromJson), log);
    log.runID = Uuid::generate();
    EXPECT_EQ(roundTrip(log, scanRunLogFromJson), log);
    // One non-string name makes the whole log unreadable.
    j["sourceNames"] = {"a", 1};
    EXPECT_FALSE(scanRunLogFromJson(j));

    DiagnosticLogEntry entry;
    entry.timestamp = Date{700000000};
    entry.level = DiagnosticLogLevel::warning;
    entry.category = "scan";
    entry.message = "Scan finished.";
    j = toJson(entry);
    // Empty metadata is still written, as {}, and a missing metadata key is refused on read.
    EXPECT_EQ(j["metadata"], json::object());
    EXPECT_EQ(j["level"], "warning");
    EXPECT_EQ(roundTrip(entry, diagnosticLogEntryFromJson), entry);
    entry.metadata = {{"files", "12"}, {"path", "/x"}};
    entry.scanRunID = Uuid::generate();
    EXPECT_EQ(roundTrip(entry, diagnosticLogEntryFromJson), entry);

    // Metadata values must be strings, so {"files": 12} is refused.
    expectEachUnreadable(toJson(entry),
                         {{"metadata", kRemove}, {"metadata", {{"files", 12}}}, {"level", "fatal"},
                          {"timestamp", 5}, {"scanRunID", "x"}},
                         diagnosticLogEntryFromJson);
}

TEST(LogJson, CalibrationSampleKeepsFractionOfDurationOnly) {
    ETACalibrationSample sample;
    sample.capturedAt = Date{700000000.9};
    sample.sourceScope = ETASourceScope::mixed;
    sample.scanMode = ScanMode::paranoid;
    sample.recursive = false;
    sample.fileCount = 1234;
    sample.durationSeconds = 12.345;
    const auto back = roundTrip(sample, etaCalibrationSampleFromJson);
    ASSERT_TRUE(back);
    // capturedAt loses its .9 (it is truncated, not rounded up to 700000001), while
    // durationSeconds keeps its fraction.
    EXPECT_EQ(back->capturedAt, Date{700000000});
    EXPECT_EQ(back->durationSeconds, 12.345);
    EXPECT_EQ(back->scanMode, ScanMode::paranoid);
    EXPECT_EQ(back->sourceScope, ETASourceScope::mixed);

    expectEachUnreadable(toJson(sample),
                         {{"scanMode", "Fast"}, {"recursive", 1}, {"fileCount", 1.5}, {"durationSeconds", kRemove},
                          {"sourceScope", ""}},
                         etaCalibrationSampleFromJson);
}

TEST(Estimate, FileCountBucketsAndSourceScope) {
    // The bucket lower bounds are 200, 2000, 10000 and 50000. A negative count falls into tiny.
    const std::vector<std::pair<std::int64_t, ETAFileCountBucket>> cases = {
        {-5, ETAFileCountBucket::tiny},      {0, ETAFileCountBucket::tiny},       {199, ETAFileCountBucket::tiny},
        {200, ETAFileCountBucket::small},    {1999, ETAFileCountBucket::small},   {2000, ETAFileCountBucket::medium},
        {9999, ETAFileCountBucket::medium},  {10000, ETAFileCountBucket::large},  {49999, ETAFileCountBucket::large},
        {50000, ETAFileCountBucket::huge},   {INT64_MAX, ETAFileCountBucket::huge}};
    for (const auto& [count, bucket] : cases) EXPECT_EQ(fileCountBucket(count), bucket) << count;

    using K = ScanSourceKind;
    // An empty list of kinds counts as foldersOnly.
    EXPECT_EQ(sourceScope({}), ETASourceScope::foldersOnly);
    EXPECT_EQ(sourceScope({K::folder, K::folder}), ETASourceScope::foldersOnly);
    EXPECT_EQ(sourceScope({K::volume, K::volume}), ETASourceScope::volumesOnly);
    EXPECT_EQ(sourceScope({K::folder, K::volume}), ETASourceScope::mixed);
}

TEST(CaseTexts, ExactNamesOnly) {
    using P = PipelineProgress::Phase;
    EXPECT_EQ(fromRawValue<P>("byteComparing"), P::byteComparing);
    EXPECT_FALSE(fromRawValue<P>("ByteComparing"));
    EXPECT_FALSE(fromRawValue<P>(""));
    // rawValue and fromRawValue undo each other for every phase.
    for (const P phase : allCases<P>()) EXPECT_EQ(fromRawValue<P>(rawValue(phase)), phase);
    EXPECT_EQ(rawValue(P::idle), "idle");
    EXPECT_EQ(fromRawValue<ScanMode>("fast"), ScanMode::fast);
    EXPECT_FALSE(fromRawValue<ScanMode>("Fast"));
    EXPECT_FALSE(fromRawValue<ScanSourceKind>("Volume"));

    const PipelineResult nothing;
    EXPECT_TRUE(nothing.groups.empty());
    EXPECT_EQ(nothing.stats.duplicateGroupCount, 0);
}

TEST(RulesConfigurationJson, RoundTripAndStrictNames) {
    const RulesConfiguration config = RulesConfiguration::defaults();
    EXPECT_EQ(toJson(config),
              json::parse(R"({"primary":"newestModified","tieBreakers":["shortestPath","newestModified","preferInternalVolume"]})"));
    EXPECT_EQ(rulesConfigurationFromJson(toJson(config)), config);
    // The refused texts lack primary or tieBreakers, use an unknown or wrongly cased name, or give
    // a string where an array belongs.
    for (const char* text : {R"({"primary":"newestModified"})", R"({"tieBreakers":[]})",
                             R"({"primary":"newest","tieBreakers":[]})",
                             R"({"primary":"newestModified","tieBreakers":["ShortestPath"]})",
                             R"({"primary":"newestModified","tieBreakers":"shortestPath"})"})
        EXPECT_FALSE(rulesConfigurationFromJson(json::parse(text))) << text;
    // Repeated tie breakers are kept as given, not merged.
    const RulesConfiguration repeated{KeepRule::shortestPath, {TieBreakerRule::shortestPath, TieBreakerRule::shortestPath}};
    EXPECT_EQ(rulesConfigurationFromJson(toJson(repeated)), repeated);
}
