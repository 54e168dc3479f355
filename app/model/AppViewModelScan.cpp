// The scan side of the model: starting a scan and what its thread hands
// back (walk progress, the cloud-file question, hashing progress, the finish
// step); the model's seams and its teardown.
//
// One std::jthread per scan runs ScanRun; its stop token is the scan's
// cancellation. The thread reaches the model only through the executor and
// the delegate below, whose every call runs on the main thread. A stopped
// scan's thread is kept until it has ended and is joined at the next start
// or at teardown, never in a step it is waiting on.
#include <QThread>

#include <algorithm>

#include "AppViewModelScanSide.h"
#include "FileAccessManager.h"
#include "IgnoreConfiguration.h"
#include "LogindPowerAssertion.h"
#include "LogindSleepWakeSource.h"
#include "ScanCompletion.h"
#include "ScanProgress.h"

namespace dorvane {

namespace {

// Memory is sampled at most this often outside the forced samples.
constexpr double kMemorySampleInterval = 0.25;

}  // namespace


// The main-thread steps of a scan, forwarded to the model.
class AppViewModel::ScanDelegate final : public ScanRunDelegate {
public:
    // The delegate keeps a reference to the model and lives in scan_, which the model owns. Each
    // override either forwards to a model method of the same name or sets model fields and
    // diagnostics directly.
    explicit ScanDelegate(AppViewModel& model) : model_(model) {}

