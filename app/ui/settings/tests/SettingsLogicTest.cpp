/*
 * Checks the window-free settings functions by calling them directly with literal inputs: editing
 * and parsing the tie-breaker list, normalising and rewriting ignored extensions, mapping stored
 * values to choices with their fallbacks, summarising the toggle flags, the window's setting
 * defaults, the version line and the cleanup status text. The expected strings pin the exact
 * stored and shown formats that the window tests rely on.
 */
#include <gtest/gtest.h>

#include "SettingsKeys.h"
#include "SettingsLogic.h"

namespace dorvane {
namespace {

using namespace SettingsLogic;
using T = TieBreakerRule;

TEST(SettingsLogic, TieBreakerToggles) {
    struct Case {
        const char* stored;
        TieBreakerRule rule;
        bool enabled;
        const char* expected;
    };
    // Enabling a rule appends it to the end of the list; disabling one removes it and keeps the
    // order of the rest.
    const Case cases[] = {
        {"newestModified,shortestPath", T::preferInternalVolume, true,
         "newestModified,shortestPath,preferInternalVolume"},
        // Off and on again moves a rule to the end.
        {"newestModified,shortestPath,preferInternalVolume", T::newestModified, false,
         "shortestPath,preferInternalVolume"},
        {"shortestPath,preferInternalVolume", T::newestModified, true, "shortestPath,preferInternalVolume,newestModified"},
        // The last one off leaves the empty text (the key stays).
        {"preferInternalVolume", T::preferInternalVolume, false, ""},
        // Unknown names and repeats go at the next change.
        {"x,shortestPath,shortestPath", T::newestModified, true, "shortestPath,newestModified"},
        // Switching on a rule already on still rewrites the list without repeats.
        {"shortestPath,,shortestPath", T::shortestPath, true, "shortestPath"},
    };
    // The stored text is read as Latin-1, and the failing stored value is printed with the
    // message.
    for (const Case& c : cases)
        EXPECT_EQ(toggledTieBreakers(QString::fromLatin1(c.stored), c.rule, c.enabled), QString::fromLatin1(c.expected))
            << c.stored;
}

TEST(SettingsLogic, TieBreakersReadExactNamesAndKeepRepeats) {
    EXPECT_EQ(defaultTieBreakersText(), "shortestPath,newestModified,preferInternalVolume");
    // "x", the empty entry, "ShortestPath" with its different case and " newestModified" with its
    // leading space are all dropped, while both exact "shortestPath" entries are kept; parsing
    // does not remove repeats, unlike toggling.
    EXPECT_EQ(tieBreakersFromText(QStringLiteral("x,shortestPath,,ShortestPath,shortestPath, newestModified")),
              (std::vector<TieBreakerRule>{T::shortestPath, T::shortestPath}));
    // A null text parses to no rules.
    EXPECT_TRUE(tieBreakersFromText(QString()).empty());
}

TEST(SettingsLogic, NewExtensionNormalised) {
    // "jpg" is already listed, so any field that normalises to "jpg" yields no value.
    const QStringList listed{QStringLiteral("jpg")};
    struct Case {
        const char* field;
        std::optional<const char*> expected;
    };
    const Case cases[] = {
        {" .JPG ", std::nullopt},  // already listed
        {" .PNG ", "png"},
        {"..gif", ".gif"},  // only one dot goes
        {".", std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {"JPG", std::nullopt},
        {".jpg", std::nullopt},
        {"jpg png", "jpg png"},  // inner separators stay
    };
    for (const Case& c : cases) {
        const auto result = normalizedNewExtension(QString::fromUtf8(c.field), listed);
        if (c.expected) {
            ASSERT_TRUE(result.has_value()) << c.field;
            EXPECT_EQ(*result, QString::fromUtf8(*c.expected)) << c.field;
        } else {
            EXPECT_FALSE(result.has_value()) << c.field;
        }
    }
    // With nothing listed, " .JPG " gives "jpg", which shows that its empty result above comes
    // only from the duplicate.
    EXPECT_EQ(normalizedNewExtension(QStringLiteral(" .JPG "), {}).value_or(QString()), "jpg");
}

TEST(SettingsLogic, ExtensionListReadAndRewritten) {
    const QString stored = QStringLiteral("TMP; bak\nlog");
    EXPECT_EQ(ignoredExtensions(stored), (QStringList{"tmp", "bak", "log"}));
    EXPECT_EQ(addingExtension(stored, QStringLiteral("psd")), "tmp,bak,log,psd");
    EXPECT_TRUE(ignoredExtensions(QStringLiteral(", ;")).isEmpty());
    // Line separator U+2028, next line U+0085 and CRLF split entries too; the empty entry between
    // the two commas is dropped, while the repeated "a" is kept.
    EXPECT_EQ(ignoredExtensions(QStringLiteral("a\u2028b\u0085c\r\nd,,a")), (QStringList{"a", "b", "c", "d", "a"}));
    // An entry with an inner space reads back as two.
    EXPECT_EQ(ignoredExtensions(addingExtension(QStringLiteral("tmp"), QStringLiteral("jpg png"))),
              (QStringList{"tmp", "jpg", "png"}));
}

TEST(SettingsLogic, StoredValuesThatMatchNoChoiceShowTheFallback) {
    // Stored names must match exactly: "Dark", with a different case, falls back to system.
    EXPECT_EQ(appearanceChoice(QStringLiteral("Dark")), AppAppearanceMode::system);
    EXPECT_EQ(appearanceChoice(QStringLiteral("dark")), AppAppearanceMode::dark);
    EXPECT_EQ(accentChoice(QStringLiteral(" green")), AccentColorOption::system);
    EXPECT_EQ(wakeChoice(QStringLiteral("autoresume")), WakeResumeBehavior::prompt);
    EXPECT_EQ(cloudFilesChoice(QStringLiteral("skip")), CloudFilesHandling::skip);
    EXPECT_EQ(keepRuleChoice(QStringLiteral("largest")), KeepRule::newestModified);
    // 45 days matches no option: activity falls back to forever, diagnostic to 30 days, and 0 does
    // the same.
    EXPECT_EQ(activityRetentionChoice(45), ActivityLogRetention::forever);
    EXPECT_EQ(diagnosticRetentionChoice(45), DiagnosticLogRetention::days30);
    EXPECT_EQ(diagnosticRetentionChoice(0), DiagnosticLogRetention::days30);
    EXPECT_EQ(activityRetentionChoice(180), ActivityLogRetention::days180);
}

TEST(SettingsLogic, AllTogglesAndCachePresets) {
    const std::array<bool, 8> on{true, true, true, true, true, true, true, true};
    const std::array<bool, 8> off{};
    const std::array<bool, 8> mixed{true, false, false, false, false, false, false, false};
    const std::array<bool, 8> locationsOnly{true, true, false, false, false, false, false, false};
    const std::array<bool, 8> lastCache{false, false, false, false, false, false, false, true};
    EXPECT_TRUE(allEnabled(on));
    EXPECT_FALSE(allDisabled(on));
    EXPECT_TRUE(allDisabled(off));
    EXPECT_FALSE(allEnabled(off));
    EXPECT_FALSE(allEnabled(mixed));
    EXPECT_FALSE(allDisabled(mixed));
    // The first two flags are not cache presets; the eighth one is.
    EXPECT_FALSE(anyCachePresetEnabled(locationsOnly));
    EXPECT_TRUE(anyCachePresetEnabled(lastCache));
    // Index 2 of the toggle keys is the common caches key, so the cache presets start there.
    EXPECT_EQ(QLatin1String(ignoreToggleKeys()[2]), QLatin1String(SettingsKey::ignoreCommonCaches));
}

TEST(SettingsLogic, WindowDefaults) {
    ASSERT_NE(windowSetting(QLatin1String(SettingsKey::onboardingComplete)), nullptr);
    EXPECT_TRUE(windowSetting(QLatin1String(SettingsKey::onboardingComplete))->fallback.toBool());
    EXPECT_EQ(windowSetting(QLatin1String(SettingsKey::diagnosticLogRetentionDays))->fallback.toLongLong(), 30);
    EXPECT_EQ(windowSetting(QLatin1String(SettingsKey::defaultTieBreakers))->fallback.toString(),
              defaultTieBreakersText());
    // A key that the window does not bind has no window setting.
    EXPECT_EQ(windowSetting(QLatin1String(SettingsKey::scanSources)), nullptr);
    // Every key the window binds is one the cleanup removes.
    for (const WindowSetting& setting : windowSettings())
        EXPECT_NE(AppSettings::definition(QLatin1String(setting.key)), nullptr) << setting.key;
}

TEST(SettingsLogic, VersionLine) {
    // A missing version or build is shown as an em dash.
    EXPECT_EQ(versionLine(QStringLiteral("1.2.3"), QString()), "Version 1.2.3 (\u2014)");
    EXPECT_EQ(versionLine(QString(), QStringLiteral("45")), "Version \u2014 (45)");
    EXPECT_EQ(versionLine(QStringLiteral("1.0.0"), QStringLiteral("45")), "Version 1.0.0 (45)");
}

TEST(SettingsLogic, CleanupStatusNamesWhatStayed) {
    // A default outcome means nothing stayed behind and gives the plain success text.
    EXPECT_EQ(cleanupStatus({}), "App data cleaned up.");
    CleanupOutcome failed;
    failed.launcherError = QStringLiteral("Permission denied");
    const QString text = cleanupStatus(failed);
    EXPECT_NE(text, "App data cleaned up.");
    EXPECT_TRUE(text.contains("Permission denied")) << text.toStdString();
    EXPECT_TRUE(text.contains("launcher log")) << text.toStdString();
    CleanupOutcome log;
    // A file left behind is reported with its path and the reason in parentheses.
    log.launcherLog = CleanupOutcome::Left{"/data/mcp/dorvane-mcp-launcher.log", QStringLiteral("it is not a file")};
    EXPECT_EQ(cleanupStatus(log), "Settings and records were cleared, but some files stayed. The launcher log "
                                  "/data/mcp/dorvane-mcp-launcher.log stayed (it is not a file).");
}

}  // namespace
}  // namespace dorvane
