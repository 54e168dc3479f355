// The scan side of the model: starting a scan, what its thread hands back
// (progress, the cloud-file question, the finish step), pause, stop, sleep,
// wake, the automatic resume and the power assertion.
//
// One std::jthread per scan runs ScanRun; its stop token is the scan's
// cancellation. The thread reaches the model only through the executor and
// the delegate below, whose every call runs on the main thread. A stopped
// scan's thread is kept until it has ended and is joined at the next start
// or at teardown, never in a step it is waiting on.
#include <QThread>

#include <algorithm>
#include <atomic>

#include "AppViewModel.h"
#include "FileAccessManager.h"
#include "IgnoreConfiguration.h"
#include "LogindPowerAssertion.h"
#include "LogindSleepWakeSource.h"
#include "MainThreadExecutor.h"
#include "MemoryProbe.h"
#include "ScanCompletion.h"
#include "ScanEnumerator.h"
#include "ScanPauseController.h"
#include "ScanPipeline.h"
#include "ScanProgress.h"
#include "ScanRun.h"
#include "SleepWakeSource.h"

namespace dorvane {

namespace {

// The automatic resume asks whether the stopped scan has ended this often,
// at most this many times (3 s), before it asks the user instead.
constexpr std::chrono::milliseconds kAutoResumeInterval{150};
constexpr int kAutoResumeWaits = 20;
// Memory is sampled at most this often outside the forced samples.
constexpr double kMemorySampleInterval = 0.25;

constexpr const char* kInterruptedBySleep = "Scan interrupted by sleep.";
constexpr const char* kResumingAfterWake = "Resuming scan after wake.";

class ExecutorScanHops final : public ScanHops {
public:
    explicit ExecutorScanHops(MainThreadExecutor& executor) : executor_(executor) {}
    void post(std::function<void()> step) override { executor_.post(std::move(step)); }
    bool runAndWait(std::function<void()> step) override { return executor_.runAndWait(std::move(step)); }

private:
    MainThreadExecutor& executor_;
};

// One scan's thread and whether its run has returned.
struct ScanThread {
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread;
};

}  // namespace

// Everything of the scan side that the views never see.
struct AppViewModel::ScanSide {
    // The seams the services left out, owned here.
    std::unique_ptr<ScanEnumerator> ownEnumerator;
    std::unique_ptr<ScanPipeline> ownPipeline;
    std::unique_ptr<MemoryProbe> ownMemoryProbe;
    std::unique_ptr<PowerAssertion> ownPowerAssertion;
    std::unique_ptr<SleepWakeSource> ownSleepWakeSource;
    // The seams in use (the services' or the ones above).
    ScanEnumerator* enumerator = nullptr;
    ScanPipeline* pipeline = nullptr;
    const MemoryProbe* memoryProbe = nullptr;
    PowerAssertion* powerAssertion = nullptr;
    SleepWakeSource* sleepWakeSource = nullptr;

    std::shared_ptr<ScanPauseController> pauseController = std::make_shared<ScanPauseController>();
    std::unique_ptr<ScanDelegate> delegate;
    std::unique_ptr<ExecutorScanHops> hops;
    std::unique_ptr<ScanThread> thread;                       // the running (or last) scan
    std::vector<std::unique_ptr<ScanThread>> windingDown;     // stopped, not yet joined
    // The waiting scan's one-shot answer while the cloud-file question is open.
    std::shared_ptr<std::promise<CloudFilesPromptAction>> cloudFilesPromptContinuation;
    std::uint64_t peakResidentBytes = 0;
    std::uint64_t peakFootprintBytes = 0;
    double lastMemorySampleUptime = 0;
    std::unique_ptr<ModelTimer> autoResumeTimer;
    int autoResumeWaits = 0;
    bool autoResumeStartsScan = false;  // a user's resume waits, then starts the scan itself
};

void AppViewModel::ScanSideDeleter::operator()(ScanSide* side) const { delete side; }

// The main-thread steps of a scan, forwarded to the model.
class AppViewModel::ScanDelegate final : public ScanRunDelegate {
public:
    explicit ScanDelegate(AppViewModel& model) : model_(model) {}

