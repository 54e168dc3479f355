// The Logs window over the real model: the two variants of the last-scan
// card, selections that survive new lists by id, the menus' enabled states,
// exports read back from disk, the confirmations, expanded runs that stay
// open while entries arrive, and the open menus as assistive tools see them.
#include <gtest/gtest.h>

#include <cmath>

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

#include "AccessibilityWalk.h"
#include "DiagnosticLogModel.h"
#include "ExportActivity.h"
#include "FittedItemView.h"
#include "GlassButton.h"
#include "GlassCard.h"
#include "LogRowDelegate.h"
#include "LogsHarness.h"

namespace dorvane {
namespace {

using namespace test;

// The harness provides make, publish, settle, find, shown, run, entry, the fixture and the view
// under test. These helpers read widgets by object name.
struct LogsView : ::testing::Test, LogsHarness {
    QString labelText(const char* name) const {
        const auto* label = find<QLabel>(name);
        // A missing label turns into a marker text naming it, so a failed comparison says which
        // name was absent instead of dereferencing null.
        return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
    }
    QStringList labelTexts(const char* name) const {
        QStringList texts;
        // Every label that shares the name is collected, for repeated rows such as the skip
        // reasons.
        for (const auto* label : view->findChildren<QLabel*>(QLatin1String(name))) texts << label->text();
        return texts;
    }
    QAction* action(const char* name) const { return view->findChild<QAction*>(QLatin1String(name)); }
    QMessageBox* confirmation() const { return view->confirmation(); }
    // The matching button is clicked by object name, then the test settles so the model and view
    // finish the deletion before anything is checked. A failed ASSERT here leaves only this
    // helper.
    void answer(bool confirm) {
        QMessageBox* box = confirmation();
        ASSERT_NE(box, nullptr);
        box->findChild<QPushButton*>(confirm ? "confirmButton" : "cancelButton")->click();
        settle();
    }
    std::string readBack(const std::string& path) const {
        QFile file(QString::fromStdString(path));
        // An unreadable file yields a marker string, so a later comparison fails with a readable
        // message.
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<unreadable>");
    }
    // Where a row of the diagnostic tree is drawn, in viewport coordinates.
    QPoint markCentre(const QModelIndex& index) const {
        const QRect rect = view->diagnosticTree()->visualRect(index);
        // The row is laid out with the same layoutLogRow the delegate uses and with the current
        // expansion state, because the row's layout depends on it. Adding the visual rect's
        // top-left turns the mark's centre into viewport coordinates.
        const LogRow row = view->diagnosticModel()->row(index, view->diagnosticTree()->isExpanded(index));
        return layoutLogRow(row, rect.width()).mark.center() + rect.topLeft();
    }
    QPoint labelPoint(const QModelIndex& index) const {
        // 60 to the right of the row's centre, a point used to click the row away from its mark.
        return view->diagnosticTree()->visualRect(index).center() + QPoint(60, 0);
    }
};

TEST_F(LogsView, EmptyLogsShowOnlyTheirSentences) {
    make();
    // Both cards are opened first, so only the empty sentences can account for what is hidden.
    view->setShowActivityLog(true);
    view->setShowDiagnosticLog(true);
    EXPECT_TRUE(shown(find<QLabel>("activityEmptyLabel")));
    EXPECT_EQ(labelText("activityEmptyLabel"), "No scans yet.");
    EXPECT_FALSE(shown(find<QWidget>("activityContent")));
    EXPECT_FALSE(shown(find<QCheckBox>("includeFullPathsToggle")));
    EXPECT_TRUE(shown(find<QLabel>("diagnosticEmptyLabel")));
    EXPECT_EQ(labelText("diagnosticEmptyLabel"), "No diagnostic entries yet.");
    EXPECT_FALSE(shown(find<QWidget>("diagnosticContent")));

    // Collapsed again, neither body shows.
    find<QAbstractButton>("activityHeader")->click();
    EXPECT_FALSE(shown(find<QWidget>("activityBody")));
}

TEST_F(LogsView, BeforeACompletedScanTheCardShowsTheMostRecentStoredRun) {
    // Judging by the trash-move dates below, the numbers are hours before now: the older run began
    // 30 hours ago, the newer one 3 hours ago with 7 groups.
    const auto older = run(30, {"Music"});
    const auto newer = run(3, {"Pictures", "Backup Drive"}, 7);
    // The list is published newest first, but the card picks the run with the greatest start
    // whatever the order.
    publish({newer, older}, {});
    make();
    auto* card = find<GlassCard>("lastScanCard");
    EXPECT_EQ(card->title(), "Last scan details (no scan this session)");
    EXPECT_EQ(labelText("noScanTitle"), "No scan has completed in this session yet.");
    // Without a scan completed in this session there are no details to export.
    EXPECT_FALSE(find<GlassButton>("exportScanDetailsButton")->isEnabled());
    EXPECT_EQ(labelText("mostRecentSavedScanSources"), "Sources: Pictures, Backup Drive");
    EXPECT_EQ(labelText("mostRecentSavedScanFigures"), "Groups: 7, Recovered: No files moved to Trash yet");
    EXPECT_EQ(labelText("mostRecentSavedScanDate"), logDateText(newer.startedAt, false));

    // A move counts for the run only when it came after it.
    LastTrashAction action;
    action.movedBytes = 377000;
    // A move 10 hours ago precedes the newer run, so it moved an earlier scan's files and counts
    // as nothing for this run.
    action.date = Date{std::floor((now + -10 * 3600).sinceReferenceDate)};  // between the two runs
    fixture.publishLastTrashAction(action);
    settle();
    EXPECT_EQ(labelText("mostRecentSavedScanFigures"), "Groups: 7, Recovered: No files moved to Trash yet");
    // A move at the present moment follows the run, so its 377000 bytes show, worded as 377 KB.
    action.date = Date{std::floor(now.sinceReferenceDate)};
    fixture.publishLastTrashAction(action);
    settle();
    EXPECT_EQ(labelText("mostRecentSavedScanFigures"), "Groups: 7, Recovered: 377 KB on disk");

    // Without stored runs only the two sentences remain.
    publish({}, {});
    EXPECT_EQ(find<QLabel>("mostRecentSavedScanTitle"), nullptr);
    EXPECT_TRUE(shown(find<QLabel>("noScanTitle")));
}

// Reasons are listed in declaration order, not the order they were added, and a reason with 0 is
// left out. The total is the sum of all of them: 5+2+0+3=10.
TEST_F(LogsView, AfterAScanTheCardListsSkipReasonsAboveZeroAndTheTotalOfAll) {
    publish({run(1, {"Pictures", "Backup Drive"})}, {});
    make();
    ScanStats stats;
    stats.enumeratedCount = 48210;
    stats.skippedByReason.add(SkipReason::unsupportedType, 5);
    stats.skippedByReason.add(SkipReason::permissionDenied, 2);
    stats.skippedByReason.add(SkipReason::hiddenSkipped, 0);
    stats.skippedByReason.add(SkipReason::cancelled, 3);
    // An empty group list with these stats makes a completed scan in this session, which switches
    // the card to its second variant.
    AppViewModelTestSeam::publishGroups(model(), {}, stats, true);
    LastTrashAction action;
    action.date = Date{std::floor(now.sinceReferenceDate)};
    // 1500000 bytes are worded as 1.5 MB.
    action.movedBytes = 1500000;
    fixture.publishLastTrashAction(action);
    settle();

    EXPECT_EQ(find<GlassCard>("lastScanCard")->title(), "Last scan details");
    EXPECT_TRUE(find<GlassButton>("exportScanDetailsButton")->isEnabled());
    // One row for each of the run's two sources, Pictures and Backup Drive.
    EXPECT_EQ(view->findChildren<QWidget*>("scannedSourceRow").size(), 2);
    EXPECT_EQ(labelText("scannedLabel"), "Scanned: 48210 files");
    EXPECT_EQ(labelText("recoveredLabel"), "Recovered: 1.5 MB on disk");
    // A move two hours ago came before this scan ended, so none of its bytes belong to this scan.
    action.date = Date{std::floor((now + -2 * 3600).sinceReferenceDate)};  // before this scan: nothing of it moved
    fixture.publishLastTrashAction(action);
    settle();
    EXPECT_EQ(labelText("recoveredLabel"), "Recovered: No files moved to Trash yet");
    EXPECT_EQ(labelText("skippedLabel"), "Skipped: 10 files");
    EXPECT_EQ(labelTexts("skipReasonLabel"),
              (QStringList{"permission denied: 2", "cancelled: 3", "unsupported type: 5"}));

    // All runs deleted: no source names for this run.
    model().deleteAllActivityLogs();
    settle();
    EXPECT_EQ(labelText("noSourceNamesLabel"), "No scanned source names available for this run.");
}

TEST_F(LogsView, DeletingTwoSelectedRunsAsksThenEmptiesTheSelection) {
    const auto a = run(1, {"A"}), b = run(2, {"B"}), c = run(3, {"C"});
    publish({a, b, c}, {});
    make();
    view->setShowActivityLog(true);
    // With nothing selected, neither the delete-selected action nor the clear button can be used.
    EXPECT_FALSE(action("activityDeleteSelected")->isEnabled());
    EXPECT_FALSE(find<GlassButton>("activityClearSelectionButton")->isEnabled());
    view->toggleSelection(a.id);
    view->toggleSelection(c.id);
    EXPECT_EQ(labelText("activitySelectedCount"), "2 selected");
    ASSERT_TRUE(action("activityDeleteSelected")->isEnabled());

    action("activityDeleteSelected")->trigger();
    ASSERT_NE(confirmation(), nullptr);
    EXPECT_EQ(confirmation()->text(), "Delete selected logs?");
    EXPECT_EQ(confirmation()->informativeText(), "This will delete 2 selected entries.");
    // Cancel keeps all three runs and both selected ids.
    answer(false);  // Cancel changes nothing
    EXPECT_EQ(model().activityLogs().size(), 3u);
    EXPECT_EQ(view->selectedLogIDs().size(), 2u);

    action("activityDeleteSelected")->trigger();
    answer(true);
    ASSERT_EQ(model().activityLogs().size(), 1u);
    EXPECT_EQ(model().activityLogs()[0].id, b.id);
    // Once the deleted runs leave the list, the selection keeps none of their ids.
    EXPECT_TRUE(view->selectedLogIDs().empty());
    EXPECT_EQ(labelText("activitySelectedCount"), "0 selected");

    // Delete all ignores the selection and asks with its own wording.
    action("activityDeleteAll")->trigger();
    EXPECT_EQ(confirmation()->text(), "Delete all activity logs?");
    EXPECT_EQ(confirmation()->informativeText(), "This will permanently delete all activity log entries.");
    answer(true);
    EXPECT_TRUE(model().activityLogs().empty());
    EXPECT_TRUE(shown(find<QLabel>("activityEmptyLabel")));
}

TEST_F(LogsView, ASelectedRunPrunedByTheStoreLeavesTheSelection) {
    const auto a = run(1, {"A"}), b = run(2, {"B"});
    publish({a, b}, {});
    make();
    view->toggleSelection(a.id);
    view->toggleSelection(b.id);
    // The new list no longer holds b, so the selection is reduced to the ids still present.
    publish({a}, {});  // the store dropped b (retention)
    EXPECT_EQ(view->selectedLogIDs(), std::set<Uuid>{a.id});
    EXPECT_EQ(labelText("activitySelectedCount"), "1 selected");
}

TEST_F(LogsView, RunExportsFollowTheActivitySelectionOnly) {
    const auto a = run(1, {"A"});
    publish({a}, {entry(a, 1, "one"), entry(a, 2, "two")});
    make();
    const auto& group = view->diagnosticModel()->groups().at(0);
    // A selected entry enables only the export of selected entries, never the run exports.
    // Toggling the same id again removes it.
    view->toggleDiagnosticSelection(group.entries[0].id);
    EXPECT_FALSE(action("diagnosticRunsCSV")->isEnabled());
    EXPECT_FALSE(action("diagnosticRunsJSON")->isEnabled());
    EXPECT_TRUE(action("diagnosticSelectedCSV")->isEnabled());
    view->toggleDiagnosticSelection(group.entries[0].id);
    view->toggleSelection(a.id);
    EXPECT_TRUE(action("diagnosticRunsCSV")->isEnabled());
    EXPECT_FALSE(action("diagnosticSelectedCSV")->isEnabled());

    // The stubbed save panel answers with this path and records each request, including the
    // suggested file name.
    fixture.savePanel.answer = QString::fromStdString(fixture.path("runs.csv"));
    action("diagnosticRunsCSV")->trigger();
    ASSERT_EQ(fixture.savePanel.requests.size(), 1u);
    EXPECT_TRUE(fixture.savePanel.requests[0].suggestedFileName.startsWith("dorvane files scan diagnostics-"));
    const std::string csv = readBack(fixture.path("runs.csv"));
    // The CSV quotes its fields, so the messages are searched with their quotes.
    EXPECT_NE(csv.find("\"one\""), std::string::npos);
    EXPECT_NE(csv.find("\"two\""), std::string::npos);
}

TEST_F(LogsView, SelectedDiagnosticsExportExactlyTheSelection) {
    const auto a = run(1, {"A"}), b = run(2, {"B"});
    publish({a, b}, {entry(a, 1, "kept one"), entry(a, 2, "left out"), entry(b, 1, "kept two")});
    make();
    for (const auto& e : model().diagnosticLogs())
        if (e.message != "left out") view->toggleDiagnosticSelection(e.id);
    fixture.savePanel.answer = QString::fromStdString(fixture.path("selected.csv"));
    action("diagnosticSelectedCSV")->trigger();
    ASSERT_EQ(fixture.savePanel.requests.size(), 1u);
    EXPECT_TRUE(fixture.savePanel.requests[0].suggestedFileName.startsWith("dorvane files diagnostic logs-"));
    // The file must equal the exporter's text for the same selection, taken in the model's list
    // order.
    EXPECT_EQ(readBack(fixture.path("selected.csv")),
              LogExporter::makeDiagnosticsCSV(selectedItems(model().diagnosticLogs(), view->selectedDiagnosticIDs())));
    const std::string csv = readBack(fixture.path("selected.csv"));
    EXPECT_EQ(csv.find("left out"), std::string::npos);
    EXPECT_NE(csv.find("kept two"), std::string::npos);

    // Selected activity runs go through the view's own export with the toggle.
    view->toggleSelection(b.id);
    // With full paths included, the JSON export of runs gains a sourcePaths key.
    find<QCheckBox>("includeFullPathsToggle")->setChecked(true);
    fixture.savePanel.answer = QString::fromStdString(fixture.path("runs.json"));
    action("activitySelectedJSON")->trigger();
    const std::string json = readBack(fixture.path("runs.json"));
    EXPECT_NE(json.find("\"sourcePaths\""), std::string::npos);
    EXPECT_NE(json.find("\"B\""), std::string::npos);
    EXPECT_EQ(json.find("\"A\""), std::string::npos);
}

TEST_F(LogsView, BackgroundExportShowsTheBusyRowUntilTheFileIsWritten) {
    // The exporter is shared, so the background mode is switched off again before the last checks.
    ExportActivity::instance().setRunsInBackground(true);
    const auto a = run(1, {"A"});
    publish({a}, {});
    make();
    QSignalSpy finished(&ExportActivity::instance(), &ExportActivity::finished);
    EXPECT_FALSE(shown(find<QWidget>("exportBusyIndicator")));
    fixture.savePanel.answer = QString::fromStdString(fixture.path("all.csv"));
    action("activityAllCSV")->trigger();
    EXPECT_TRUE(shown(find<QWidget>("exportBusyIndicator")));
    // The busy row stays up until the worker reports finished; the wait is at most 10 seconds.
    ASSERT_TRUE(finished.wait(10000));
    ExportActivity::instance().setRunsInBackground(false);
    EXPECT_FALSE(shown(find<QWidget>("exportBusyIndicator")));
    EXPECT_NE(readBack(fixture.path("all.csv")).find("\"A\""), std::string::npos);
}

TEST_F(LogsView, DiagnosticDeletionsCountTheVisibleSelection) {
    const auto a = run(1, {"A"}), b = run(2, {"B"});
    publish({a, b}, {entry(a, 1, "a1"), entry(a, 2, "a2"), entry(b, 1, "b1")});
    make();
    // A copy of the groups is taken, because deleting entries rebuilds the model's groups.
    const auto groups = view->diagnosticModel()->groups();
    ASSERT_EQ(groups.size(), 2u);
    // One entry is selected from each run, and the confirmation counts both.
    view->toggleDiagnosticSelection(groups[0].entries[0].id);
    view->toggleDiagnosticSelection(groups[1].entries[0].id);
    action("diagnosticDeleteSelected")->trigger();
    EXPECT_EQ(confirmation()->text(), "Delete selected diagnostic logs?");
    EXPECT_EQ(confirmation()->informativeText(), "This will delete 2 selected entries.");
    answer(true);
    EXPECT_TRUE(view->selectedDiagnosticIDs().empty());
    ASSERT_EQ(view->diagnosticModel()->groups().size(), 1u);  // b lost its only entry
    EXPECT_EQ(view->diagnosticModel()->groups()[0].entries.size(), 1u);

    action("diagnosticDeleteAll")->trigger();
    EXPECT_EQ(confirmation()->informativeText(), "This will permanently delete all diagnostic log entries.");
    answer(true);
    EXPECT_TRUE(model().diagnosticLogs().empty());
}

// One of three entries selected gives the group its partial mark. A mark click on a group that is
// not fully selected selects all of it, and a second click clears all three.
TEST_F(LogsView, GroupMarkSelectsAllThenNoneAndTheLabelOpensTheRun) {
    const auto a = run(1, {"A"});
    publish({a}, {entry(a, 1, "one"), entry(a, 2, "two"), entry(a, 3, "three")});
    make();
    view->setShowDiagnosticLog(true);
    settle();
    FittedTreeView* tree = view->diagnosticTree();
    const QModelIndex group = view->diagnosticModel()->index(0, 0);
    view->toggleDiagnosticSelection(view->diagnosticModel()->groups()[0].entries[1].id);
    EXPECT_EQ(view->diagnosticModel()->row(group, false).markSymbol, "circle.inset.filled");

    // The click lands on the mark's centre in viewport coordinates, as computed by markCentre.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, markCentre(group));
    EXPECT_EQ(view->selectedDiagnosticIDs().size(), 3u);
    EXPECT_EQ(view->diagnosticModel()->row(group, false).markSymbol, "checkmark.circle.fill");
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, markCentre(group));
    EXPECT_TRUE(view->selectedDiagnosticIDs().empty());
    EXPECT_EQ(view->diagnosticModel()->row(group, false).markSymbol, "circle");

