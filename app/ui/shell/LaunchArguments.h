#pragma once
// The launch arguments that prepare the stored state before the model
// exists: "-ui-test-reset" removes the onboarding flag and the stored
// sources, logs, last Trash move and estimate samples (no other key);
// "-ui-test-onboarding-complete" then marks onboarding complete. Only whole
// arguments count.
#include <QStringList>

namespace dorvane {

class SettingsStore;

void applyLaunchArguments(const QStringList& arguments, SettingsStore& settings);

}  // namespace dorvane
