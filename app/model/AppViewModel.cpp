/*
 * A Qt object holding the state the windows show: the sources and their authorization states
 * mirrored from FileAccessManager, the scan options and rules, the duplicate groups with an index
 * by ID, the dry run built from groups, rules and manual overrides, and the activity and
 * diagnostic logs. Changes are published through assign with the matching change signal. Override
 * edits go through finishEdit, which rebuilds one group's selection, or the whole dry run when the
 * rules have moved on since the last build. Most mutators assert they run on the model's thread,
 * and the destructor tears down the scan side, the Trash job, the executor and the disposer thread
 * in that order.
 */
#include "AppViewModel.h"

#include <QThread>

#include <algorithm>

#include "AppSettings.h"
#include "FileAccessManager.h"
#include "GroupSanitizer.h"
#include "LogSelection.h"
#include "MainThreadExecutor.h"
#include "ReportExporter.h"
#include "SettingsStore.h"
#include "SourceProjections.h"

namespace dorvane {

namespace published {

// Two option sets count as the same only when every field listed here matches. A ScanOptions field
// missing from this list is ignored by the comparison.
bool same(const ScanOptions& a, const ScanOptions& b) {
    return a.scanSubfoldersRecursively == b.scanSubfoldersRecursively &&
           a.includePackageContents == b.includePackageContents && a.includeHiddenFiles == b.includeHiddenFiles &&
           a.followSymlinks == b.followSymlinks && a.partialHashBytes == b.partialHashBytes &&
           a.fullHashChunkBytes == b.fullHashChunkBytes &&
           a.maxConcurrentReadsPerVolume == b.maxConcurrentReadsPerVolume && a.scanMode == b.scanMode &&
           a.preventSystemSleepWhileScanning == b.preventSystemSleepWhileScanning &&
           a.wakeResumeBehavior == b.wakeResumeBehavior && a.cloudFilesHandling == b.cloudFilesHandling;
}

// The maps are compared pair by pair in key order. The four-iterator form of std::equal makes maps
// of different sizes unequal, and only the listed state fields are compared.
bool same(const std::map<Uuid, SourceAuthorizationState>& a, const std::map<Uuid, SourceAuthorizationState>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        const SourceAuthorizationState& s = x.second;
        const SourceAuthorizationState& t = y.second;
        return x.first == y.first && s.id == t.id && s.source == t.source && s.url == t.url &&
               s.isBookmarkStale == t.isBookmarkStale && s.status == t.status && s.statusMessage == t.statusMessage;
    });
}

}  // namespace published

// Q_ASSERT is compiled out when QT_NO_DEBUG is defined, so this check only fires in debug builds.
#define DORVANE_ASSERT_MAIN_THREAD() Q_ASSERT(QThread::currentThread() == thread())

// Every service pointer must be set, which the first statement asserts. The order below matters:
// the stored defaults are read first, then the managers' state is copied, the scan side is set up,
// and only then are sources, the dry run and an interrupted Trash run handled.
AppViewModel::AppViewModel(AppViewModelServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), executor_(std::make_unique<MainThreadExecutor>()) {
    Q_ASSERT(services_.settings && services_.fileAccessManager && services_.trashManager &&
             services_.reportExporter && services_.logExporter && services_.revealer);
    // 1. Initial values; options and rules from the stored defaults.
    scanOptions_ = AppSettings::defaultScanOptions(*services_.settings);
    rules_ = AppSettings::defaultRulesConfiguration(*services_.settings);
    scanStats_.startedAt = services_.clock();
    trashFlagTimer_ = services_.timers();

    // 2. The managers' published state, now and after every change.
    FileAccessManager& manager = access();
    // The first copies are taken directly. Every later change from the manager goes through
    // assign, which also emits the model's own signal.
    sources_ = manager.sources();
    sourceStates_ = manager.states();
    connect(&manager, &FileAccessManager::sourcesChanged, this,
            [this] { assign(sources_, access().sources(), &AppViewModel::sourcesChanged); });
    connect(&manager, &FileAccessManager::statesChanged, this,
            [this] { assign(sourceStates_, access().states(), &AppViewModel::sourceStatesChanged); });
    connect(services_.trashManager, &TrashManager::lastActionChanged, this, &AppViewModel::modelChanged);
    watchSettingsStore();

    // Scan side: the seams, the scan-options subscription (power assertion)
    // and the sleep and wake observers.
    setUpScanSide();

    refreshSources();
    refreshDryRun();
    settleInterruptedTrashRun();
}

