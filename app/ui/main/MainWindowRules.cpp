/*
 * Pure decision functions for the main window that take only plain values, so each rule can be
 * checked without widgets. They decide which step the strip suggests and which it marks as
 * current, and whether a finished scan pulses the suggestion. They also build the text of the
 * cloud-files question, work out the scene phase and say when sizes are measured again.
 */
#include "MainWindowRules.h"

namespace dorvane {

std::optional<AppStep> nextSuggestedStep(MainTab tab, bool hasCompletedScan, bool isScanning, bool hasGroups) {
    switch (tab) {
    case MainTab::scan:
        // On the scan tab a running scan holds back the suggestion. The results tab below ignores
        // isScanning.
        if (hasCompletedScan && !isScanning && hasGroups) return AppStep::review;
        return std::nullopt;
    case MainTab::results:
        if (hasCompletedScan && hasGroups) return AppStep::review;
        return std::nullopt;
    case MainTab::review:
    case MainTab::coverage:
        return std::nullopt;
    }
    // Reached only for a tab value outside the listed cases.
    return std::nullopt;
}

AppStep currentStep(MainTab tab) { return tab == MainTab::review ? AppStep::review : AppStep::scan; }

bool pulsesOnCompletion(bool completed, MainTab tab, std::optional<AppStep> suggested) {
    return completed && (tab == MainTab::scan || tab == MainTab::results) && suggested.has_value();
}

QString cloudFilesMessage(qint64 count, const QStringList& samplePaths) {
    const QString found = QStringLiteral("Found ") + QString::number(count) +
                          QStringLiteral(" iCloud files that are not downloaded.");
    const QString closing = QStringLiteral("Choose whether to download them before the scan continues.");
    const QString joined = samplePaths.join(QLatin1Char('\n'));
    // With no sample paths the two sentences share one line, e.g. count 3: "Found 3 iCloud files
    // that are not downloaded. Choose whether…".
    if (joined.isEmpty()) return found + QLatin1Char(' ') + closing;
    return found + QStringLiteral("\n\nExamples:\n") + joined + QStringLiteral("\n\n") + closing;
}

ScenePhase scenePhaseOf(bool minimized, bool visible, bool active) {
    // Minimized or hidden counts as background even if the window still reports itself active.
    if (minimized || !visible) return ScenePhase::background;
    return active ? ScenePhase::active : ScenePhase::inactive;
}

bool reloadsSizesOnPhaseChange(ScenePhase previous, ScenePhase next) {
    // Only background to active reloads. Background to inactive, or inactive to active, does not.
    return previous == ScenePhase::background && next == ScenePhase::active;
}

}  // namespace dorvane
