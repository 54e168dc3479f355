/*
 * Assembles the results tab: a source card, a chart card and a fixed-height groups card holding
 * the group, file and preview columns. In the full layout these sit inside a scroll area; when
 * embedded they go straight into the outer layout. Child and model signals are routed to the
 * view's handlers. Search refreshes go through a single-shot debounce timer and preview decodes
 * through a second delay timer. Non-spontaneous show and hide events drive appear() and
 * disappear(): entering resynchronises lists and selection, and leaving cancels the pending
 * preview, the search refresh and the quick-look access.
 */
#include "ResultsTabView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "AppNotifications.h"
#include "AppViewModel.h"
#include "ChartCard.h"
#include "DeleteAllGroupDialog.h"
#include "FilesColumn.h"
#include "GlassCard.h"
#include "GroupColumn.h"
#include "InlinePreviewDecoder.h"
#include "KitColors.h"
#include "PreviewColumn.h"
#include "PreviewImageCache.h"
#include "ResultsColors.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "SourceReclaimCard.h"

namespace dorvane {

namespace {

// The gap between stacked cards, used in both layouts.
constexpr int kCardSpacing = 12;
constexpr int kPageMargin = 12;      // full layout only
// The refresh timer fires this long after its last start and then recomputes the filtered groups.
constexpr int kSearchDebounceMs = 120;

// A one-pixel line between two columns, in the separator colour.
class VerticalDivider : public QWidget {
public:
    explicit VerticalDivider(QWidget* parent) : QWidget(parent) { setFixedWidth(1); }

protected:
    // Reads the palette on every paint, so the line follows palette changes.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), separatorColor(palette()));
    }
};

QWidget* verticalDivider(QWidget* parent) { return new VerticalDivider(parent); }

}  // namespace

// Example: a 900-pixel container gives 0.52 × 900 = 468. A 500-pixel one gives 260, which is
// raised to 360, and a 1400-pixel one gives 728, which is capped at 620.
int ResultsTabView::groupCardHeight(LayoutMode mode, std::optional<double> containerHeight) {
    if (!containerHeight) return mode == LayoutMode::embedded ? 420 : 480;
    return static_cast<int>(std::min(620.0, std::max(360.0, 0.52 * *containerHeight)));
}

ResultsTabView::ResultsTabView(AppViewModel& model, LayoutMode mode, QWidget* parent, ResultsViewServices services)
    : QWidget(parent),
      model_(model),
      mode_(mode),
      settings_(services.settings ? services.settings : &SettingsStore::standard()),
      services_(std::move(services)) {
    setObjectName(QStringLiteral("resultsTabView"));
    // A decoder passed in by the caller is kept; otherwise the file decoder is made here.
    if (!services_.previewDecoder) services_.previewDecoder = makeFilePreviewDecoder();
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setSingleShot(true);
    refreshTimer_->setInterval(kSearchDebounceMs);
    connect(refreshTimer_, &QTimer::timeout, this, &ResultsTabView::recomputeFilteredGroups);
    previewTimer_ = new QTimer(this);
    previewTimer_->setSingleShot(true);
    // A decode starts only when this single-shot timer times out.
    previewTimer_->setInterval(kInlinePreviewDelayMs);
    connect(previewTimer_, &QTimer::timeout, this, &ResultsTabView::startInlinePreviewDecode);
    // The menu command and the Space key; acted on only while shown.
    connect(&AppNotifications::instance(), &AppNotifications::quickLookRequested, this,
            &ResultsTabView::quickLookRequested);

    allowDeleteAll_ = settings_->boolValue(QLatin1String(SettingsKey::allowDeleteAllCopiesInGroup), false);
    // Only the delete-all setting matters here; a change to it updates the cached flag and the
    // files column at once.
    connect(settings_, &SettingsStore::changed, this, [this](const QString& key) {
        if (key != QLatin1String(SettingsKey::allowDeleteAllCopiesInGroup)) return;
        allowDeleteAll_ = settings_->boolValue(key, false);
        updateFilesColumn();
    });

    // The layout comes first because the later steps use the columns. The index is built from the
    // current groups before the model's signals are connected.
    buildLayout();
    rebuildSourceNames();
    index_ = ResultsGroupIndex(model_.duplicateGroups());
    connectModel();
    // Reflects a trash-result application that is already under way when the view is built.
    groupColumn_->setUpdating(model_.isApplyingTrashResults());
    updateFilesColumn();
    updateGroupCardHeight();
}

ResultsTabView::~ResultsTabView() {
    // disappear() runs only while the view is still shown; the two calls after it always run.
    if (shown_) disappear();
    releaseQuickLookAccess();  // held since a selection while hidden
    cancelInlinePreview();     // a decode still running finds no one to report to
}