AppViewModel::~AppViewModel() {
    // Breaks the scan's waits on the main thread, answers an open question,
    // stops the scan and joins its thread (no finish step runs).
    tearDownScanSide();
    // A running Trash job finishes its file work and its run stays undoable.
    finishTrashJobAtTeardown();
    // The executor is abandoned after the scan and Trash teardown, since both of those may still
    // need it.
    executor_->abandon();
    // Joining here ensures a worker freeing an old dry run never outlives the model.
    if (dryRunDisposer_.joinable()) dryRunDisposer_.join();
}

// ---- Model state and construction ------------------------------------------

void AppViewModel::setSelectedTab(MainTab tab) { assign(selectedTab_, tab, &AppViewModel::selectedTabChanged); }

void AppViewModel::setScanOptions(const ScanOptions& options) {
    assign(scanOptions_, options, &AppViewModel::scanOptionsChanged);
}

// These four projections work on the current sources_ and sourceStates_ copies, not on the
// manager.
std::vector<SourceAuthorizationState> AppViewModel::authorizedStatesSorted() const {
    return dorvane::authorizedStatesSorted(sources_, sourceStates_);
}

std::vector<SourceAuthorizationState> AppViewModel::readyOrStaleRoots() const {
    return dorvane::readyOrStaleRoots(sources_, sourceStates_);
}

std::vector<SourceAuthorizationState> AppViewModel::includedReadyOrStaleRoots() const {
    return dorvane::includedReadyOrStaleRoots(sources_, sourceStates_);
}

std::vector<std::string> AppViewModel::sourceWarnings() const { return dorvane::sourceWarnings(sources_, sourceStates_); }

void AppViewModel::refreshSources() { refreshSources(true); }

// The manager resolves every source first, and the refreshed lists are then republished. With
// announceLogs false, logs equal to the ones already held are not announced again; the ETA samples
// are reloaded in either case.
void AppViewModel::refreshSources(bool announceLogs) {
    DORVANE_ASSERT_MAIN_THREAD();
    access().resolveAllSources();
    assign(sources_, access().sources(), &AppViewModel::sourcesChanged);
    assign(sourceStates_, access().states(), &AppViewModel::sourceStatesChanged);
    reloadActivityLogs(announceLogs);
    reloadDiagnosticLogs(announceLogs);
    refreshETACalibrationSamples();
}

void AppViewModel::reloadFromStore() {
    DORVANE_ASSERT_MAIN_THREAD();
    access().reloadSources();
    services_.trashManager->reloadLastAction();
    // Runs after every write of the records' keys, the program's own
    // included: logs found as published are not announced again.
    refreshSources(false);
}

void AppViewModel::applyDefaultScanOptionsFromSettings() {
    // While a scan runs, its options stay as they are, so the stored defaults are not applied.
    if (isScanning_) return;
    setScanOptions(AppSettings::defaultScanOptions(*services_.settings));
}

void AppViewModel::revealSource(const Uuid& sourceID) {
    const auto it = sourceStates_.find(sourceID);
    // A missing location keeps the path where it was; there is nothing to show.
    if (it == sourceStates_.end() || !it->second.url || it->second.status == SourceStatus::missing) return;
    services_.revealer->reveal(*it->second.url);
}

void AppViewModel::addSource() {
    // Each source edit is followed by a full refresh, which also reloads both logs and announces
    // them.
    access().addSource();
    refreshSources();
}

void AppViewModel::setIncludeInScans(const Uuid& sourceID, bool included) {
    access().setIncludeInScans(sourceID, included);
    refreshSources();
}

void AppViewModel::reauthorize(const Uuid& sourceID) {
    access().reauthorize(sourceID);
    refreshSources();
}

void AppViewModel::removeSource(const Uuid& sourceID) {
    access().remove(sourceID);
    refreshSources();
}

std::optional<FileURL> AppViewModel::beginAccess(const Uuid& sourceID) { return access().beginAccess(sourceID); }

void AppViewModel::endAccess(const Uuid& sourceID) { access().endAccess(sourceID); }

// ---- Keep selection and manual overrides -----------------------------------

void AppViewModel::setRules(const RulesConfiguration& rules) { assign(rules_, rules, &AppViewModel::rulesChanged); }

void AppViewModel::setSelectedGroupID(const std::optional<std::string>& groupID) {
    assign(selectedGroupID_, groupID, &AppViewModel::selectedGroupIDChanged);
}