    const int collapsedHeight = tree->height();
    // A click on the label instead opens the run, and its id joins the expanded set keyed by run
    // id.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, labelPoint(group));
    EXPECT_TRUE(tree->isExpanded(group));
    EXPECT_EQ(view->expandedDiagnosticGroupIDs(), std::set<Uuid>{*a.runID});
    EXPECT_GT(tree->height(), collapsedHeight);  // the list is as tall as its rows
    // The fitted tree grows to the height of its rows, so it never scrolls by itself.
    EXPECT_EQ(tree->height(), tree->contentHeight());

    // A click on an entry row selects that entry.
    const QModelIndex second = view->diagnosticModel()->index(1, 0, group);
    // The selection was empty, so clicking an entry row leaves exactly that entry selected.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, labelPoint(second));
    EXPECT_EQ(view->selectedDiagnosticIDs(), std::set<Uuid>{view->diagnosticModel()->groups()[0].entries[1].id});
}

TEST_F(LogsView, AnExpandedRunStaysOpenWhileEntriesArrive) {
    const auto a = run(1, {"A"}), b = run(2, {"B"});
    publish({a, b}, {entry(a, 1, "a1"), entry(b, 1, "b1")});
    make();
    view->setShowDiagnosticLog(true);
    // Runs are opened by run id, which lets them stay open across the model resets that new
    // entries cause.
    view->setDiagnosticGroupExpanded(*a.runID, true);
    view->toggleDiagnosticSelection(model().diagnosticLogs().back().id);  // b1
    // With a as the active run, the appended entry joins a's group and gives it two rows.
    AppViewModelTestSeam::setActiveScanRunID(model(), a.runID);
    model().appendDiagnostic(DiagnosticLogLevel::info, "scan", "appended");
    settle();

    const QModelIndex group = view->diagnosticModel()->indexOfGroup(*a.runID);
    ASSERT_TRUE(group.isValid());
    EXPECT_TRUE(view->diagnosticTree()->isExpanded(group));
    EXPECT_EQ(view->diagnosticModel()->rowCount(group), 2);
    EXPECT_FALSE(view->diagnosticTree()->isExpanded(view->diagnosticModel()->indexOfGroup(*b.runID)));
    // The appended entry arrives unselected, and the earlier selection survives the reset.
    EXPECT_EQ(view->selectedDiagnosticIDs().size(), 1u);  // the new entry arrives unselected
    EXPECT_EQ(view->diagnosticTree()->height(), view->diagnosticTree()->contentHeight());

    // Deleting everything and logging under a new run shows the new run closed;
    // the old id stays in the set.
    model().clearDiagnosticLogs();
    AppViewModelTestSeam::setActiveScanRunID(model(), Uuid::generate());
    model().appendDiagnostic(DiagnosticLogLevel::info, "scan", "new run");
    settle();
    EXPECT_FALSE(view->diagnosticTree()->isExpanded(view->diagnosticModel()->index(0, 0)));
    EXPECT_EQ(view->expandedDiagnosticGroupIDs().count(*a.runID), 1u);
}

// The Export and Delete menus of both cards, opened by keyboard, are popup
// menus in the application's tree named after their buttons, the keyboard
// on their first enabled item, and leave the tree when closed.
TEST_F(LogsView, OpenMenusAreInTheAccessibilityTree) {
    const auto a = run(1, {"A"});
    publish({a}, {entry(a, 1, "one")});
    make();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const std::pair<const char*, const char*> cases[] = {{"activityExportButton", "activityExportMenu"},
                                                         {"activityDeleteButton", "activityDeleteMenu"},
                                                         {"diagnosticExportButton", "diagnosticExportMenu"},
                                                         {"diagnosticDeleteButton", "diagnosticDeleteMenu"}};
    for (const auto& [buttonName, menuName] : cases) {
        SCOPED_TRACE(buttonName);
        auto* button = find<QAbstractButton>(buttonName);
        auto* menu = find<QMenu>(menuName);
        ASSERT_TRUE(button && menu);
        // Focus is given with the tab reason and the menu is opened with Space, so the keyboard
        // path is the one exercised.
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
        // Waiting lets the popup show before the accessibility tree is walked.
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
        EXPECT_EQ(openMenuFaults(menu, button->text()), QStringList());
        QTest::keyClick(menu, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
        // Once closed, the menu no longer belongs to any application window.
        EXPECT_EQ(applicationWindow(menu), nullptr);
    }
}

// The activity list's and the diagnostic log's current row says it is
// focused only while its view has the focus.
TEST_F(LogsView, ARowIsFocusedOnlyWhileItsViewHasTheFocus) {
    const auto a = run(1, {"A"});
    publish({a, run(2, {"B"})}, {entry(a, 1, "one"), entry(a, 2, "two")});
    make();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // Both views are cast to the common base, so the braced list has a single element type.
    for (QAbstractItemView* list : {static_cast<QAbstractItemView*>(view->activityList()),
                                    static_cast<QAbstractItemView*>(view->diagnosticTree())}) {
        SCOPED_TRACE(list->objectName().toStdString());
        QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(list)->tableInterface();
        ASSERT_TRUE(table);
        ASSERT_GE(table->rowCount(), 1);
        const int last = table->rowCount() - 1;
        list->setFocus(Qt::TabFocusReason);
        // Only the current row, the last one, reports focus while its view has it.
        list->setCurrentIndex(list->model()->index(last, 0));
        EXPECT_TRUE(table->cellAt(last, 0)->state().focused);
        for (int row = 0; row < last; ++row) EXPECT_FALSE(table->cellAt(row, 0)->state().focused) << row;
        // Moving focus away keeps the current row but clears its focused state, and the view
        // reports no focused child.
        find<QAbstractButton>("activityExportButton")->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(list->currentIndex().row(), last);
        EXPECT_FALSE(table->cellAt(last, 0)->state().focused);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->focusChild(), nullptr);
    }
}

}  // namespace
}  // namespace dorvane
