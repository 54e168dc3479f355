#include "MainWindowRules.h"

namespace dorvane {

QString cloudFilesMessage(qint64 count, const QStringList& samplePaths) {
    const QString found = QStringLiteral("Found ") + QString::number(count) +
                          QStringLiteral(" iCloud files that are not downloaded.");
    const QString closing = QStringLiteral("Choose whether to download them before the scan continues.");
    const QString joined = samplePaths.join(QLatin1Char('\n'));
    if (joined.isEmpty()) return found + QLatin1Char(' ') + closing;
    return found + QStringLiteral("\n\nExamples:\n") + joined + QStringLiteral("\n\n") + closing;
}

ScenePhase scenePhaseOf(bool minimized, bool visible, bool active) {
    if (minimized || !visible) return ScenePhase::background;
    return active ? ScenePhase::active : ScenePhase::inactive;
}

bool reloadsSizesOnPhaseChange(ScenePhase previous, ScenePhase next) {
    return previous == ScenePhase::background && next == ScenePhase::active;
}

}  // namespace dorvane