    void scanTuningApplied(const ScanOptions& tuned) override {
        model_.appendDiagnostic(DiagnosticLogLevel::info, "scan", "Applied low-memory scan tuning for this device.",
                                scanTuningMetadata(tuned));
    }
    void updateEnumerationProgress(const EnumerationProgress& progress) override {
        model_.updateEnumerationProgress(progress);
    }
    // The promise is handed on without an answer. The scan's thread waits on it until the model
    // sets a value, either at once or when the user resolves the prompt; teardown sets cancel on
    // it.
    void requestCloudFilesAction(std::int64_t count, const std::vector<FileURL>& samples,
                                 std::shared_ptr<std::promise<CloudFilesPromptAction>> answer) override {
        model_.requestCloudFilesAction(count, samples, std::move(answer));
    }
    void cloudFilesSkipped(std::int64_t count) override {
        model_.appendDiagnostic(DiagnosticLogLevel::info, "cloud",
                                "Continuing scan and skipping undownloaded iCloud files.",
                                {{"skippedCloudFiles", std::to_string(count)}});
    }
    void cloudDownloadRequested(std::int64_t count) override {
        model_.appendDiagnostic(DiagnosticLogLevel::info, "cloud",
                                "User requested iCloud download before continuing scan.",
                                {{"requestedDownloads", std::to_string(count)}});
    }
    // The fraction is emptied so the walk that follows does not start from the previous walk's
    // final value.
    void cloudRewalkStarting() override {
        model_.assign(model_.progressFraction_, std::optional<double>(), &AppViewModel::progressFractionChanged);
    }
    // Only the progress fields and the completed flag are reset here. Ending source access and
    // clearing isScanning_ are left to closeScan.
    void cloudFilesCancelled(std::int64_t count) override {
        model_.assign(model_.progressPhase_, PipelineProgress::Phase::idle, &AppViewModel::progressPhaseChanged);
        model_.assign(model_.progressFraction_, std::optional<double>(), &AppViewModel::progressFractionChanged);
        model_.assign(model_.enumerationStatusText_, std::optional<std::string>(),
                      &AppViewModel::enumerationStatusTextChanged);
        model_.assign(model_.hasCompletedScan_, false, &AppViewModel::hasCompletedScanChanged);
        model_.appendDiagnostic(DiagnosticLogLevel::warning, "cloud", "Scan cancelled at iCloud download prompt.",
                                {{"undownloadedCloudFiles", std::to_string(count)}});
    }
    void closeScan(const std::vector<Uuid>& accessedSourceIDs) override { model_.closeScan(accessedSourceIDs); }
    // Phase 1 ends with a fraction of 1.0 and the live count set to the walk's final enumerated
    // count. The phase moves to size bucketing, and from then on applyPipelineProgress publishes
    // progress.
    void phaseOneCompleted(const EnumerationResult& result) override {
        model_.appendDiagnostic(DiagnosticLogLevel::info, "scan", "Phase 1 completed.", phaseOneMetadata(result));
        model_.assign(model_.progressPhase_, PipelineProgress::Phase::sizeBucketing,
                      &AppViewModel::progressPhaseChanged);
        model_.assign(model_.filesScannedLive_, static_cast<qint64>(result.stats.enumeratedCount),
                      &AppViewModel::filesScannedLiveChanged);
        model_.assign(model_.enumerationStatusText_, std::optional<std::string>(),
                      &AppViewModel::enumerationStatusTextChanged);
        model_.assign(model_.progressFraction_, std::optional<double>(1.0), &AppViewModel::progressFractionChanged);
    }
    void candidateSpoolUnreadable(const std::string& error) override {
        model_.appendDiagnostic(DiagnosticLogLevel::error, "scan", "Failed to read candidate spool file.",
                                {{"error", error}});
    }
    void applyPipelineProgress(const PipelineProgress& progress, std::int64_t enumeratedCount) override {
        model_.applyPipelineProgress(progress, enumeratedCount);
    }
    // The input is taken by value and moved through, so the result groups are not copied on the
    // way to the model.
    void finishScan(ScanFinishInput input) override { model_.finishScan(std::move(input)); }

private:
    AppViewModel& model_;
};

// The deleter is defined here, where ScanSide is a complete type, so the delete runs ScanSide's
// own destructor.
void AppViewModel::ScanSideDeleter::operator()(ScanSide* side) const { delete side; }

// ---- Construction and teardown ---------------------------------------------

void AppViewModel::setUpScanSide() {
    scan_.reset(new ScanSide);
    ScanSide& side = *scan_;
    // Each service is taken from services_ when one is given. Otherwise a default is created and
    // owned by the scan side, and the plain pointers set below point at whichever of the two
    // applies.
    if (!services_.enumerator) side.ownEnumerator = std::make_unique<PlatformScanEnumerator>();
    if (!services_.pipeline) side.ownPipeline = std::make_unique<CoreScanPipeline>();
    if (!services_.memoryProbe) side.ownMemoryProbe = std::make_unique<ProcMemoryProbe>();
    if (!services_.powerAssertion) side.ownPowerAssertion = std::make_unique<LogindPowerAssertion>();
    if (!services_.sleepWakeSource) side.ownSleepWakeSource = std::make_unique<LogindSleepWakeSource>();
    side.enumerator = services_.enumerator ? services_.enumerator : side.ownEnumerator.get();
    side.pipeline = services_.pipeline ? services_.pipeline : side.ownPipeline.get();
    side.memoryProbe = services_.memoryProbe ? services_.memoryProbe : side.ownMemoryProbe.get();
    side.powerAssertion = services_.powerAssertion ? services_.powerAssertion : side.ownPowerAssertion.get();
    side.sleepWakeSource = services_.sleepWakeSource ? services_.sleepWakeSource : side.ownSleepWakeSource.get();
    side.delegate = std::make_unique<ScanDelegate>(*this);
    side.hops = std::make_unique<scanside::ExecutorScanHops>(*executor_);
    side.autoResumeTimer = services_.timers();

    // The power assertion follows the options, now and after every change.
    connect(this, &AppViewModel::scanOptionsChanged, this, [this] { updateSleepAssertion(); });
    // This first call makes the assertion and the sleep delay match the model's current state
    // before any option change arrives.
    updateSleepAssertion();

    // Each notification becomes a main-thread task of its own, so its check
    // runs after the notification has been delivered.
    SleepWakeSource* sleepWake = side.sleepWakeSource;
    connect(sleepWake, &SleepWakeSource::willSleep, this,
            [this] { QMetaObject::invokeMethod(this, [this] { handleWillSleep(); }, Qt::QueuedConnection); });
    connect(sleepWake, &SleepWakeSource::didWake, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Only a scan stopped by sleep leads to a wake action. A user stop sets
                // sleepInterruptedScan_ to false, so a later wake does nothing.
                if (sleepInterruptedScan_) handleWakeAfterSleepInterruption();
            },
            Qt::QueuedConnection);
    });
}

