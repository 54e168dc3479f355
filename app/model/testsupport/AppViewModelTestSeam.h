#pragma once
// Publishes model state without a scan, so window tests and snapshots can
// show their views against the real model. Test code only; main thread.
#include <optional>
#include <string>
#include <vector>

#include "AppViewModel.h"

namespace dorvane {

class SettingsStore;
class SourceBookmarkStoring;

class AppViewModelTestSeam {
public:
    // The published state of a scan at one moment.
    struct ScanState {
        bool isScanning = false;
        bool isStoppingScan = false;
        bool isScanPaused = false;
        PipelineProgress::Phase phase = PipelineProgress::Phase::idle;
        std::optional<double> fraction;
        qint64 filesScannedLive = 0;
        std::optional<std::string> enumerationStatusText;
        std::optional<ScanStats> stats;  // none: left as it is
    };
    // The two questions and the sleep banner.
    struct PromptState {
        bool sleepInterruptedScan = false;
        std::optional<std::string> sleepInterruptionStatus;
        bool showWakeResumePrompt = false;
        bool showCloudFilesPrompt = false;
        qint64 cloudFilesPromptFileCount = 0;
        std::vector<std::string> cloudFilesPromptSamplePaths;
    };

    // The groups as a finished scan publishes them (given as they are, not
    // sanitized): groups, statistics, phase finished, completion flags, the
    // overrides reconciled, the selected group re-pointed, a fresh dry run.
    static void publishGroups(AppViewModel& model, std::vector<DuplicateGroup> groups, ScanStats stats = {},
                              bool completed = true);
    // Stores the logs (newest first) and reloads them into the model.
    static void publishLogs(AppViewModel& model, SourceBookmarkStoring& store, const std::vector<ScanRunLog>& activity,
                            const std::vector<DiagnosticLogEntry>& diagnostics);
    // Stores the action (none: removes it) and has the Trash manager read it.
    static void publishLastTrashAction(AppViewModel& model, SettingsStore& settings,
                                       const std::optional<LastTrashAction>& action);
    // Sets the published outcomes of a move and an undo.
    static void publishTrashResults(AppViewModel& model, std::optional<TrashResult> moved,
                                    std::optional<TrashRestoreResult> restored);
    static void publishScanState(AppViewModel& model, const ScanState& state);
    // Raises or lowers isTrashJobRunning without a job (views' busy state).
    static void publishTrashJobRunning(AppViewModel& model, bool running) { model.setTrashJobRunning(running); }
    static void publishPrompts(AppViewModel& model, const PromptState& state);
    // The run id stamped on diagnostic entries (as while a scan runs).
    static void setActiveScanRunID(AppViewModel& model, std::optional<Uuid> runID);
    static const std::optional<Uuid>& activeScanRunID(const AppViewModel& model) { return model.activeScanRunID_; }
    // The dry run with its lookups.
    static const DryRun& dryRun(const AppViewModel& model) { return model.dryRun_; }
    // Runs what workers handed to the main thread, without an event loop.
    static void drainExecutor(AppViewModel& model);
};

}  // namespace dorvane
