/*
 * Main window once onboarding is done: a sources sidebar beside a detail pane that has a step
 * strip above a stack of tabs, all kept in step with the AppViewModel through signal connections.
 * Tab views are built on first selection and kept in the stack. Each id the sidebar returns when
 * its states are set gets a size request to a FolderSizeLoader, whose results go back to the
 * sidebar. An event filter on the top-level window tracks a scene phase, reloads sizes on some
 * phase changes and stops measuring when the window closes. The wake-resume and cloud-files
 * prompts follow the model's flags.
 */
#include "MainAppView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "AppNotifications.h"
#include "AppViewModel.h"
#include "OpenLogsPlaceholder.h"
#include "PromptPresenter.h"
#include "SourcesSidebar.h"
#include "SourcesSidebarRules.h"
#include "ViewFactories.h"

namespace dorvane {

namespace {

constexpr int kStripMarginTop = 12;
constexpr int kStripMarginBottom = 4;
constexpr int kInitialSidebarWidth = 320;
constexpr int kInitialDetailWidth = 760;

// Shared by every MainAppView through a function-local static; while it is empty, the scan tab
// becomes a placeholder.
MainAppView::ViewFactory& scanTabFactory() {
    static MainAppView::ViewFactory factory;
    return factory;
}

}  // namespace

void MainAppView::setScanTabFactory(ViewFactory factory) { scanTabFactory() = std::move(factory); }

MainAppView::MainAppView(AppViewModel& model, WindowOpener openWindow, QWidget* parent,
                         FolderSizeLoader::Measure measure)
    : QMainWindow(parent), model_(model), openWindow_(std::move(openWindow)) {
    setObjectName(QStringLiteral("mainAppView"));
    // A main window always makes itself a window; inside the root view it is
    // the content of the shell's window instead.
    if (parent) setWindowFlags(Qt::Widget);
    setWindowTitle(QString());
    // The toolbar is fixed; no menu to hide it.
    setContextMenuPolicy(Qt::PreventContextMenu);

    sizeLoader_ = new FolderSizeLoader(this, std::move(measure));
    // Stops the loader when the application quits, even if this view is never destroyed.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, sizeLoader_, &FolderSizeLoader::stop);

    sidebar_ = new SourcesSidebar;
    splitter_ = new QSplitter(Qt::Horizontal);
    splitter_->setObjectName(QStringLiteral("mainSplitter"));
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(buildDetail());
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({kInitialSidebarWidth, kInitialDetailWidth});
    setCentralWidget(splitter_);

    // The five callbacks are passed by position: resume, dismiss wake prompt, then download, skip
    // and cancel for the cloud-files prompt.
    prompts_ = new PromptPresenter(
        this, {[this] { model_.resumeInterruptedScan(); }, [this] { model_.dismissWakeResumePrompt(); },
               [this] { model_.resolveCloudFilesPrompt(CloudFilesPromptAction::download); },
               [this] { model_.resolveCloudFilesPrompt(CloudFilesPromptAction::skip); },
               [this] { model_.resolveCloudFilesPrompt(CloudFilesPromptAction::cancel); }});

    // prompts_ must exist before connectSidebar, which connects the sidebar's path alerts to it.
    buildToolbar();
    connectSidebar();
    connectModel();
    AppNotifications& notifications = AppNotifications::instance();
    connect(&notifications, &AppNotifications::showScanRequested, this, &MainAppView::showScanRequested);
    connect(&notifications, &AppNotifications::showReviewRequested, this, &MainAppView::showReviewRequested);
    connect(&notifications, &AppNotifications::showLogsRequested, this, &MainAppView::showLogsRequested);
    // The first sync of sources, tab and strip, which later happens only on model signals.
    showSources();
    updateTabView();
    updateStepStrip();
}

MainAppView::~MainAppView() { stopSizeLoading(); }

std::optional<AppStep> MainAppView::nextSuggestedStep() const {
    return dorvane::nextSuggestedStep(model_.selectedTab(), model_.hasCompletedScan(), model_.isScanning(),
                                      !model_.duplicateGroups().empty());
}

QWidget* MainAppView::selectedTabView() const { return tabs_->currentWidget(); }

QWidget* MainAppView::buildDetail() {
    auto* detail = new QWidget;
    detail->setObjectName(QStringLiteral("detailView"));
    // The filter catches the detail pane's own Show event, which eventFilter turns into
    // detailAppeared.
    detail->installEventFilter(this);

    stepStrip_ = new StepStripView;
    stepStrip_->setObjectName(QStringLiteral("stepStrip"));
    stepStrip_->setStepEnabledFunction(
        [this](AppStep step) { return step == AppStep::scan || model_.hasCompletedScan(); });
    stepStrip_->setStepTapHandler([this](AppStep step) {
        if (step == AppStep::scan) {
            selectTab(MainTab::scan);
        } else {
            selectTab(MainTab::review);
            requestReviewFocus();
        }
    });

    tabs_ = new QStackedWidget;
    tabs_->setObjectName(QStringLiteral("tabContent"));

    auto* layout = new QVBoxLayout(detail);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* strip = new QVBoxLayout;
    strip->setContentsMargins(0, kStripMarginTop, 0, kStripMarginBottom);
    strip->addWidget(stepStrip_);
    layout->addLayout(strip);
    // Stretch 1 gives the tabs all spare height, while the strip keeps its natural size.
    layout->addWidget(tabs_, 1);
    return detail;
}

void MainAppView::connectSidebar() {
    connect(sidebar_, &SourcesSidebar::addSourceRequested, this, [this] { model_.addSource(); });
    connect(sidebar_, &SourcesSidebar::includeInScansRequested, this,
            [this](const Uuid& id, bool included) { model_.setIncludeInScans(id, included); });
    connect(sidebar_, &SourcesSidebar::reauthorizeRequested, this, [this](const Uuid& id) { model_.reauthorize(id); });
    connect(sidebar_, &SourcesSidebar::revealRequested, this, [this](const Uuid& id) { model_.revealSource(id); });
    connect(sidebar_, &SourcesSidebar::removeRequested, this, [this](const Uuid& id) { model_.removeSource(id); });
    connect(sidebar_, &SourcesSidebar::pathAlertRequested, prompts_, &PromptPresenter::showPathAlert);
    // Measured sizes go straight to the sidebar; measurements that produce no size never signal.
    connect(sizeLoader_, &FolderSizeLoader::sizeLoaded, sidebar_, &SourcesSidebar::setSourceSize);
}

void MainAppView::connectModel() {
    connect(&model_, &AppViewModel::sourcesChanged, this, &MainAppView::showSources);
    connect(&model_, &AppViewModel::sourceStatesChanged, this, &MainAppView::showSources);
    connect(&model_, &AppViewModel::selectedTabChanged, this, [this] {
        updateTabView();
        updateStepStrip();
        // Any switch to the review tab, including one the model makes, asks for review focus.
        if (model_.selectedTab() == MainTab::review) requestReviewFocus();
    });
    connect(&model_, &AppViewModel::hasCompletedScanChanged, this, [this] {
        updateStepStrip();
        completionChanged(model_.hasCompletedScan());
    });
    connect(&model_, &AppViewModel::isScanningChanged, this, &MainAppView::updateStepStrip);
    connect(&model_, &AppViewModel::duplicateGroupsChanged, this, &MainAppView::updateStepStrip);

    connect(&model_, &AppViewModel::showWakeResumePromptChanged, this, &MainAppView::syncWakePrompt);
    connect(&model_, &AppViewModel::showCloudFilesPromptChanged, this, &MainAppView::syncCloudPrompt);
    // The count and the sample paths each re-sync the whole prompt, so whichever arrives last
    // leaves it current.
    connect(&model_, &AppViewModel::cloudFilesPromptFileCountChanged, this, &MainAppView::syncCloudPrompt);
    connect(&model_, &AppViewModel::cloudFilesPromptSamplePathsChanged, this, &MainAppView::syncCloudPrompt);
}

void MainAppView::syncWakePrompt() { prompts_->setWakeResumePromptShown(model_.showWakeResumePrompt()); }

void MainAppView::syncCloudPrompt() {
    QStringList samples;
    for (const auto& path : model_.cloudFilesPromptSamplePaths()) samples << displayText(path);
    prompts_->setCloudFilesPromptShown(model_.showCloudFilesPrompt(), model_.cloudFilesPromptFileCount(), samples);
}

void MainAppView::selectTab(MainTab tab) { model_.setSelectedTab(tab); }

// A new id on each call, so that repeated requests are still distinct changes of the token.
void MainAppView::requestReviewFocus() { model_.setReviewTabFocusToken(Uuid::generate()); }

void MainAppView::pulse() {
    // Each pulse sets a value the strip has not seen before.
    ++stepPulseToken_;
    stepStrip_->setPulseToken(stepPulseToken_);
}

void MainAppView::showScanRequested() { selectTab(MainTab::scan); }

void MainAppView::showReviewRequested() {
    // Requests for review are ignored until a scan has completed.
    if (!model_.hasCompletedScan()) return;
    selectTab(MainTab::review);
    requestReviewFocus();
}

void MainAppView::showLogsRequested() {
    if (openWindow_) openWindow_(QStringLiteral("app-logs"));
}

void MainAppView::updateTabView() {
    QWidget* view = nullptr;
    switch (model_.selectedTab()) {
    case MainTab::scan:
    // The results tab shares the scan tab's view.
    case MainTab::results:
        if (!scanTab_) {
            const auto& factory = scanTabFactory();
            scanTab_ = factory ? factory(model_, tabs_)
                               : makePlaceholderView(QStringLiteral("Scan & choose"), false, tabs_);
            tabs_->addWidget(scanTab_);
        }
        view = scanTab_;
        break;
    case MainTab::review:
        if (!reviewTab_) {
            reviewTab_ = viewFactories().finalReview(model_, tabs_);
            tabs_->addWidget(reviewTab_);
        }
        view = reviewTab_;
        break;
    case MainTab::coverage:
        if (!logsPlaceholder_) {
            // The coverage tab shows a placeholder whose action opens the logs window.
            logsPlaceholder_ = new OpenLogsPlaceholder([this] { showLogsRequested(); });
            tabs_->addWidget(logsPlaceholder_);
        }
        view = logsPlaceholder_;
        break;
    }
    tabs_->setCurrentWidget(view);
}

void MainAppView::updateStepStrip() {
    const auto suggested = nextSuggestedStep();
    stepStrip_->setCurrentStep(currentStep(model_.selectedTab()));
    stepStrip_->setSuggestedStep(suggested);
    // The same suggested step is both marked and pulsed.
    stepStrip_->setPulseStep(suggested);
    stepStrip_->refresh();
}

void MainAppView::completionChanged(bool completed) {
    if (!completed) return;
    // A finishing scan publishes its groups and flags one after another;
    // judge once it is done, as one change.
    QTimer::singleShot(0, this, [this] {
        if (pulsesOnCompletion(model_.hasCompletedScan(), model_.selectedTab(), nextSuggestedStep())) pulse();
    });
}

void MainAppView::showSources() {
    // Each id that setStates hands back gets a size request; the loader refuses a source it is
    // still measuring.
    for (const Uuid& id : sidebar_->setStates(model_.authorizedStatesSorted())) requestSize(id);
}

void MainAppView::requestSize(const Uuid& sourceID) {
    // Looks the source up in the sidebar's current states; an id not listed there requests
    // nothing.
    for (const auto& state : sidebar_->states()) {
        if (state.source.id != sourceID) continue;
        sizeLoader_->request(sourceID, state.url, state.source.kind == ScanSourceKind::volume);
        return;
    }
}

void MainAppView::reloadAllSizes() {
    for (const auto& state : sidebar_->states()) requestSize(state.source.id);
}

void MainAppView::detailAppeared() {
    // When the detail pane appears on the results tab, the view goes back to the scan tab, which
    // shows the same view.
    if (model_.selectedTab() == MainTab::results) selectTab(MainTab::scan);
}

void MainAppView::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // window() may change after reparenting, so the watch is checked again on each show.
    watchWindow();
    // A question raised before the window was on screen.
    syncWakePrompt();
    syncCloudPrompt();
}