void ResultsTabView::buildLayout() {
    // The outer layout has no margins or spacing; the page margin applies only inside the scroll
    // area.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    QWidget* cardsHost = this;
    QVBoxLayout* cards = nullptr;
    // In the full layout the cards scroll vertically within a margin. In the embedded layout they
    // go straight into the outer layout, with no margin and no scroll area.
    if (mode_ == LayoutMode::full) {
        scroll_ = new QScrollArea(this);
        scroll_->setObjectName(QStringLiteral("resultsScroll"));
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setFocusPolicy(Qt::NoFocus);  // the cards' controls take the focus
        cardsHost = new QWidget(scroll_);
        cardsHost->setObjectName(QStringLiteral("resultsCards"));
        cards = new QVBoxLayout(cardsHost);
        cards->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
        scroll_->setWidget(cardsHost);
        outer->addWidget(scroll_);
    } else {
        cards = outer;
    }
    cards->setSpacing(kCardSpacing);

    sourceCard_ = new SourceReclaimCard(cardsHost);
    // Created hidden.
    sourceCard_->hide();
    cards->addWidget(sourceCard_);
    chartCard_ = new ChartCard(cardsHost);
    cards->addWidget(chartCard_);
    cards->addWidget(buildGroupsCard());
    // Spare height stays below the cards in both layouts; no card is
    // stretched to take it.
    cards->addStretch(1);

    // Clicking a source toggles the filter; the source card's clear button and the group column's
    // clear button both remove it.
    connect(sourceCard_, &SourceReclaimCard::sourceClicked, this, &ResultsTabView::toggleSourceFilter);
    connect(sourceCard_, &SourceReclaimCard::clearFilterClicked, this, [this] { setSourceFilter(std::nullopt); });
    connect(chartCard_, &ChartCard::visualizationChosen, this, &ResultsTabView::setChartVisualization);
    connect(chartCard_, &ChartCard::groupClicked, this, &ResultsTabView::selectGroupAt);
}

QWidget* ResultsTabView::buildGroupsCard() {
    // The card's height comes from updateGroupCardHeight(), and its column row shows no vertical
    // scroll bar.
    groupsCard_ = new GlassCard(QStringLiteral("Duplicate groups and files"), this);
    groupsCard_->setObjectName(QStringLiteral("groupsCard"));
    auto* columnsScroll = new QScrollArea(groupsCard_);
    columnsScroll->setObjectName(QStringLiteral("groupsCardScroll"));
    columnsScroll->setFrameShape(QFrame::NoFrame);
    columnsScroll->setWidgetResizable(true);
    columnsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    columnsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    columnsScroll->viewport()->setAutoFillBackground(false);
    columnsScroll->setFocusPolicy(Qt::NoFocus);
    auto* row = new QWidget(columnsScroll);
    row->setAutoFillBackground(false);
    // Below this width the columns scroll sideways instead of shrinking; the three column minimums
    // plus two dividers add up to 942.
    row->setMinimumWidth(980);
    auto* columns = new QHBoxLayout(row);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    groupColumn_ = new GroupColumn(row);
    groupColumn_->setMinimumWidth(320);
    groupColumn_->setMaximumWidth(420);
    filesColumn_ = new FilesColumn(row);
    filesColumn_->setMinimumWidth(340);
    filesColumn_->setMaximumWidth(520);
    previewColumn_ = new PreviewColumn(row);
    previewColumn_->setMinimumWidth(280);
    previewColumn_->setMaximumWidth(460);
    // Extra width is shared in the proportion of the columns' ideal widths.
    columns->addWidget(groupColumn_, 380);
    columns->addWidget(verticalDivider(row));
    columns->addWidget(filesColumn_, 430);
    columns->addWidget(verticalDivider(row));
    columns->addWidget(previewColumn_, 360);
    columnsScroll->setWidget(row);
    row->setAutoFillBackground(false);  // setWidget() turned it on; the card shows through
    groupsCard_->addWidget(columnsScroll, 1);

    connect(groupColumn_, &GroupColumn::sortModeChosen, this, &ResultsTabView::setSortMode);
    connect(groupColumn_, &GroupColumn::searchToggled, this, &ResultsTabView::toggleSearch);
    connect(groupColumn_, &GroupColumn::searchTextEdited, this, &ResultsTabView::setSearchText);
    connect(groupColumn_, &GroupColumn::clearSearchClicked, this, [this] { setSearchText(QString()); });
    connect(groupColumn_, &GroupColumn::clearFilterClicked, this, [this] { setSourceFilter(std::nullopt); });
    connect(groupColumn_, &GroupColumn::groupClicked, this, &ResultsTabView::selectGroupAt);
    // Return on a group goes on to its files.
    connect(groupColumn_->list(), &QAbstractItemView::activated, this, [this] {
        // Only while the files list is showing, so the focus never moves to a hidden widget.
        if (filesColumn_->list()->isVisible()) filesColumn_->list()->setFocus(Qt::TabFocusReason);
    });

    connect(filesColumn_, &FilesColumn::fileClicked, this, [this](const Uuid& id) { setSelectedFileID(id); });
    connect(filesColumn_, &FilesColumn::revealClicked, this, &ResultsTabView::revealFile);
    connect(filesColumn_, &FilesColumn::quickLookClicked, this, &ResultsTabView::quickLookFile);
    connect(filesColumn_, &FilesColumn::keepTooClicked, this, [this](const Uuid& file) {
        // Nothing happens without a selected group.
        if (const DuplicateGroup* group = model_.selectedGroup()) model_.keepFileToo(group->id(), file);
    });
    connect(filesColumn_, &FilesColumn::markForDeleteClicked, this, [this](const Uuid& file) {
        const DuplicateGroup* group = model_.selectedGroup();
        if (!group) return;
        const std::string gid = group->id();
        // Only a multi-keep group keeps two or more files; elsewhere nothing.
        if (model_.manualMultiKeepGroupIDs().count(gid)) model_.setFileKeptInManualMultiKeep(gid, file, false);
    });
    connect(filesColumn_, &FilesColumn::keepOnePerSourceChosen, this, [this] {
        if (const DuplicateGroup* group = model_.selectedGroup()) model_.keepOneFilePerSource(group->id());
    });
    connect(filesColumn_, &FilesColumn::keepAllInSourceChosen, this, [this] {
        const DuplicateGroup* group = model_.selectedGroup();
        // Needs both a selected group and an active source filter; otherwise the choice does
        // nothing.
        if (group && sourceFilter_) model_.keepAllFilesInSource(group->id(), *sourceFilter_, true);
    });
    connect(filesColumn_, &FilesColumn::deleteAllChosen, this, &ResultsTabView::openDeleteAllPrompt);
    connect(filesColumn_, &FilesColumn::resetOverridesChosen, this, [this] { model_.clearManualOverrides(); });
    return groupsCard_;
}

