/*
 * Tests the scan tab's pure rules: the start button label, how the ignored-extensions setting is
 * split, when default exclusions count as active, which source to reauthorize, option display
 * names, and the scope popover's summary rows and path. Most tests are tables whose loop compares
 * each row's input with its expected output and prints the raw input when a row fails. Only the
 * settings test touches disk, through a SettingsStore file inside a QTemporaryDir.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "ScanScopeSummary.h"
#include "ScanTabRules.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"

namespace dorvane {
namespace {

// The noun follows the count: 1 gives "source", while 0 and 2 or more give "sources"; a completed
// scan turns "Start Scan" into "Run Again".
TEST(ScanTabRules, StartButtonLabel) {
    struct Case {
        bool completed;
        qsizetype count;
        const char* label;
    };
    const Case cases[] = {
        {false, 0, "Start Scan (0 sources)"},
        {false, 1, "Start Scan (1 source)"},
        {false, 2, "Start Scan (2 sources)"},
        {true, 1, "Run Again (1 source)"},
        {true, 3, "Run Again (3 sources)"},
    };
    for (const auto& c : cases) EXPECT_EQ(startButtonLabel(c.completed, c.count), QString::fromUtf8(c.label));
}

// The rows pin down the parse: items are split on commas only, trimmed of spaces, tabs and
// newlines, lowercased, and dropped when empty, but duplicates are kept, so " TMP ,tmp" gives
// {"tmp", "tmp"}.
TEST(ScanTabRules, IgnoredExtensionsList) {
    struct Case {
        const char* raw;
        QStringList list;
    };
    const Case cases[] = {
        {"", {}},
        {",, ,", {}},
        {" TMP ,tmp", {"tmp", "tmp"}},
        {";", {";"}},
        {"a;b, c\n,\tD ", {"a;b", "c", "d"}},
        {"Log,,bak", {"log", "bak"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ignoredExtensionsList(QString::fromUtf8(c.raw)), c.list) << c.raw;
}

// The extension list makes the settings active only when it parses to at least one entry: ", ,"
// parses to none and gives false, while ";" parses to one and gives true.
TEST(ScanTabRules, ActiveDefaultExclusions) {
    DefaultExclusionSettings allOff;
    // Every ignore starts off, so each row switches on at most one and tests that single ignore
    // alone.
    allOff.ignores.fill(false);
    struct Case {
        int ignoreOn;  // index of the one ignore switched on, -1 for none
        const char* extensions;
        bool active;
    };
    const Case cases[] = {
        {-1, "", false}, {-1, ", ,", false}, {-1, ";", true}, {-1, "tmp", true}, {0, "", true}, {7, "", true},
    };
    for (const auto& c : cases) {
        DefaultExclusionSettings s = allOff;
        if (c.ignoreOn >= 0) s.ignores[c.ignoreOn] = true;
        s.ignoredExtensionsRaw = QString::fromUtf8(c.extensions);
        EXPECT_EQ(hasActiveDefaultExclusions(s), c.active) << c.ignoreOn << " " << c.extensions;
    }
}

// A fresh store makes exclusions active from its defaults alone. After all eight ignore keys are
// set false, nothing is active until the extensions key holds "tmp".
TEST(ScanTabRules, ExclusionSettingsReadWithTheirDefaults) {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("settings.json"));
    EXPECT_TRUE(hasActiveDefaultExclusions(DefaultExclusionSettings::read(store)));
    for (const char* key :
         {SettingsKey::ignoreSystemLibraries, SettingsKey::ignoreBundleContents, SettingsKey::ignoreCommonCaches,
          SettingsKey::ignoreCreativeAppCaches, SettingsKey::ignoreGamingCaches, SettingsKey::ignore3dVfxCaches,
          SettingsKey::ignoreDataMlCaches, SettingsKey::ignoreEngineeringCadCaches}) {
        // Each of these keys, and the extensions key, must count as an exclusion key;
        // customIgnorePatterns must not.
        EXPECT_TRUE(DefaultExclusionSettings::isExclusionKey(QLatin1String(key)));
        store.setBool(QLatin1String(key), false);
    }
    EXPECT_FALSE(hasActiveDefaultExclusions(DefaultExclusionSettings::read(store)));
    store.setString(QLatin1String(SettingsKey::ignoredExtensions), QStringLiteral("tmp"));
    EXPECT_TRUE(hasActiveDefaultExclusions(DefaultExclusionSettings::read(store)));
    EXPECT_TRUE(DefaultExclusionSettings::isExclusionKey(QLatin1String(SettingsKey::ignoredExtensions)));
    EXPECT_FALSE(DefaultExclusionSettings::isExclusionKey(QLatin1String(SettingsKey::customIgnorePatterns)));
}

// The state id and the source id are the same value, so the result can be compared with either.
SourceAuthorizationState stateWith(SourceStatus status) {
    SourceAuthorizationState state;
    state.source.id = Uuid::generate();
    state.id = state.source.id;
    state.status = status;
    return state;
}

// In list order the first state that is not ready wins, whatever its status; stale, missing and
// needsPermission all count. An empty list or an all-ready list gives nullopt.
TEST(ScanTabRules, ReauthorizeTakesTheFirstSourceThatIsNotReady) {
    const auto ready = stateWith(SourceStatus::ready);
    const auto stale = stateWith(SourceStatus::stale);
    const auto missing = stateWith(SourceStatus::missing);
    EXPECT_EQ(sourceToReauthorize({ready, stale, missing}), stale.source.id);
    EXPECT_EQ(sourceToReauthorize({missing, stale}), missing.source.id);
    EXPECT_EQ(sourceToReauthorize({ready, stateWith(SourceStatus::needsPermission)}).has_value(), true);
    EXPECT_EQ(sourceToReauthorize({ready}), std::nullopt);
    EXPECT_EQ(sourceToReauthorize({}), std::nullopt);
}

TEST(ScanTabRules, OptionNamesAndRunCardCaption) {
    EXPECT_EQ(displayName(WakeResumeBehavior::prompt), "Prompt");
    EXPECT_EQ(displayName(WakeResumeBehavior::autoResume), "Auto-resume");
    EXPECT_EQ(displayName(CloudFilesHandling::ask), "Ask when needed");
    EXPECT_EQ(displayName(CloudFilesHandling::skip), "Skip cloud-only files");
    EXPECT_EQ(displayName(CloudFilesHandling::autoDownload), "Auto-download and continue");
    // With no sources the caption asks the user to include a location; with any sources it tells
    // them how to scan.
    EXPECT_EQ(runCardCaption(0), "Include at least one authorized location to begin.");
    EXPECT_EQ(runCardCaption(2), "Choose locations in the sidebar, then run a scan.");
}

// Default ScanOptions read as recursive, prevent sleep on, prompt on wake and ask for cloud files,
// and the four rows keep this order.
TEST(ScanScopeSummary, RowsFollowTheOptions) {
    ScanOptions options;
    EXPECT_EQ(scanSettingsSummary(options),
              (std::vector<SummaryRowText>{{"Subfolders", "Recursive"},
                                           {"Prevent sleep", "On"},
                                           {"On wake", "Prompt"},
                                           {"Cloud files", "Ask when needed"}}));
    options.scanSubfoldersRecursively = false;
    options.preventSystemSleepWhileScanning = false;
    options.wakeResumeBehavior = WakeResumeBehavior::autoResume;
    options.cloudFilesHandling = CloudFilesHandling::autoDownload;
    EXPECT_EQ(scanSettingsSummary(options),
              (std::vector<SummaryRowText>{{"Subfolders", "Top level only"},
                                           {"Prevent sleep", "Off"},
                                           {"On wake", "Auto-resume"},
                                           {"Cloud files", "Auto-download and continue"}}));
}

// The path comes from the url when one is set, otherwise from lastResolvedPath, otherwise "Path
// unavailable".
TEST(ScanScopeSummary, SourcePathFallsBackToTheRememberedPath) {
    SourceAuthorizationState state;
    EXPECT_EQ(scopeSourcePath(state), "Path unavailable");
    state.source.lastResolvedPath = "/media/disk/Old";
    EXPECT_EQ(scopeSourcePath(state), "/media/disk/Old");
    // The url's bytes are read as UTF-8, and the byte that is not valid UTF-8 becomes U+FFFD, as
    // the expected string shows.
    state.url = FileURL("/home/u/Caf\xc3\xa9 \xff");
    EXPECT_EQ(scopeSourcePath(state), QString::fromUtf8("/home/u/Caf\u00e9 \ufffd"));
}

}  // namespace
}  // namespace dorvane