void AppViewModel::tearDownScanSide() {
    // No wait of a scan's thread is answered from here on, and no step of
    // it runs: the thread takes a refused step as a stop.
    executor_->abandon();
    // The pending cloud question is answered with cancel before the joins below. A thread blocked
    // on that answer would otherwise keep its join from returning.
    if (scan_->cloudFilesPromptContinuation) {
        auto answer = std::move(scan_->cloudFilesPromptContinuation);
        answer->set_value(CloudFilesPromptAction::cancel);
    }
    if (scan_->thread) scan_->windingDown.push_back(std::move(scan_->thread));
    // Stop is requested on every thread before any join, so they wind down together instead of one
    // after another.
    for (auto& scan : scan_->windingDown) scan->thread.request_stop();
    for (auto& scan : scan_->windingDown) scan->thread.join();
    scan_->windingDown.clear();
    if (scan_->autoResumeTimer) scan_->autoResumeTimer->stop();
    // Both are cleared without checking the current state, so the model leaves no assertion held
    // and no suspend delayed.
    scan_->powerAssertion->release();
    scan_->sleepWakeSource->setDelayingSleep(false);
}

void AppViewModel::reapScanThreads() {
    // The latest thread joins the list. Only threads whose ended flag is already set are joined,
    // so the main thread never waits on a run in progress. The rest stay listed for a later call
    // or for teardown.
    if (scan_->thread) scan_->windingDown.push_back(std::move(scan_->thread));
    std::erase_if(scan_->windingDown, [](const std::unique_ptr<scanside::ScanThread>& scan) {
        if (!scan->ended->load()) return false;
        scan->thread.join();  // its run has returned: this ends at once
        return true;
    });
}

// ---- Starting a scan --------------------------------------------------------

