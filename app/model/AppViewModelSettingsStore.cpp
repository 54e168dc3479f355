// The settings store's problems, published for the shell to show.
#include "AppViewModel.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"

namespace dorvane {

void AppViewModel::watchSettingsStore() {
    SettingsStore& store = *services_.settings;
    if (const auto unread = store.unreadFiles(); !unread.empty()) {
        const SettingsStore::UnreadFile& first = unread.front();
        settingsStoreProblem_ = SettingsStoreProblem{SettingsStoreProblem::Kind::leftUnread, first.path, first.reason,
                                                     first.fault, first.inTheWay};
    }
    // The store reports each failure once while it lasts; the entry written
    // here fails the same way and is not reported again.
    connect(&store, &SettingsStore::writeFailed, this,
            [this](const QString& file, const QString& reason, SettingsFileFault fault, const QString& inTheWay) {
                SettingsStoreProblem problem{SettingsStoreProblem::Kind::writeFailed, file, reason, fault, inTheWay};
                if (settingsStoreProblem_ == problem) return;
                appendDiagnostic(DiagnosticLogLevel::warning, "settings",
                                 QStringLiteral("could not write %1: %2").arg(file, reason).toStdString());
                publishSettingsStoreProblem(std::move(problem));
            });
    // A file left unread was said at start and stays so; a failed write is over.
    connect(&store, &SettingsStore::writesResumed, this, [this] {
        if (settingsStoreProblem_ && settingsStoreProblem_->kind == SettingsStoreProblem::Kind::writeFailed)
            publishSettingsStoreProblem(std::nullopt);
    });
}

void AppViewModel::publishSettingsStoreProblem(std::optional<SettingsStoreProblem> problem) {
    if (settingsStoreProblem_ == problem) return;
    settingsStoreProblem_ = std::move(problem);
    emit settingsStoreProblemChanged();
}

void AppViewModel::publishUnreadRecordFile() {
    const SettingsStore& store = *services_.settings;
    const std::optional<QString> file = store.recordFilePath(QString::fromLatin1(SettingsKey::lastTrashAction));
    if (!file) return;
    for (const SettingsStore::UnreadFile& unread : store.unreadFiles()) {
        if (unread.path != *file) continue;
        publishSettingsStoreProblem(SettingsStoreProblem{SettingsStoreProblem::Kind::leftUnread, unread.path,
                                                         unread.reason, unread.fault, unread.inTheWay});
        return;
    }
}

}  // namespace dorvane
