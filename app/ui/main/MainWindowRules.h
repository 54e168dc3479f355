#pragma once
// The main window's decisions, as plain functions: the suggested step, the
// cloud-files question's message and the scene phase with the reactions
// that depend on it.
#include <optional>

#include <QString>
#include <QStringList>

#include "AppViewModelTypes.h"
#include "StepStripView.h"

namespace dorvane {

// The step the strip suggests next: review once a finished scan found groups,
// while the user is on the scan tab (and no scan runs) or the results tab;
// never on the review and logs tabs.
std::optional<AppStep> nextSuggestedStep(MainTab tab, bool hasCompletedScan, bool isScanning, bool hasGroups);

// The step the strip marks as current: review on the review tab, else scan
// (the scan, results and logs tabs all belong to the first step).
AppStep currentStep(MainTab tab);

// Whether completion pulses the suggested step: only when it turned true on
// the scan or results tab and a step is suggested.
bool pulsesOnCompletion(bool completed, MainTab tab, std::optional<AppStep> suggested);

// The message of the question about cloud files that are not downloaded:
// the count as a plain number ("files" also for 1), then the example paths,
// one a line, when there are any.
QString cloudFilesMessage(qint64 count, const QStringList& samplePaths);

// Where the main window stands: background (minimized or hidden), active
// (the window has focus), else inactive.
enum class ScenePhase { active, inactive, background };

ScenePhase scenePhaseOf(bool minimized, bool visible, bool active);

// Sizes are measured again only when the window returns from the background.
bool reloadsSizesOnPhaseChange(ScenePhase previous, ScenePhase next);

}  // namespace dorvane
