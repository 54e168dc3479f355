// Interrupting a scan and bringing it back: pause and resume, the user's
// stop and the stop forced by sleep, what happens on wake (a prompt, or an
// automatic resume once the stopped scan has wound down), and the power
// assertion with the sleep delay. Main thread only.
#include <QThread>

#include "AppViewModelScanSide.h"

namespace dorvane {

namespace {

// The automatic resume asks whether the stopped scan (or a running Trash
// job) has ended this often; a scan that has not ended after this many
// times (3 s) is handed to the user instead.
constexpr std::chrono::milliseconds kAutoResumeInterval{150};
constexpr int kAutoResumeWaits = 20;

constexpr const char* kInterruptedBySleep = "Scan interrupted by sleep.";
constexpr const char* kResumingAfterWake = "Resuming scan after wake.";

}  // namespace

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
    if (!isScanning_ && !trashJobRunning_) {
        const bool startDirectly = scan_->autoResumeStartsScan;
        scan_->autoResumeStartsScan = false;
        if (startDirectly)
            startScan();
        else
            resumeInterruptedScan();
        return;
    }
    scan_->autoResumeTimer->start(kAutoResumeInterval, [this] {
        // A Trash job ends by itself, however long it takes; only a scan
        // that does not wind down is handed to the user.
        if (isScanning_ && ++scan_->autoResumeWaits >= kAutoResumeWaits) {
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
    // The interrupted scan may still be winding down, or a Trash job may
    // run; a start now would be refused and the resume lost. Wait for
    // either instead, then start.
    if (isScanning_ || isStoppingScan_ || trashJobRunning_) {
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
