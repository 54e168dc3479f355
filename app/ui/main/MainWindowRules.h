#pragma once
// The main window's decisions, as plain functions: the cloud-files question's
// message and the scene phase with the reactions that depend on it.
#include <QString>
#include <QStringList>

namespace dorvane {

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
