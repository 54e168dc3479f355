/*
 * Builds and drives the scan tab. The constructor fills in default services, links a
 * StartFlowController to the model through a small adapter, then builds the card column, connects
 * model and settings signals and renders once. Each signal ORs a set of Part bits into dirty_ and
 * starts a zero-interval single-shot timer; render clears the bits and refreshes only the marked
 * parts, so several signals in one event-loop turn cost one pass. Cards are made once in build and
 * afterwards only shown, hidden or refilled; the embedded results view is the one widget made
 * later, after a completed scan.
 */
#include "ScanTabView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "AppSettings.h"
#include "AppShell.h"
#include "AppViewModel.h"
#include "GlassButton.h"
#include "GlassCard.h"
#include "ProgressCard.h"
#include "ScanOptionsPanel.h"
#include "ScanRunCard.h"
#include "ScanTabParts.h"
#include "ScanTabRules.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "TextStyles.h"
#include "ViewFactories.h"
#include "WindowIds.h"

namespace dorvane {

using namespace kit;

namespace {

constexpr int kColumnSpacing = 16;
constexpr int kColumnPadding = 20;
constexpr int kCardContentSpacing = 8;

// The start flow's view of the model.
class ModelStartFlowHost : public StartFlowHost {
public:
    // Holds only a reference, so the model must outlive this host, which the view owns through
    // host_.
    explicit ModelStartFlowHost(AppViewModel& model) : model_(model) {}
    std::vector<SourceAuthorizationState> includedReadyOrStaleRoots() const override {
        return model_.includedReadyOrStaleRoots();
    }
    // A scan that is still stopping, or a running trash job, counts as busy just like an active
    // scan.
    bool isScanBusy() const override {
        return model_.isScanning() || model_.isStoppingScan() || model_.isTrashJobRunning();
    }
    bool isLongRiskScan() const override {
        // Only the veryLong and extreme levels of the model's assessment count as long; every
        // lower level returns false.
        const ScanTimeRiskLevel level = model_.scanTimeRiskAssessment().level;
        return level == ScanTimeRiskLevel::veryLong || level == ScanTimeRiskLevel::extreme;
    }
    void setIncludeInScans(const Uuid& sourceID, bool included) override {
        model_.setIncludeInScans(sourceID, included);
    }
    void startScan() override { model_.startScan(); }

private:
    AppViewModel& model_;
};

// Fills each empty service with the program's own: the standard settings store, the real clock,
// opening the settings window in the active space, and the registered results view in embedded
// layout. Members the caller already set are kept as they are.
ScanTabServices withDefaults(ScanTabServices services) {
    if (!services.settings) services.settings = &SettingsStore::standard();
    if (!services.clock) services.clock = &Date::now;
    if (!services.openSettings)
        services.openSettings = [] { openWindowInActiveSpace(QLatin1String(windows::kSettings)); };
    if (!services.makeResultsView)
        services.makeResultsView = [](AppViewModel& model, QWidget* parent) {
            return viewFactories().results(model, ResultsLayoutMode::embedded, parent);
        };
    return services;
}

}  // namespace

ScanTabView::ScanTabView(AppViewModel& model, QWidget* parent) : ScanTabView(model, ScanTabServices{}, parent) {}

// Order matters here: services_ is defaulted before settings_ binds to *services_.settings, which
// relies on the members' declaration order in the header; the flow must exist before build
// connects the run card to it, and build must run before connectModel and connectStartFlow, which
// use the cards and popovers.
ScanTabView::ScanTabView(AppViewModel& model, ScanTabServices services, QWidget* parent)
    : QWidget(parent),
      model_(model),
      services_(withDefaults(std::move(services))),
      settings_(*services_.settings),
      host_(std::make_unique<ModelStartFlowHost>(model)) {
    setObjectName(QStringLiteral("scanTabView"));
    flow_ = new StartFlowController(*host_, settings_, this);
    if (services_.pathResolver) flow_->setPathResolver(services_.pathResolver);
    // A zero interval runs the render when control returns to the event loop, after every signal
    // of the current turn has marked its parts.
    renderTimer_ = new QTimer(this);
    renderTimer_->setSingleShot(true);
    renderTimer_->setInterval(0);
    connect(renderTimer_, &QTimer::timeout, this, &ScanTabView::render);
    build();
    connectModel();
    connectStartFlow();
    // dirty_ starts as all, so this first call renders every part.
    render();
}

ScanTabView::~ScanTabView() = default;

void ScanTabView::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("scanTabScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setFocusPolicy(Qt::NoFocus);  // the cards' controls take the focus
    outer->addWidget(scroll_);

    // Made without a parent; setWidget at the end of build reparents it into the scroll area.
    column_ = new QWidget;
    column_->setObjectName(QStringLiteral("scanTabColumn"));
    column_->setAutoFillBackground(false);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(kColumnPadding, kColumnPadding, kColumnPadding, kColumnPadding);
    columnLayout_->setSpacing(kColumnSpacing);

    runCard_ = new ScanRunCard(model_, settings_, column_);
    columnLayout_->addWidget(runCard_);
    connect(runCard_, &ScanRunCard::startTapped, flow_, &StartFlowController::handleStartScanTap);
    // Expanding or collapsing the options re-renders only the options panel, which reads
    // optionsExpanded back from the card.
    connect(runCard_, &ScanRunCard::optionsExpandedChanged, this, [this] { markDirty(options); });

    progressCard_ = new ProgressCard(column_);
    columnLayout_->addWidget(progressCard_);

    warningsCard_ = new GlassCard(QStringLiteral("Warnings"), column_);
    warningsCard_->setObjectName(QStringLiteral("warningsCard"));
    warningsCard_->contentLayout()->setSpacing(kCardContentSpacing);
    warningLines_ = new QWidget(warningsCard_);
    auto* lines = new QVBoxLayout(warningLines_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(kCardContentSpacing);
    warningsCard_->addWidget(warningLines_);
    reauthorize_ = new GlassButton(QStringLiteral("Re-authorize sources"), GlassButton::Style::control, warningsCard_);
    reauthorize_->setObjectName(QStringLiteral("reauthorizeSourcesButton"));
    warningsCard_->addWidget(reauthorize_, 0, Qt::AlignLeft);
    connect(reauthorize_, &QPushButton::clicked, this, &ScanTabView::reauthorizeFirst);
    columnLayout_->addWidget(warningsCard_);

    scopeNoteCard_ = new GlassCard(QStringLiteral("Scan scope note"), column_);
    scopeNoteCard_->setObjectName(QStringLiteral("scopeNoteCard"));
    scopeNoteCard_->contentLayout()->setSpacing(kCardContentSpacing);
    QLabel* note = makeLabel(QStringLiteral("Some locations are skipped by default for safety and speed. You may find "
                                            "more duplicates by scanning deeper."),
                             TextStyle::caption, LabelTone::secondary, scopeNoteCard_);
    note->setWordWrap(true);
    scopeNoteCard_->addWidget(note);
    auto* noteRow = new QHBoxLayout;
    noteRow->setSpacing(8);
    openSettings_ = new GlassButton(QStringLiteral("Open settings"), GlassButton::Style::control, scopeNoteCard_);
    openSettings_->setObjectName(QStringLiteral("openSettingsButton"));
    noteRow->addWidget(openSettings_, 0, Qt::AlignVCenter);
    QLabel* tip = makeLabel(QStringLiteral("Tip: disable Library / bundle / cache exclusions (including creative, "
                                           "gaming, 3D/VFX, Data/ML, and engineering/CAD caches) only if you want a "
                                           "broader, more advanced scan."),
                            TextStyle::caption2, LabelTone::secondary, scopeNoteCard_);
    tip->setWordWrap(true);
    noteRow->addWidget(tip, 1, Qt::AlignVCenter);
    scopeNoteCard_->addLayout(noteRow);
    connect(openSettings_, &QPushButton::clicked, this, [this] {
        if (services_.openSettings) services_.openSettings();
    });
    columnLayout_->addWidget(scopeNoteCard_);

    // The stretch keeps the cards at the top; the results view is later inserted just after the
    // scope note card, so it stays above this stretch.
    columnLayout_->addStretch(1);
    scroll_->setWidget(column_);
    // The popovers hang on the run card's start button, so they can only be built after the card
    // exists.
    buildPopovers();
}

void ScanTabView::connectModel() {
    // Connects one model signal to markDirty with a fixed part mask; the generic lambda accepts
    // any of the model's change signals.
    const auto on = [this](auto signal, unsigned parts) {
        connect(&model_, signal, this, [this, parts] { markDirty(parts); });
    };
    // Starting or ending a scan touches every part, and through renderRun a scan that has begun
    // closes the popovers.
    on(&AppViewModel::isScanningChanged, all);
    on(&AppViewModel::isStoppingScanChanged, progress | run);
    on(&AppViewModel::isScanPausedChanged, progress | run);
    on(&AppViewModel::isTrashJobRunningChanged, run);
    on(&AppViewModel::hasCompletedScanChanged, run | cards);
    on(&AppViewModel::progressPhaseChanged, progress);
    on(&AppViewModel::progressFractionChanged, progress);
    on(&AppViewModel::filesScannedLiveChanged, progress);
    on(&AppViewModel::enumerationStatusTextChanged, progress);
    on(&AppViewModel::scanStatsChanged, progress);
    on(&AppViewModel::duplicateGroupsChanged, progress);
    // A change of sources reaches the run count, the warnings card, the scope note and an open
    // scope popover.
    on(&AppViewModel::sourcesChanged, run | cards | scope);
    on(&AppViewModel::sourceStatesChanged, run | cards | scope);
    on(&AppViewModel::scanOptionsChanged, options | scope);
    on(&AppViewModel::sleepInterruptedScanChanged, options);
    on(&AppViewModel::sleepInterruptionStatusChanged, options);
    on(&AppViewModel::etaCalibrationSampleCountChanged, scope);

    // Settings changes are filtered by key; an unrelated key marks nothing, so no render is
    // scheduled.
    connect(&settings_, &SettingsStore::changed, this, [this](const QString& key) {
        if (key == QLatin1String(SettingsKey::showScanOptionsTip)) markDirty(options);
        if (key == QLatin1String(SettingsKey::showAddLocationHintAfterOnboardingSkip)) markDirty(run);
        // Any of the nine exclusion keys can flip the scope note's visibility, which renderCards
        // decides.
        if (DefaultExclusionSettings::isExclusionKey(key)) markDirty(cards);
    });
}

// Bits accumulate until render; the timer is not restarted while already running, so a burst of
// signals does not keep pushing the render back.
void ScanTabView::markDirty(unsigned parts) {
    dirty_ |= parts;
    if (!renderTimer_->isActive()) renderTimer_->start();
}

void ScanTabView::renderNow() {
    // Does nothing when no part is pending.
    if (dirty_) render();
}

void ScanTabView::render() {
    // Stopping the timer means that after renderNow the pending timeout does not fire a second,
    // empty pass that would emit rendered again.
    renderTimer_->stop();
    // dirty_ is cleared before the parts render, so a signal raised during rendering, such as the
    // settings write in renderRun, marks a new pass instead of being lost.
    const unsigned parts = dirty_;
    dirty_ = 0;
    if (parts & progress) renderProgress();
    if (parts & run) renderRun();
    if (parts & options) renderOptions();
    if (parts & cards) renderCards();
    if (parts & scope) renderScope();
    // A card whose rows were shown or hidden lays itself out now, before the
    // column asks for its height: the column's layout may run first and
    // would read the card's nested layouts before they were invalidated.
    // Layouts that nothing changed return at once.
    for (QWidget* card : {static_cast<QWidget*>(runCard_), static_cast<QWidget*>(progressCard_),
                          static_cast<QWidget*>(warningsCard_), static_cast<QWidget*>(scopeNoteCard_)})
        card->layout()->activate();
    emit rendered();
}

void ScanTabView::renderProgress() {
    ProgressState state;
    state.isScanning = model_.isScanning();
    state.isStoppingScan = model_.isStoppingScan();
    state.isScanPaused = model_.isScanPaused();
    state.phase = model_.progressPhase();
    state.fraction = model_.progressFraction();
    state.filesScannedLive = model_.filesScannedLive();
    // The status text is optional; when the model has none, the state keeps its default.
    if (const auto& status = model_.enumerationStatusText()) state.enumerationStatusText = QString::fromStdString(*status);
    state.stats = model_.scanStats();
    // The clock is read once per render, so time-based texts on the card change only when
    // something marks progress dirty.
    progressCard_->render(state, model_.duplicateGroups(), services_.clock());
}

void ScanTabView::renderRun() {
    const qsizetype included = static_cast<qsizetype>(model_.includedReadyOrStaleRoots().size());
    // The hint goes for good once a location can be scanned.
    if (lastIncludedCount_ >= 0 && included != lastIncludedCount_ && included >= 1)
        settings_.setBool(QLatin1String(SettingsKey::showAddLocationHintAfterOnboardingSkip), false);
    // lastIncludedCount_ starts at -1, so the first render never clears the hint. Example: a count
    // going 0 to 1 or 1 to 2 clears it, while 3 to 0 does not, and a first render with 1 leaves it
    // as it is.
    lastIncludedCount_ = included;

    ScanRunCard::State state;
    state.isScanning = model_.isScanning();
    state.isStoppingScan = model_.isStoppingScan();
    state.isScanPaused = model_.isScanPaused();
    state.hasCompletedScan = model_.hasCompletedScan();
    state.includedSourceCount = included;
    state.hintEnabled = AppSettings::boolSetting(settings_, SettingsKey::showAddLocationHintAfterOnboardingSkip);
    // A running trash job does not stop the card rendering; it only hands the card the reason for
    // a blocked start.
    if (model_.isTrashJobRunning()) state.startBlockedReason = QString::fromLatin1(AppViewModel::kTrashJobBusyReason);
    runCard_->render(state);
    // A scan that has begun closes any open start-flow popover.
    if (state.isScanning) closePopovers();
}

void ScanTabView::renderOptions() {
    ScanOptionsPanel::State state;
    state.expanded = runCard_->optionsExpanded();
    state.showTip = AppSettings::boolSetting(settings_, SettingsKey::showScanOptionsTip);
    state.options = model_.scanOptions();
    state.interruptionStatus = model_.sleepInterruptionStatus();
    // Resuming an interrupted scan is offered only while no scan runs.
    state.canResumeInterrupted = model_.sleepInterruptedScan() && !model_.isScanning();
    runCard_->options()->render(state);
}

void ScanTabView::renderCards() {
    QStringList warnings;
    for (const auto& line : model_.sourceWarnings()) warnings.append(QString::fromStdString(line));
    setWarnings(warnings);

    const bool completed = model_.hasCompletedScan();
    // The scope note shows only after a completed scan and while some default exclusion is active;
    // the settings are read fresh on each render.
    scopeNoteCard_->setVisible(completed &&
                               hasActiveDefaultExclusions(DefaultExclusionSettings::read(settings_)));
    // The results view is made at most once, on the first cards render after a completed scan; if
    // the factory returns null, later renders try again.
    if (completed && !resultsView_ && services_.makeResultsView) {
        resultsView_ = services_.makeResultsView(model_, column_);
        if (resultsView_) {
            resultsView_->setObjectName(QStringLiteral("embeddedResults"));
            columnLayout_->insertWidget(columnLayout_->indexOf(scopeNoteCard_) + 1, resultsView_);
        }
    }
    // Once made, the view is hidden rather than deleted when hasCompletedScan turns false.
    if (resultsView_) resultsView_->setVisible(completed);
}

void ScanTabView::setWarnings(const QStringList& warnings) {
    // Visibility is set before the equality check, so an unchanged list still shows or hides the
    // card correctly.
    warningsCard_->setVisible(!warnings.isEmpty());
    if (warnings == warnings_) return;
    warnings_ = warnings;
    auto* lines = static_cast<QVBoxLayout*>(warningLines_->layout());
    // Old lines are deleted together with their layout items; lines are rebuilt only when the
    // texts change, so the labels stay put between renders.
    while (QLayoutItem* item = lines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& text : warnings) {
        auto* line = new QLabel(text, warningLines_);
        // Plain text, so a source warning is never read as rich-text markup.
        line->setTextFormat(Qt::PlainText);
        setTextStyle(line, TextStyle::caption);
        line->setObjectName(QStringLiteral("warningLine"));
        line->setWordWrap(true);
        setLabelTone(line, LabelTone::warning);
        lines->addWidget(line);
    }
}

// isVisibleTo(this) looks only at the card relative to the tab, so the texts are returned even
// while the tab itself is hidden, and a hidden card yields an empty list.
QStringList ScanTabView::warningTexts() const { return warningsCard_->isVisibleTo(this) ? warnings_ : QStringList(); }

void ScanTabView::reauthorizeFirst() {
    // One click re-authorizes only the first non-ready source; when every source is ready the
    // button just refreshes the source list.
    if (const auto id = sourceToReauthorize(model_.authorizedStatesSorted()))
        model_.reauthorize(*id);
    else
        model_.refreshSources();
}

}  // namespace dorvane
