// The scan tab's two popovers on the start button and their wiring to the
// start flow: the flow asks for a popover, the popover's answers go back to
// the flow, and a popover closed from outside tells the flow so.
#include <QLayout>

#include "AppViewModel.h"
#include "GlassButton.h"
#include "Popover.h"
#include "ScanRunCard.h"
#include "ScanScopePopover.h"
#include "ScanTabView.h"
#include "SourceOverlapPopover.h"

namespace dorvane {

namespace {

// Wrapped labels make a content's height depend on its width; fixing the
// height for the fixed width lets the popover take its size from it.
void fitHeight(QWidget* content) {
    content->setMinimumHeight(0);
    content->setMaximumHeight(QWIDGETSIZE_MAX);
    const int height = content->layout()->totalHeightForWidth(content->minimumWidth());
    content->setFixedHeight(height > 0 ? height : content->sizeHint().height());
}

}  // namespace

void ScanTabView::buildPopovers() {
    overlapPopover_ = new Popover(runCard_->startButton());
    overlapPopover_->setObjectName(QStringLiteral("overlapPopover"));
    overlapContent_ = new SourceOverlapPopover;
    overlapPopover_->setContent(overlapContent_);

    scopePopover_ = new Popover(runCard_->startButton());
    scopePopover_->setObjectName(QStringLiteral("scopePopover"));
    scopeContent_ = new ScanScopePopover;
    scopePopover_->setContent(scopeContent_);
    scopePopover_->setDefaultButton(scopeContent_->startButton());
}

void ScanTabView::connectStartFlow() {
    connect(flow_, &StartFlowController::overlapConfirmationRequested, this, &ScanTabView::showOverlapPopover);
    connect(flow_, &StartFlowController::scopeConfirmationRequested, this, &ScanTabView::showScopePopover);
    connect(flow_, &StartFlowController::confirmationClosed, this, &ScanTabView::closePopovers);

    connect(overlapContent_, &SourceOverlapPopover::cancelRequested, flow_, &StartFlowController::cancelOverlap);
    connect(overlapContent_, &SourceOverlapPopover::keepBothRequested, flow_, &StartFlowController::keepBoth);
    connect(overlapContent_, &SourceOverlapPopover::excludeNestedRequested, flow_,
            &StartFlowController::excludeNested);
    connect(overlapPopover_, &Popover::closed, flow_, &StartFlowController::overlapDismissed);

    connect(scopeContent_, &ScanScopePopover::cancelRequested, flow_, &StartFlowController::cancelScope);
    connect(scopeContent_, &ScanScopePopover::startRequested, flow_, &StartFlowController::confirmScope);
    connect(scopePopover_, &Popover::closed, flow_, &StartFlowController::scopeDismissed);
}

void ScanTabView::showOverlapPopover() {
    overlapContent_->setIssues(flow_->sourceOverlapIssues());
    fitHeight(overlapContent_);
    overlapPopover_->showFor(runCard_->startButton());
}

void ScanTabView::showScopePopover() {
    scopeContent_->resetBoxes();
    scopeContent_->setScope(model_.scanTimeRiskAssessment(), model_.includedReadyOrStaleRoots(),
                            model_.scanOptions());
    fitHeight(scopeContent_);
    scopePopover_->showFor(runCard_->startButton());
}

// While the scope popover is open it follows the model: sources, options and
// the estimate as they are now; its boxes keep their state.
void ScanTabView::renderScope() {
    if (!scopePopover_->isVisible()) return;
    scopeContent_->setScope(model_.scanTimeRiskAssessment(), model_.includedReadyOrStaleRoots(),
                            model_.scanOptions());
    fitHeight(scopeContent_);
    scopePopover_->adjustSize();
}

void ScanTabView::closePopovers() {
    if (overlapPopover_->isVisible()) overlapPopover_->close();
    if (scopePopover_->isVisible()) scopePopover_->close();
}

}  // namespace dorvane
