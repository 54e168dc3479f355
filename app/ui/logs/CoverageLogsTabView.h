#pragma once
// The Logs window's content: three cards in one scroll area. The last-scan
// card (the current session's figures, or the most recent stored run before
// any scan of this launch) with the export of the current results; the
// activity log of stored runs; the diagnostic log grouped by scan run. Entries
// can be selected, exported and deleted after a confirmation.
//
// The view keeps its selections and expanded groups as sets of ids (never
// row numbers) and reduces the selections to the ids of every new list. It
// changes the logs only through the model's operations and exports through
// the model's exporters; with background exports the files are written on
// a worker while a busy indicator shows. Main thread.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <set>
#include <vector>

#include "LogExporter.h"
#include "LogsViewLogic.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QMessageBox;
class QTimer;
class QVBoxLayout;

namespace dorvane {

class ActivityLogModel;
class AppViewModel;
class DiagnosticLogModel;
class DisclosureRowButton;
class FittedListView;
class FittedTreeView;
class GlassButton;
class GlassCard;

class CoverageLogsTabView : public QWidget {
    Q_OBJECT

public:
    explicit CoverageLogsTabView(AppViewModel& model, QWidget* parent = nullptr);
    ~CoverageLogsTabView() override;

    // ---- View state -------------------------------------------------------
    const std::set<Uuid>& selectedLogIDs() const { return selectedLogIDs_; }
    const std::set<Uuid>& selectedDiagnosticIDs() const { return selectedDiagnosticIDs_; }
    const std::set<Uuid>& expandedDiagnosticGroupIDs() const { return expandedDiagnosticGroupIDs_; }
    bool includeFullPathsInLogExport() const;
    // The model's entries whose id is selected, in the model's order.
    std::vector<ScanRunLog> selectedLogs() const;
    std::vector<DiagnosticLogEntry> selectedDiagnosticLogs() const;

    void toggleSelection(const Uuid& logID);
    void toggleDiagnosticSelection(const Uuid& entryID);
    // The group's button: all of its entries, or none of them.
    void toggleDiagnosticGroupSelection(const Uuid& groupID);
    void setDiagnosticGroupExpanded(const Uuid& groupID, bool expanded);
    void setShowActivityLog(bool shown);
    void setShowDiagnosticLog(bool shown);

    // ---- Parts, for tests -------------------------------------------------
    FittedListView* activityList() const { return activityList_; }
    FittedTreeView* diagnosticTree() const { return diagnosticTree_; }
    DiagnosticLogModel* diagnosticModel() const { return diagnosticModel_; }
    // The confirmation on screen, or null.
    QMessageBox* confirmation() const;

private:
    // Layout (CoverageLogsTabView.cpp and one file a card).
    void buildLastScanCard(QVBoxLayout* column);
    void buildActivityCard(QVBoxLayout* column);
    void buildDiagnosticCard(QVBoxLayout* column);
    void connectModel();

    // Refreshing from the model and the view state.
    void scheduleLastScanRefresh();
    void refreshLastScan();
    void activityLogsChanged();
    void diagnosticLogsChanged();
    void restoreExpandedGroups();
    void selectionChanged();
    void refreshActivityControls();
    void refreshDiagnosticControls();

    // Row clicks of the two lists.
    void diagnosticMarkClicked(const QModelIndex& index);
    void diagnosticRowClicked(const QModelIndex& index);
    void diagnosticExpansionChanged(const QModelIndex& index, bool expanded);

    // Actions.
    void exportCurrentScanDetails();
    void exportSelectedLogs(LogExporter::Format format);
    void exportAllLogs(LogExporter::Format format);
    void exportSelectedRunDiagnostics(LogExporter::Format format);
    void exportSelectedDiagnostics(LogExporter::Format format);
    void exportAllDiagnostics(LogExporter::Format format);
    void confirmDeleteSelectedLogs();
    void confirmDeleteAllLogs();
    void confirmDeleteSelectedDiagnostics();
    void confirmDeleteAllDiagnostics();
    // A window-modal question with a destructive button and "Cancel".
    void confirm(const QString& objectName, const QString& title, const QString& message, const QString& destructive,
                 std::function<void()> onConfirm);

    AppViewModel& model_;

    // View state.
    std::set<Uuid> selectedLogIDs_;
    std::set<Uuid> selectedDiagnosticIDs_;
    std::set<Uuid> expandedDiagnosticGroupIDs_;  // never reduced
    bool restoringExpansion_ = false;

    // Window.
    QWidget* busyRow_ = nullptr;
    QPointer<QMessageBox> confirmation_;

    // Card 1.
    GlassCard* lastScanCard_ = nullptr;
    QWidget* lastScanBody_ = nullptr;
    GlassButton* exportScanButton_ = nullptr;
    QTimer* lastScanTimer_ = nullptr;

    // Card 2.
    DisclosureRowButton* activityHeader_ = nullptr;
    QWidget* activityBody_ = nullptr;
    QLabel* activityEmpty_ = nullptr;
    QWidget* activityContent_ = nullptr;
    QCheckBox* fullPathsToggle_ = nullptr;
    GlassButton* activityClear_ = nullptr;
    QLabel* activityCount_ = nullptr;
    QAction* activitySelectedCSV_ = nullptr;
    QAction* activitySelectedJSON_ = nullptr;
    QAction* activityDeleteSelected_ = nullptr;
    ActivityLogModel* activityModel_ = nullptr;
    FittedListView* activityList_ = nullptr;

    // Card 3.
    DisclosureRowButton* diagnosticHeader_ = nullptr;
    QWidget* diagnosticBody_ = nullptr;
    QLabel* diagnosticEmpty_ = nullptr;
    QWidget* diagnosticContent_ = nullptr;
    GlassButton* diagnosticClear_ = nullptr;
    QLabel* diagnosticCount_ = nullptr;
    QAction* runsCSV_ = nullptr;
    QAction* runsJSON_ = nullptr;
    QAction* diagnosticSelectedCSV_ = nullptr;
    QAction* diagnosticSelectedJSON_ = nullptr;
    QAction* diagnosticDeleteSelected_ = nullptr;
    DiagnosticLogModel* diagnosticModel_ = nullptr;
    FittedTreeView* diagnosticTree_ = nullptr;
};

}  // namespace dorvane