    void scanTuningApplied(const ScanOptions& tuned) override {
        model_.appendDiagnostic(DiagnosticLogLevel::info, "scan", "Applied low-memory scan tuning for this device.",
                                scanTuningMetadata(tuned));
    }
    void updateEnumerationProgress(const EnumerationProgress& progress) override {
        model_.updateEnumerationProgress(progress);
    }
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
    void cloudRewalkStarting() override {
        model_.assign(model_.progressFraction_, std::optional<double>(), &AppViewModel::progressFractionChanged);
    }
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
    void finishScan(ScanFinishInput input) override { model_.finishScan(std::move(input)); }

private:
    AppViewModel& model_;
};

// ---- Construction and teardown ---------------------------------------------

void AppViewModel::setUpScanSide() {
    scan_.reset(new ScanSide);
    ScanSide& side = *scan_;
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
    side.hops = std::make_unique<ExecutorScanHops>(*executor_);
    side.autoResumeTimer = services_.timers();

    // The power assertion follows the options, now and after every change.
    connect(this, &AppViewModel::scanOptionsChanged, this, [this] { updateSleepAssertion(); });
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
                if (sleepInterruptedScan_) handleWakeAfterSleepInterruption();
            },
            Qt::QueuedConnection);
    });
}

void AppViewModel::tearDownScanSide() {
    // No wait of a scan's thread is answered from here on, and no step of
    // it runs: the thread takes a refused step as a stop.
    executor_->abandon();
    if (scan_->cloudFilesPromptContinuation) {
        auto answer = std::move(scan_->cloudFilesPromptContinuation);
        answer->set_value(CloudFilesPromptAction::cancel);
    }
    if (scan_->thread) scan_->windingDown.push_back(std::move(scan_->thread));
    for (auto& scan : scan_->windingDown) scan->thread.request_stop();
    for (auto& scan : scan_->windingDown) scan->thread.join();
    scan_->windingDown.clear();
    if (scan_->autoResumeTimer) scan_->autoResumeTimer->stop();
    scan_->powerAssertion->release();
    scan_->sleepWakeSource->setDelayingSleep(false);
}

void AppViewModel::reapScanThreads() {
    if (scan_->thread) scan_->windingDown.push_back(std::move(scan_->thread));
    std::erase_if(scan_->windingDown, [](const std::unique_ptr<ScanThread>& scan) {
        if (!scan->ended->load()) return false;
        scan->thread.join();  // its run has returned: this ends at once
        return true;
    });
}

// ---- Starting a scan --------------------------------------------------------

void AppViewModel::startScan() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (isScanning_ || isStoppingScan_ || trashJobRunning_) return;
    refreshSources();
    const std::vector<SourceAuthorizationState> roots = includedReadyOrStaleRoots();
    if (roots.empty()) return;
    reapScanThreads();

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
    scan_->lastMemorySampleUptime = 0;
    sampleScanMemory(true);

    ScanStats fresh;
    fresh.startedAt = services_.clock();
    scanStats_ = fresh;
    emit scanStatsChanged();
    refreshDryRun();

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

    ScanRunServices runServices{*scan_->enumerator,
                                *scan_->pipeline,
                                *scan_->memoryProbe,
                                services_.uptime,
                                scan_->pauseController,
                                *scan_->hops,
                                *scan_->delegate,
                                services_.beforeScanStep};
    scan_->thread = std::make_unique<ScanThread>();
    scan_->thread->thread = std::jthread(
        [run = ScanRun(std::move(input), std::move(runServices)), ended = scan_->thread->ended](
            std::stop_token stop) mutable {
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
    if (!force && scan_->lastMemorySampleUptime > 0 && now - scan_->lastMemorySampleUptime < kMemorySampleInterval) return;
    scan_->lastMemorySampleUptime = now;
    const MemorySnapshot snapshot = scan_->memoryProbe->snapshot();
    scan_->peakResidentBytes = std::max(scan_->peakResidentBytes, snapshot.residentBytes);
    if (snapshot.footprintBytes) scan_->peakFootprintBytes = std::max(scan_->peakFootprintBytes, *snapshot.footprintBytes);
}

// ---- The finish step -----------------------------------------------------------

void AppViewModel::finishScan(ScanFinishInput input) {
    const Date now = services_.clock();
    ScanStats merged = mergeStats(input.enumerationStats, input.result.stats, now);
    setDuplicateGroups(sanitizedDuplicateGroups(std::move(input.result.groups), "scan-finished", false));
    merged.duplicateGroupCount = static_cast<std::int64_t>(duplicateGroups_.size());
    scanStats_ = merged;
    emit scanStatsChanged();

    assign(progressPhase_, PipelineProgress::Phase::finished, &AppViewModel::progressPhaseChanged);
    assign(progressFraction_, std::optional<double>(1.0), &AppViewModel::progressFractionChanged);
    assign(enumerationStatusText_, std::optional<std::string>(), &AppViewModel::enumerationStatusTextChanged);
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
                     scanEndMetadata(duplicateGroups_.size(), merged, now));

    if (!input.cancelled) {
        access().appendETACalibrationSample(makeCalibrationSample(merged, input.sourceScope, input.options, now));
        refreshETACalibrationSamples();
    }

    reconcileGroupSelections();
    // The selection of the reconciled overrides: its bytes go into the
    // activity record, and it is published as the dry run below.
    DryRun dryRun(duplicateGroups_, rules_, overrides_, services_.rulesEngine);
    access().appendActivityLog(makeScanRunLog(activeScanRunID_, merged, input.roots, duplicateGroups_.size(),
                                              dryRun.summary().bytesToTrash(), now));
    reloadActivityLogs();

    // Each stamp is saved and announced by the access manager; a source
    // removed meanwhile is skipped.
    for (const Uuid& id : input.accessedSourceIDs) access().markScanned(id);

    publishDryRun(std::move(dryRun));
    closeScan(input.accessedSourceIDs);
}

