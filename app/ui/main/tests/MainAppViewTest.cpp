/*
 * Tests the main window from end to end against the model fixture. Covered are the frame and
 * toolbar, tab switching from notifications and the step strip, the completion pulse, source
 * sizes, the sidebar rows and their context menu, the re-authorize button, the model-driven
 * prompts and accessibility. Every test builds the window through makeView. It injects the
 * fixture's model, a callback that records each window ID the view asks to open, and a
 * RecordingMeasure in place of the real folder walk. Sizes arrive from a worker thread, so the
 * tests poll with qWaitFor. TearDown opens the measure's gate before it destroys the window.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QLabel>
#include <QThread>
#include <QToolBar>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>

#include "AccessibilityWalk.h"
#include "AppNotifications.h"
#include "AppViewModel.h"
#include "FolderSizeLoader.h"
#include "InfoButton.h"
#include "MainAppView.h"
#include "ModelTestFixture.h"
#include "Popover.h"
#include "PromptPresenter.h"
#include "ScanTabView.h"
#include "SourceRow.h"
#include "SourcesSidebar.h"
#include "ToggleSwitch.h"
#include "UiTestSupport.h"

using namespace dorvane;
using namespace dorvane::test;

namespace {

// Counts the measurements the window asks for, by path; answers at once
// unless the test gates it.
class RecordingMeasure {
public:
    // Counts the path and records the thread under the mutex, then passes the gate outside the
    // lock when gated, so the test can still read counts while the walk waits. The answer comes
    // from sizes first, then no size for a missing path, else 1000 bytes.
    FolderSizeLoader::Measure function() {
        return [this](const std::string& path, bool, const StopPredicate&) -> std::optional<SourceSize> {
            {
                std::lock_guard lock(mutex_);
                ++calls_[path];
                thread_ = QThread::currentThread();
            }
            if (gated) walk.pass();
            std::lock_guard lock(mutex_);
            const auto size = sizes.find(path);
            if (size != sizes.end()) return size->second;
            // Like a real walk: a folder that is not there has no size.
            if (!std::filesystem::exists(path)) return std::nullopt;
            return SourceSize{1000, std::nullopt};
        };
    }
    // operator[] gives 0 for a path never measured.
    int calls(const std::string& path) {
        std::lock_guard lock(mutex_);
        return calls_[path];
    }
    int totalCalls() {
        std::lock_guard lock(mutex_);
        int total = 0;
        for (const auto& [path, count] : calls_) total += count;
        return total;
    }
    QThread* thread() {
        std::lock_guard lock(mutex_);
        return thread_;
    }

    std::map<std::string, SourceSize> sizes;  // set before the window asks
    // Atomic because the worker thread reads it. Set before makeView, it holds the first walk at
    // the gate.
    std::atomic<bool> gated{false};
    Gate walk;  // where a gated measurement waits

private:
    std::mutex mutex_;
    std::map<std::string, int> calls_;
    QThread* thread_ = nullptr;
};

class MainAppViewTest : public ::testing::Test {
protected:
    // The gate is opened first, so a walk held by a gated test can return before the window and
    // its loader are destroyed.
    void TearDown() override {
        measure.walk.open();
        view.reset();
    }

    MainAppView& makeView() {
        // The second argument collects, into opened, the ID of every window the view asks to open.
        view = std::make_unique<MainAppView>(
            fx.model(), [this](const QString& id) { opened << id; }, nullptr, measure.function());
        view->resize(1100, 680);
        view->show();
        view->activateWindow();
        // Later checks that follow the scene phase start from an active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        return *view;
    }

    // A source whose stored bookmark cannot be read and that has never been
    // resolved: no location and no last path.
    ScanSource addUnreadableSource(const std::string& name) {
        ScanSource source;
        source.displayName = name;
        source.bookmarkData = Bytes{'x'};
        auto sources = fx.store.loadSources();
        sources.push_back(source);
        fx.store.saveSources(sources);
        return source;
    }

    // Ready A, stale B (found elsewhere), missing C, in this order.
    void addThreeSources() {
        a = fx.addSourceFolder("Photos");
        b = fx.addSourceFolder("Archive");
        // A second Archive folder elsewhere, keyed by Archive's bookmark in the fake resolver, so
        // Archive resolves as stale at the new place.
        std::filesystem::create_directories(fx.path("Moved/Archive"));
        fx.bookmarks.relocated["bookmark:" + fx.path("Archive")] = fx.path("Moved/Archive");
        c = fx.addSourceFolder("Backup");
        // Deleting Backup's folder after it was added leaves that source missing.
        std::filesystem::remove(fx.path("Backup"));
    }

    SourceRow* row(const ScanSource& source) { return view->sidebar()->row(source.id); }
    QAction* menuAction(const ScanSource& source, const char* name) {
        // The row is asked for its context menu again on each lookup, so later lookups see titles
        // that have changed since.
        QMenu* menu = row(source)->makeContextMenu();
        return menu->findChild<QAction*>(name);
    }
    // One duplicate group of two files in Photos; publishing it completes a scan.
    std::vector<DuplicateGroup> oneGroup() { return {fx.writeGroup(a.id, {"Photos/x.jpg", "Photos/y.jpg"}, "same")}; }

    ModelTestFixture fx;
    RecordingMeasure measure;
    std::unique_ptr<MainAppView> view;
    QStringList opened;
    ScanSource a, b, c;
};

TEST_F(MainAppViewTest, FrameToolbarAndPlaceholders) {
    addThreeSources();
    makeView();
    auto* splitter = view->findChild<QSplitter*>("mainSplitter");
    ASSERT_TRUE(splitter);
    // The splitter holds the sidebar first and the tab area second. The sidebar is at least 300
    // pixels wide and cannot be dragged narrower.
    ASSERT_EQ(splitter->count(), 2);
    EXPECT_EQ(splitter->widget(0), view->sidebar());
    EXPECT_GE(view->sidebar()->width(), 300);
    EXPECT_GE(view->sidebar()->minimumWidth(), 300);

    QStringList titles, tooltips;
    for (QAction* action : view->toolbar()->actions()) {
        titles << action->text();
        tooltips << action->toolTip();
        EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
        EXPECT_TRUE(action->isEnabled());
    }
    EXPECT_EQ(titles, (QStringList{"Add Source", "Refresh", "Logs", "Settings", "FAQ", "Changelog"}));
    EXPECT_EQ(tooltips, (QStringList{"Add a new source", "Refresh source status", "Open logs", "Open settings",
                                     "Open FAQ", "View changelog"}));

    // Refresh re-resolves the sources but measures nothing again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return measure.totalCalls() == 3; }));
    view->findChild<QAction*>("toolbar.refresh")->trigger();
    for (const char* name : {"toolbar.logs", "toolbar.settings", "toolbar.faq", "toolbar.changelog"})
        view->findChild<QAction*>(name)->trigger();
    EXPECT_EQ(opened, (QStringList{"app-logs", "app-settings", "app-faq", "app-changelog"}));
    // Events are processed first, so a walk queued by Refresh would be counted before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(measure.totalCalls(), 3);

    // Add Source opens the folder picker.
    const auto requests = fx.picker.requests.size();
    view->findChild<QAction*>("toolbar.addSource")->trigger();
    EXPECT_EQ(fx.picker.requests.size(), requests + 1);

    // The Logs tab shows the placeholder; its button opens the logs window,
    // and the strip keeps the first step current.
    opened.clear();
    fx.model().setSelectedTab(MainTab::coverage);
    // The coverage tab shows the open-logs placeholder in its place, while the step strip stays on
    // scan.
    EXPECT_EQ(view->selectedTabView()->objectName(), "openLogsPlaceholder");
    EXPECT_EQ(view->stepStrip()->currentStep(), AppStep::scan);
    view->selectedTabView()->findChild<QAbstractButton*>("openLogsButton")->click();
    EXPECT_EQ(opened, QStringList{"app-logs"});
}

TEST_F(MainAppViewTest, NavigationNotifications) {
    a = fx.addSourceFolder("Photos");
    makeView();
    const Uuid token = fx.model().reviewTabFocusToken();

    AppNotifications::instance().postShowReviewRequested();
    // With no completed scan the show-review request is ignored: the tab, the focus token and the
    // disabled review step stay as they were.
    EXPECT_EQ(fx.model().selectedTab(), MainTab::scan);
    EXPECT_EQ(fx.model().reviewTabFocusToken(), token);
    EXPECT_FALSE(view->stepStrip()->stepButton(AppStep::review)->isEnabled());

    fx.publishGroups(oneGroup());
    QSignalSpy tokens(&fx.model(), &AppViewModel::reviewTabFocusTokenChanged);
    AppNotifications::instance().postShowReviewRequested();
    EXPECT_EQ(fx.model().selectedTab(), MainTab::review);
    EXPECT_NE(fx.model().reviewTabFocusToken(), token);
    EXPECT_EQ(tokens.count(), 2);  // the tab change, then the request itself
    EXPECT_EQ(view->stepStrip()->currentStep(), AppStep::review);

    AppNotifications::instance().postShowScanRequested();
    EXPECT_EQ(fx.model().selectedTab(), MainTab::scan);
    AppNotifications::instance().postShowLogsRequested();
    EXPECT_EQ(opened, QStringList{"app-logs"});

    // The strip's review step switches too.
    view->stepStrip()->stepButton(AppStep::review)->click();
    EXPECT_EQ(fx.model().selectedTab(), MainTab::review);
}

TEST_F(MainAppViewTest, CompletionPulsesOnceOnTheScanTabOnly) {
    a = fx.addSourceFolder("Photos");
    makeView();
    fx.publishGroups(oneGroup());
    // Publishing the group completes a scan. The pulse token counts pulses, so 1 means exactly
    // one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->stepPulseToken() == 1; }));
    EXPECT_EQ(view->nextSuggestedStep(), AppStep::review);
    EXPECT_EQ(view->stepStrip()->suggestedStep(), AppStep::review);
    QTest::qWait(50);  // later events add no second pulse
    EXPECT_EQ(view->stepPulseToken(), 1);
}

TEST_F(MainAppViewTest, CompletionOnTheReviewTabDoesNotPulse) {
    a = fx.addSourceFolder("Photos");
    // Chosen before the window exists; a completion that arrives while review is showing brings no
    // pulse and no suggested next step.
    fx.model().setSelectedTab(MainTab::review);
    makeView();
    fx.publishGroups(oneGroup());
    QTest::qWait(50);
    EXPECT_EQ(view->stepPulseToken(), 0);
    EXPECT_EQ(view->nextSuggestedStep(), std::nullopt);
}

TEST_F(MainAppViewTest, ResultsTabTurnsIntoScanWhenTheWindowAppears) {
    fx.model().setSelectedTab(MainTab::results);
    makeView();
    // Showing the window turns the results tab into scan.
    EXPECT_EQ(fx.model().selectedTab(), MainTab::scan);
}

TEST_F(MainAppViewTest, SizesReloadAfterBackgroundNotAfterDeactivation) {
    a = fx.addSourceFolder("Photos");
    b = fx.addSourceFolder("Music");
    makeView();
    // Initial measuring is one walk for each of the two sources. Both must finish, so the later
    // counts start from 2.
    ASSERT_TRUE(QTest::qWaitFor([&] { return measure.totalCalls() == 2; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->sizeLoader()->isLoading(a.id) && !view->sizeLoader()->isLoading(b.id); }));

    // Another window takes activation away; coming back does not measure.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->scenePhase() == ScenePhase::inactive; }));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->scenePhase() == ScenePhase::active; }));
    QCoreApplication::processEvents();
    // Still 2: going from inactive back to active measures nothing.
    EXPECT_EQ(measure.totalCalls(), 2);

    // Minimized and restored: every source is measured again.
    view->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->scenePhase() == ScenePhase::background; }));
    view->showNormal();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->scenePhase() == ScenePhase::active; }));
    // Each source is measured again: 4 calls in all, 2 of them for Photos.
    ASSERT_TRUE(QTest::qWaitFor([&] { return measure.totalCalls() == 4; }));
    EXPECT_EQ(measure.calls(fx.path("Photos")), 2);
}

TEST_F(MainAppViewTest, WalkRunsOffTheMainThreadAndClosingDropsItsResult) {
    a = fx.addSourceFolder("Photos");
    measure.gated = true;
    makeView();
    // The walk is held at the gate on a worker thread, and its source shows as loading.
    ASSERT_TRUE(measure.walk.waitUntilReached());
    EXPECT_NE(measure.thread(), QThread::currentThread());
    EXPECT_TRUE(view->sizeLoader()->isLoading(a.id));

    // Back from the background while the walk runs: nothing new starts.
    view->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->scenePhase() == ScenePhase::background; }));
    view->showNormal();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->scenePhase() == ScenePhase::active; }));
    // Photos is still loading, so coming back from the background starts no second walk.
    EXPECT_EQ(measure.totalCalls(), 1);

    view->close();
    // Closing stops the loader. The walk that is released afterwards returns a size that is
    // dropped: no size is stored, and the subtitle is the bare status message with no size part.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->sizeLoader()->isStopped(); }));
    measure.walk.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->sizeLoader()->isLoading(a.id); }));
    EXPECT_EQ(view->sidebar()->sizes().count(a.id), 0u);
    EXPECT_EQ(row(a)->findChild<QLabel*>("sourceSubtitle")->text(), "Ready");
}

TEST_F(MainAppViewTest, SidebarRowsSwitchAndContextMenu) {
    addThreeSources();
    makeView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return measure.totalCalls() == 3; }));
    // Waits for Photos' size, so its row has taken its size update before the checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->sidebar()->sizes().count(a.id) == 1u; }));
    SourceRow* rowA = row(a);
    ASSERT_TRUE(rowA);
    EXPECT_EQ(rowA->findChild<QLabel*>("sourceName")->text(), "Photos");
    EXPECT_TRUE(rowA->findChild<QLabel*>("sourceWarning")->isHidden());
    // Only the stale row shows the warning, and its tooltip is the model's status message.
    EXPECT_FALSE(row(b)->findChild<QLabel*>("sourceWarning")->isHidden());
    EXPECT_EQ(row(b)->findChild<QLabel*>("sourceWarning")->toolTip(),
              QString::fromStdString(fx.model().sourceStates().at(b.id).statusMessage));

    QSignalSpy requests(view->sidebar(), &SourcesSidebar::includeInScansRequested);
    auto* scanSwitch = rowA->findChild<ToggleSwitch*>("scanSwitch");
    ASSERT_TRUE(scanSwitch && scanSwitch->isChecked());
    // The click emits includeInScansRequested with the ID and false, and the model already holds
    // the change when the click returns.
    scanSwitch->click();
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests.at(0).at(0).value<Uuid>(), a.id);
    EXPECT_FALSE(requests.at(0).at(1).toBool());
    EXPECT_FALSE(fx.model().sourceStates().at(a.id).source.includeInScans);
    // The same row, updated in place, and no new walk.
    EXPECT_EQ(row(a), rowA);
    EXPECT_FALSE(scanSwitch->isChecked());
    EXPECT_EQ(menuAction(a, "sourceMenu.toggleInclude")->text(), "Include in Scans");
    QCoreApplication::processEvents();
    // Events are processed first, so any walk that the change queued would be counted.
    EXPECT_EQ(measure.totalCalls(), 3);

    // The menu item switches inclusion back, and its title flips again as includeToggleTitle
    // decides.
    menuAction(a, "sourceMenu.toggleInclude")->trigger();
    EXPECT_TRUE(fx.model().sourceStates().at(a.id).source.includeInScans);
    EXPECT_EQ(menuAction(a, "sourceMenu.toggleInclude")->text(), "Exclude from Scans");

    QStringList items;
    for (QAction* action : row(a)->makeContextMenu()->actions()) items << action->text();
    // Five items in this order, starting with the toggle.
    EXPECT_EQ(items, (QStringList{"Exclude from Scans", "Show Full Path", "Reveal in file manager", "Re-authorize",
                                  "Remove"}));

    menuAction(a, "sourceMenu.reveal")->trigger();
    ASSERT_EQ(fx.revealer.requests.size(), 1u);
    // Reveal hands the revealer a one-item list holding the folder's URL.
    EXPECT_EQ(fx.revealer.requests[0], std::vector<FileURL>{FileURL(fx.path("Photos"))});

    menuAction(a, "sourceMenu.showFullPath")->trigger();
    QMessageBox* alert = view->prompts()->pathAlert();
    ASSERT_TRUE(alert);
    // The alert's title is the source name, and its detail is the resolved path.
    EXPECT_EQ(alert->text(), "Photos");
    EXPECT_EQ(alert->informativeText(), QString::fromStdString(fx.path("Photos")));
    // Dismissed through its OK button, so it does not stay open for the steps that follow.
    alert->findChild<QPushButton*>("pathAlert.ok")->click();

    // Remove takes the row away, also from inside its own menu.
    menuAction(c, "sourceMenu.remove")->trigger();
    EXPECT_EQ(row(c), nullptr);
    // Two sources are left once Backup is removed.
    EXPECT_EQ(fx.model().sources().size(), 2u);
}

TEST_F(MainAppViewTest, InfoButtonOpensThePopoverBelowIt) {
    makeView();
    InfoButton* info = view->sidebar()->infoButton();
    info->click();
    Popover* popover = info->popover();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popover->isVisible(); }));
    auto* text = qobject_cast<QLabel*>(popover->content());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "These are locations you allowed dorvane to access. Use the Scan toggle to include or "
                            "exclude each one from the next scan.");
    // The label is fixed at 380 pixels wide, and the popover opens below the button.
    EXPECT_EQ(text->width(), 380);
    EXPECT_FALSE(popover->isAbove());
    popover->close();
}

TEST_F(MainAppViewTest, PathUnavailableWithoutAnyPath) {
    const ScanSource unreadable = addUnreadableSource("Lost");
    makeView();
    menuAction(unreadable, "sourceMenu.showFullPath")->trigger();
    ASSERT_TRUE(view->prompts()->pathAlert());
    // With neither a resolved nor a last path, the detail falls back to its placeholder text.
    EXPECT_EQ(view->prompts()->pathAlert()->text(), "Lost");
    EXPECT_EQ(view->prompts()->pathAlert()->informativeText(), "Path unavailable");
    EXPECT_EQ(measure.totalCalls(), 0);  // no location, nothing to measure
}

TEST_F(MainAppViewTest, ReauthorizeButtonFollowsTheSelection) {
    addThreeSources();
    makeView();
    auto* button = view->findChild<QAbstractButton*>("sidebarReauthorize");
    ASSERT_TRUE(button);
    // With nothing selected, the button counts the sources that are not ready: stale Archive and
    // missing Backup make 2.
    EXPECT_EQ(button->text(), "Re-authorize 2 sources");
    EXPECT_TRUE(button->isEnabled());

    QTest::mouseClick(row(a), Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_EQ(view->sidebar()->selectedSourceID(), a.id);
    EXPECT_TRUE(row(a)->isSelected());
    // Selecting ready Photos keeps the count, because a selected source is only targeted when it
    // is not ready.
    EXPECT_EQ(button->text(), "Re-authorize 2 sources");

    QTest::mouseClick(row(c), Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_FALSE(row(a)->isSelected());
    // Selecting missing Backup targets it by name.
    EXPECT_EQ(button->text(), "Re-authorize Backup");
    const auto requests = fx.picker.requests.size();
    button->click();
    ASSERT_EQ(fx.picker.requests.size(), requests + 1);
    ASSERT_TRUE(fx.picker.requests.back().startDirectory.has_value());
    // The folder picker starts in Backup's last known folder.
    EXPECT_EQ(fx.picker.requests.back().startDirectory->path(), fx.path("Backup"));
}

TEST_F(MainAppViewTest, WakeQuestionFollowsTheModelFlag) {
    makeView();
    AppViewModelTestSeam::PromptState prompt;
    prompt.showWakeResumePrompt = true;
    AppViewModelTestSeam::publishPrompts(fx.model(), prompt);
    // The QPointer turns null once the box is deleted, which is how the test sees the box go.
    QPointer<QMessageBox> box = view->prompts()->wakeResumePrompt();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->parentWidget(), view.get());
    EXPECT_EQ(box->text(), "Resume scan after wake?");
    EXPECT_EQ(box->informativeText(), "The previous scan was interrupted because your computer went to sleep.");

    // The model clears the flag itself (an automatic resume): the box goes.
    AppViewModelTestSeam::publishPrompts(fx.model(), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }));

    prompt = {};
    prompt.showCloudFilesPrompt = true;
    prompt.cloudFilesPromptFileCount = 1234;
    prompt.cloudFilesPromptSamplePaths = {"/home/me/a", "/home/me/b"};
    AppViewModelTestSeam::publishPrompts(fx.model(), prompt);
    ASSERT_TRUE(view->prompts()->cloudFilesPrompt());
    // The file count and each sample path are placed in the message text.
    EXPECT_EQ(view->prompts()->cloudFilesPrompt()->informativeText(),
              "Found 1234 iCloud files that are not downloaded.\n\nExamples:\n/home/me/a\n/home/me/b\n\n"
              "Choose whether to download them before the scan continues.");
}

TEST_F(MainAppViewTest, EscapeOnTheWakeQuestionDismissesOnce) {
    makeView();
    AppViewModelTestSeam::PromptState prompt;
    prompt.sleepInterruptedScan = true;
    prompt.showWakeResumePrompt = true;
    AppViewModelTestSeam::publishPrompts(fx.model(), prompt);
    QPointer<QMessageBox> box = view->prompts()->wakeResumePrompt();
    ASSERT_TRUE(box);

    // Escape clears the model's flag and closes the box. The dismissal must be logged exactly
    // once, although both the key press and the box closing follow from it.
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(fx.model().showWakeResumePrompt());
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }));
    int dismissals = 0;
    for (const auto& entry : fx.model().diagnosticLogs())
        dismissals += entry.message == "User dismissed resume prompt after sleep interruption." ? 1 : 0;
    EXPECT_EQ(dismissals, 1);
}

// The window as an assistive tool walks it: reachable from the application,
// every control named, no unnamed stop in the Tab ring (the scroll areas of
// the tab and the sidebar take no focus), and the scan tab's controls not
// showing while the Final review tab is in view.
TEST_F(MainAppViewTest, AccessibilityTreeNamesEveryControlAndHidesTheOtherTab) {
    // A real ScanTabView is installed through the static factory. It is cleared at the end so it
    // does not reach other tests.
    MainAppView::setScanTabFactory([](AppViewModel& model, QWidget* parent) { return new ScanTabView(model, parent); });
    addThreeSources();
    makeView();
    fx.publishGroups(oneGroup());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fx.model().hasCompletedScan(); }));
    QAccessibleInterface* window = applicationWindow(view.get());
    ASSERT_TRUE(window) << "the main window is missing from the accessibility tree";
    // An empty list means no accessibility faults were found in the tree.
    EXPECT_EQ(accessibilityFaults(window), QStringList());
    EXPECT_EQ(unnamedTabStops(view.get()), QStringList());
    auto* scanTab = view->findChild<ScanTabView*>();
    ASSERT_TRUE(scanTab);
    const auto scanNodes = accessibleTree(QAccessible::queryAccessibleInterface(scanTab));
    // More than ten nodes shows that the scan tab's controls are in the tree before the tab is
    // hidden.
    ASSERT_GT(scanNodes.size(), 10);

    fx.model().setSelectedTab(MainTab::review);
    QApplication::processEvents();
    ASSERT_FALSE(scanTab->isVisible());
    // Every node under the hidden scan tab must report itself invisible.
    int showing = 0;
    for (QAccessibleInterface* node : accessibleTree(QAccessible::queryAccessibleInterface(scanTab)))
        showing += node->state().invisible ? 0 : 1;
    EXPECT_EQ(showing, 0);
    EXPECT_EQ(accessibilityFaults(window), QStringList());
    EXPECT_EQ(unnamedTabStops(view.get()), QStringList());
    MainAppView::setScanTabFactory({});
}

TEST_F(MainAppViewTest, Snapshot) {
    MainAppView::setScanTabFactory([](AppViewModel& model, QWidget* parent) { return new ScanTabView(model, parent); });
    addThreeSources();
    // Fixed sizes for Photos and the moved Archive, so the subtitles do not depend on the disk.
    // Missing Backup gets no size, which leaves two stored sizes.
    measure.sizes[fx.path("Photos")] = SourceSize{48'300'000'000, std::nullopt};
    measure.sizes[fx.path("Moved/Archive")] = SourceSize{212'000'000, std::nullopt};
    makeView();
    fx.publishGroups(oneGroup());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->sidebar()->sizes().size() == 2u; }));
    // Waits for the pulse and for the end of its animation, so the picture does not catch a frame
    // in motion.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->stepPulseToken() == 1; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->stepStrip()->activePulseStep(); }));
    // Selecting Backup makes the re-authorize button name it.
    QTest::mouseClick(row(c), Qt::LeftButton, {}, QPoint(30, 10));
    // The offscreen pointer rests at (0, 0), over the first toolbar button.
    for (QAction* action : view->toolbar()->actions())
        view->toolbar()->widgetForAction(action)->setAttribute(Qt::WA_UnderMouse, false);
    // Renders the window at the given size and compares it under the name main-window.
    snapshot(view.get(), "main-window", QSize(1100, 680));
    MainAppView::setScanTabFactory({});
}

}  // namespace
