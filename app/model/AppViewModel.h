#pragma once
// The one model between the windows and the services: the source list and
// its actions, one scan from start to finish, the time estimate, the keep
// selection with the user's overrides, the move to the Trash and its undo,
// and the activity and diagnostic logs with their exports.
//
// Threads: every member is called on the main thread, and every published
// value changes there. Each published value has a getter and a change signal
// emitted after the change: scalars as Q_PROPERTY with NOTIFY, structured
// values as a typed getter plus xxxChanged(). References returned by getters
// stay valid until the next change signal of that value.
//
// Work that touches many files (the Trash job; the scan run) runs on a
// worker and comes back through the model's MainThreadExecutor. Worker code
// never signals, invokes QObjects or writes settings.
//
// The pure rules live in plain functions (KeepSelection, GroupSanitizer,
// ScanTimeEstimate, SourceProjections, LogSelection); this class holds the
// state and publishes it.
#include <QObject>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "AppViewModelTypes.h"
#include "Date.h"
#include "DuplicateGroup.h"
#include "FileRevealer.h"
#include "KeepSelection.h"
#include "LastTrashAction.h"
#include "LogExporter.h"
#include "LogRecords.h"
#include "ModelTimer.h"
#include "PipelineProgress.h"
#include "PublishedValue.h"
#include "RulesEngine.h"
#include "ScanOptions.h"
#include "ScanSource.h"
#include "ScanStats.h"
#include "ScanTimeEstimate.h"
#include "SettingsStoreProblem.h"
#include "TrashManager.h"
#include "UptimeClock.h"

namespace dorvane {

class FileAccessManager;
class MainThreadExecutor;
class ReportExporter;
class SettingsStore;
class AppViewModelTestSeam;
struct TrashJob;
class MemoryProbe;
class PowerAssertion;
class ScanEnumerator;
class ScanPipeline;
class SleepWakeSource;
struct EnumerationProgress;
struct ScanFinishInput;

// What the model works with. Nothing here is owned by the model; everything
// must outlive it. The managers change their own published state on the
// main thread only.
struct AppViewModelServices {
    SettingsStore* settings = nullptr;  // the user-defaults store (scan and keep-rule defaults)
    FileAccessManager* fileAccessManager = nullptr;  // sources, states, access; the record store behind it
    TrashManager* trashManager = nullptr;
    const ReportExporter* reportExporter = nullptr;
    const LogExporter* logExporter = nullptr;
    FileRevealer* revealer = nullptr;
    RulesEngine rulesEngine;
    std::function<Date()> clock = &Date::now;
    ModelTimerFactory timers = &makeQtModelTimer;
    // The folders that count as the user's home folder for the estimate.
    std::function<std::vector<std::string>()> homeDirectories = &currentHomeDirectories;
    // Scan side. Each seam left empty is the model's own: the platform's
    // file enumerator, the core pipeline, /proc and the cgroup limit for
    // memory, logind on the system bus for the power assertion and for sleep
    // and wake (failing soft without a bus).
    ScanEnumerator* enumerator = nullptr;
    ScanPipeline* pipeline = nullptr;
    const MemoryProbe* memoryProbe = nullptr;
    PowerAssertion* powerAssertion = nullptr;
    SleepWakeSource* sleepWakeSource = nullptr;
    // Monotonic seconds: the progress throttles and the memory sampling.
    UptimeClock uptime = &systemUptimeSeconds;
    // Tests only: called on the scan's thread before each main-thread step
    // it waits for, with the step's name and the run's stop token (see
    // ScanRunServices).
    std::function<void(const char* step, std::stop_token stop)> beforeScanStep;
};

class AppViewModel : public QObject {
    Q_OBJECT

