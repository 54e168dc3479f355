// The Logs window's frame: the scroll area with the three cards, the busy
// row of background exports, the view state, the exports and the four
// confirmations. The cards are built in CoverageLogsLastScan.cpp,
// CoverageLogsActivity.cpp and CoverageLogsDiagnostics.cpp.
#include "CoverageLogsTabView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ActivityLogModel.h"
#include "AppViewModel.h"
#include "DiagnosticLogModel.h"
#include "ExportActivity.h"
#include "FittedItemView.h"
#include "LogsWidgets.h"
#include "ReportExporter.h"
#include "TextStyles.h"

namespace dorvane {

// Builds the column top to bottom: busy row, last-scan card, activity card, diagnostic card and a
// closing stretch. The model is connected before the first fill, so no change from then on is
// missed. activityLogsChanged also schedules a second last-scan rebuild for the next event-loop
// turn.
CoverageLogsTabView::CoverageLogsTabView(AppViewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("coverageLogsView"));
    QVBoxLayout* column = scrollingCardColumn(this, QStringLiteral("logsScrollArea"));
    // The cards go into the widget that owns the column's layout, inside the scroll area.
    QWidget* content = column->parentWidget();
    content->setObjectName(QStringLiteral("logsContent"));

    // Background exports: a thin indeterminate bar while any file is written.
    busyRow_ = new QWidget(content);
    busyRow_->setObjectName(QStringLiteral("exportBusyIndicator"));
    auto* busyLayout = new QHBoxLayout(busyRow_);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    busyLayout->setSpacing(10);
    auto* bar = new QProgressBar(busyRow_);
    // A 0 to 0 range makes the bar indeterminate.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(120, 6);
    bar->setAccessibleName(QStringLiteral("Exporting"));
    busyLayout->addWidget(bar);
    busyLayout->addWidget(kit::makeLabel(QStringLiteral("Exporting\u2026"), kit::TextStyle::caption,
                                         kit::LabelTone::secondary, busyRow_));
    busyLayout->addStretch(1);
    // Starts from the current state, so the row is correct if an export is already running when
    // the view is built. Later changes arrive through busyChanged.
    busyRow_->setVisible(ExportActivity::instance().isBusy());
    column->addWidget(busyRow_);
    connect(&ExportActivity::instance(), &ExportActivity::busyChanged, busyRow_, &QWidget::setVisible);

    buildLastScanCard(column);
    buildActivityCard(column);
    buildDiagnosticCard(column);
    column->addStretch(1);

    connectModel();
    refreshLastScan();
    activityLogsChanged();
    diagnosticLogsChanged();
}

CoverageLogsTabView::~CoverageLogsTabView() = default;

// The session flag, the statistics and a general model change only schedule a last-scan rebuild.
// Changes to the log lists go to the card handlers, and of those only the activity handler
// reschedules the last-scan card.
void CoverageLogsTabView::connectModel() {
    connect(&model_, &AppViewModel::hasCompletedScanThisSessionChanged, this,
            &CoverageLogsTabView::scheduleLastScanRefresh);
    connect(&model_, &AppViewModel::scanStatsChanged, this, &CoverageLogsTabView::scheduleLastScanRefresh);
    connect(&model_, &AppViewModel::modelChanged, this, &CoverageLogsTabView::scheduleLastScanRefresh);
    connect(&model_, &AppViewModel::activityLogsChanged, this, &CoverageLogsTabView::activityLogsChanged);
    connect(&model_, &AppViewModel::diagnosticLogsChanged, this, &CoverageLogsTabView::diagnosticLogsChanged);
}

// ---- View state ---------------------------------------------------------------

bool CoverageLogsTabView::includeFullPathsInLogExport() const { return fullPathsToggle_->isChecked(); }

// Built by selectedItems from the model's current list and the held ids on every call.
std::vector<ScanRunLog> CoverageLogsTabView::selectedLogs() const {
    return selectedItems(model_.activityLogs(), selectedLogIDs_);
}

std::vector<DiagnosticLogEntry> CoverageLogsTabView::selectedDiagnosticLogs() const {
    return selectedItems(model_.diagnosticLogs(), selectedDiagnosticIDs_);
}

// selectionChanged then carries the change to both models and both cards' controls.
void CoverageLogsTabView::toggleSelection(const Uuid& logID) {
    toggleID(selectedLogIDs_, logID);
    selectionChanged();
}

void CoverageLogsTabView::toggleDiagnosticSelection(const Uuid& entryID) {
    toggleID(selectedDiagnosticIDs_, entryID);
    selectionChanged();
}

// The group is looked up by id again; if it is no longer in the tree, nothing changes.
void CoverageLogsTabView::toggleDiagnosticGroupSelection(const Uuid& groupID) {
    const QModelIndex index = diagnosticModel_->indexOfGroup(groupID);
    if (const auto* group = diagnosticModel_->groupAt(index)) {
        toggleGroupSelection(*group, selectedDiagnosticIDs_);
        selectionChanged();
    }
}

// The one place where selection reaches the views. Both sets go to their models for painting and
// both cards refresh, because the activity selection also enables the diagnostic card's run
// exports.
void CoverageLogsTabView::selectionChanged() {
    activityModel_->setSelection(selectedLogIDs_);
    diagnosticModel_->setSelection(selectedDiagnosticIDs_);
    refreshActivityControls();
    refreshDiagnosticControls();
}