void MainAppView::changeEvent(QEvent* event) {
    // Toolbar icons are rebuilt when the palette changes, for example a switch between light and
    // dark.
    if (event->type() == QEvent::PaletteChange) updateToolbarIcons();
    QMainWindow::changeEvent(event);
}

void MainAppView::watchWindow() {
    QWidget* top = window();
    // Nothing to do for the same window; otherwise the filter moves from the old window to the new
    // one and the phase is read again.
    if (watchedWindow_ == top) return;
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = top;
    top->installEventFilter(this);
    updateScenePhase();
}

bool MainAppView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::ActivationChange:
        case QEvent::Show:
        case QEvent::Hide:
            // Qt updates the window's state after it delivers some of these.
            QTimer::singleShot(0, this, &MainAppView::updateScenePhase);
            break;
        case QEvent::Close:
            // Closed for good unless a handler refused: then it stays visible.
            QTimer::singleShot(0, this, [this] {
                // Runs after the close has been handled, so a window still visible means the close
                // was refused and sizes keep loading.
                if (!watchedWindow_ || !watchedWindow_->isVisible()) stopSizeLoading();
            });
            break;
        default:
            break;
        }
    } else if (event->type() == QEvent::Show && !event->spontaneous() && watched == tabs_->parentWidget()) {
        detailAppeared();
    }
    // Events are never swallowed; every event goes on to the base class.
    return QMainWindow::eventFilter(watched, event);
}

void MainAppView::updateScenePhase() {
    if (!watchedWindow_) return;
    const ScenePhase next =
        scenePhaseOf(watchedWindow_->isMinimized(), watchedWindow_->isVisible(), watchedWindow_->isActiveWindow());
    if (next == scenePhase_) return;
    // Whether sizes reload depends on both the old and the new phase, so the helper runs before
    // scenePhase_ is overwritten.
    if (reloadsSizesOnPhaseChange(scenePhase_, next)) reloadAllSizes();
    scenePhase_ = next;
}

void MainAppView::stopSizeLoading() {
    // Once stopped, the loader starts nothing new and drops late results.
    if (sizeLoader_) sizeLoader_->stop();
}

}  // namespace dorvane
