/*
 * Checks applyLaunchArguments against a table of command lines. Each case seeds a fresh settings
 * file with every reset key, a false onboarding flag and two unrelated settings, then applies the
 * arguments. It then checks which keys survive and what the onboarding flag holds afterwards.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "LaunchArguments.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"

namespace dorvane {
namespace {

// Keys the reset argument is expected to remove; onboardingComplete is listed too but is checked
// on its own below, because the onboarding argument can write it back.
const char* const kResetKeys[] = {SettingsKey::onboardingComplete, SettingsKey::scanSources, SettingsKey::scanLogs,
                                  SettingsKey::diagnosticLogs, SettingsKey::lastTrashAction,
                                  SettingsKey::etaCalibrationSamples};

TEST(LaunchArguments, Table) {
    struct Case {
        QStringList arguments;
        bool resets;
        std::optional<bool> onboarding;  // stored value afterwards; none: absent
    };
    // Only exact, case-sensitive arguments count: a suffix, a prefix, upper case or an "=1" value
    // all leave the store as seeded. When both arguments are given, onboarding ends up true
    // whatever their order, so the reset is applied before the flag is written.
    const Case cases[] = {
        {{"dorvane-files"}, false, false},
        {{"dorvane-files", "-ui-test-reset"}, true, std::nullopt},
        {{"dorvane-files", "-ui-test-onboarding-complete"}, false, true},
        {{"dorvane-files", "-ui-test-onboarding-complete", "-ui-test-reset"}, true, true},  // removal first
        {{"dorvane-files", "-ui-test-resetX"}, false, false},
        {{"dorvane-files", "x-ui-test-reset", "-UI-TEST-RESET"}, false, false},
        {{"dorvane-files", "-ui-test-onboarding-complete=1"}, false, false},
    };
    for (const Case& c : cases) {
        // A new temporary folder per case, so no case sees a store left behind by another.
        QTemporaryDir dir;
        SettingsStore store(dir.filePath(QStringLiteral("settings.json")));
        for (const char* key : kResetKeys) store.setString(QLatin1String(key), QStringLiteral("x"));
        // Overwrites the "x" the loop just stored, so cases that leave it alone compare against
        // the bool false, not a string.
        store.setBool(QLatin1String(SettingsKey::onboardingComplete), false);
        store.setString(QLatin1String(SettingsKey::accentColor), QStringLiteral("purple"));
        store.setBool(QLatin1String(SettingsKey::showScanOptionsTip), false);

        applyLaunchArguments(c.arguments, store);

        const QString what = c.arguments.join(QLatin1Char(' '));
        for (const char* key : kResetKeys) {
            // Compares pointers, not strings; this holds because kResetKeys stores the very same
            // SettingsKey constants.
            if (key == SettingsKey::onboardingComplete) continue;
            EXPECT_EQ(store.contains(QLatin1String(key)), !c.resets) << what.toStdString() << " " << key;
        }
        if (c.onboarding) {
            // Compares as a QVariant, so a stored string "true" would not pass for the bool true.
            EXPECT_EQ(store.value(QLatin1String(SettingsKey::onboardingComplete)), QVariant(*c.onboarding))
                << what.toStdString();
        } else {
            EXPECT_FALSE(store.contains(QLatin1String(SettingsKey::onboardingComplete))) << what.toStdString();
        }
        // Everything else stays.
        EXPECT_EQ(store.stringValue(QLatin1String(SettingsKey::accentColor)), QStringLiteral("purple"));
        // Only presence is checked here; the accent colour above checks that the value itself is
        // kept.
        EXPECT_TRUE(store.contains(QLatin1String(SettingsKey::showScanOptionsTip)));
    }
}

}  // namespace
}  // namespace dorvane