// ---- Exports --------------------------------------------------------------------

void CoverageLogsTabView::exportCurrentScanDetails() {
    // Returns when no scan has completed this session, matching the disabled button.
    if (!model_.hasCompletedScanThisSession()) return;
    model_.reportExporter().exportReport(model_.duplicateGroups(), model_.scanStats());
}

void CoverageLogsTabView::exportSelectedLogs(LogExporter::Format format) {
    // An empty selection returns without starting an export.
    const auto logs = selectedLogs();
    if (logs.empty()) return;
    // The paths are read now, before the save panel opens.
    model_.logExporter().exportActivityLogs(logs, format, includeFullPathsInLogExport(),
                                            model_.sourcePathByDisplayName(),
                                            QStringLiteral("dorvane files activity logs"));
}

void CoverageLogsTabView::exportAllLogs(LogExporter::Format format) {
    // The model exports every stored run, given the toggle's current value.
    model_.exportActivityLogs(format, includeFullPathsInLogExport());
}

void CoverageLogsTabView::exportSelectedRunDiagnostics(LogExporter::Format format) {
    // There is no empty check here; the two run actions are disabled while no run is selected.
    model_.exportDiagnosticLogs(selectedLogs(), format);
}

void CoverageLogsTabView::exportSelectedDiagnostics(LogExporter::Format format) {
    // Only the entries that userVisibleDiagnosticLogs keeps are exported; if it keeps none,
    // nothing happens.
    const auto entries = AppViewModel::userVisibleDiagnosticLogs(selectedDiagnosticLogs());
    if (entries.empty()) return;
    model_.logExporter().exportDiagnosticLogs(entries, format, QStringLiteral("dorvane files diagnostic logs"));
}

void CoverageLogsTabView::exportAllDiagnostics(LogExporter::Format format) { model_.exportDiagnosticLogs(format); }

// ---- Confirmations ----------------------------------------------------------------

QMessageBox* CoverageLogsTabView::confirmation() const { return confirmation_; }

// Shows one window-modal warning box and runs onConfirm only when its destructive button is
// clicked. open returns at once, and the box deletes itself when closed. Cancel is both the
// default and the escape button.
void CoverageLogsTabView::confirm(const QString& objectName, const QString& title, const QString& message,
                                  const QString& destructive, std::function<void()> onConfirm) {
    if (confirmation_) return;  // one question at a time (the window is blocked meanwhile)
    auto* box = new QMessageBox(window());
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    QPushButton* confirmButton = box->addButton(destructive, QMessageBox::DestructiveRole);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The callback is moved into the lambda; a click on any other button leaves it unrun.
    connect(box, &QMessageBox::buttonClicked, this, [confirmButton, onConfirm = std::move(onConfirm)](auto* clicked) {
        if (clicked == confirmButton) onConfirm();
    });
    confirmation_ = box;
    box->open();
}

// With no selected run there is nothing to confirm. The ids are read when Delete is pressed, and
// the selection is emptied before the model deletes, so any refresh the deletion triggers already
// sees no selection.
void CoverageLogsTabView::confirmDeleteSelectedLogs() {
    if (selectedLogs().empty()) return;
    confirm(QStringLiteral("deleteSelectedLogsConfirmation"), QStringLiteral("Delete selected logs?"),
            deleteSelectedMessage(selectedLogs().size()), QStringLiteral("Delete"), [this] {
                const std::set<Uuid> ids = selectedLogIDs_;
                selectedLogIDs_.clear();
                model_.deleteActivityLogs(ids);
                selectionChanged();
            });
}

// Asks even when no runs are stored. On confirm the selection is emptied and every activity log is
// removed.
void CoverageLogsTabView::confirmDeleteAllLogs() {
    confirm(QStringLiteral("deleteAllLogsConfirmation"), QStringLiteral("Delete all activity logs?"),
            QStringLiteral("This will permanently delete all activity log entries."), QStringLiteral("Delete all"),
            [this] {
                selectedLogIDs_.clear();
                model_.deleteAllActivityLogs();
                selectionChanged();
            });
}

// Same pattern for diagnostic entries: the message count comes from the current selection, and the
// ids are copied and cleared before deleting.
void CoverageLogsTabView::confirmDeleteSelectedDiagnostics() {
    if (selectedDiagnosticLogs().empty()) return;
    confirm(QStringLiteral("deleteSelectedDiagnosticsConfirmation"), QStringLiteral("Delete selected diagnostic logs?"),
            deleteSelectedMessage(selectedDiagnosticLogs().size()), QStringLiteral("Delete"), [this] {
                const std::set<Uuid> ids = selectedDiagnosticIDs_;
                selectedDiagnosticIDs_.clear();
                model_.deleteDiagnosticLogs(ids);
                selectionChanged();
            });
}

// Empties the diagnostic selection, then has the model clear every diagnostic entry.
void CoverageLogsTabView::confirmDeleteAllDiagnostics() {
    confirm(QStringLiteral("deleteAllDiagnosticsConfirmation"), QStringLiteral("Delete all diagnostic logs?"),
            QStringLiteral("This will permanently delete all diagnostic log entries."), QStringLiteral("Delete all"),
            [this] {
                selectedDiagnosticIDs_.clear();
                model_.clearDiagnosticLogs();
                selectionChanged();
            });
}

}  // namespace dorvane