const DuplicateGroup* AppViewModel::selectedGroup() const {
    // The result is null when nothing is selected or the ID is not in the index. Otherwise it
    // points into the current group vector and stays valid until setDuplicateGroups replaces that
    // vector.
    if (!selectedGroupID_) return nullptr;
    const auto it = groupIndex_.find(*selectedGroupID_);
    return it == groupIndex_.end() ? nullptr : &duplicateGroups()[it->second];
}

void AppViewModel::setDuplicateGroups(std::vector<DuplicateGroup> groups) {
    DORVANE_ASSERT_MAIN_THREAD();
    // The groups are kept as a shared const vector, which the DryRun constructor is given. The
    // index is rebuilt from the same vector; the dry run itself is not rebuilt here.
    duplicateGroups_ = std::make_shared<const std::vector<DuplicateGroup>>(std::move(groups));
    groupIndex_ = groupIndexByID(*duplicateGroups_);
    emit duplicateGroupsChanged();
}

void AppViewModel::publishDryRun(DryRun dryRun) {
    DORVANE_ASSERT_MAIN_THREAD();
    // After the swap, dryRun_ holds the new dry run and the local variable holds the old one. The
    // old one is freed when this function returns, unless it is handed to the worker below.
    std::swap(dryRun_, dryRun);
    // A replaced dry run of many groups takes a while to free: a worker
    // does it (the previous one is done by now, or nearly).
    constexpr std::size_t kDisposeOnWorkerAbove = 4096;
    // For example, an old dry run with 5000 selections is freed on the worker, while one with
    // exactly 4096 is freed here. Any earlier disposer is joined first, so at most one runs at a
    // time.
    if (dryRun.summary().selections.size() > kDisposeOnWorkerAbove) {
        if (dryRunDisposer_.joinable()) dryRunDisposer_.join();
        dryRunDisposer_ = std::jthread([old = std::move(dryRun)]() mutable { DryRun gone = std::move(old); });
    }
    marksCleared_ = false;
    emit dryRunSummaryChanged();
    emit markedForTrashChanged();
}

void AppViewModel::refreshDryRun() {
    // The rules the dry run was built from are recorded here. finishEdit and clearManualOverrides
    // compare them with rules_ to decide between a whole rebuild and a rebuild of single groups.
    dryRunRules_ = rules_;
    publishDryRun(DryRun(duplicateGroups_, rules_, overrides_, services_.rulesEngine));
}

EditContext AppViewModel::editContext() const {
    return EditContext{duplicateGroups(), dryRun_, rules_, services_.rulesEngine, &groupIndex_};
}

// Each set bit emits its own signal. For example, kOverrideSetChanged | kKeepFileMapChanged emits
// manualOverrideGroupIDsChanged and then manualKeepFileIDByGroupChanged.
void AppViewModel::emitOverrideChanges(unsigned changes) {
    if (changes & kOverrideSetChanged) emit manualOverrideGroupIDsChanged();
    if (changes & kMultiKeepSetChanged) emit manualMultiKeepGroupIDsChanged();
    if (changes & kDeleteAllSetChanged) emit manualDeleteAllGroupIDsChanged();
    if (changes & kKeepFileMapChanged) emit manualKeepFileIDByGroupChanged();
    if (changes & kKeepFilesMapChanged) emit manualKeepFileIDsByGroupChanged();
}

void AppViewModel::finishEdit(const std::string& groupID, std::optional<unsigned> changes) {
    DORVANE_ASSERT_MAIN_THREAD();
    // nullopt means the edit changed nothing, so there are no signals and no rebuild.
    if (!changes) return;
    emitOverrideChanges(*changes);
    if (!(dryRunRules_ == rules_)) {
        refreshDryRun();  // the rules changed since: every group is due
        return;
    }
    // Only this group's selection can have changed: rebuild it in place.
    std::size_t index = 0;
    // A group ID that is not found leaves the dry run unchanged and unpublished.
    if (!findGroup(editContext(), groupID, &index)) return;
    // The dry run is moved out, changed, and published back, so publishDryRun's swap leaves only
    // the moved-from shell behind to free.
    DryRun dryRun = std::move(dryRun_);
    dryRun.rebuildGroup(duplicateGroups_, index, rules_, overrides_, services_.rulesEngine);
    publishDryRun(std::move(dryRun));
}

void AppViewModel::keepFileToo(const std::string& groupID, const Uuid& fileID) {
    // Each of these edits returns without changing anything when refusedDuringTrashJob refuses it.
    // Otherwise it passes the edit's change mask, or nullopt, to finishEdit.
    if (refusedDuringTrashJob("keep")) return;
    finishEdit(groupID, dorvane::keepFileToo(overrides_, editContext(), groupID, fileID));
}

