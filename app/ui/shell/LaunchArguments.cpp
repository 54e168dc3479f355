/*
 * Applies the test launch flags to the settings store; the reset runs before the completion flag,
 * so passing both leaves the other keys cleared and onboarding marked complete.
 */
#include "LaunchArguments.h"

#include "SettingsKeys.h"
#include "SettingsStore.h"

namespace dorvane {

void applyLaunchArguments(const QStringList& arguments, SettingsStore& settings) {
    if (arguments.contains(QStringLiteral("-ui-test-reset"))) {
        for (const char* key : {SettingsKey::onboardingComplete, SettingsKey::scanSources, SettingsKey::scanLogs,
                                SettingsKey::diagnosticLogs, SettingsKey::lastTrashAction,
                                SettingsKey::etaCalibrationSamples})
            settings.remove(QLatin1String(key));
    }
    if (arguments.contains(QStringLiteral("-ui-test-onboarding-complete")))
        settings.setBool(QLatin1String(SettingsKey::onboardingComplete), true);
}

}  // namespace dorvane
