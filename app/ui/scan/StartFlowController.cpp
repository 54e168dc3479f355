/*
 * Drives the start button through the idle, resolving, overlapOpen and scopeOpen states. A tap
 * snapshots the included roots and resolves their paths on a detached thread. The result comes
 * back as a queued call to applyResolved on the controller's thread. A shared Mailbox, which can
 * outlive the controller, tells the worker whether the controller still exists, and a generation
 * counter lets only the latest resolve through. Each popover handler acts only in the state that
 * opened its popover, so late or repeated clicks do nothing.
 */
#include "StartFlowController.h"

#include <QMetaObject>

#include <mutex>
#include <thread>

#include "AppSettings.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"

namespace dorvane {

// Where a worker delivers its result. The controller clears `target` when it
// is destroyed; a worker posts only while holding the lock, so it never posts
// to a controller that is gone. A post still queued when the controller goes
// is dropped by Qt with the controller's events.
struct StartFlowController::Mailbox {
    // Held by the worker from its null check through its post, and by the destructor while
    // clearing target, so the two cannot interleave.
    std::mutex mutex;
    StartFlowController* target = nullptr;  // guarded by mutex
};

// resolver_ defaults to the real file-system resolution. The mailbox is shared so that a worker
// still running keeps it alive.
StartFlowController::StartFlowController(StartFlowHost& host, SettingsStore& settings, QObject* parent)
    : QObject(parent),
      host_(host),
      settings_(settings),
      resolver_(&resolveOverlapCandidates),
      mailbox_(std::make_shared<Mailbox>()) {
    mailbox_->target = this;
}

// Once target is cleared under the lock, a worker that has not posted yet finds null and drops its
// result.
StartFlowController::~StartFlowController() {
    std::lock_guard lock(mailbox_->mutex);
    mailbox_->target = nullptr;
}

// The flow starts only from idle with no scan busy; with no roots it stays idle. The inputs are
// built here on the main thread, before the thread starts, so the worker never calls the host.
void StartFlowController::handleStartScanTap() {
    if (state_ != State::idle || host_.isScanBusy()) return;
    const auto roots = host_.includedReadyOrStaleRoots();
    if (roots.empty()) return;

    setState(State::resolving);
    // Each tap gets a new number, and applyResolved ignores any result carrying an older one.
    const quint64 generation = ++generation_;
    // A dead mount can hold realpath() for a long time; the thread is detached
    // so that neither the window nor the program's exit waits for it.
    std::thread([mailbox = mailbox_, resolver = resolver_, inputs = overlapInputs(roots), generation] {
        auto candidates = resolver(inputs);
        std::lock_guard lock(mailbox->mutex);
        if (!mailbox->target) return;
        StartFlowController* target = mailbox->target;
        // Queued, so applyResolved runs on the controller's thread rather than on the worker.
        QMetaObject::invokeMethod(
            target,
            [target, generation, candidates = std::move(candidates)] { target->applyResolved(generation, candidates); },
            Qt::QueuedConnection);
    }).detach();
}

// Stale results are dropped. Issues are stored before any other check, so sourceOverlapIssues()
// reflects this run even if the flow stops here. A scan that became busy meanwhile ends the flow
// at idle. The overlap popover is requested only with the warning setting on and at least one
// issue; otherwise the flow goes straight to the scope step.
void StartFlowController::applyResolved(quint64 generation, const std::vector<OverlapCandidate>& candidates) {
    if (generation != generation_ || state_ != State::resolving) return;
    issues_ = detectSourceOverlapIssues(candidates);
    if (host_.isScanBusy()) {
        setState(State::idle);
        return;
    }
    if (AppSettings::boolSetting(settings_, SettingsKey::warnOverlappingSourcesBeforeScan) && !issues_.empty()) {
        setState(State::overlapOpen);
        emit overlapConfirmationRequested();
        return;
    }
    continueStartScanFlow();
}

// The scope popover is skipped only when its setting is off and the scan is not long-risk, so a
// long-risk scan is always confirmed. The state is idle before startScan is called.
void StartFlowController::continueStartScanFlow() {
    if (!AppSettings::boolSetting(settings_, SettingsKey::confirmScanScopeBeforeStart) && !host_.isLongRiskScan()) {
        setState(State::idle);
        host_.startScan();
        return;
    }
    setState(State::scopeOpen);
    emit scopeConfirmationRequested();
}

// Ticking the box turns the warning setting off; later taps still compute issues but skip the
// popover.
void StartFlowController::closeOverlap(bool doNotWarnAgain) {
    if (doNotWarnAgain) settings_.setBool(QLatin1String(SettingsKey::warnOverlappingSourcesBeforeScan), false);
    setState(State::idle);
    emit confirmationClosed();
}

void StartFlowController::cancelOverlap(bool doNotWarnAgain) {
    if (state_ != State::overlapOpen) return;
    closeOverlap(doNotWarnAgain);
}

// closeOverlap returns to idle and emits confirmationClosed before continueStartScanFlow moves on
// to scopeOpen or starts the scan.
void StartFlowController::keepBoth(bool doNotWarnAgain) {
    if (state_ != State::overlapOpen) return;
    closeOverlap(doNotWarnAgain);
    continueStartScanFlow();
}

// Every distinct child across the issues is excluded, including the later of two equal sources,
// before the popover closes. The overlap check is not run again afterwards.
void StartFlowController::excludeNested(bool doNotWarnAgain) {
    if (state_ != State::overlapOpen) return;
    for (const Uuid& id : nestedChildSourceIDs(issues_)) host_.setIncludeInScans(id, false);
    closeOverlap(doNotWarnAgain);
    continueStartScanFlow();
}

// No settings write and no confirmationClosed, since the popover has already closed.
void StartFlowController::overlapDismissed() {
    if (state_ == State::overlapOpen) setState(State::idle);
}

void StartFlowController::cancelScope() {
    if (state_ != State::scopeOpen) return;
    setState(State::idle);
    emit confirmationClosed();
}

// The popover is closed before the scan starts.
void StartFlowController::confirmScope(bool doNotAskAgain) {
    if (state_ != State::scopeOpen) return;
    if (doNotAskAgain) settings_.setBool(QLatin1String(SettingsKey::confirmScanScopeBeforeStart), false);
    setState(State::idle);
    emit confirmationClosed();
    host_.startScan();
}

void StartFlowController::scopeDismissed() {
    if (state_ == State::scopeOpen) setState(State::idle);
}

void StartFlowController::setState(State state) {
    if (state_ == state) return;
    state_ = state;
    emit stateChanged(state);
}

}  // namespace dorvane
