#pragma once
// The start button's flow: overlap check, then scope confirmation, then the
// scan. The controller decides; the view shows the popovers it asks for and
// reports their buttons back.
//
//   tap ─▶ resolving ─▶ overlap popover ─▶ scope popover ─▶ startScan()
//              │              │  (Keep both,          ▲
//              │              │   Exclude nested)     │
//              └──────────────┴───────────────────────┘ (when not needed)
//
// Resolving the included paths touches the file system, so it runs on a worker
// thread; a tap while it runs does nothing. Main thread only otherwise.
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

#include "ScanSource.h"
#include "SourceOverlap.h"
#include "Uuid.h"

namespace dorvane {

class SettingsStore;

// What the flow needs of the app model.
class StartFlowHost {
public:
    virtual ~StartFlowHost() = default;
    virtual std::vector<SourceAuthorizationState> includedReadyOrStaleRoots() const = 0;
    // A scan runs or is being stopped: nothing may start.
    virtual bool isScanBusy() const = 0;
    // The estimate's level is very long or extreme.
    virtual bool isLongRiskScan() const = 0;
    virtual void setIncludeInScans(const Uuid& sourceID, bool included) = 0;
    virtual void startScan() = 0;
};

class StartFlowController : public QObject {
    Q_OBJECT

public:
    enum class State { idle, resolving, overlapOpen, scopeOpen };
    // Runs on a worker thread; must not touch Qt objects.
    using PathResolver = std::function<std::vector<OverlapCandidate>(const std::vector<OverlapSourceInput>&)>;

    // `host` and `settings` outlive the controller.
    StartFlowController(StartFlowHost& host, SettingsStore& settings, QObject* parent = nullptr);
    ~StartFlowController() override;

    // Tests replace the file-system resolution.
    void setPathResolver(PathResolver resolver) { resolver_ = std::move(resolver); }

    State state() const { return state_; }
    // The result of the last completed check; kept until the next one.
    const std::vector<SourceOverlapIssue>& sourceOverlapIssues() const { return issues_; }

    // The start button.
    void handleStartScanTap();

    // The overlap popover's buttons, with its "Don't warn me again" box.
    void cancelOverlap(bool doNotWarnAgain);
    void keepBoth(bool doNotWarnAgain);
    void excludeNested(bool doNotWarnAgain);
    // Closed without a button: nothing stored, nothing started.
    void overlapDismissed();

    // The scope popover's buttons.
    void cancelScope();
    void confirmScope(bool doNotAskAgain);
    void scopeDismissed();

signals:
    // Show the overlap popover over sourceOverlapIssues(), its box cleared.
    void overlapConfirmationRequested();
    // Show the scope popover, both boxes cleared.
    void scopeConfirmationRequested();
    // Close whichever popover is open.
    void confirmationClosed();
    void stateChanged(dorvane::StartFlowController::State state);

private:
    struct Mailbox;

    void applyResolved(quint64 generation, const std::vector<OverlapCandidate>& candidates);
    void continueStartScanFlow();
    void closeOverlap(bool doNotWarnAgain);
    void setState(State state);

    StartFlowHost& host_;
    SettingsStore& settings_;
    PathResolver resolver_;
    State state_ = State::idle;
    std::vector<SourceOverlapIssue> issues_;
    quint64 generation_ = 0;
    std::shared_ptr<Mailbox> mailbox_;
};

}  // namespace dorvane
