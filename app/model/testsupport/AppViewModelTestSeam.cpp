/*
 * Sets `AppViewModel`'s private state directly, so tests can show views without running a scan.
 * Each value goes through the model's `assign` helper with its matching change signal, or is
 * written and then signalled by hand. `publishGroups` sets groups, statistics, phase, fraction and
 * completion flags, then reconciles selections and rebuilds the dry run last. Logs and the last
 * Trash action are written to their stores first and then reloaded by the model or the Trash
 * manager, so tests also pass through the reading side.
 */
#include "AppViewModelTestSeam.h"

#include "MainThreadExecutor.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "SourceBookmarkStore.h"

namespace dorvane {

void AppViewModelTestSeam::publishGroups(AppViewModel& model, std::vector<DuplicateGroup> groups, ScanStats stats,
                                         bool completed) {
    // The count is taken before `groups` is moved into the model, because a moved-from vector
    // cannot be counted.
    stats.duplicateGroupCount = static_cast<std::int64_t>(groups.size());
    model.setDuplicateGroups(std::move(groups));
    model.scanStats_ = std::move(stats);
    emit model.scanStatsChanged();
    // Phase finished with fraction 1.0 is what the end of a scan shows.
    model.assign(model.progressPhase_, PipelineProgress::Phase::finished, &AppViewModel::progressPhaseChanged);
    model.assign(model.progressFraction_, std::optional<double>(1.0), &AppViewModel::progressFractionChanged);
    model.assign(model.hasCompletedScan_, completed, &AppViewModel::hasCompletedScanChanged);
    // This flag is only raised here. Passing `completed` as false leaves a value set earlier
    // unchanged.
    if (completed)
        model.assign(model.hasCompletedScanThisSession_, true, &AppViewModel::hasCompletedScanThisSessionChanged);
    // Runs after the new groups are set; the dry run is rebuilt after this reconciliation.
    model.reconcileGroupSelections();
    model.refreshDryRun();
}

void AppViewModelTestSeam::publishLogs(AppViewModel& model, SourceBookmarkStoring& store,
                                       const std::vector<ScanRunLog>& activity,
                                       const std::vector<DiagnosticLogEntry>& diagnostics) {
    // Both logs are saved before either reload, since the reloads read back from the store.
    store.saveActivityLogs(activity);
    store.saveDiagnosticLogs(diagnostics);
    model.reloadActivityLogs();
    model.reloadDiagnosticLogs();
}

void AppViewModelTestSeam::publishLastTrashAction(AppViewModel& model, SettingsStore& settings,
                                                  const std::optional<LastTrashAction>& action) {
    if (action) {
        // The action is stored encoded, as bytes, under its settings key.
        const std::string data = encodeLastTrashAction(*action);
        settings.setData(SettingsKey::lastTrashAction, QByteArray::fromStdString(data));
    } else {
        settings.remove(SettingsKey::lastTrashAction);
    }
    // The manager is told to re-read, so the change just written to settings takes effect.
    model.services_.trashManager->reloadLastAction();
}

void AppViewModelTestSeam::publishTrashResults(AppViewModel& model, std::optional<TrashResult> moved,
                                               std::optional<TrashRestoreResult> restored) {
    // Each result is set and signalled on its own. Passing nullopt clears that result.
    model.lastTrashResult_ = std::move(moved);
    emit model.lastTrashResultChanged();
    model.lastTrashRestoreResult_ = std::move(restored);
    emit model.lastTrashRestoreResultChanged();
}

void AppViewModelTestSeam::publishScanState(AppViewModel& model, const ScanState& state) {
    // The fields are published in a fixed order, each with its own signal.
    model.assign(model.isScanning_, state.isScanning, &AppViewModel::isScanningChanged);
    model.assign(model.isStoppingScan_, state.isStoppingScan, &AppViewModel::isStoppingScanChanged);
    model.assign(model.isScanPaused_, state.isScanPaused, &AppViewModel::isScanPausedChanged);
    model.assign(model.progressPhase_, state.phase, &AppViewModel::progressPhaseChanged);
    model.assign(model.progressFraction_, state.fraction, &AppViewModel::progressFractionChanged);
    model.assign(model.filesScannedLive_, state.filesScannedLive, &AppViewModel::filesScannedLiveChanged);
    model.assign(model.enumerationStatusText_, state.enumerationStatusText,
                 &AppViewModel::enumerationStatusTextChanged);
    if (state.stats) {
        model.scanStats_ = *state.stats;
        emit model.scanStatsChanged();
    }
}

void AppViewModelTestSeam::publishPrompts(AppViewModel& model, const PromptState& state) {
    model.assign(model.sleepInterruptedScan_, state.sleepInterruptedScan, &AppViewModel::sleepInterruptedScanChanged);
    model.assign(model.sleepInterruptionStatus_, state.sleepInterruptionStatus,
                 &AppViewModel::sleepInterruptionStatusChanged);
    model.assign(model.showWakeResumePrompt_, state.showWakeResumePrompt, &AppViewModel::showWakeResumePromptChanged);
    model.assign(model.cloudFilesPromptFileCount_, state.cloudFilesPromptFileCount,
                 &AppViewModel::cloudFilesPromptFileCountChanged);
    model.assign(model.cloudFilesPromptSamplePaths_, state.cloudFilesPromptSamplePaths,
                 &AppViewModel::cloudFilesPromptSamplePathsChanged);
    model.assign(model.showCloudFilesPrompt_, state.showCloudFilesPrompt, &AppViewModel::showCloudFilesPromptChanged);
}

// Written without any signal, since this id only stamps diagnostic entries.
void AppViewModelTestSeam::setActiveScanRunID(AppViewModel& model, std::optional<Uuid> runID) {
    model.activeScanRunID_ = runID;
}

// Runs the queued main-thread work right away on the calling thread.
void AppViewModelTestSeam::drainExecutor(AppViewModel& model) { model.executor_->drain(); }

}  // namespace dorvane