void AppViewModel::closeScan(const std::vector<Uuid>& accessedSourceIDs) {
    for (const Uuid& id : accessedSourceIDs) access().endAccess(id);
    assign(isScanning_, false, &AppViewModel::isScanningChanged);
    assign(isStoppingScan_, false, &AppViewModel::isStoppingScanChanged);
    activeScanRunID_.reset();
    updateSleepAssertion();
}

// ---- The cloud-file question ------------------------------------------------------

void AppViewModel::requestCloudFilesAction(std::int64_t undownloadedFileCount, const std::vector<FileURL>& sampleFiles,
                                           std::shared_ptr<std::promise<CloudFilesPromptAction>> answer) {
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
    for (std::size_t i = 0; i < std::min<std::size_t>(4, sampleFiles.size()); ++i) paths.push_back(sampleFiles[i].path());
    scan_->cloudFilesPromptContinuation = std::move(answer);
    assign(cloudFilesPromptFileCount_, static_cast<qint64>(undownloadedFileCount),
           &AppViewModel::cloudFilesPromptFileCountChanged);
    assign(cloudFilesPromptSamplePaths_, std::move(paths), &AppViewModel::cloudFilesPromptSamplePathsChanged);
    assign(showCloudFilesPrompt_, true, &AppViewModel::showCloudFilesPromptChanged);
}

void AppViewModel::resolveCloudFilesPrompt(CloudFilesPromptAction action) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!scan_->cloudFilesPromptContinuation) return;
    // Cleared before the answer goes out: it is given exactly once.
    auto answer = std::move(scan_->cloudFilesPromptContinuation);
    scan_->cloudFilesPromptContinuation.reset();
    assign(showCloudFilesPrompt_, false, &AppViewModel::showCloudFilesPromptChanged);
    assign(cloudFilesPromptFileCount_, qint64(0), &AppViewModel::cloudFilesPromptFileCountChanged);
    assign(cloudFilesPromptSamplePaths_, std::vector<std::string>(), &AppViewModel::cloudFilesPromptSamplePathsChanged);
    answer->set_value(action);
}

void AppViewModel::cancelCloudPromptIfNeeded() { resolveCloudFilesPrompt(CloudFilesPromptAction::cancel); }

// ---- Pause and stop ------------------------------------------------------------------

void AppViewModel::pauseScan() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!isScanning_ || isStoppingScan_ || isScanPaused_) return;
    assign(isScanPaused_, true, &AppViewModel::isScanPausedChanged);
    scan_->pauseController->setPaused(true);
    appendDiagnostic(DiagnosticLogLevel::info, "scan", "Scan paused.");
}

void AppViewModel::resumeScan() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!isScanning_ || isStoppingScan_ || !isScanPaused_) return;
    assign(isScanPaused_, false, &AppViewModel::isScanPausedChanged);
    scan_->pauseController->setPaused(false);
    appendDiagnostic(DiagnosticLogLevel::info, "scan", "Scan resumed.");
}

void AppViewModel::stopScan() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!isScanning_) return;
    appendDiagnostic(DiagnosticLogLevel::info, "scan", "Stop requested by user.");
    stopScanShared(false);
}

void AppViewModel::stopScanShared(bool dueToSleep) {
    if (!isScanning_) return;
    cancelCloudPromptIfNeeded();
    assign(hasCompletedScan_, false, &AppViewModel::hasCompletedScanChanged);
    setSelectedTab(MainTab::scan);
    assign(isStoppingScan_, true, &AppViewModel::isStoppingScanChanged);
    assign(isScanPaused_, false, &AppViewModel::isScanPausedChanged);
    scan_->pauseController->setPaused(false);
    assign(enumerationStatusText_, std::optional<std::string>(), &AppViewModel::enumerationStatusTextChanged);
    assign(progressFraction_, std::optional<double>(), &AppViewModel::progressFractionChanged);
    if (dueToSleep) {
        assign(sleepInterruptedScan_, true, &AppViewModel::sleepInterruptedScanChanged);
        assign(sleepInterruptionStatus_, std::optional<std::string>(kInterruptedBySleep),
               &AppViewModel::sleepInterruptionStatusChanged);
        appendDiagnostic(DiagnosticLogLevel::warning, "sleep", "Scan interrupted because system is sleeping.");
    } else {
        assign(sleepInterruptedScan_, false, &AppViewModel::sleepInterruptedScanChanged);
        assign(sleepInterruptionStatus_, std::optional<std::string>(), &AppViewModel::sleepInterruptionStatusChanged);
        assign(showWakeResumePrompt_, false, &AppViewModel::showWakeResumePromptChanged);
    }
    // The thread is kept until its run has returned, then joined.
    if (scan_->thread) {
        scan_->thread->thread.request_stop();
        scan_->windingDown.push_back(std::move(scan_->thread));
    }
    updateSleepAssertion();
}