void AppViewModel::setFileKeptInManualMultiKeep(const std::string& groupID, const Uuid& fileID, bool kept) {
    if (refusedDuringTrashJob("keep")) return;
    finishEdit(groupID, dorvane::setFileKeptInManualMultiKeep(overrides_, editContext(), groupID, fileID, kept));
}

void AppViewModel::keepAllFilesInSource(const std::string& groupID, const Uuid& sourceID, bool replaceExisting) {
    if (refusedDuringTrashJob("keep")) return;
    finishEdit(groupID,
               dorvane::keepAllFilesInSource(overrides_, editContext(), groupID, sourceID, replaceExisting));
}

void AppViewModel::keepOneFilePerSource(const std::string& groupID) {
    if (refusedDuringTrashJob("keep")) return;
    finishEdit(groupID, dorvane::keepOneFilePerSource(overrides_, editContext(), groupID));
}

void AppViewModel::setDeleteAllInGroup(const std::string& groupID, bool enabled) {
    if (refusedDuringTrashJob("keep")) return;
    finishEdit(groupID, dorvane::setDeleteAllInGroup(overrides_, editContext(), groupID, enabled));
}

void AppViewModel::clearManualOverrides() {
    DORVANE_ASSERT_MAIN_THREAD();
    if (refusedDuringTrashJob("keep")) return;
    // Past this many overridden groups one whole rebuild is quicker than
    // rebuilding each of them.
    constexpr std::size_t kGroupWiseRebuildLimit = 64;
    // The IDs are copied before clearing, because clearing empties overrides_.
    const std::set<std::string> overridden = overrides_.overrideGroupIDs;
    emitOverrideChanges(dorvane::clearManualOverrides(overrides_));
    // For example, 70 overridden groups get one whole rebuild, while 3 get three single-group
    // rebuilds. Changed rules always force the whole rebuild.
    if (overridden.size() > kGroupWiseRebuildLimit || !(dryRunRules_ == rules_)) {
        refreshDryRun();
        return;
    }
    // Only the overridden groups' selections change.
    DryRun dryRun = std::move(dryRun_);
    for (const auto& id : overridden)
        if (const auto it = groupIndex_.find(id); it != groupIndex_.end())
            dryRun.rebuildGroup(duplicateGroups_, it->second, rules_, overrides_, services_.rulesEngine);
    publishDryRun(std::move(dryRun));
}

void AppViewModel::reconcileGroupSelections() {
    bool selectedMoved = false;
    // Overrides are matched against the current groups. If the selected group ID moved, that
    // change is announced separately from the override signals.
    emitOverrideChanges(dorvane::reconcileGroupSelections(overrides_, duplicateGroups(), selectedGroupID_, &selectedMoved));
    if (selectedMoved) emit selectedGroupIDChanged();
}

std::vector<DuplicateGroup> AppViewModel::sanitizedDuplicateGroups(std::vector<DuplicateGroup> groups,
                                                                   const std::string& context,
                                                                   bool allowCountPruning) {
    auto sanitized = dorvane::sanitizedDuplicateGroups(std::move(groups), context, allowCountPruning);
    // The sanitizer may return one log entry; it is stored and the diagnostic list is reloaded.
    if (sanitized.entry)
        appendDiagnostic(sanitized.entry->level, sanitized.entry->category, sanitized.entry->message,
                         sanitized.entry->metadata);
    return std::move(sanitized.groups);
}

// ---- Scan-time risk and estimate -------------------------------------------

ScanTimeRiskAssessment AppViewModel::scanTimeRiskAssessment() const {
    // The context is taken from the current options and home directories, and only included roots
    // that are ready or stale are assessed.
    ScanTimeEstimateContext context;
    context.homeDirectories = services_.homeDirectories();
    context.recursive = scanOptions_.scanSubfoldersRecursively;
    context.scanMode = scanOptions_.scanMode;
    context.preventSleep = scanOptions_.preventSystemSleepWhileScanning;
    return assessScanTimeRisk(includedReadyOrStaleRoots(), etaCalibrationSamples_, context);
}

void AppViewModel::refreshETACalibrationSamples() {
    DORVANE_ASSERT_MAIN_THREAD();
    const int before = etaCalibrationSampleCount();
    etaCalibrationSamples_ = access().loadETACalibrationSamples();
    // The signal is emitted only when the sample count changes, not when samples with the same
    // count are replaced.
    if (etaCalibrationSampleCount() != before) emit etaCalibrationSampleCountChanged();
}

// ---- Logging and log exports -----------------------------------------------