    // Scan state.
    Q_PROPERTY(dorvane::MainTab selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool isStoppingScan READ isStoppingScan NOTIFY isStoppingScanChanged)
    Q_PROPERTY(bool isScanPaused READ isScanPaused NOTIFY isScanPausedChanged)
    Q_PROPERTY(bool hasCompletedScan READ hasCompletedScan NOTIFY hasCompletedScanChanged)
    Q_PROPERTY(bool hasCompletedScanThisSession READ hasCompletedScanThisSession NOTIFY
                   hasCompletedScanThisSessionChanged)
    Q_PROPERTY(dorvane::PipelineProgress::Phase progressPhase READ progressPhase NOTIFY progressPhaseChanged)
    Q_PROPERTY(qint64 filesScannedLive READ filesScannedLive NOTIFY filesScannedLiveChanged)
    // Prompts.
    Q_PROPERTY(bool sleepInterruptedScan READ sleepInterruptedScan NOTIFY sleepInterruptedScanChanged)
    Q_PROPERTY(bool showWakeResumePrompt READ showWakeResumePrompt NOTIFY showWakeResumePromptChanged)
    Q_PROPERTY(bool showCloudFilesPrompt READ showCloudFilesPrompt NOTIFY showCloudFilesPromptChanged)
    Q_PROPERTY(qint64 cloudFilesPromptFileCount READ cloudFilesPromptFileCount NOTIFY
                   cloudFilesPromptFileCountChanged)
    // Review and Trash.
    Q_PROPERTY(bool isApplyingTrashResults READ isApplyingTrashResults NOTIFY isApplyingTrashResultsChanged)
    Q_PROPERTY(bool isTrashJobRunning READ isTrashJobRunning NOTIFY isTrashJobRunningChanged)
    // Logs and estimate.
    Q_PROPERTY(int etaCalibrationSampleCount READ etaCalibrationSampleCount NOTIFY etaCalibrationSampleCountChanged)

public:
    // The names views use for the model's nested types.
    using MainTab = dorvane::MainTab;
    using CloudFilesPromptAction = dorvane::CloudFilesPromptAction;
    using ScanTimeRiskLevel = dorvane::ScanTimeRiskLevel;
    using ScanTimeRiskAssessment = dorvane::ScanTimeRiskAssessment;
    using ETAEstimateConfidence = dorvane::ETAEstimateConfidence;
    using ETAPrediction = dorvane::ETAPrediction;

    // Construction, in order: initial values (scan options and keep rules
    // from the settings), subscriptions to the access manager's sources and
    // states and to the Trash manager's last action, a refresh of the sources
    // (which loads the logs and estimate samples) and a first dry run.
    explicit AppViewModel(AppViewModelServices services, QObject* parent = nullptr);
    // Stops a running scan and waits for its thread; waits for a running
    // Trash job and stores its run (so it can still be undone) without
    // publishing anything.
    ~AppViewModel() override;

    // ---- Model state and construction -------------------------------------

    MainTab selectedTab() const { return selectedTab_; }
    void setSelectedTab(MainTab tab);
    const ScanOptions& scanOptions() const { return scanOptions_; }
    void setScanOptions(const ScanOptions& options);
    // Copies of the access manager's list (its order) and states (by id).
    const std::vector<ScanSource>& sources() const { return sources_; }
    const std::map<Uuid, SourceAuthorizationState>& sourceStates() const { return sourceStates_; }

    // Projections, computed afresh on every read.
    std::vector<SourceAuthorizationState> authorizedStatesSorted() const;
    std::vector<SourceAuthorizationState> readyOrStaleRoots() const;
    std::vector<SourceAuthorizationState> includedReadyOrStaleRoots() const;
    std::vector<std::string> sourceWarnings() const;

    // Resolves every source again, then copies sources and states and reloads
    // the activity log, the diagnostic log and the estimate samples.
    void refreshSources();
    // Reads the sources and the last Trash action from the store again (after
    // another writer changed them, such as the cleanup of all app data), then
    // refreshSources(). After the program's own writes it changes nothing.
    void reloadFromStore();
    // Unless a scan runs: the scan options of the stored defaults.
    void applyDefaultScanOptionsFromSettings();
    // Shows the source's resolved location in the file manager; nothing for
    // an unknown source, one without a location or a missing one.
    void revealSource(const Uuid& sourceID);
    // The source actions forward to the access manager, then refreshSources().
    void addSource();
    void setIncludeInScans(const Uuid& sourceID, bool included);
    void reauthorize(const Uuid& sourceID);
    void removeSource(const Uuid& sourceID);
    // Previews: every returned URL must be balanced by one endAccess().
    std::optional<FileURL> beginAccess(const Uuid& sourceID);
    void endAccess(const Uuid& sourceID);

    bool isScanning() const { return isScanning_; }
    bool isStoppingScan() const { return isStoppingScan_; }
    bool isScanPaused() const { return isScanPaused_; }
    // The last scan finished without being cancelled.
    bool hasCompletedScan() const { return hasCompletedScan_; }
    // A scan has finished without being cancelled since launch.
    bool hasCompletedScanThisSession() const { return hasCompletedScanThisSession_; }

    // ---- Scan run, completion, pause, stop, sleep, wake (scan side) -------
    // Declared here for the views; the scan run builds them.

