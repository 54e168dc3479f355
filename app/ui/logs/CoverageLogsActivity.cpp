// Card 2 of the Logs window: the activity log ("Previous scan information"),
// collapsed at first. Expanded: the full-paths toggle, selection buttons,
// the Export and Delete menus and one painted row per stored run.
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "ActivityLogModel.h"
#include "AppViewModel.h"
#include "CoverageLogsTabView.h"
#include "DisclosureRowButton.h"
#include "FittedItemView.h"
#include "GlassButton.h"
#include "GlassCard.h"
#include "LogsWidgets.h"

namespace dorvane {

namespace {
// Gaps in pixels: kBodySpacing separates the stacked parts of the body and of its content, and
// kBodyTop separates the header from the body.
constexpr int kBodySpacing = 10;
constexpr int kBodyTop = 10;
}  // namespace

// Builds the activity card collapsed. The header row stays visible, and the body under it holds an
// empty-state label and a content widget; activityLogsChanged later shows exactly one of those
// two.
void CoverageLogsTabView::buildActivityCard(QVBoxLayout* column) {
    auto* card = new GlassCard(this);
    card->setObjectName(QStringLiteral("activityCard"));
    // Spacing is zero so the header and body meet directly; the only gap between them is the
    // body's kBodyTop top margin.
    card->contentLayout()->setSpacing(0);

    activityHeader_ = new DisclosureRowButton(DisclosureRowButton::Kind::sectionHeader,
                                           QStringLiteral("Previous scan information"), card);
    activityHeader_->setObjectName(QStringLiteral("activityHeader"));
    connect(activityHeader_, &QAbstractButton::toggled, this, &CoverageLogsTabView::setShowActivityLog);
    card->addWidget(activityHeader_);

    activityBody_ = new QWidget(card);
    activityBody_->setObjectName(QStringLiteral("activityBody"));
    auto* body = new QVBoxLayout(activityBody_);
    body->setContentsMargins(0, kBodyTop, 0, 0);
    body->setSpacing(kBodySpacing);

    activityEmpty_ = kit::makeLabel(QStringLiteral("No scans yet."), kit::TextStyle::body, kit::LabelTone::secondary,
                                    activityBody_);
    activityEmpty_->setObjectName(QStringLiteral("activityEmptyLabel"));
    body->addWidget(activityEmpty_);

    activityContent_ = new QWidget(activityBody_);
    activityContent_->setObjectName(QStringLiteral("activityContent"));
    auto* content = new QVBoxLayout(activityContent_);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(kBodySpacing);

    fullPathsToggle_ = new QCheckBox(QStringLiteral("Include full source paths in export"), activityContent_);
    fullPathsToggle_->setObjectName(QStringLiteral("includeFullPathsToggle"));
    kit::setTextStyle(fullPathsToggle_, kit::TextStyle::caption);
    content->addWidget(fullPathsToggle_);

    // The two Selected actions are kept in members so refreshActivityControls can enable them by
    // selection count. The All actions are not kept, so nothing in this file disables them.
    auto* exportMenu = new QMenu;
    exportMenu->setObjectName(QStringLiteral("activityExportMenu"));
    activitySelectedCSV_ = exportMenu->addAction(QStringLiteral("Selected as CSV"), this,
                                                 [this] { exportSelectedLogs(LogExporter::Format::csv); });
    activitySelectedJSON_ = exportMenu->addAction(QStringLiteral("Selected as JSON"), this,
                                                  [this] { exportSelectedLogs(LogExporter::Format::json); });
    exportMenu->addSeparator();
    exportMenu->addAction(QStringLiteral("All as CSV"), this, [this] { exportAllLogs(LogExporter::Format::csv); })
        ->setObjectName(QStringLiteral("activityAllCSV"));
    exportMenu->addAction(QStringLiteral("All as JSON"), this, [this] { exportAllLogs(LogExporter::Format::json); })
        ->setObjectName(QStringLiteral("activityAllJSON"));
    activitySelectedCSV_->setObjectName(QStringLiteral("activitySelectedCSV"));
    activitySelectedJSON_->setObjectName(QStringLiteral("activitySelectedJSON"));

    // Delete selected is kept so it can be enabled like the export actions. Both entries lead to a
    // confirmation instead of deleting at once.
    auto* deleteMenu = new QMenu;
    deleteMenu->setObjectName(QStringLiteral("activityDeleteMenu"));
    activityDeleteSelected_ = deleteMenu->addAction(QStringLiteral("Delete selected"), this,
                                                    &CoverageLogsTabView::confirmDeleteSelectedLogs);
    activityDeleteSelected_->setObjectName(QStringLiteral("activityDeleteSelected"));
    deleteMenu->addAction(QStringLiteral("Delete all"), this, &CoverageLogsTabView::confirmDeleteAllLogs)
        ->setObjectName(QStringLiteral("activityDeleteAll"));

    // The two callbacks serve the card's select-all and clear controls. Each rewrites
    // selectedLogIDs_ and then goes through selectionChanged, which repaints the marks and updates
    // which menu entries are enabled.
    const LogCardControls controls = addLogCardControls(
        content, QStringLiteral("activity"),
        [this] {
            // Selects the id of every run the model currently stores, replacing any earlier
            // selection.
            selectedLogIDs_ = allIDs(model_.activityLogs());
            selectionChanged();
        },
        [this] {
            selectedLogIDs_.clear();
            selectionChanged();
        },
        exportMenu, deleteMenu);
    activityClear_ = controls.clearSelection;
    activityCount_ = controls.selectedCount;
    content->addWidget(new DividerLine(activityContent_));

    activityModel_ = new ActivityLogModel(this);
    activityList_ = new FittedListView(activityContent_);
    activityList_->setObjectName(QStringLiteral("activityList"));
    activityList_->setAccessibleName(QStringLiteral("Previous scans"));
    // The delegate asks activityModel_, per index, for the row to paint and for its height key, so
    // painting reads the model's current logs.
    auto* delegate = new LogRowDelegate(
        activityList_, [this](const QModelIndex& index) { return activityModel_->row(index); },
        [this](const QModelIndex& index) { return activityModel_->heightKey(index); }, activityList_);
    activityList_->setItemDelegate(delegate);
    activityList_->setModel(activityModel_);
    // Mark clicks, row clicks and Space all toggle the run's selection, and an index with no log
    // behind it does nothing. Unlike in the diagnostic tree, a row click here opens nothing.
    const auto toggleRow = [this](const QModelIndex& index) {
        if (const ScanRunLog* log = activityModel_->logAt(index)) toggleSelection(log->id);
    };
    connect(delegate, &LogRowDelegate::markClicked, this, toggleRow);
    connect(delegate, &LogRowDelegate::rowClicked, this, toggleRow);
    connect(activityList_, &FittedListView::spacePressed, this, toggleRow);
    content->addWidget(activityList_);

    body->addWidget(activityContent_);
    card->addWidget(activityBody_);
    // Starts collapsed; setShowActivityLog shows the body when the header is toggled.
    activityBody_->setVisible(false);
    column->addWidget(card);
}

// Keeps header and body in step whichever side calls. setChecked emits toggled, which re-enters
// this method with the same value, and the equality check then ends the loop.
void CoverageLogsTabView::setShowActivityLog(bool shown) {
    if (activityHeader_->isChecked() != shown) activityHeader_->setChecked(shown);  // comes back here
    activityBody_->setVisible(shown);
}

// Runs on the model's activity-log signal and once from the constructor. The selection is pruned
// first so ids of removed runs disappear: with {A, B} selected and stored runs now {B, C}, only
// {B} stays. The last-scan card is rescheduled because it reads the most recent run.
void CoverageLogsTabView::activityLogsChanged() {
    const auto& logs = model_.activityLogs();
    selectedLogIDs_ = intersectSelection(selectedLogIDs_, logs);
    activityModel_->setLogs(logs);
    activityEmpty_->setVisible(logs.empty());
    activityContent_->setVisible(!logs.empty());
    selectionChanged();
    scheduleLastScanRefresh();
}

// Clear is enabled when any id is held. The menu entries are enabled by the count that
// selectedCount gives over the stored runs.
void CoverageLogsTabView::refreshActivityControls() {
    const std::size_t count = selectedCount(model_.activityLogs(), selectedLogIDs_);
    activityCount_->setText(selectedCountText(count));
    activityClear_->setEnabled(!selectedLogIDs_.empty());
    activitySelectedCSV_->setEnabled(count > 0);
    activitySelectedJSON_->setEnabled(count > 0);
    activityDeleteSelected_->setEnabled(count > 0);
    // The diagnostic card's run exports follow the runs selected here.
    runsCSV_->setEnabled(count > 0);
    runsJSON_->setEnabled(count > 0);
}

}  // namespace dorvane