void AppViewModel::startScan() {
    Q_ASSERT(QThread::currentThread() == thread());
    // A scan that is still stopping is refused too, because its thread has not reached closeScan
    // yet and still holds the scan's state.
    if (isScanning_ || isStoppingScan_ || refusedDuringTrashJob("scan")) return;
    refreshSources();
    const std::vector<SourceAuthorizationState> roots = includedReadyOrStaleRoots();
    // With no usable root, nothing starts and none of the previous results or flags below are
    // cleared.
    if (roots.empty()) return;
    // Reaping happens before the new thread replaces scan_->thread, so a finished previous run is
    // joined rather than overwritten.
    reapScanThreads();

    // The ID names this run in the activity log written by finishScan. closeScan clears it.
    activeScanRunID_ = Uuid::generate();
    appendDiagnostic(DiagnosticLogLevel::info, "scan", "Scan started.", scanStartedMetadata(roots.size(), scanOptions_));

    // A new scan starts without results, selections or manual overrides.
    setDuplicateGroups({});
    emitOverrideChanges(dorvane::clearManualOverrides(overrides_));
    assign(selectedGroupID_, std::optional<std::string>(), &AppViewModel::selectedGroupIDChanged);
    assign(hasCompletedScan_, false, &AppViewModel::hasCompletedScanChanged);
    assign(sleepInterruptedScan_, false, &AppViewModel::sleepInterruptedScanChanged);
    assign(sleepInterruptionStatus_, std::optional<std::string>(), &AppViewModel::sleepInterruptionStatusChanged);
    assign(showWakeResumePrompt_, false, &AppViewModel::showWakeResumePromptChanged);
    assign(showCloudFilesPrompt_, false, &AppViewModel::showCloudFilesPromptChanged);
    assign(cloudFilesPromptFileCount_, qint64(0), &AppViewModel::cloudFilesPromptFileCountChanged);
    assign(cloudFilesPromptSamplePaths_, std::vector<std::string>(), &AppViewModel::cloudFilesPromptSamplePathsChanged);
    setSelectedTab(MainTab::scan);
    assign(progressPhase_, PipelineProgress::Phase::sizeBucketing, &AppViewModel::progressPhaseChanged);
    assign(progressFraction_, std::optional<double>(), &AppViewModel::progressFractionChanged);
    assign(filesScannedLive_, qint64(0), &AppViewModel::filesScannedLiveChanged);
    assign(enumerationStatusText_, std::optional<std::string>(), &AppViewModel::enumerationStatusTextChanged);

    scan_->peakResidentBytes = 0;
    scan_->peakFootprintBytes = 0;
    // A zero last-sample time makes the next unforced sample go through regardless of the
    // interval. The forced sample right after records the starting baseline of the peaks.
    scan_->lastMemorySampleUptime = 0;
    sampleScanMemory(true);

    ScanStats fresh;
    fresh.startedAt = services_.clock();
    scanStats_ = fresh;
    emit scanStatsChanged();
    refreshDryRun();

    // isScanning_ is set only after every reset above. The updateSleepAssertion call then takes
    // the assertion if the options ask for it and starts delaying suspend.
    assign(isScanning_, true, &AppViewModel::isScanningChanged);
    assign(isStoppingScan_, false, &AppViewModel::isStoppingScanChanged);
    assign(isScanPaused_, false, &AppViewModel::isScanPausedChanged);
    scan_->pauseController->setPaused(false);
    updateSleepAssertion();

    // Captured now, on the main thread; the scan's thread reads nothing else
    // of the model or the settings.
    ScanRunInput input;
    input.options = scanOptions_;
    input.sourceScope = etaSourceScope(roots);
    input.ignore = currentIgnoreConfiguration(*services_.settings);
    for (const SourceAuthorizationState& state : roots)
        if (access().beginAccess(state.source.id)) input.accessedSourceIDs.push_back(state.source.id);
    for (const Uuid& id : input.accessedSourceIDs) {
        const auto it = sourceStates_.find(id);
        if (it == sourceStates_.end() || !it->second.url) continue;  // its access still ends with the scan
        input.roots.push_back(AuthorizedRoot{id, id, *it->second.url, it->second.source.displayName});
    }

    // These are references to the scan side's objects. They stay valid for the thread's whole run
    // because teardown joins every thread before the scan side goes away.
    ScanRunServices runServices{*scan_->enumerator,
                                *scan_->pipeline,
                                *scan_->memoryProbe,
                                services_.uptime,
                                scan_->pauseController,
                                *scan_->hops,
                                *scan_->delegate,
                                services_.beforeScanStep};
    scan_->thread = std::make_unique<scanside::ScanThread>();
    // ended is shared by the lambda and the ScanThread. It is set only after run returns, which is
    // what lets reapScanThreads join without blocking.
    scan_->thread->thread = std::jthread(
        [run = ScanRun(std::move(input), std::move(runServices)), ended = scan_->thread->ended](
            std::stop_token stop) mutable {
            // This token is the one that request_stop in stopScanShared and in teardown acts on.
            run(std::move(stop));
            ended->store(true);
        });
}

// ---- Progress ----------------------------------------------------------------

void AppViewModel::updateEnumerationProgress(const EnumerationProgress& progress) {
    assign(filesScannedLive_, static_cast<qint64>(progress.enumeratedCount), &AppViewModel::filesScannedLiveChanged);
    sampleScanMemory(false);
    assign(enumerationStatusText_, std::optional<std::string>(dorvane::enumerationStatusText(progress)),
           &AppViewModel::enumerationStatusTextChanged);
    assign(progressFraction_, enumerationProgressFraction(progress), &AppViewModel::progressFractionChanged);
}

void AppViewModel::applyPipelineProgress(const PipelineProgress& progress, std::int64_t enumeratedCount) {
    // The pipeline values are turned into the published phase, stats, live count and fraction in
    // one place. The stats replace scanStats_ as a whole.
    PublishedPipelineProgress published = dorvane::applyPipelineProgress(progress, enumeratedCount);
    assign(progressPhase_, published.phase, &AppViewModel::progressPhaseChanged);
    scanStats_ = std::move(published.stats);
    emit scanStatsChanged();
    assign(filesScannedLive_, static_cast<qint64>(published.filesScannedLive), &AppViewModel::filesScannedLiveChanged);
    sampleScanMemory(false);
    assign(progressFraction_, published.fraction, &AppViewModel::progressFractionChanged);
}