    PipelineProgress::Phase progressPhase() const { return progressPhase_; }
    // 0 to 1; none while indeterminate.
    std::optional<double> progressFraction() const { return progressFraction_; }
    qint64 filesScannedLive() const { return filesScannedLive_; }
    const std::optional<std::string>& enumerationStatusText() const { return enumerationStatusText_; }
    // Largest reclaimable first; every group has at least two files.
    const std::vector<DuplicateGroup>& duplicateGroups() const { return *duplicateGroups_; }
    const ScanStats& scanStats() const { return scanStats_; }

    // Refused while a scan runs or stops, and while a Trash job runs.
    void startScan();
    void pauseScan();
    void resumeScan();
    void stopScan();
    void resumeInterruptedScan();
    void dismissWakeResumePrompt();
    void resolveCloudFilesPrompt(CloudFilesPromptAction action);

    bool sleepInterruptedScan() const { return sleepInterruptedScan_; }
    const std::optional<std::string>& sleepInterruptionStatus() const { return sleepInterruptionStatus_; }
    bool showWakeResumePrompt() const { return showWakeResumePrompt_; }
    bool showCloudFilesPrompt() const { return showCloudFilesPrompt_; }
    qint64 cloudFilesPromptFileCount() const { return cloudFilesPromptFileCount_; }
    // At most four paths (bytes) of cloud files that are not downloaded.
    const std::vector<std::string>& cloudFilesPromptSamplePaths() const { return cloudFilesPromptSamplePaths_; }

    // ---- Keep selection and manual overrides ------------------------------

    const RulesConfiguration& rules() const { return rules_; }
    // Replaces the keep rules; the caller re-runs the dry run.
    void setRules(const RulesConfiguration& rules);
    const SelectionSummary& dryRunSummary() const { return dryRun_.summary(); }
    // The selection of one group in the dry run, or none.
    const GroupSelection* dryRunSelection(const std::string& groupID) const { return dryRun_.selection(groupID); }
    const std::set<std::string>& manualOverrideGroupIDs() const { return overrides_.overrideGroupIDs; }
    const std::set<std::string>& manualMultiKeepGroupIDs() const { return overrides_.multiKeepGroupIDs; }
    const std::set<std::string>& manualDeleteAllGroupIDs() const { return overrides_.deleteAllGroupIDs; }
    const std::map<std::string, Uuid>& manualKeepFileIDByGroup() const { return overrides_.keepFileIDByGroup; }
    const std::map<std::string, std::set<Uuid>>& manualKeepFileIDsByGroup() const {
        return overrides_.keepFileIDsByGroup;
    }
    const std::optional<std::string>& selectedGroupID() const { return selectedGroupID_; }
    void setSelectedGroupID(const std::optional<std::string>& groupID);
    // The group named by selectedGroupID(), or null; valid until
    // duplicateGroupsChanged().
    const DuplicateGroup* selectedGroup() const;
    // The trash side of the dry run: every file to trash, in dry-run order,
    // each path once (paths compared by bytes). Emptied at the end of every
    // move to the Trash.
    const std::vector<FileURL>& markedForTrash() const {
        return marksCleared_ ? kNoMarks : dryRun_.markedForTrash();
    }
    bool isMarkedForTrash(const FileURL& url) const { return !marksCleared_ && dryRun_.isMarked(url.path()); }

    void refreshDryRun();
    void keepFileToo(const std::string& groupID, const Uuid& fileID);
    void setFileKeptInManualMultiKeep(const std::string& groupID, const Uuid& fileID, bool kept);
    void keepAllFilesInSource(const std::string& groupID, const Uuid& sourceID, bool replaceExisting);
    void keepOneFilePerSource(const std::string& groupID);
    void setDeleteAllInGroup(const std::string& groupID, bool enabled);
    void clearManualOverrides();

    // ---- Move to Trash and undo -------------------------------------------

