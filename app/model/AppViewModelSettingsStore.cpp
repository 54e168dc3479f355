// The settings store's problems, published for the shell to show.
#include "AppViewModel.h"
#include "SettingsStore.h"

namespace dorvane {

void AppViewModel::watchSettingsStore() {
    SettingsStore& store = *services_.settings;
    if (const auto unread = store.unreadFiles(); !unread.empty())
        settingsStoreProblem_ =
            SettingsStoreProblem{SettingsStoreProblem::Kind::leftUnread, unread.front().path, unread.front().reason};
    // The store reports each failure once while it lasts; the entry written
    // here fails the same way and is not reported again.
    connect(&store, &SettingsStore::writeFailed, this, [this](const QString& file, const QString& reason) {
        SettingsStoreProblem problem{SettingsStoreProblem::Kind::writeFailed, file, reason};
        if (settingsStoreProblem_ == problem) return;
        appendDiagnostic(DiagnosticLogLevel::warning, "settings",
                         QStringLiteral("could not write %1: %2").arg(file, reason).toStdString());
        settingsStoreProblem_ = std::move(problem);
        emit settingsStoreProblemChanged();
    });
}

}  // namespace dorvane
