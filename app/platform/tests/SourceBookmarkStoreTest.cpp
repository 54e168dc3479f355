/*
 * Tests how SourceBookmarkStore keeps sources, scan activity logs, diagnostic logs and ETA
 * calibration samples as compact JSON arrays in SettingsStore data values. The fixture backs a
 * SettingsStore with a temporary file and gives the store a clock that reads the mutable member
 * `now`, so a test moves time by assigning to it. The tests cover loading of damaged values,
 * retention settings and calendar-based cutoffs, newest-first sorting with length caps, appending,
 * clearing, and sharing data between store instances. Some tests write raw JSON through storeRaw
 * to plant data that the store itself would have sorted or pruned.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "JsonText.h"
#include "SettingsKeys.h"
#include "SourceBookmarkStore.h"

using namespace dorvane;
namespace Key = dorvane::SettingsKey;

namespace {

// Date arithmetic is in seconds. The subtraction operator adds the negated amount, so tests can
// write kNow - 3 * kDay.
constexpr double kDay = 86400;
Date operator-(Date date, double seconds) { return date + -seconds; }
const Date kNow = *Date::parseIso8601("2024-06-15T12:00:00Z");

// The sorting date is startedAt and retention ages by endedAt, so the tests set the two
// separately.
ScanRunLog activity(Date startedAt, Date endedAt) {
    ScanRunLog log;
    log.startedAt = startedAt;
    log.endedAt = endedAt;
    log.sourceNames = {"Photos"};
    return log;
}

DiagnosticLogEntry diagnostic(Date timestamp, std::string message = "Scan started.") {
    DiagnosticLogEntry entry;
    entry.timestamp = timestamp;
    entry.category = "scan";
    entry.message = std::move(message);
    return entry;
}

// Only capturedAt varies between samples, so comparisons rely on the id each sample gets.
ETACalibrationSample sample(Date capturedAt) {
    ETACalibrationSample s;
    s.capturedAt = capturedAt;
    s.fileCount = 10;
    s.durationSeconds = 1.5;
    return s;
}

// The bookmark bytes are non-empty so a source can be serialised and read back.
ScanSource source(std::string name) {
    ScanSource s;
    s.displayName = std::move(name);
    s.bookmarkData = {1, 2, 3};
    s.createdAt = kNow;
    return s;
}

// Reduces a list to its ids, so a comparison checks only which elements are present and their
// order.
template <class T>
std::vector<Uuid> ids(const std::vector<T>& list) {
    std::vector<Uuid> result;
    for (const auto& element : list) result.push_back(element.id);
    return result;
}

// Member order matters. dir must exist before settings, whose file lives in it, and settings and
// `now` must be built before the store that uses them. The store's clock lambda reads `now` on
// every call rather than copying it.
class SourceBookmarkStoreTest : public ::testing::Test {
protected:
    // An absent key reads as an empty byte array.
    QByteArray raw(const char* key) const { return settings.dataValue(key).value_or(QByteArray()); }
    template <class T>
    void storeRaw(const char* key, const std::vector<T>& list) {
        auto array = nlohmann::json::array();
        for (const auto& element : list) array.push_back(toJson(element));
        settings.setData(key, QByteArray::fromStdString(dumpCompact(array)));
    }
    nlohmann::json storedJson(const char* key) const {
        const QByteArray bytes = raw(key);
        return nlohmann::json::parse(bytes.begin(), bytes.end());
    }

    QTemporaryDir dir;
    SettingsStore settings{dir.filePath("settings.json")};
    Date now = kNow;
    SourceBookmarkStore store{settings, [this] { return now; }, QTimeZone::utc()};
};

// Loading from a fresh store must not create any of the four keys.
TEST_F(SourceBookmarkStoreTest, EmptyStoreLoadsNothingAndWritesNothing) {
    EXPECT_TRUE(store.loadSources().empty());
    EXPECT_TRUE(store.loadActivityLogs().empty());
    EXPECT_TRUE(store.loadDiagnosticLogs().empty());
    EXPECT_TRUE(store.loadETACalibrationSamples().empty());
    for (const char* key : {Key::scanSources, Key::scanLogs, Key::diagnosticLogs, Key::etaCalibrationSamples})
        EXPECT_FALSE(settings.contains(key)) << key;
}

// Compact means no newlines and no ": " separator. Dates are written in ISO 8601 with Z in UTC,
// and metadata that was never set is stored as an empty object.
TEST_F(SourceBookmarkStoreTest, CollectionsAreCompactJsonArraysOfData) {
    store.saveSources({source("Photos")});
    store.saveDiagnosticLogs({diagnostic(kNow)});
    for (const char* key : {Key::scanSources, Key::diagnosticLogs}) {
        ASSERT_TRUE(settings.dataValue(key).has_value()) << key;
        const QByteArray bytes = raw(key);
        EXPECT_TRUE(bytes.startsWith("[{\"")) << bytes.constData();
        EXPECT_FALSE(bytes.contains('\n'));
        EXPECT_FALSE(bytes.contains(": "));
    }
    const auto entry = storedJson(Key::diagnosticLogs).at(0);
    EXPECT_EQ(entry.at("timestamp"), "2024-06-15T12:00:00Z");
    EXPECT_EQ(entry.at("metadata"), nlohmann::json::object());
}

// Sources are stored exactly as given. Creation dates 1000 days out of order or in the past
// neither reorder nor drop them, and includeInScans=false survives the round trip.
TEST_F(SourceBookmarkStoreTest, SourcesKeepOrderAndAreNeverPruned) {
    std::vector<ScanSource> sources;
    for (int i = 0; i < 5; ++i) {
        auto s = source("Source " + std::to_string(i));
        s.createdAt = kNow + (i % 2 ? -1000 : 1000) * kDay;  // out of order, some very old
        sources.push_back(s);
    }
    sources[3].includeInScans = false;
    store.saveSources(sources);
    EXPECT_EQ(store.loadSources(), sources);
}

// The element with the unknown kind "network" and the bare number 42 are skipped. The remaining
// sources keep their order.
TEST_F(SourceBookmarkStoreTest, OneUnreadableSourceDropsOnlyThatSource) {
    auto array = nlohmann::json::array({toJson(source("First")), toJson(source("Second")), toJson(source("Third"))});
    array[1]["kind"] = "network";
    array.push_back(42);
    settings.setData(Key::scanSources, QByteArray::fromStdString(dumpCompact(array)));
    const auto loaded = store.loadSources();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].displayName, "First");
    EXPECT_EQ(loaded[1].displayName, "Third");
}

// Three shapes are tried: bytes that are not JSON, a JSON object instead of an array, and a text
// value where data is expected. Each reads as empty, and the first append then replaces the bad
// value with a one-element array.
TEST_F(SourceBookmarkStoreTest, ValuesThatAreNotArraysReadAsEmptyUntilTheNextSave) {
    const QByteArray garbage("\x01not json at all", 16);
    settings.setData(Key::scanLogs, garbage);
    settings.setData(Key::diagnosticLogs, R"({"id":"x"})");
    settings.setString(Key::scanSources, "[]");  // a text, not data
    EXPECT_TRUE(store.loadActivityLogs().empty());
    EXPECT_TRUE(store.loadDiagnosticLogs().empty());
    EXPECT_TRUE(store.loadSources().empty());
    EXPECT_EQ(raw(Key::scanLogs), garbage) << "a load never replaces an unreadable value";

    const auto entry = activity(kNow - 60, kNow);
    store.appendActivityLog(entry);
    EXPECT_EQ(store.loadActivityLogs(), std::vector<ScanRunLog>{entry});
    EXPECT_EQ(storedJson(Key::scanLogs).size(), 1u);
}

// Only the listed retention values prune. With 30, the log that ended 31 days back goes, while 45
// is not listed and keeps it. The text "30" is read as the integer 30.
TEST_F(SourceBookmarkStoreTest, ActivityRetentionTable) {
    struct Case {
        const char* name;
        std::function<void(SettingsStore&)> set;
        bool kept;
    };
    const Case cases[] = {
        {"absent", [](SettingsStore& s) { s.remove(Key::activityLogRetentionDays); }, true},
        {"0 (forever)", [](SettingsStore& s) { s.setInt(Key::activityLogRetentionDays, 0); }, true},
        {"30", [](SettingsStore& s) { s.setInt(Key::activityLogRetentionDays, 30); }, false},
        {"45 (unlisted)", [](SettingsStore& s) { s.setInt(Key::activityLogRetentionDays, 45); }, true},
        {"90", [](SettingsStore& s) { s.setInt(Key::activityLogRetentionDays, 90); }, true},
        {"text \"30\" (integer reading)", [](SettingsStore& s) { s.setString(Key::activityLogRetentionDays, "30"); },
         false},
    };
    // Aged by endedAt: started 40 days back (sorting date), ended 31 days back.
    const auto old = activity(kNow - 40 * kDay, kNow - 31 * kDay);
    const auto recent = activity(kNow - 2 * kDay, kNow - kDay);
    for (const auto& c : cases) {
        // Each case saves both logs again, so pruning from an earlier case cannot leak into the
        // next one.
        c.set(settings);
        store.saveActivityLogs({old, recent});
        // The expected order is newest startedAt first, so recent comes before old.
        const auto expected = c.kept ? std::vector<ScanRunLog>{recent, old} : std::vector<ScanRunLog>{recent};
        EXPECT_EQ(store.loadActivityLogs(), expected) << c.name;
    }
}

// With entries 6, 8, 31 and 91 days old, a count of 2 means the 8-day entry is kept and the 31-day
// one dropped. That is the default, also used for 0, for the text "7", for 7.5 and for true. The
// double 7.0 behaves like the integer 7.
TEST_F(SourceBookmarkStoreTest, DiagnosticRetentionTable) {
    struct Case {
        const char* name;
        std::function<void(SettingsStore&)> set;
        std::size_t kept;  // of entries 6, 8, 31, 91 days old
    };
    const Case cases[] = {
        {"absent", [](SettingsStore& s) { s.remove(Key::diagnosticLogRetentionDays); }, 2},
        {"7", [](SettingsStore& s) { s.setInt(Key::diagnosticLogRetentionDays, 7); }, 1},
        {"text \"7\"", [](SettingsStore& s) { s.setString(Key::diagnosticLogRetentionDays, "7"); }, 2},
        {"14", [](SettingsStore& s) { s.setInt(Key::diagnosticLogRetentionDays, 14); }, 2},
        {"0", [](SettingsStore& s) { s.setInt(Key::diagnosticLogRetentionDays, 0); }, 2},
        {"7.0", [](SettingsStore& s) { s.setDouble(Key::diagnosticLogRetentionDays, 7.0); }, 1},
        {"7.5", [](SettingsStore& s) { s.setDouble(Key::diagnosticLogRetentionDays, 7.5); }, 2},
        {"true", [](SettingsStore& s) { s.setBool(Key::diagnosticLogRetentionDays, true); }, 2},
        {"90", [](SettingsStore& s) { s.setInt(Key::diagnosticLogRetentionDays, 90); }, 3},
        {"180", [](SettingsStore& s) { s.setInt(Key::diagnosticLogRetentionDays, 180); }, 4},
    };
    const std::vector<DiagnosticLogEntry> entries{diagnostic(kNow - 6 * kDay), diagnostic(kNow - 8 * kDay),
                                                  diagnostic(kNow - 31 * kDay), diagnostic(kNow - 91 * kDay)};
    for (const auto& c : cases) {
        c.set(settings);
        store.saveDiagnosticLogs(entries);
        // The entries are given newest first, so the kept set is always a prefix.
        const auto expected = std::vector<DiagnosticLogEntry>(entries.begin(), entries.begin() + c.kept);
        EXPECT_EQ(store.loadDiagnosticLogs(), expected) << c.name;
    }
}

// The cutoff is the same wall-clock time N days earlier in the calendar's
// zone, so across a daylight-saving change it is not N x 24 hours back.
TEST_F(SourceBookmarkStoreTest, CutoffIsExactAndFollowsTheCalendar) {
    // Example: in Berlin, 2024-04-01T10:00Z is 12:00 CEST. Thirty days back at 12:00 CET is
    // 2024-03-02T11:00Z, one hour later than now minus 30 x 24 hours, hence the shift of 3600.
    const QTimeZone berlin("Europe/Berlin");
    if (!berlin.isValid()) GTEST_SKIP() << "no time zone data";
    struct Case {
        const char* zone;
        const char* now;
        double shift;  // cutoff minus (now - 30 days), in seconds
    };
    const Case cases[] = {
        {"UTC", "2024-06-15T12:00:00Z", 0},
        {"Europe/Berlin", "2024-04-01T10:00:00Z", 3600},    // back across the spring change
        {"Europe/Berlin", "2024-11-15T12:00:00Z", -3600},   // back across the autumn change
        {"America/New_York", "2024-03-20T15:00:00Z", 3600},
        {"Asia/Tokyo", "2024-04-01T10:00:00Z", 0},           // no daylight saving
    };
    // Each case builds a store with its own zone over the same settings, and the save replaces the
    // previous case's entries.
    for (const auto& c : cases) {
        now = *Date::parseIso8601(c.now);
        SourceBookmarkStore zoned(settings, [this] { return now; }, QTimeZone(c.zone));
        // The entry exactly at the cutoff is kept and the one a second earlier is dropped, so the
        // comparison includes the cutoff itself.
        const Date cutoff = now - 30 * kDay + c.shift;
        const auto atCutoff = diagnostic(cutoff, "at");
        const auto inside = diagnostic(cutoff + 1, "inside");
        const auto outside = diagnostic(cutoff - 1, "outside");
        zoned.saveDiagnosticLogs({outside, atCutoff, inside});
        EXPECT_EQ(zoned.loadDiagnosticLogs(), (std::vector<DiagnosticLogEntry>{inside, atCutoff}))
            << c.zone << ' ' << c.now;
    }
}

// The zone is read at each prune rather than fixed when the store is built, so changing TZ between
// saves changes the outcome.
TEST_F(SourceBookmarkStoreTest, DefaultZoneIsTheLocalTimeOfEachPrune) {
    if (!QTimeZone("Europe/Berlin").isValid()) GTEST_SKIP() << "no time zone data";
    const QByteArray savedTZ = qgetenv("TZ");
    const bool hadTZ = qEnvironmentVariableIsSet("TZ");
    now = *Date::parseIso8601("2024-04-01T10:00:00Z");
    SourceBookmarkStore local(settings, [this] { return now; });
    // Half an hour inside 30 x 24 hours, half an hour outside 30 calendar days
    // in Berlin (the span holds the spring change).
    const auto entry = diagnostic(now - 30 * kDay + 1800);
    const std::pair<const char*, bool> zones[] = {{"UTC", true}, {"Europe/Berlin", false}, {"UTC", true}};
    for (const auto& [zone, kept] : zones) {
        qputenv("TZ", zone);
        ::tzset();
        local.saveDiagnosticLogs({entry});
        EXPECT_EQ(local.loadDiagnosticLogs().size(), kept ? 1u : 0u) << zone;
    }
    // Restores TZ to its earlier value, or leaves it unset if it had none.
    if (hadTZ)
        qputenv("TZ", savedTZ);
    else
        qunsetenv("TZ");
    ::tzset();
}

// When nothing is pruned, the load returns b, c, a sorted but writes nothing: the stored bytes
// stay out of order and no change signal fires. Samples keep 180 days, so the one at 180 days
// stays and the one at 181 is dropped. That drop causes exactly one write, stored newest first.
TEST_F(SourceBookmarkStoreTest, LoadWritesBackOnlyWhenPruningDroppedSomething) {
    QSignalSpy spy(&settings, &SettingsStore::changed);
    const auto a = sample(kNow - 3 * kDay), b = sample(kNow - kDay), c = sample(kNow - 2 * kDay);
    storeRaw(Key::etaCalibrationSamples, std::vector{a, b, c});
    const QByteArray outOfOrder = raw(Key::etaCalibrationSamples);
    // Processing events lets any pending change notification from storeRaw arrive before the spy
    // is cleared, so the count covers only the load.
    QCoreApplication::processEvents();
    spy.clear();

    EXPECT_EQ(store.loadETACalibrationSamples(), (std::vector{b, c, a}));
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(raw(Key::etaCalibrationSamples), outOfOrder);

    const auto atCutoff = sample(kNow - 180 * kDay), tooOld = sample(kNow - 181 * kDay);
    storeRaw(Key::etaCalibrationSamples, std::vector{tooOld, a, atCutoff, b});
    QCoreApplication::processEvents();
    spy.clear();
    EXPECT_EQ(store.loadETACalibrationSamples(), (std::vector{b, a, atCutoff}));
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
    const auto stored = storedJson(Key::etaCalibrationSamples);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].at("id"), b.id.toString());
    EXPECT_EQ(stored[2].at("id"), atCutoff.id.toString());
}

// The cap is 200 activity logs. The 198 logs starting about 10 days back sort newest first
// (logs[197] down to logs[0]). The three at the boundary keep their given order after those, so
// the third one is cut.
TEST_F(SourceBookmarkStoreTest, SaveSortsNewestFirstAndCutsToLength) {
    // 201 entries; the last three share the oldest start date, so the one
    // given first among them is kept.
    std::vector<ScanRunLog> logs;
    // Every log ends at kNow, so retention removes none of them and only the cap applies.
    for (int i = 0; i < 198; ++i) logs.push_back(activity(kNow - 10 * kDay + i, kNow));
    const Date boundary = kNow - 20 * kDay;
    for (int i = 0; i < 3; ++i) logs.push_back(activity(boundary, kNow));
    store.saveActivityLogs(logs);
    const auto loaded = store.loadActivityLogs();
    ASSERT_EQ(loaded.size(), 200u);
    EXPECT_EQ(loaded.front(), logs[197]);
    EXPECT_EQ(loaded[197], logs[0]);
    EXPECT_EQ(loaded[198], logs[198]);
    EXPECT_EQ(loaded[199], logs[199]);
    EXPECT_EQ(storedJson(Key::scanLogs).size(), 200u);

    std::vector<ETACalibrationSample> samples;
    // The samples are built newest first, so the cap of 400 keeps the first 400 given.
    for (int i = 0; i < 401; ++i) samples.push_back(sample(kNow - i));
    store.saveETACalibrationSamples(samples);
    EXPECT_EQ(ids(store.loadETACalibrationSamples()), ids(std::vector(samples.begin(), samples.begin() + 400)));

    std::vector<DiagnosticLogEntry> entries;
    // The entries are built oldest first, so the cap of 2000 drops entries[0] and the newest comes
    // out first.
    for (int i = 0; i < 2001; ++i) entries.push_back(diagnostic(kNow - 2001 + i));
    store.saveDiagnosticLogs(entries);
    const auto loadedEntries = store.loadDiagnosticLogs();
    ASSERT_EQ(loadedEntries.size(), 2000u);
    EXPECT_EQ(loadedEntries.front().id, entries.back().id);
    EXPECT_EQ(loadedEntries.back().id, entries[1].id);
}

// Each append puts the entry in timestamp order, newest first. An appended entry 31 days old falls
// outside the default diagnostic retention, so the count stays at 3.
TEST_F(SourceBookmarkStoreTest, AppendPlacesByDateAndDropsWhatIsTooOld) {
    const auto newer = diagnostic(kNow - 60), older = diagnostic(kNow - 3600);
    store.appendDiagnosticLog(older);
    store.appendDiagnosticLog(newer);
    const auto middle = diagnostic(kNow - 600);
    store.appendDiagnosticLog(middle);
    EXPECT_EQ(store.loadDiagnosticLogs(), (std::vector{newer, middle, older}));
    store.appendDiagnosticLog(diagnostic(kNow - 31 * kDay));
    EXPECT_EQ(store.loadDiagnosticLogs().size(), 3u);

    store.appendETACalibrationSample(sample(kNow));
    store.appendActivityLog(activity(kNow - 60, kNow));
    EXPECT_EQ(store.loadETACalibrationSamples().size(), 1u);
    EXPECT_EQ(store.loadActivityLogs().size(), 1u);
}

// Clearing removes each key outright rather than storing an empty array.
TEST_F(SourceBookmarkStoreTest, ClearRemovesTheKey) {
    store.appendActivityLog(activity(kNow - 60, kNow));
    store.appendDiagnosticLog(diagnostic(kNow));
    store.appendETACalibrationSample(sample(kNow));
    store.clearActivityLogs();
    store.clearDiagnosticLogs();
    store.clearETACalibrationSamples();
    for (const char* key : {Key::scanLogs, Key::diagnosticLogs, Key::etaCalibrationSamples})
        EXPECT_FALSE(settings.contains(key)) << key;
    EXPECT_TRUE(store.loadActivityLogs().empty());
}

// A second store over the same settings sees what the first wrote. The entry uses whole seconds,
// like the other timestamps here, and `now` is set to its time so the fixture store's pruning
// keeps it.
TEST_F(SourceBookmarkStoreTest, InstancesShareTheStoredData) {
    SourceBookmarkStore other(settings);  // real clock and local time
    const auto entry = diagnostic(Date{std::floor(Date::now().sinceReferenceDate)});
    other.appendDiagnosticLog(entry);
    now = entry.timestamp;
    EXPECT_EQ(store.loadDiagnosticLogs(), std::vector{entry});
}

}  // namespace