void ResultsTabView::connectModel() {
    connect(&model_, &AppViewModel::duplicateGroupsChanged, this, &ResultsTabView::groupsChanged);
    connect(&model_, &AppViewModel::isScanningChanged, this, [this] {
        if (model_.isScanning()) scanStarted();
    });
    connect(&model_, &AppViewModel::selectedGroupIDChanged, this, &ResultsTabView::selectedGroupDidChange);
    // Any of these signals refreshes only the files column.
    for (auto signal : {&AppViewModel::dryRunSummaryChanged, &AppViewModel::manualOverrideGroupIDsChanged,
                        &AppViewModel::manualMultiKeepGroupIDsChanged, &AppViewModel::manualDeleteAllGroupIDsChanged,
                        &AppViewModel::manualKeepFileIDsByGroupChanged, &AppViewModel::isTrashJobRunningChanged})
        connect(&model_, signal, this, &ResultsTabView::updateFilesColumn);
    for (auto signal : {&AppViewModel::sourcesChanged, &AppViewModel::sourceStatesChanged}) {
        connect(&model_, signal, this, [this] {
            rebuildSourceNames();
            // Names are refreshed in place; the rows' byte and file counts stay as they are.
            for (auto& row : sourceRows_) row.name = names_.name(row.id);
            updateSourceCard();
            // Repaints the group list's visible rows without touching its model.
            groupColumn_->list()->viewport()->update();
            updateFilesColumn();
        });
    }
    connect(&model_, &AppViewModel::isApplyingTrashResultsChanged, this,
            [this] { groupColumn_->setUpdating(model_.isApplyingTrashResults()); });
}

// ---- Lifecycle ------------------------------------------------------------

void ResultsTabView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as minimising. Only the view's own
    // visibility changes decide when appear() runs, and the shown_ guard keeps it from running
    // twice in a row.
    if (!event->spontaneous() && !shown_) appear();
}

void ResultsTabView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous() && shown_) disappear();
}

void ResultsTabView::appear() {
    shown_ = true;
    refreshDerivedCollections();
    syncSelectedFileWithCurrentGroup();
    selectedGroupDidChange();
    // Leaving cancelled a preview still loading: the same file loads again.
    const FileRecord* file = currentSelectedFile();
    // Reloads only when a file is selected, the preview still shows the placeholder and no load is
    // pending; access to the file's source is requested first.
    if (file && inlinePreviewIsPlaceholder_ && !isInlinePreviewPending()) {
        ensureAccess(file->sourceID);
        loadInlinePreview(*file);
    }
}

void ResultsTabView::disappear() {
    shown_ = false;
    cancelInlinePreview();
    // A pending debounced refresh is dropped, not run.
    refreshTimer_->stop();
    releaseQuickLookAccess();
}

void ResultsTabView::scanStarted() {
    // The cache is shared by the whole process, so a new scan empties it for every view.
    PreviewImageCache::shared().clear();
    clearInlinePreview();
    setSelectedFileID(std::nullopt);
}

void ResultsTabView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateGroupCardHeight();
}

void ResultsTabView::updateGroupCardHeight() {
    // Only the full layout passes its own height in; the embedded layout always gets the fixed
    // 420.
    const std::optional<double> container = mode_ == LayoutMode::full ? std::optional<double>(height()) : std::nullopt;
    groupsCard_->setFixedHeight(groupCardHeight(mode_, container));
}

}  // namespace dorvane