void AppViewModel::sampleScanMemory(bool force) {
    const double now = services_.uptime();
    // Unless forced, a sample is skipped within 0.25 s of the last one. For example, with the last
    // sample at 10.0, a call at 10.1 returns early and a call at 10.3 samples.
    if (!force && scan_->lastMemorySampleUptime > 0 && now - scan_->lastMemorySampleUptime < kMemorySampleInterval) return;
    scan_->lastMemorySampleUptime = now;
    const MemorySnapshot snapshot = scan_->memoryProbe->snapshot();
    // Peaks only ever grow. The footprint peak is updated only when the probe reports a footprint.
    scan_->peakResidentBytes = std::max(scan_->peakResidentBytes, snapshot.residentBytes);
    if (snapshot.footprintBytes) scan_->peakFootprintBytes = std::max(scan_->peakFootprintBytes, *snapshot.footprintBytes);
}

// ---- The finish step -----------------------------------------------------------

void AppViewModel::finishScan(ScanFinishInput input) {
    const Date now = services_.clock();
    // Enumeration and pipeline stats are combined into one record, stamped with the same now that
    // the logs, calibration sample and activity record use.
    ScanStats merged = mergeStats(input.enumerationStats, input.result.stats, now);
    setDuplicateGroups(sanitizedDuplicateGroups(std::move(input.result.groups), "scan-finished", false));
    // A move's outcome speaks of the results it was made on, not of these.
    if (lastTrashResult_) {
        lastTrashResult_.reset();
        emit lastTrashResultChanged();
    }
    // The count is taken after sanitizing, so it matches the groups actually published.
    merged.duplicateGroupCount = static_cast<std::int64_t>(duplicateGroups().size());
    scanStats_ = merged;
    emit scanStatsChanged();

    assign(progressPhase_, PipelineProgress::Phase::finished, &AppViewModel::progressPhaseChanged);
    assign(progressFraction_, std::optional<double>(1.0), &AppViewModel::progressFractionChanged);
    assign(enumerationStatusText_, std::optional<std::string>(), &AppViewModel::enumerationStatusTextChanged);
    // A cancelled finish still publishes its groups but leaves the completed flag false. It also
    // keeps the sleep flags, so a scan stopped by sleep can still be resumed on wake.
    assign(hasCompletedScan_, !input.cancelled, &AppViewModel::hasCompletedScanChanged);
    if (!input.cancelled) {
        assign(hasCompletedScanThisSession_, true, &AppViewModel::hasCompletedScanThisSessionChanged);
        assign(sleepInterruptedScan_, false, &AppViewModel::sleepInterruptedScanChanged);
        assign(sleepInterruptionStatus_, std::optional<std::string>(), &AppViewModel::sleepInterruptionStatusChanged);
        assign(showWakeResumePrompt_, false, &AppViewModel::showWakeResumePromptChanged);
    }

    sampleScanMemory(true);
    appendDiagnostic(DiagnosticLogLevel::info, "scan", "Peak memory during scan.",
                     peakMemoryMetadata(scan_->peakResidentBytes, scan_->peakFootprintBytes));
    appendDiagnostic(input.cancelled ? DiagnosticLogLevel::warning : DiagnosticLogLevel::info, "scan",
                     input.cancelled ? "Scan cancelled." : "Scan finished.",
                     scanEndMetadata(duplicateGroups().size(), merged, now));

    // Only complete runs feed the ETA calibration, so a cancelled run's partial timings never skew
    // the estimates.
    if (!input.cancelled) {
        access().appendETACalibrationSample(makeCalibrationSample(merged, input.sourceScope, input.options, now));
        refreshETACalibrationSamples();
    }

    // Selections are reconciled first, so the dry run built next reflects the overrides as they
    // now stand.
    reconcileGroupSelections();
    // The selection of the reconciled overrides: its bytes go into the
    // activity record, and it is published as the dry run below.
    DryRun dryRun(duplicateGroups_, rules_, overrides_, services_.rulesEngine);
    access().appendActivityLog(makeScanRunLog(activeScanRunID_, merged, input.roots, duplicateGroups().size(),
                                              dryRun.summary().bytesToTrash(), now));
    reloadActivityLogs();

    // Each stamp is saved and announced by the access manager; a source
    // removed meanwhile is skipped.
    for (const Uuid& id : input.accessedSourceIDs) access().markScanned(id);

    publishDryRun(std::move(dryRun));
    // closeScan comes last. It clears isScanning_, which the auto-resume check waits for before
    // starting again.
    closeScan(input.accessedSourceIDs);
}

