/*
 * Drives the start-scan flow through the real scan tab. ScanTabHarness supplies a fixture with
 * source folders, the view, its model and settings; each test clicks the start button, waits out
 * path resolution, then inspects and operates the overlap and scan-scope popovers as a user would.
 * Started scans are counted from the diagnostic log, and tests that start one wait for it to end
 * before teardown. Checks cover the texts shown, which settings each answer writes, how exclusions
 * change the model and the button caption, the acknowledgement long scans require, keyboard and
 * accessibility behaviour, and how ScanScopePopover lays out names, paths and option rows.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QScrollArea>

#include "AccessibilityWalk.h"
#include "PathText.h"
#include "Popover.h"
#include "ScanScopePopover.h"
#include "ScanTabHarness.h"
#include "SourceOverlapPopover.h"

namespace dorvane {
namespace {

using namespace test;

QStringList labelTexts(const QWidget* root) {
    QStringList texts;
    // Only labels visible relative to root count, so hidden sections of a popover are left out
    // whether or not the window is on screen.
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root)) texts.append(label->text());
    return texts;
}

bool isIncluded(AppViewModel& model, const Uuid& id) {
    for (const auto& source : model.sources())
        if (source.id == id) return source.includeInScans;
    // An id not among the model's sources counts as not included.
    return false;
}

struct StartFlowOnTab : ::testing::Test, ScanTabHarness {
    void tapStart() {
        // Settled first so the button's enabled state reflects the current model.
        settle();
        ASSERT_TRUE(run().startButton()->isEnabled());
        run().startButton()->click();
        // Clicking starts an asynchronous resolution; the popovers only appear after it is
        // delivered.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->startFlow().state() != StartFlowController::State::resolving; }));
    }
    void confirmOff() { settings().setBool(SettingsKey::confirmScanScopeBeforeStart, false); }
    // Scans the model started (each writes "Scan started." once).
    int startedScans() {
        int count = 0;
        // Each matching entry adds one, since a bool converts to 0 or 1.
        for (const auto& entry : fixture.store.loadDiagnosticLogs()) count += entry.message == "Scan started.";
        return count;
    }
};

TEST_F(StartFlowOnTab, NestedSourcesOpenTheOverlapPopoverAndStartNothing) {
    fixture.addSourceFolder("Pictures", "Pictures");
    fixture.addSourceFolder("Pictures/Trips", "Trips");
    make();
    tapStart();
    // Nested sources open the overlap popover instead of the scope popover, and no scan starts.
    EXPECT_TRUE(view->overlapPopover()->isVisible());
    EXPECT_FALSE(view->scopePopover()->isVisible());
    EXPECT_FALSE(model().isScanning());
    const QStringList texts = labelTexts(view->overlapContent());
    EXPECT_TRUE(texts.contains("Nested source overlap"));
    EXPECT_TRUE(texts.contains("Trips is inside Pictures"));
    EXPECT_TRUE(texts.contains("Parent source: Pictures"));
    EXPECT_TRUE(texts.contains("Nested source: Trips"));
    // One issue, so one row; the "do not warn" box starts cleared.
    EXPECT_EQ(view->overlapContent()->rows().size(), 1);
    EXPECT_FALSE(view->overlapContent()->doNotWarnBox()->isChecked());
}

TEST_F(StartFlowOnTab, OutsideClickStoresNothingTickAndCancelStoresFalse) {
    fixture.addSourceFolder("A");
    fixture.addSourceFolder("A/B");
    make();
    tapStart();
    view->overlapContent()->doNotWarnBox()->setChecked(true);
    // Closing with the box ticked writes nothing, which is how an outside click differs from
    // Cancel.
    view->overlapPopover()->close();  // what a click outside does
    EXPECT_EQ(view->startFlow().state(), StartFlowController::State::idle);
    EXPECT_FALSE(settings().contains(SettingsKey::warnOverlappingSourcesBeforeScan));

    tapStart();
    ASSERT_TRUE(view->overlapPopover()->isVisible());
    // The box is cleared again each time the popover opens.
    EXPECT_FALSE(view->overlapContent()->doNotWarnBox()->isChecked());
    view->overlapContent()->doNotWarnBox()->setChecked(true);
    view->overlapContent()->cancelButton()->click();
    EXPECT_FALSE(view->overlapPopover()->isVisible());
    EXPECT_FALSE(view->scopePopover()->isVisible());
    // Cancel with the box ticked stores false and does not go on to the scope popover.
    EXPECT_FALSE(settings().boolValue(SettingsKey::warnOverlappingSourcesBeforeScan, true));
}

TEST_F(StartFlowOnTab, KeepBothWithConfirmationOffStartsOnce) {
    fixture.addSourceFolder("A");
    fixture.addSourceFolder("A/B");
    confirmOff();
    make();
    tapStart();
    ASSERT_TRUE(view->overlapPopover()->isVisible());
    view->overlapContent()->keepBothButton()->click();
    EXPECT_FALSE(view->overlapPopover()->isVisible());
    EXPECT_FALSE(view->scopePopover()->isVisible());
    EXPECT_EQ(startedScans(), 1);
    // Keep both leaves the warning setting on.
    EXPECT_TRUE(settings().boolValue(SettingsKey::warnOverlappingSourcesBeforeScan, true));
    // The started scan is awaited so teardown does not meet a scan in progress.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().isScanning(); }, 20000));
}

TEST_F(StartFlowOnTab, ExcludeNestedTurnsOffTheInnerSourcesThenAsksForTheScope) {
    const ScanSource a = fixture.addSourceFolder("A");
    const ScanSource b = fixture.addSourceFolder("A/B");
    const ScanSource c = fixture.addSourceFolder("A/B/C");
    make();
    tapStart();
    // Three nested folders give three pair issues, so three rows.
    ASSERT_EQ(view->overlapContent()->rows().size(), 3);
    view->overlapContent()->excludeNestedButton()->click();
    EXPECT_TRUE(isIncluded(model(), a.id));
    EXPECT_FALSE(isIncluded(model(), b.id));
    EXPECT_FALSE(isIncluded(model(), c.id));
    EXPECT_FALSE(view->overlapPopover()->isVisible());
    // Confirmation is on by default, so the scope popover follows the exclusion.
    EXPECT_TRUE(view->scopePopover()->isVisible());
    settle();
    // Only A remains included, which the button caption and the single row of the scope list both
    // show.
    EXPECT_EQ(run().startButton()->text(), "Start Scan (1 source)");
    EXPECT_EQ(view->scopeContent()->sourceList()->widget()->findChildren<QWidget*>(
                  QStringLiteral("scopeSource_0"), Qt::FindDirectChildrenOnly).size(), 1);
    EXPECT_TRUE(view->scopeContent()->sourceList()->widget()->findChildren<QWidget*>(
                  QStringLiteral("scopeSource_1")).isEmpty());
    view->scopeContent()->startButton()->click();
    EXPECT_EQ(startedScans(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().isScanning(); }, 20000));
}

TEST_F(StartFlowOnTab, VeryLongScanAsksEvenWithConfirmationOffAndNeedsTheAcknowledgement) {
    fixture.addSourceFolder("backup one");
    fixture.addSourceFolder("backup two");
    fixture.addSourceFolder("backup three");
    confirmOff();
    make();
    // The three backup-named folders are assessed as veryLong, the level that opens the popover
    // despite confirmation being off.
    ASSERT_EQ(model().scanTimeRiskAssessment().level, ScanTimeRiskLevel::veryLong);
    tapStart();
    ASSERT_TRUE(view->scopePopover()->isVisible());
    ScanScopePopover& scope = *view->scopeContent();
    EXPECT_FALSE(scope.doNotAskBox()->isChecked());
    EXPECT_TRUE(scope.acknowledgeBox()->isVisibleTo(&scope));
    EXPECT_FALSE(scope.acknowledgeBox()->isChecked());
    // The start button stays disabled until the acknowledgement is ticked and is disabled again
    // when it is cleared.
    EXPECT_FALSE(scope.startButton()->isEnabled());
    scope.acknowledgeBox()->setChecked(true);
    EXPECT_TRUE(scope.startButton()->isEnabled());
    scope.acknowledgeBox()->setChecked(false);
    EXPECT_FALSE(scope.startButton()->isEnabled());
    EXPECT_TRUE(labelTexts(&scope).contains("Why this may take longer:"));
    // The factor line may appear with or without a leading dash, so both forms are accepted.
    EXPECT_TRUE(labelTexts(&scope).contains("Source appears to be backup-related") ||
                labelTexts(&scope).contains("- Source appears to be backup-related"));

    // Ticked on a first opening, both boxes start cleared on the next.
    scope.doNotAskBox()->setChecked(true);
    scope.acknowledgeBox()->setChecked(true);
    scope.cancelButton()->click();
    EXPECT_FALSE(view->scopePopover()->isVisible());
    // This value was already false from confirmOff(), so it does not show whether Cancel writes
    // the box.
    EXPECT_FALSE(settings().boolValue(SettingsKey::confirmScanScopeBeforeStart, true));  // set by confirmOff()
    tapStart();
    EXPECT_FALSE(scope.doNotAskBox()->isChecked());
    EXPECT_FALSE(scope.acknowledgeBox()->isChecked());
}

TEST_F(StartFlowOnTab, NormalScopeHidesTheListsAndTickAndStartStoresFalse) {
    // The empty relative path adds the home folder itself as a source.
    fixture.addSourceFolder("");  // the home folder itself
    make();
    ScanOptions options = model().scanOptions();
    options.scanSubfoldersRecursively = false;
    model().setScanOptions(options);
    ASSERT_EQ(model().scanTimeRiskAssessment().level, ScanTimeRiskLevel::normal);
    // A normal assessment still carries factors; the popover must hide them, which the text checks
    // below confirm.
    ASSERT_FALSE(model().scanTimeRiskAssessment().factors.empty());
    tapStart();
    ASSERT_TRUE(view->scopePopover()->isVisible());
    ScanScopePopover& scope = *view->scopeContent();
    const QStringList texts = labelTexts(&scope);
    EXPECT_FALSE(texts.contains("Why this may take longer:"));
    EXPECT_FALSE(texts.contains("Faster alternatives:"));
    EXPECT_TRUE(texts.contains("Top level only"));
    EXPECT_FALSE(scope.acknowledgeBox()->isVisibleTo(&scope));
    EXPECT_TRUE(scope.startButton()->isEnabled());

    scope.doNotAskBox()->setChecked(true);
    scope.startButton()->click();
    EXPECT_FALSE(view->scopePopover()->isVisible());
    // Ticking "do not ask" and starting stores false.
    EXPECT_FALSE(settings().boolValue(SettingsKey::confirmScanScopeBeforeStart, true));
    EXPECT_EQ(view->startFlow().state(), StartFlowController::State::idle);
    EXPECT_EQ(startedScans(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().isScanning(); }, 20000));
}

TEST_F(StartFlowOnTab, OpenScopeFollowsTheOptions) {
    fixture.addSourceFolder("Docs");
    make();
    tapStart();
    ASSERT_TRUE(view->scopePopover()->isVisible());
    EXPECT_TRUE(labelTexts(view->scopeContent()).contains("Ask when needed"));
    ScanOptions options = model().scanOptions();
    options.cloudFilesHandling = CloudFilesHandling::autoDownload;
    model().setScanOptions(options);
    settle();
    // The open popover updates its option rows when the options change, without being reopened.
    EXPECT_TRUE(labelTexts(view->scopeContent()).contains("Auto-download and continue"));
}

// The whole confirmation with the keyboard alone, as a screen-reader user
// meets it: the popover is a window of the application with named controls,
// the focus is inside it, Return starts only once the long scan is
// acknowledged, Escape cancels, and the focus comes back to the start button.
TEST_F(StartFlowOnTab, TheScopePopoverWorksWithTheKeyboardAlone) {
    fixture.addSourceFolder("backup one");
    fixture.addSourceFolder("backup two");
    fixture.addSourceFolder("backup three");
    make();
    settle();
    QWidget* start = run().startButton();
    // The focus reason Tab gives the button keyboard focus as a user's Tab would.
    start->setFocus(Qt::TabFocusReason);
    // Space on a focused button clicks it.
    QTest::keyClick(start, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->scopePopover()->isVisible(); }));
    Popover* popover = view->scopePopover();
    ScanScopePopover& scope = *view->scopeContent();
    ASSERT_TRUE(QApplication::focusWidget());
    // Focus must land inside the popover so the keys below reach it.
    EXPECT_TRUE(popover->isAncestorOf(QApplication::focusWidget()));

    QAccessibleInterface* window = applicationWindow(popover);
    ASSERT_TRUE(window) << "the scope popover is missing from the accessibility tree";
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Scan scope"));
    EXPECT_EQ(window->parent()->role(), QAccessible::Application);
    QAccessibleInterface* startNode = findAccessible(window, QStringLiteral("Start Scan"), QAccessible::Button);
    ASSERT_TRUE(startNode);
    // As default button, Start Scan is what Return triggers from elsewhere in the popover.
    EXPECT_TRUE(startNode->state().defaultButton);
    EXPECT_TRUE(findAccessible(window, QStringLiteral("Cancel"), QAccessible::Button));
    EXPECT_TRUE(findAccessible(window, QStringLiteral("I understand this scan may take a long time"),
                               QAccessible::CheckBox));
    // An empty list means the walk found no accessibility faults in the popover's controls.
    EXPECT_EQ(accessibilityFaults(window), QStringList());

    // Return does nothing while "Start Scan" waits for the acknowledgement.
    ASSERT_FALSE(scope.startButton()->isEnabled());
    // Return targets the default button, which is disabled, so the popover stays and nothing
    // starts.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(startedScans(), 0);

    // Escape cancels.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(view->startFlow().state(), StartFlowController::State::idle);
    // Focus is handed back asynchronously, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == start; }));
    EXPECT_EQ(startedScans(), 0);

    // Again: Tab to the acknowledgement, Space ticks it, Return starts.
    QTest::keyClick(start, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return popover->isVisible(); }));
    // Tabs at most 20 times so a broken focus chain fails the assertion below instead of looping
    // forever.
    for (int i = 0; i < 20 && QApplication::focusWidget() != scope.acknowledgeBox(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), scope.acknowledgeBox());
    QTest::keyClick(scope.acknowledgeBox(), Qt::Key_Space);
    ASSERT_TRUE(scope.acknowledgeBox()->isChecked());
    // Return from the checkbox triggers the now enabled default button.
    QTest::keyClick(scope.acknowledgeBox(), Qt::Key_Return);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(startedScans(), 1);
    // Once closed the popover no longer has a node in the accessibility tree.
    EXPECT_EQ(applicationWindow(popover), nullptr);  // closed: gone from the tree
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().isScanning(); }, 20000));
}

TEST(ScanScopePopoverContent, PathsNamesAndSettingsRows) {
    // Built on its own, with no harness or model.
    ScanScopePopover scope;
    // This state has no location, so its path row shows "Path unavailable".
    SourceAuthorizationState unavailable;
    unavailable.source.displayName = "Old drive";
    SourceAuthorizationState longOne;
    longOne.source.displayName = std::string(120, 'N');
    // The path is far wider than the popover, so its text is elided, keeps its "/end" tail, and
    // carries the full path as a tooltip.
    longOne.url = FileURL("/media/disk/" + std::string(200, 'p') + "/end");
    ScanTimeRiskAssessment assessment;
    assessment.estimateLabel = "Often under 1 minute";
    assessment.estimateNote = "Estimate is heuristic.";
    assessment.factors = {"A factor"};
    ScanOptions options;
    options.scanSubfoldersRecursively = false;
    scope.setScope(assessment, {unavailable, longOne}, options);
    scope.show();

    const auto paths = scope.findChildren<ElidedText*>(QStringLiteral("scopeSourcePath"));
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(paths[0]->fullText(), "Path unavailable");
    EXPECT_TRUE(paths[1]->isElided());
    EXPECT_TRUE(paths[1]->text().endsWith(QStringLiteral("/end")));
    EXPECT_EQ(paths[1]->toolTip(), paths[1]->fullText());
    const auto names = scope.findChildren<ElidedText*>(QStringLiteral("scopeSourceName"));
    ASSERT_EQ(names.size(), 2);
    // The long name is cut at its end with an ellipsis.
    EXPECT_TRUE(names[1]->text().endsWith(QStringLiteral("\u2026")));
    EXPECT_TRUE(labelTexts(&scope).contains("Subfolders:"));
    // With recursion off, the subfolders row reads "Top level only".
    EXPECT_TRUE(labelTexts(&scope).contains("Top level only"));
    EXPECT_FALSE(labelTexts(&scope).contains("Why this may take longer:"));
}

}  // namespace
}  // namespace dorvane