    // Moves markedForTrash() to the Trash on a worker; the results are
    // applied on the main thread, then trashOperationFinished() is emitted.
    // A file moves only while it (and, outside delete-all, a kept copy of its
    // group) is still the file the scan saw (KeptCopyCheck). Each file left
    // where it was gets a diagnostic entry with the reason.
    void moveMarkedToTrash();
    // Puts the last run's files back (worker), then publishes the result.
    void undoLastTrashRun();
    // For an exit handler, on the main thread, when the program ends without
    // its quit path (Qt's X11 plugin calls exit(1) when the display goes): a
    // running move ends after the file it is at and its worker is joined, so
    // its record holds every file it moved; nothing is published.
    void endTrashJobAtExit();
    const std::optional<TrashResult>& lastTrashResult() const { return lastTrashResult_; }
    const std::optional<TrashRestoreResult>& lastTrashRestoreResult() const { return lastTrashRestoreResult_; }
    // True from the start of a move until 0.55 s after the last one ended.
    bool isApplyingTrashResults() const { return isApplyingTrashResults_; }
    // A move or an undo is running: keep edits, moves, undos and scan starts
    // are refused, each with a diagnostic entry carrying kTrashJobBusyReason,
    // and views show their controls for them disabled with that reason.
    bool isTrashJobRunning() const { return trashJobRunning_; }
    static constexpr const char* kTrashJobBusyReason = "Wait for the Trash to finish.";
    // The Trash manager's run that can still be undone; its changes are
    // announced by modelChanged().
    const std::optional<LastTrashAction>& lastTrashAction() const;
    // True when lastTrashAction() is on disk (a restart can undo it); its
    // changes are announced with it, by modelChanged().
    bool lastTrashActionStored() const;
    const Uuid& reviewTabFocusToken() const { return reviewTabFocusToken_; }
    void setReviewTabFocusToken(const Uuid& token);

    // ---- Scan-time risk and estimate --------------------------------------

    ScanTimeRiskAssessment scanTimeRiskAssessment() const;
    int etaCalibrationSampleCount() const { return static_cast<int>(etaCalibrationSamples_.size()); }
    const std::vector<ETACalibrationSample>& etaCalibrationSamples() const { return etaCalibrationSamples_; }
    void refreshETACalibrationSamples();

    // ---- Logging and log exports ------------------------------------------

    // Newest first.
    const std::vector<ScanRunLog>& activityLogs() const { return activityLogs_; }
    // Newest first, without entries of category "export".
    const std::vector<DiagnosticLogEntry>& diagnosticLogs() const { return diagnosticLogs_; }
    static std::vector<DiagnosticLogEntry> userVisibleDiagnosticLogs(const std::vector<DiagnosticLogEntry>& entries);
    std::map<std::string, std::string> sourcePathByDisplayName() const;

    // The model's one way to write a diagnostic entry: stamped with a new id,
    // the clock's time and the running scan's id; stored at once, then the
    // published list is reloaded. Once per event, never per file (each
    // append rewrites the stored log).
    void appendDiagnostic(DiagnosticLogLevel level, const std::string& category, const std::string& message,
                          const std::map<std::string, std::string>& metadata = {});

    // The newest problem of the settings store: a write that failed, or a
    // file left unread at start (the first of them, until a write fails; the
    // record's file once a move was refused for it). Each is published once
    // while it lasts, with a diagnostic entry for a failed write (a file left
    // unread has its entry from the start-up); a write that succeeds later
    // withdraws a failed write (none is published then), so the next failure
    // is published again.
    const std::optional<SettingsStoreProblem>& settingsStoreProblem() const { return settingsStoreProblem_; }

    // Nothing to export opens no save panel.
    void exportActivityLogs(LogExporter::Format format, bool includeFullPaths);
    void exportDiagnosticLogs(LogExporter::Format format);
    void exportDiagnosticLogs(const std::vector<ScanRunLog>& runs, LogExporter::Format format);
    void clearDiagnosticLogs();
    void deleteActivityLogs(const std::set<Uuid>& ids);
    void deleteAllActivityLogs();
    void deleteDiagnosticLogs(const std::set<Uuid>& ids);

