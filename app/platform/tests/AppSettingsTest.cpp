/*
 * Checks how AppSettings reads typed settings out of a SettingsStore: the defaults of an empty
 * store, exact-text parsing of enum-valued strings with their fallbacks, tie-breaker list parsing
 * and the fixed table of persisted keys. Each test of the fixture gets a fresh store backed by a
 * JSON file in its own temporary folder, so values set in one test never reach another. The last
 * two tests cover raw values, titles and the registered accent color without a store.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>

#include "AppSettings.h"

using namespace dorvane;
namespace Key = dorvane::SettingsKey;

namespace {

// dir is declared before store, and members are built in declaration order, so the temporary
// folder exists when the store's file path is taken from it.
class AppSettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    SettingsStore store{dir.filePath("settings.json")};
};

// The tie-breaker list that an empty, blank or wholly invalid stored text falls back to; two tests
// compare against it.
const std::vector<TieBreakerRule> kDefaultTieBreakers{TieBreakerRule::shortestPath, TieBreakerRule::newestModified,
                                                      TieBreakerRule::preferInternalVolume};

TEST_F(AppSettingsTest, EmptyStoreGivesTheDefaults) {
    const ScanOptions options = AppSettings::defaultScanOptions(store);
    EXPECT_TRUE(options.scanSubfoldersRecursively);
    EXPECT_FALSE(options.includePackageContents);
    EXPECT_FALSE(options.includeHiddenFiles);
    EXPECT_FALSE(options.followSymlinks);
    EXPECT_EQ(options.partialHashBytes, 65536);
    EXPECT_EQ(options.fullHashChunkBytes, 4194304);
    EXPECT_EQ(options.maxConcurrentReadsPerVolume, 3);
    EXPECT_EQ(options.scanMode, ScanMode::fast);
    EXPECT_TRUE(options.preventSystemSleepWhileScanning);
    EXPECT_EQ(options.wakeResumeBehavior, WakeResumeBehavior::prompt);
    EXPECT_EQ(options.cloudFilesHandling, CloudFilesHandling::ask);

    const RulesConfiguration rules = AppSettings::defaultRulesConfiguration(store);
    EXPECT_EQ(rules.primary, KeepRule::newestModified);
    EXPECT_EQ(rules.tieBreakers, kDefaultTieBreakers);

    EXPECT_FALSE(AppSettings::defaultExportDirectoryURL(store).has_value());
    EXPECT_EQ(AppSettings::appearanceMode(store), AppAppearanceMode::system);
    EXPECT_EQ(AppSettings::accentColorOption(store), AccentColorOption::system);
    EXPECT_FALSE(AppSettings::boolSetting(store, Key::onboardingComplete));
    EXPECT_TRUE(AppSettings::boolSetting(store, Key::ignoreGamingCaches));
    EXPECT_EQ(AppSettings::intSetting(store, Key::diagnosticLogRetentionDays), 30);
    // The stored default is the raw comma-joined text, in the same order as kDefaultTieBreakers.
    EXPECT_EQ(AppSettings::stringSetting(store, Key::defaultTieBreakers),
              "shortestPath,newestModified,preferInternalVolume");
    // scanSources is one key the getters above could have seeded; it stays absent after all these
    // reads.
    EXPECT_FALSE(store.contains(Key::scanSources)) << "reading writes nothing";
}

// Positions 0, 2, 10, 22 and the last are pinned, so inserting, removing or reordering entries in
// the table fails here.
TEST_F(AppSettingsTest, PersistedKeysAreTheOrderedTable) {
    const auto& keys = AppSettings::persistedKeys;
    EXPECT_STREQ(keys.front().key, "onboarding_complete_v1");
    EXPECT_STREQ(keys[2].key, "scan_sources_v1");
    EXPECT_STREQ(keys[10].key, "activity_log_retention_days_v1");
    EXPECT_STREQ(keys[22].key, "eta_calibration_samples_v1");
    EXPECT_STREQ(keys.back().key, "codex_config_bookmark_data_v1");
    QSet<QString> seen;
    int dataKeys = 0;
    for (const auto& entry : keys) {
        const QString key = QString::fromLatin1(entry.key);
        EXPECT_TRUE(key.endsWith("_v1")) << entry.key;
        EXPECT_FALSE(seen.contains(key)) << entry.key;
        seen.insert(key);
        dataKeys += entry.type == SettingType::data;
        const QVariant value = entry.defaultValue();
        // Indexed by SettingType's numeric value, so the table assumes the order bool, integer,
        // string, data; an integer default must be a LongLong variant, not an Int.
        const int expected[] = {QMetaType::Bool, QMetaType::LongLong, QMetaType::QString, QMetaType::QByteArray};
        EXPECT_EQ(value.typeId(), expected[static_cast<int>(entry.type)]) << entry.key;
    }
    EXPECT_EQ(dataKeys, 6) << "five records and the Codex bookmark";
    EXPECT_EQ(AppSettings::definition("default_wake_behavior_v1")->defaultValue().toString(), "prompt");
    // definition finds an entry by its stored key text and gives nullptr for a key not in the
    // table.
    EXPECT_EQ(AppSettings::definition("unknown_v1"), nullptr);
}

// A stored false overrides each true default; removing the key brings the default back, so a key's
// absence, not a stored true, is what yields recursion.
TEST_F(AppSettingsTest, PresenceDecidesRecursionAndSleepPrevention) {
    store.setBool(Key::defaultScanRecursive, false);
    store.setBool(Key::defaultPreventSleep, false);
    EXPECT_FALSE(AppSettings::defaultScanOptions(store).scanSubfoldersRecursively);
    EXPECT_FALSE(AppSettings::defaultScanOptions(store).preventSystemSleepWhileScanning);
    store.remove(Key::defaultScanRecursive);
    EXPECT_TRUE(AppSettings::defaultScanOptions(store).scanSubfoldersRecursively);
}

// Matching is exact and case-sensitive: a changed case, a leading space, an empty text or an
// unknown word falls back to prompt for wake and to ask for cloud files.
TEST_F(AppSettingsTest, WakeAndCloudTextsMatchExactly) {
    struct Case {
        const char* wake;
        WakeResumeBehavior expectedWake;
        const char* cloud;
        CloudFilesHandling expectedCloud;
    };
    const Case cases[] = {
        {"autoResume", WakeResumeBehavior::autoResume, "skip", CloudFilesHandling::skip},
        {"prompt", WakeResumeBehavior::prompt, "autoDownload", CloudFilesHandling::autoDownload},
        {"autoresume", WakeResumeBehavior::prompt, "ask", CloudFilesHandling::ask},
        {"", WakeResumeBehavior::prompt, "download", CloudFilesHandling::ask},
        {" autoResume", WakeResumeBehavior::prompt, "Skip", CloudFilesHandling::ask},
    };
    // Both keys are overwritten in every row, so no value carries into the next case.
    for (const auto& c : cases) {
        store.setString(Key::defaultWakeBehavior, c.wake);
        store.setString(Key::defaultCloudFilesHandling, c.cloud);
        const ScanOptions options = AppSettings::defaultScanOptions(store);
        EXPECT_EQ(options.wakeResumeBehavior, c.expectedWake) << c.wake;
        EXPECT_EQ(options.cloudFilesHandling, c.expectedCloud) << c.cloud;
    }
}

// Case matters here too: "OldestModified" is not a rule name and falls back to the newestModified
// default.
TEST_F(AppSettingsTest, KeepRuleFallsBackToNewestModified) {
    store.setString(Key::defaultKeepRule, "oldestModified");
    EXPECT_EQ(AppSettings::defaultRulesConfiguration(store).primary, KeepRule::oldestModified);
    store.setString(Key::defaultKeepRule, "OldestModified");
    EXPECT_EQ(AppSettings::defaultRulesConfiguration(store).primary, KeepRule::newestModified);
    store.setString(Key::defaultKeepRule, "preferOutsideDownloads");
    EXPECT_EQ(AppSettings::defaultRulesConfiguration(store).primary, KeepRule::preferOutsideDownloads);
}

// Pieces are split on commas; empty pieces, repeats after the first and any piece that is not an
// exact rule name are dropped, and only when nothing valid remains does the default list come
// back. For example "newestModified, shortestPath" keeps just newestModified, since the second
// piece begins with a space.
TEST_F(AppSettingsTest, TieBreakerParsing) {
    using T = TieBreakerRule;
    struct Case {
        const char* text;
        std::vector<T> expected;
    };
    const Case cases[] = {
        {"preferInternalVolume,shortestPath", {T::preferInternalVolume, T::shortestPath}},
        {"newestModified, shortestPath", {T::newestModified}},
        {"shortestPath,shortestPath,,newestModified", {T::shortestPath, T::newestModified}},
        {",newestModified,", {T::newestModified}},
        {"", kDefaultTieBreakers},
        {"nothing,valid", kDefaultTieBreakers},
        {" shortestPath", kDefaultTieBreakers},
        {"ShortestPath,preferInternalVolume", {T::preferInternalVolume}},
        {"newestModified,preferInternalVolume,shortestPath,newestModified",
         {T::newestModified, T::preferInternalVolume, T::shortestPath}},
    };
    for (const auto& c : cases) {
        store.setString(Key::defaultTieBreakers, c.text);
        EXPECT_EQ(AppSettings::defaultRulesConfiguration(store).tieBreakers, c.expected) << '"' << c.text << '"';
    }
}

// The stored path is used as it stands, untrimmed and unchecked on disk; only an empty text gives
// no folder.
TEST_F(AppSettingsTest, ExportFolderIsTakenAsStored) {
    store.setString(Key::defaultExportDirectoryPath, "");
    EXPECT_FALSE(AppSettings::defaultExportDirectoryURL(store).has_value());
    store.setString(Key::defaultExportDirectoryPath, " /no/such folder ");
    const auto url = AppSettings::defaultExportDirectoryURL(store);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->path(), " /no/such folder ");
}

// Unknown texts fall back to system, whose title is "Default"; matching is case-sensitive, so
// "Dark" fails while "dark" works.
TEST_F(AppSettingsTest, UnknownAppearanceAndAccentFallBackToSystem) {
    store.setString(Key::appearanceMode, "Dark");
    store.setString(Key::accentColor, "pink");
    EXPECT_EQ(AppSettings::appearanceMode(store), AppAppearanceMode::system);
    EXPECT_EQ(AppSettings::accentColorOption(store), AccentColorOption::system);
    EXPECT_EQ(title(AppSettings::accentColorOption(store)), "Default");
    store.setString(Key::appearanceMode, "dark");
    store.setString(Key::accentColor, "graphite");
    EXPECT_EQ(AppSettings::appearanceMode(store), AppAppearanceMode::dark);
    EXPECT_EQ(AppSettings::accentColorOption(store), AccentColorOption::graphite);
}

// 0 means forever for the activity log but is no diagnostic retention, and 60 is no activity
// choice; both parsers give nullopt for a value outside their lists.
TEST(SettingsEnumerations, RawValuesAndTitles) {
    EXPECT_EQ(activityLogRetentionFromRawValue(60), std::nullopt);
    EXPECT_EQ(activityLogRetentionFromRawValue(0), ActivityLogRetention::forever);
    EXPECT_EQ(diagnosticLogRetentionFromRawValue(0), std::nullopt);
    EXPECT_EQ(diagnosticLogRetentionFromRawValue(7), DiagnosticLogRetention::days7);
    EXPECT_EQ(title(ActivityLogRetention::forever), "Forever");
    EXPECT_EQ(title(DiagnosticLogRetention::days180), "180 days");
    EXPECT_EQ(title(AppAppearanceMode::light), "Light");
    EXPECT_EQ(rawValue(AccentColorOption::graphite), "graphite");
    EXPECT_EQ(allCases<AccentColorOption>().size(), 8u);
    EXPECT_EQ(AppSettings::termsURL().path(), "/terms-files");
    EXPECT_EQ(AppSettings::privacyPolicyURL().path(), "/privacy-policy-files");
    EXPECT_EQ(AppSettings::termsURL().scheme(), "https");
}

}  // namespace

// The system option gives whatever setSystemAccentColor registered; the invalid QColor at the end
// resets it so the value does not leak into later tests.
TEST(AccentColor, SystemIsTheRegisteredDesktopHighlightNotTheLivePalette) {
    setSystemAccentColor(QColor(0x30, 0x8c, 0xc6));
    EXPECT_EQ(color(AccentColorOption::system), QColor(0x30, 0x8c, 0xc6));
    EXPECT_EQ(color(AccentColorOption::purple), QColor(175, 82, 222));
    setSystemAccentColor(QColor());
}