void AppViewModel::closeScan(const std::vector<Uuid>& accessedSourceIDs) {
    // Access ends for every listed source, including those that gave no root because they had no
    // URL.
    for (const Uuid& id : accessedSourceIDs) access().endAccess(id);
    // Every way a scan ends goes through here: a pause pressed after the
    // run's last pause check must not outlive it.
    assign(isScanPaused_, false, &AppViewModel::isScanPausedChanged);
    scan_->pauseController->setPaused(false);
    assign(isScanning_, false, &AppViewModel::isScanningChanged);
    assign(isStoppingScan_, false, &AppViewModel::isStoppingScanChanged);
    activeScanRunID_.reset();
    // With isScanning_ now false, this releases the assertion and stops delaying suspend.
    updateSleepAssertion();
}

// ---- The cloud-file question ------------------------------------------------------

void AppViewModel::requestCloudFilesAction(std::int64_t undownloadedFileCount, const std::vector<FileURL>& sampleFiles,
                                           std::shared_ptr<std::promise<CloudFilesPromptAction>> answer) {
    // A count of zero or less is answered with skip at once, and no prompt is shown.
    if (undownloadedFileCount < 1) {
        answer->set_value(CloudFilesPromptAction::skip);
        return;
    }
    // A stop that came before this question had nothing to cancel: the
    // question must not open for a scan that is stopping.
    if (isStoppingScan_) {
        answer->set_value(CloudFilesPromptAction::cancel);
        return;
    }
    std::vector<std::string> paths;
    // At most four sample paths are shown. For example, ten samples give four paths and two
    // samples give two.
    for (std::size_t i = 0; i < std::min<std::size_t>(4, sampleFiles.size()); ++i) paths.push_back(sampleFiles[i].path());
    // The promise is held until resolveCloudFilesPrompt answers it or teardown answers it with
    // cancel.
    scan_->cloudFilesPromptContinuation = std::move(answer);
    assign(cloudFilesPromptFileCount_, static_cast<qint64>(undownloadedFileCount),
           &AppViewModel::cloudFilesPromptFileCountChanged);
    assign(cloudFilesPromptSamplePaths_, std::move(paths), &AppViewModel::cloudFilesPromptSamplePathsChanged);
    assign(showCloudFilesPrompt_, true, &AppViewModel::showCloudFilesPromptChanged);
}

void AppViewModel::resolveCloudFilesPrompt(CloudFilesPromptAction action) {
    Q_ASSERT(QThread::currentThread() == thread());
    // With no pending question this does nothing, so a stop that calls cancelCloudPromptIfNeeded
    // without an open prompt has no effect.
    if (!scan_->cloudFilesPromptContinuation) return;
    // Cleared before the answer goes out: it is given exactly once.
    auto answer = std::move(scan_->cloudFilesPromptContinuation);
    scan_->cloudFilesPromptContinuation.reset();
    assign(showCloudFilesPrompt_, false, &AppViewModel::showCloudFilesPromptChanged);
    assign(cloudFilesPromptFileCount_, qint64(0), &AppViewModel::cloudFilesPromptFileCountChanged);
    assign(cloudFilesPromptSamplePaths_, std::vector<std::string>(), &AppViewModel::cloudFilesPromptSamplePathsChanged);
    answer->set_value(action);
}

// Stopping a scan uses this to answer an open question with cancel, which releases a thread that
// is waiting on it.
void AppViewModel::cancelCloudPromptIfNeeded() { resolveCloudFilesPrompt(CloudFilesPromptAction::cancel); }

}  // namespace dorvane