    // The exporters, for the logs window's own exports of selected entries
    // and of the current scan's details.
    const ReportExporter& reportExporter() const { return *services_.reportExporter; }
    const LogExporter& logExporter() const { return *services_.logExporter; }
    // Every reveal in the program goes through this.
    FileRevealer& fileRevealer() const { return *services_.revealer; }
    // The hand-off from workers to the main thread (shared with the scan run).
    MainThreadExecutor& executor() const { return *executor_; }

signals:
    void selectedTabChanged();
    void scanOptionsChanged();
    void sourcesChanged();
    void sourceStatesChanged();
    void isScanningChanged();
    void isStoppingScanChanged();
    void isScanPausedChanged();
    void hasCompletedScanChanged();
    void hasCompletedScanThisSessionChanged();
    void sleepInterruptedScanChanged();
    void sleepInterruptionStatusChanged();
    void showWakeResumePromptChanged();
    void showCloudFilesPromptChanged();
    void cloudFilesPromptFileCountChanged();
    void cloudFilesPromptSamplePathsChanged();
    void progressPhaseChanged();
    void progressFractionChanged();
    void filesScannedLiveChanged();
    void enumerationStatusTextChanged();
    void duplicateGroupsChanged();
    void scanStatsChanged();
    void activityLogsChanged();
    void diagnosticLogsChanged();
    void etaCalibrationSampleCountChanged();
    void rulesChanged();
    void dryRunSummaryChanged();
    void manualOverrideGroupIDsChanged();
    void manualMultiKeepGroupIDsChanged();
    void manualDeleteAllGroupIDsChanged();
    void manualKeepFileIDByGroupChanged();
    void manualKeepFileIDsByGroupChanged();
    void selectedGroupIDChanged();
    void markedForTrashChanged();
    void lastTrashResultChanged();
    void lastTrashRestoreResultChanged();
    void isApplyingTrashResultsChanged();
    void isTrashJobRunningChanged();
    void reviewTabFocusTokenChanged();
    // The Trash manager's last action changed; read lastTrashAction() again.
    void modelChanged();
    // A move or an undo has been applied (published state is current).
    void trashOperationFinished();
    void settingsStoreProblemChanged();

private:
    friend class AppViewModelTestSeam;

    // Published-value helpers: assign, and emit when the value changed.
    template <class T>
    void assign(T& field, T value, void (AppViewModel::*signal)());
    void emitOverrideChanges(unsigned changes);
    // Replaces the dry run and the marks, and announces both.
    void publishDryRun(DryRun dryRun);
    EditContext editContext() const;
    // Applies an editor's outcome: none -> nothing; else rebuilds the group.
    void finishEdit(const std::string& groupID, std::optional<unsigned> changes);
    void reconcileGroupSelections();
    // Keeps the valid groups; writes the sanitizer's entry when it has one.
    std::vector<DuplicateGroup> sanitizedDuplicateGroups(std::vector<DuplicateGroup> groups,
                                                         const std::string& context, bool allowCountPruning);
    // Replaces the groups (and their id index) and announces them.
    void setDuplicateGroups(std::vector<DuplicateGroup> groups);
    // Reloads from the store; announces an unchanged list only when asked.
    void reloadDiagnosticLogs(bool announceUnchanged = true);
    void reloadActivityLogs(bool announceUnchanged = true);
    void refreshSources(bool announceLogs);
    FileAccessManager& access() const { return *services_.fileAccessManager; }

    // Scan run, completion, pause, stop, sleep and wake (AppViewModelScan.cpp).
    void setUpScanSide();
    void tearDownScanSide();
    void reapScanThreads();
    void stopScanShared(bool dueToSleep);
    void updateEnumerationProgress(const EnumerationProgress& progress);
    void applyPipelineProgress(const PipelineProgress& progress, std::int64_t enumeratedCount);
    void finishScan(ScanFinishInput input);
    void closeScan(const std::vector<Uuid>& accessedSourceIDs);
    void sampleScanMemory(bool force);
    void requestCloudFilesAction(std::int64_t undownloadedFileCount, const std::vector<FileURL>& sampleFiles,
                                 std::shared_ptr<std::promise<CloudFilesPromptAction>> answer);
    void cancelCloudPromptIfNeeded();
    void handleWillSleep();
    void handleWakeAfterSleepInterruption();
    void resumeWhenReadyAfterWake(bool startScanDirectly);
    void checkAutoResume();
    void updateSleepAssertion();

    // Trash: opening and closing the roots, the job and its main-thread step.
    struct OpenedRoots {
        std::vector<Uuid> sourceIDs;
        std::vector<FileURL> urls;
    };
    OpenedRoots openRoots();
    void closeRoots(const OpenedRoots& roots);
    void setTrashJobRunning(bool running);
    // True (and the refusal logged) while a Trash job runs; `action` names
    // what was refused.
    bool refusedDuringTrashJob(const char* action);
    void startTrashWorker(std::function<void()> work);
    void applyMoveResults(TrashJob& job);
    // One error entry when a move's record could not be saved.
    void logUnsavedRecord(const TrashResult& result);
    // appendDiagnostic without the reload: for a run of entries that is
    // published once, after its last one.
    void storeDiagnostic(DiagnosticLogLevel level, const std::string& category, const std::string& message,
                         const std::map<std::string, std::string>& metadata);
    // One warning per file a move left where it was, with the reason; the
    // published list is reloaded once for all of them.
    void logRefusedMoves(const std::vector<std::pair<FileURL, std::string>>& failed);
    void applyUndoResults(TrashJob& job);
    // A last run that a crash, a SIGKILL or a lost display stopped while
    // it moved files: a Trash job finds which of its last batch moved, so
    // that its figures count what is in the Trash.
    void settleInterruptedTrashRun();
    // Waits for a running job and stores what it did, without publishing.
    void finishTrashJobAtTeardown();