// ---- Sleep and wake -----------------------------------------------------------------------

void AppViewModel::handleWillSleep() {
    if (isScanning_) stopScanShared(true);
    // Lets the system sleep now that the scan is stopping.
    updateSleepAssertion();
}

void AppViewModel::handleWakeAfterSleepInterruption() {
    if (scanOptions_.wakeResumeBehavior == WakeResumeBehavior::prompt) {
        assign(showWakeResumePrompt_, true, &AppViewModel::showWakeResumePromptChanged);
        appendDiagnostic(DiagnosticLogLevel::info, "sleep", "Wake behavior prompt shown.");
        return;
    }
    appendDiagnostic(DiagnosticLogLevel::info, "sleep", "Wake behavior auto-resume selected.");
    QMetaObject::invokeMethod(this, [this] { resumeWhenReadyAfterWake(false); }, Qt::QueuedConnection);
}

void AppViewModel::resumeWhenReadyAfterWake(bool startScanDirectly) {
    scan_->autoResumeStartsScan = scan_->autoResumeStartsScan || startScanDirectly;
    if (scan_->autoResumeTimer->isActive()) return;  // already waiting
    scan_->autoResumeWaits = 0;
    checkAutoResume();
}

void AppViewModel::checkAutoResume() {
    if (!isScanning_) {
        const bool startDirectly = scan_->autoResumeStartsScan;
        scan_->autoResumeStartsScan = false;
        if (startDirectly)
            startScan();
        else
            resumeInterruptedScan();
        return;
    }
    scan_->autoResumeTimer->start(kAutoResumeInterval, [this] {
        if (++scan_->autoResumeWaits >= kAutoResumeWaits) {
            scan_->autoResumeStartsScan = false;
            assign(showWakeResumePrompt_, true, &AppViewModel::showWakeResumePromptChanged);
            appendDiagnostic(DiagnosticLogLevel::warning, "sleep", "Auto-resume timed out; prompting user.");
            return;
        }
        checkAutoResume();
    });
}

void AppViewModel::resumeInterruptedScan() {
    Q_ASSERT(QThread::currentThread() == thread());
    assign(showWakeResumePrompt_, false, &AppViewModel::showWakeResumePromptChanged);
    assign(sleepInterruptionStatus_, std::optional<std::string>(kResumingAfterWake),
           &AppViewModel::sleepInterruptionStatusChanged);
    appendDiagnostic(DiagnosticLogLevel::info, "sleep", kResumingAfterWake);
    // The interrupted scan may still be winding down; a start now would be
    // refused and the resume lost. Wait for it instead, then start.
    if (isScanning_ || isStoppingScan_) {
        resumeWhenReadyAfterWake(true);
        return;
    }
    startScan();
}

void AppViewModel::dismissWakeResumePrompt() {
    Q_ASSERT(QThread::currentThread() == thread());
    assign(showWakeResumePrompt_, false, &AppViewModel::showWakeResumePromptChanged);
    assign(sleepInterruptionStatus_, std::optional<std::string>(kInterruptedBySleep),
           &AppViewModel::sleepInterruptionStatusChanged);
    appendDiagnostic(DiagnosticLogLevel::warning, "sleep", "User dismissed resume prompt after sleep interruption.");
}

// ---- Power assertion and the sleep delay ---------------------------------------------------

void AppViewModel::updateSleepAssertion() {
    PowerAssertion& assertion = *scan_->powerAssertion;
    if (isScanning_ && scanOptions_.preventSystemSleepWhileScanning) {
        if (!assertion.isHeld()) assertion.acquire();
    } else if (assertion.isHeld()) {
        assertion.release();
    }
    // While a scan runs and is not yet stopping, a suspend waits for the
    // will-sleep stop; after it, the suspend goes ahead.
    SleepWakeSource& sleepWake = *scan_->sleepWakeSource;
    const bool delay = isScanning_ && !isStoppingScan_;
    if (delay != sleepWake.isDelayingSleep()) sleepWake.setDelayingSleep(delay);
}

}  // namespace dorvane