std::vector<DiagnosticLogEntry> AppViewModel::userVisibleDiagnosticLogs(const std::vector<DiagnosticLogEntry>& entries) {
    return dorvane::userVisibleDiagnosticLogs(entries);
}

std::map<std::string, std::string> AppViewModel::sourcePathByDisplayName() const {
    return dorvane::sourcePathByDisplayName(sources_, sourceStates_);
}

void AppViewModel::appendDiagnostic(DiagnosticLogLevel level, const std::string& category, const std::string& message,
                                    const std::map<std::string, std::string>& metadata) {
    // The entry is written to the store and the list is reloaded from there, so the visible list
    // matches what was stored.
    storeDiagnostic(level, category, message, metadata);
    reloadDiagnosticLogs();
}

void AppViewModel::storeDiagnostic(DiagnosticLogLevel level, const std::string& category, const std::string& message,
                                   const std::map<std::string, std::string>& metadata) {
    DORVANE_ASSERT_MAIN_THREAD();
    DiagnosticLogEntry entry;
    entry.id = Uuid::generate();
    // The entry is tagged with the active scan run's ID and the service clock's time.
    entry.scanRunID = activeScanRunID_;
    entry.timestamp = services_.clock();
    entry.level = level;
    entry.category = category;
    entry.message = message;
    entry.metadata = metadata;
    access().appendDiagnosticLog(entry);
}

void AppViewModel::reloadDiagnosticLogs(bool announceUnchanged) {
    // Only entries meant for the user are kept. With announceUnchanged false, an unchanged list
    // emits nothing.
    auto entries = dorvane::userVisibleDiagnosticLogs(access().loadDiagnosticLogs());
    if (!announceUnchanged && entries == diagnosticLogs_) return;
    diagnosticLogs_ = std::move(entries);
    emit diagnosticLogsChanged();
}

void AppViewModel::reloadActivityLogs(bool announceUnchanged) {
    auto logs = access().loadActivityLogs();
    if (!announceUnchanged && logs == activityLogs_) return;
    activityLogs_ = std::move(logs);
    emit activityLogsChanged();
}

void AppViewModel::exportActivityLogs(LogExporter::Format format, bool includeFullPaths) {
    // The export does nothing when there are no logs to export.
    if (activityLogs_.empty()) return;
    services_.logExporter->exportActivityLogs(activityLogs_, format, includeFullPaths, sourcePathByDisplayName(),
                                              QStringLiteral("dorvane files activity logs"));
}

void AppViewModel::exportDiagnosticLogs(LogExporter::Format format) {
    if (diagnosticLogs_.empty()) return;
    const auto entries = dorvane::userVisibleDiagnosticLogs(diagnosticLogs_);
    if (entries.empty()) return;
    services_.logExporter->exportDiagnosticLogs(entries, format, QStringLiteral("dorvane files diagnostic logs"));
}

void AppViewModel::exportDiagnosticLogs(const std::vector<ScanRunLog>& runs, LogExporter::Format format) {
    if (runs.empty()) return;
    // The entries are loaded fresh from the store rather than taken from diagnosticLogs_, and then
    // narrowed to the given runs.
    const auto entries =
        diagnosticsForRuns(runs, dorvane::userVisibleDiagnosticLogs(access().loadDiagnosticLogs()));
    if (entries.empty()) return;
    services_.logExporter->exportDiagnosticLogs(entries, format, QStringLiteral("dorvane files scan diagnostics"));
}

void AppViewModel::clearDiagnosticLogs() {
    DORVANE_ASSERT_MAIN_THREAD();
    // The store and the local list are both cleared, and the change is always announced.
    access().clearDiagnosticLogs();
    diagnosticLogs_.clear();
    emit diagnosticLogsChanged();
}

void AppViewModel::deleteActivityLogs(const std::set<Uuid>& ids) {
    DORVANE_ASSERT_MAIN_THREAD();
    // After the store deletes the given IDs, the list is reloaded and announced even if no ID
    // matched.
    access().deleteLogs(ids);
    reloadActivityLogs();
}

void AppViewModel::deleteAllActivityLogs() {
    DORVANE_ASSERT_MAIN_THREAD();
    access().clearActivityLogs();
    activityLogs_.clear();
    emit activityLogsChanged();
}

void AppViewModel::deleteDiagnosticLogs(const std::set<Uuid>& ids) {
    DORVANE_ASSERT_MAIN_THREAD();
    access().deleteDiagnosticLogs(ids);
    reloadDiagnosticLogs();
}

}  // namespace dorvane