    // Publishes the store's files left unread and, from then on, its failed
    // writes and their end (AppViewModelSettingsStore.cpp).
    void watchSettingsStore();
    void publishSettingsStoreProblem(std::optional<SettingsStoreProblem> problem);
    // After a move refused for its record: publishes the record's file when
    // it is the file left unread, so the alert names the file that failed.
    void publishUnreadRecordFile();

    AppViewModelServices services_;
    std::unique_ptr<MainThreadExecutor> executor_;

    // Published, in declaration order.
    MainTab selectedTab_ = MainTab::scan;
    ScanOptions scanOptions_;
    std::vector<ScanSource> sources_;
    std::map<Uuid, SourceAuthorizationState> sourceStates_;
    bool isScanning_ = false;
    bool isStoppingScan_ = false;
    bool isScanPaused_ = false;
    bool hasCompletedScan_ = false;
    bool hasCompletedScanThisSession_ = false;
    bool sleepInterruptedScan_ = false;
    std::optional<std::string> sleepInterruptionStatus_;
    bool showWakeResumePrompt_ = false;
    bool showCloudFilesPrompt_ = false;
    qint64 cloudFilesPromptFileCount_ = 0;
    std::vector<std::string> cloudFilesPromptSamplePaths_;
    PipelineProgress::Phase progressPhase_ = PipelineProgress::Phase::idle;
    std::optional<double> progressFraction_;
    qint64 filesScannedLive_ = 0;
    std::optional<std::string> enumerationStatusText_;
    // Never null; replaced whole, never changed in place (dry runs hold it).
    SharedGroupList duplicateGroups_ = std::make_shared<const std::vector<DuplicateGroup>>();
    std::unordered_map<std::string, std::size_t> groupIndex_;  // id -> index in duplicateGroups_
    ScanStats scanStats_;
    std::vector<ScanRunLog> activityLogs_;
    std::vector<DiagnosticLogEntry> diagnosticLogs_;
    RulesConfiguration rules_;
    DryRun dryRun_;
    RulesConfiguration dryRunRules_;  // the rules dryRun_ was built with
    std::jthread dryRunDisposer_;     // frees the dry run replaced last
    ManualOverrides overrides_;
    std::optional<std::string> selectedGroupID_;
    // The marks are the dry run's trash side, until a move empties them.
    bool marksCleared_ = false;
    static inline const std::vector<FileURL> kNoMarks{};
    std::optional<TrashResult> lastTrashResult_;
    std::optional<TrashRestoreResult> lastTrashRestoreResult_;
    bool isApplyingTrashResults_ = false;
    Uuid reviewTabFocusToken_ = Uuid::generate();
    std::optional<SettingsStoreProblem> settingsStoreProblem_;

    // Private state.
    std::vector<ETACalibrationSample> etaCalibrationSamples_;
    // The running scan's id; stamped on every diagnostic entry written meanwhile.
    std::optional<Uuid> activeScanRunID_;
    bool trashJobRunning_ = false;
    std::unique_ptr<ModelTimer> trashFlagTimer_;  // lowers isApplyingTrashResults
    std::shared_ptr<TrashJob> activeTrashJob_;     // started and not yet applied
    std::jthread trashWorker_;                    // the one Trash job; joined before the next

    // Scan side (AppViewModelScan.cpp): the seams in use, the pause flag
    // shared with the scan's thread, the threads of the running scan and of
    // scans still winding down, the open cloud-file question, the memory
    // peaks, and the automatic resume after wake.
    struct ScanSide;
    struct ScanSideDeleter {
        void operator()(ScanSide* side) const;
    };
    class ScanDelegate;
    std::unique_ptr<ScanSide, ScanSideDeleter> scan_;
};

template <class T>
void AppViewModel::assign(T& field, T value, void (AppViewModel::*signal)()) {
    if (published::same(field, value)) return;
    field = std::move(value);
    emit(this->*signal)();
}

}  // namespace dorvane
