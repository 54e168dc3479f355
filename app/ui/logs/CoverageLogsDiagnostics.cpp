// Card 3 of the Logs window: the diagnostic log, grouped by scan run in a
// tree (runs as parents, entries as children), collapsed at first. A new
// list from the model regroups and resets the tree once; the expanded runs
// come back from their ids, so entries written during a scan neither close
// a run nor move the list.
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "AppViewModel.h"
#include "CoverageLogsTabView.h"
#include "DiagnosticLogModel.h"
#include "DisclosureRowButton.h"
#include "FittedItemView.h"
#include "GlassButton.h"
#include "GlassCard.h"
#include "LogsWidgets.h"

namespace dorvane {

namespace {
// Body gaps match the activity card. kCardTop adds a top margin inside the card, above the header.
constexpr int kBodySpacing = 10;
constexpr int kBodyTop = 10;
constexpr int kCardTop = 6;
}  // namespace

// Builds the diagnostic card collapsed, like the activity card. Here the list is a tree whose
// top-level rows are run groups and whose children are entries, and the menu adds export actions
// for whole runs.
void CoverageLogsTabView::buildDiagnosticCard(QVBoxLayout* column) {
    auto* card = new GlassCard(this);
    card->setObjectName(QStringLiteral("diagnosticCard"));
    card->contentLayout()->setSpacing(0);
    card->contentLayout()->setContentsMargins(0, kCardTop, 0, 0);

    diagnosticHeader_ = new DisclosureRowButton(DisclosureRowButton::Kind::sectionHeader, QStringLiteral("Diagnostic log"),
                                             card);
    diagnosticHeader_->setObjectName(QStringLiteral("diagnosticHeader"));
    connect(diagnosticHeader_, &QAbstractButton::toggled, this, &CoverageLogsTabView::setShowDiagnosticLog);
    card->addWidget(diagnosticHeader_);

    diagnosticBody_ = new QWidget(card);
    diagnosticBody_->setObjectName(QStringLiteral("diagnosticBody"));
    auto* body = new QVBoxLayout(diagnosticBody_);
    body->setContentsMargins(0, kBodyTop, 0, 0);
    body->setSpacing(kBodySpacing);

    diagnosticEmpty_ = kit::makeLabel(QStringLiteral("No diagnostic entries yet."), kit::TextStyle::body,
                                      kit::LabelTone::secondary, diagnosticBody_);
    diagnosticEmpty_->setObjectName(QStringLiteral("diagnosticEmptyLabel"));
    body->addWidget(diagnosticEmpty_);

    diagnosticContent_ = new QWidget(diagnosticBody_);
    diagnosticContent_->setObjectName(QStringLiteral("diagnosticContent"));
    auto* content = new QVBoxLayout(diagnosticContent_);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(kBodySpacing);

    using Format = LogExporter::Format;
    auto* exportMenu = new QMenu;
    exportMenu->setObjectName(QStringLiteral("diagnosticExportMenu"));
    // Adds one menu action with this view as its context and names it for lookup. It returns the
    // action so the ones that need enabling can be kept in members.
    const auto add = [this](QMenu* menu, const QString& text, const char* name, std::function<void()> action) {
        QAction* item = menu->addAction(text, this, std::move(action));
        item->setObjectName(QLatin1String(name));
        return item;
    };
    // These run exports act on the runs selected in the activity card, so refreshActivityControls
    // enables them, not refreshDiagnosticControls.
    runsCSV_ = add(exportMenu, QStringLiteral("Selected scan run(s) as CSV"), "diagnosticRunsCSV",
                   [this] { exportSelectedRunDiagnostics(Format::csv); });
    runsJSON_ = add(exportMenu, QStringLiteral("Selected scan run(s) as JSON"), "diagnosticRunsJSON",
                    [this] { exportSelectedRunDiagnostics(Format::json); });
    exportMenu->addSeparator();
    // These act on the selected entries and are enabled by count in refreshDiagnosticControls.
    diagnosticSelectedCSV_ = add(exportMenu, QStringLiteral("Selected as CSV"), "diagnosticSelectedCSV",
                                 [this] { exportSelectedDiagnostics(Format::csv); });
    diagnosticSelectedJSON_ = add(exportMenu, QStringLiteral("Selected as JSON"), "diagnosticSelectedJSON",
                                  [this] { exportSelectedDiagnostics(Format::json); });
    exportMenu->addSeparator();
    add(exportMenu, QStringLiteral("All as CSV"), "diagnosticAllCSV", [this] { exportAllDiagnostics(Format::csv); });
    add(exportMenu, QStringLiteral("All as JSON"), "diagnosticAllJSON", [this] { exportAllDiagnostics(Format::json); });

    auto* deleteMenu = new QMenu;
    deleteMenu->setObjectName(QStringLiteral("diagnosticDeleteMenu"));
    diagnosticDeleteSelected_ = add(deleteMenu, QStringLiteral("Delete selected"), "diagnosticDeleteSelected",
                                    [this] { confirmDeleteSelectedDiagnostics(); });
    add(deleteMenu, QStringLiteral("Delete all"), "diagnosticDeleteAll", [this] { confirmDeleteAllDiagnostics(); });

    // Select-all takes every diagnostic entry id and clear empties the set. Both go through
    // selectionChanged, so the marks and menu states update together.
    const LogCardControls controls = addLogCardControls(
        content, QStringLiteral("diagnostic"),
        [this] {
            selectedDiagnosticIDs_ = allIDs(model_.diagnosticLogs());
            selectionChanged();
        },
        [this] {
            selectedDiagnosticIDs_.clear();
            selectionChanged();
        },
        exportMenu, deleteMenu);
    diagnosticClear_ = controls.clearSelection;
    diagnosticCount_ = controls.selectedCount;
    content->addWidget(new DividerLine(diagnosticContent_));

    diagnosticModel_ = new DiagnosticLogModel(this);
    diagnosticTree_ = new FittedTreeView(diagnosticContent_);
    diagnosticTree_->setObjectName(QStringLiteral("diagnosticTree"));
    diagnosticTree_->setAccessibleName(QStringLiteral("Diagnostic log"));
    // The row callback passes the tree's expansion state so a group row can paint itself open or
    // closed. The height key comes from the model alone.
    auto* delegate = new LogRowDelegate(
        diagnosticTree_,
        [this](const QModelIndex& index) { return diagnosticModel_->row(index, diagnosticTree_->isExpanded(index)); },
        [this](const QModelIndex& index) { return diagnosticModel_->heightKey(index); }, diagnosticTree_);
    diagnosticTree_->setItemDelegate(delegate);
    diagnosticTree_->setModel(diagnosticModel_);
    // Marks and Space change the selection. Row clicks and Return open or close a group, or select
    // an entry.
    connect(delegate, &LogRowDelegate::markClicked, this, &CoverageLogsTabView::diagnosticMarkClicked);
    connect(delegate, &LogRowDelegate::rowClicked, this, &CoverageLogsTabView::diagnosticRowClicked);
    connect(diagnosticTree_, &FittedTreeView::spacePressed, this, &CoverageLogsTabView::diagnosticMarkClicked);
    connect(diagnosticTree_, &FittedTreeView::returnPressed, this, &CoverageLogsTabView::diagnosticRowClicked);
    // Every expansion made in the tree is recorded by group id, so restoreExpandedGroups can
    // reopen the same runs after the model resets.
    connect(diagnosticTree_, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { diagnosticExpansionChanged(index, true); });
    connect(diagnosticTree_, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { diagnosticExpansionChanged(index, false); });
    content->addWidget(diagnosticTree_);

    body->addWidget(diagnosticContent_);
    card->addWidget(diagnosticBody_);
    diagnosticBody_->setVisible(false);
    column->addWidget(card);
}

// Same two-way sync as the activity header: setChecked re-enters this method once with an equal
// value, and the check then stops it.
void CoverageLogsTabView::setShowDiagnosticLog(bool shown) {
    if (diagnosticHeader_->isChecked() != shown) diagnosticHeader_->setChecked(shown);  // comes back here
    diagnosticBody_->setVisible(shown);
}

// Records the wish in the id set first, then applies it if the group is in the tree now. A group
// that is not present keeps its id, so restoreExpandedGroups opens it once it appears. The tree's
// expanded or collapsed signal then reaches diagnosticExpansionChanged, whose insert or erase
// repeats this one harmlessly.
void CoverageLogsTabView::setDiagnosticGroupExpanded(const Uuid& groupID, bool expanded) {
    if (expanded)
        expandedDiagnosticGroupIDs_.insert(groupID);
    else
        expandedDiagnosticGroupIDs_.erase(groupID);
    const QModelIndex index = diagnosticModel_->indexOfGroup(groupID);
    if (index.isValid() && diagnosticTree_->isExpanded(index) != expanded) diagnosticTree_->setExpanded(index, expanded);
}

// Mirrors expansion done in the tree into expandedDiagnosticGroupIDs_, and entry rows, which have
// no group, are ignored. During restoreExpandedGroups the set is already the source, so the
// expansions it makes are not recorded again.
void CoverageLogsTabView::diagnosticExpansionChanged(const QModelIndex& index, bool expanded) {
    if (restoringExpansion_) return;
    if (const auto* group = diagnosticModel_->groupAt(index)) {
        if (expanded)
            expandedDiagnosticGroupIDs_.insert(group->id);
        else
            expandedDiagnosticGroupIDs_.erase(group->id);
    }
}

// A group's mark toggles the selection of all its entries together; an entry's mark toggles only
// that entry.
void CoverageLogsTabView::diagnosticMarkClicked(const QModelIndex& index) {
    if (const auto* group = diagnosticModel_->groupAt(index))
        toggleDiagnosticGroupSelection(group->id);
    else if (const auto* entry = diagnosticModel_->entryAt(index))
        toggleDiagnosticSelection(entry->id);
}

// Goes through setDiagnosticGroupExpanded so the id set and the tree change together.
void CoverageLogsTabView::diagnosticRowClicked(const QModelIndex& index) {
    // A group's label opens and closes it; an entry's row selects it.
    if (const auto* group = diagnosticModel_->groupAt(index))
        setDiagnosticGroupExpanded(group->id, !diagnosticTree_->isExpanded(index));
    else if (const auto* entry = diagnosticModel_->entryAt(index))
        toggleDiagnosticSelection(entry->id);
}

// Prunes the selection to entries still stored and hands it to the model before setEntries, so
// rows painted after the reset carry the right marks. Fitting is deferred from before the reset
// until restoreExpandedGroups releases it. The reset and the reopened groups are therefore fitted
// only once.
void CoverageLogsTabView::diagnosticLogsChanged() {
    const auto& entries = model_.diagnosticLogs();
    selectedDiagnosticIDs_ = intersectSelection(selectedDiagnosticIDs_, entries);
    diagnosticModel_->setSelection(selectedDiagnosticIDs_);
    diagnosticTree_->setFitDeferred(true);
    diagnosticModel_->setEntries(entries);
    restoreExpandedGroups();
    diagnosticEmpty_->setVisible(entries.empty());
    diagnosticContent_->setVisible(!entries.empty());
    selectionChanged();
}

// Reopens, by row, each group whose id is in the set. With groups [g1, g2, g3] and the set {g2,
// g9}, only row 1 is expanded, and g9 simply stays in the set.
void CoverageLogsTabView::restoreExpandedGroups() {
    // Keeps diagnosticExpansionChanged from rewriting the set while the tree's expanded signals
    // arrive.
    restoringExpansion_ = true;
    diagnosticTree_->setFitDeferred(true);  // one fit for all the groups opened again
    for (std::size_t row = 0; row < diagnosticModel_->groups().size(); ++row) {
        if (expandedDiagnosticGroupIDs_.count(diagnosticModel_->groups()[row].id))
            diagnosticTree_->setExpanded(diagnosticModel_->index(static_cast<int>(row), 0), true);
    }
    restoringExpansion_ = false;
    // Released after the flag is cleared, so the single fit covers every reopened group.
    diagnosticTree_->setFitDeferred(false);
}

// Clear is enabled when any entry id is held, and the three selected-entry actions follow the
// count from selectedCount. The run exports are left to the activity card.
void CoverageLogsTabView::refreshDiagnosticControls() {
    const std::size_t count = selectedCount(model_.diagnosticLogs(), selectedDiagnosticIDs_);
    diagnosticCount_->setText(selectedCountText(count));
    diagnosticClear_->setEnabled(!selectedDiagnosticIDs_.empty());
    diagnosticSelectedCSV_->setEnabled(count > 0);
    diagnosticSelectedJSON_->setEnabled(count > 0);
    diagnosticDeleteSelected_->setEnabled(count > 0);
}

}  // namespace dorvane
