#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "AccessibilityWalk.h"
#include "AppViewModelTestSeam.h"
#include "ColorContrast.h"
#include "GlassButton.h"
#include "KitColors.h"
#include "KitPainting.h"
#include "ModelTestFixture.h"
#include "ReviewReport.h"
#include "ReviewRulesTabView.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "TrashFailureReasons.h"
#include "UiTestSupport.h"
#include "Eventually.h"

using namespace dorvane;

namespace {

QStringList numbered(int count) {
    QStringList values;
    for (int i = 0; i < count; ++i) values << QStringLiteral("/p/%1").arg(i);
    return values;
}

TEST(ReviewReport, DetailLinesListTwentyThenCountTheRest) {
    struct Case { int values; int lines; QString last; };
    for (const Case& c : {Case{0, 0, {}}, Case{1, 1, "• /p/0"}, Case{20, 20, "• /p/19"}, Case{25, 21, "+ 5 more"}}) {
        const QStringList lines = review::detailLines(numbered(c.values));
        EXPECT_EQ(lines.size(), c.lines) << c.values;
        if (c.lines) {
            EXPECT_EQ(lines.last(), c.last) << c.values;
        }
    }
}

TEST(ReviewReport, WarningsCountItems) {
    EXPECT_EQ(review::parentMissingWarning(1),
              "1 item could not be restored because the original folder no longer exists.");
    EXPECT_EQ(review::diskFullWarning(2), "2 items could not be restored because your disk is full.");
}

TEST(ReviewReport, RestoreCountsMatchTheTrashReasons) {
    TrashRestoreResult result;
    result.conflicts = {FileURL("/a")};
    result.missingFromTrash = {FileURL("/b"), FileURL("/c")};
    result.failed = {{FileURL("/d"), trash_reasons::kParentFolderMissing},
                     {FileURL("/e"), trash_reasons::kParentFolderMissing},
                     {FileURL("/f"), trash_reasons::kDiskFull},
                     {FileURL("/g"), "Permission denied"}};
    const auto counts = review::restoreCounts(result);
    EXPECT_EQ(counts.parentMissing, 2);
    EXPECT_EQ(counts.diskFull, 1);
    EXPECT_EQ(counts.issues, 7);
}

TEST(ReviewReport, NotMovedLinesCountEachReasonInTheOrderMet) {
    TrashResult result;
    result.moved = {FileURL("/m")};
    EXPECT_TRUE(review::notMovedLines(result).isEmpty());
    result.failed = {{FileURL("/a"), "File changed since the scan."},
                     {FileURL("/b"), "Kept copy is missing or changed since the scan."},
                     {FileURL("/c"), "File changed since the scan."}};
    EXPECT_EQ(review::notMovedLines(result),
              (QStringList{"Files not moved: 3", "2 files: File changed since the scan.",
                           "1 file: Kept copy is missing or changed since the scan."}));
}

// Files that all failed for one reason say it once, and "not moved" once.
TEST(ReviewReport, NotMovedLinesSayASharedReasonOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> reasons;  // one per failed file
        QStringList lines;
    };
    const std::string unsaved = trash_reasons::kRecordNotSaved;
    const Case cases[] = {
        {"one reason for all", std::vector<std::string>(68, unsaved),
         {"Files not moved: 68", "The record needed to undo the move could not be saved."}},
        {"one file", {"File changed since the scan."}, {"Files not moved: 1", "File changed since the scan."}},
        {"two reasons", {unsaved, unsaved, "File changed since the scan."},
         {"Files not moved: 3", "2 files: The record needed to undo the move could not be saved.",
          "1 file: File changed since the scan."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrashResult result;
        for (std::size_t i = 0; i < c.reasons.size(); ++i)
            result.failed.emplace_back(FileURL("/f" + std::to_string(i)), c.reasons[i]);
        EXPECT_EQ(review::notMovedLines(result), c.lines);
    }
}

// A move whose record could not be saved says so before its refusals.
TEST(ReviewReport, NotMovedLinesStartWithAnUnsavedRecord) {
    TrashResult result;
    result.moved = {FileURL("/m")};
    result.recordFailure = trash_reasons::kMovedRecordNotSaved;
    EXPECT_EQ(review::notMovedLines(result),
              QStringList{"The record of this move could not be saved: the files moved so far may not be undoable."});
}

// "Reversible: ..." only while a run can be undone from a record on disk.
TEST(ReviewReport, ReversibleCaptionOnlyWhereItHolds) {
    struct Case {
        bool hasUndoableRun;
        bool runRecordStored;
        bool shown;
    };
    for (const Case& c : {Case{false, false, false}, Case{false, true, false}, Case{true, false, false},
                          Case{true, true, true}}) {
        EXPECT_EQ(review::reversibleCaptionShown(c.hasUndoableRun, c.runRecordStored), c.shown)
            << c.hasUndoableRun << c.runRecordStored;
    }
}

TEST(ReviewReport, FreesNothingNoteCountsFiles) {
    EXPECT_TRUE(review::freesNothingNote(0).isEmpty());
    EXPECT_EQ(review::freesNothingNote(1), "1 file has another hard link: moving it frees no space.");
    EXPECT_EQ(review::freesNothingNote(3), "3 files have other hard links: moving them frees no space.");
}

TEST(ReviewReport, FilesMovedIsNeverNegative) {
    LastTrashAction action;
    action.attemptedCount = 2;
    action.failedCount = 5;
    EXPECT_EQ(review::filesMoved(action), 0);
    action.failedCount = 1;
    EXPECT_EQ(review::filesMoved(action), 1);
}

TEST(ReviewReport, RecoveredBytesPrefersMovedBytesThenTheTrash) {
    test::TemporaryHome home;
    LastTrashAction action;
    action.movedToTrash = {{FileURL("/orig/a"), FileURL(home.path("gone"))}};
    action.movedBytes = 1234;
    EXPECT_EQ(review::recoveredBytes(action), 1234);  // even with the items gone
    action.movedBytes.reset();
    EXPECT_EQ(review::recoveredBytes(action), std::nullopt);  // nothing left: unknown
    {
        std::ofstream(home.path("kept")) << std::string(10000, 'x');
    }
    action.movedToTrash.push_back({FileURL("/orig/b"), FileURL(home.path("kept"))});
    action.movedToTrash.push_back({FileURL("/orig/c"), std::nullopt});
    const auto bytes = review::recoveredBytes(action);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_GE(*bytes, 8192);  // allocated blocks of the one item still there
    EXPECT_EQ(review::recoveredBytes(LastTrashAction{}), std::nullopt);
}

class ReviewTab : public ::testing::Test {
protected:
    void SetUp() override {
        source = fx.addSourceFolder("src");
    }
    ReviewRulesTabView& show() {
        view = std::make_unique<ReviewRulesTabView>(fx.model(), &fx.settings);
        view->resize(720, 760);
        view->show();
        return *view;
    }
    template <typename T = QWidget>
    T* find(const char* name) const { return view->findChild<T*>(QString::fromLatin1(name)); }
    QString text(const char* name) const {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QString();
    }
    void publishPair(const std::string& name) {
        fx.publishGroups({fx.writeGroup(source.id, {"src/" + name + "1", "src/" + name + "22"}, name)});
    }
    QDialog* clickMove() {
        find<GlassButton>("moveToTrashButton")->click();
        return view->firstTrashPrompt();
    }
    bool dismissed() { return fx.settings.boolValue(QString::fromLatin1(SettingsKey::firstTrashConfirmationDismissed), false); }

    test::ModelTestFixture fx;
    ScanSource source;
    std::unique_ptr<ReviewRulesTabView> view;
};

TEST_F(ReviewTab, ConfirmationSheetUntilTheUserOptsOut) {
    publishPair("a");
    show();
    EXPECT_EQ(text("filesToMoveChip"), "Files to move: 1");
    const std::string marked = fx.model().markedForTrash().at(0).path();

    // Cancel moves nothing.
    QDialog* prompt = clickMove();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->findChild<QLabel*>("firstTrashPromptUndoHint"), nullptr);  // no run yet
    // A screen reader announces what the sheet asks; its buttons are named.
    QAccessibleInterface* sheet = QAccessible::queryAccessibleInterface(prompt);
    EXPECT_EQ(sheet->text(QAccessible::Name), QStringLiteral("Move selected files to Trash?"));
    EXPECT_EQ(test::accessibilityFaults(sheet), QStringList());
    prompt->findChild<GlassButton*>("firstTrashPromptCancelButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->firstTrashPrompt() == nullptr; }));
    EXPECT_TRUE(std::filesystem::exists(marked));
    EXPECT_FALSE(fx.model().isTrashJobRunning());

    // Confirming without the tick moves and leaves the key unset.
    prompt = clickMove();
    ASSERT_NE(prompt, nullptr);
    prompt->findChild<GlassButton*>("firstTrashPromptMoveButton")->click();
    ASSERT_TRUE(fx.waitForTrashJob());
    EXPECT_FALSE(std::filesystem::exists(marked));
    EXPECT_FALSE(dismissed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fx.model().lastTrashAction().has_value(); }));

    // Next move asks again, now with the undo line; the tick opts out.
    publishPair("b");
    prompt = clickMove();
    ASSERT_NE(prompt, nullptr);
    EXPECT_NE(prompt->findChild<QLabel*>("firstTrashPromptUndoHint"), nullptr);
    prompt->findChild<QCheckBox*>("dontShowAgainCheckBox")->setChecked(true);
    prompt->findChild<GlassButton*>("firstTrashPromptMoveButton")->click();
    ASSERT_TRUE(fx.waitForTrashJob());
    EXPECT_TRUE(dismissed());

    // Later moves run at once.
    publishPair("c");
    const std::string third = fx.model().markedForTrash().at(0).path();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->firstTrashPrompt() == nullptr; }));
    EXPECT_EQ(clickMove(), nullptr);
    ASSERT_TRUE(fx.waitForTrashJob());
    EXPECT_FALSE(std::filesystem::exists(third));
    EXPECT_EQ(text("filesMovedLabel"), "Files moved to Trash: 1");
}

TEST_F(ReviewTab, RecoveredSpaceFromTheRunOrUnknown) {
    LastTrashAction action;
    action.attemptedCount = 3;
    action.failedCount = 1;
    action.movedToTrash = {{FileURL("/orig/a"), FileURL(fx.path("nothing-here"))}};
    action.movedBytes = 2048;
    fx.publishLastTrashAction(action);
    show();
    EXPECT_EQ(text("filesMovedLabel"), "Files moved to Trash: 2");
    EXPECT_EQ(text("spaceRecoveredLabel"), "Space recovered: 2 KB on disk");  // allocated size, not the files' size
    action.movedBytes.reset();
    QSignalSpy updated(view.get(), &ReviewRulesTabView::recoveredBytesUpdated);
    fx.publishLastTrashAction(action);
    ASSERT_TRUE(updated.count() > 0 || updated.wait(5000));
    EXPECT_EQ(text("spaceRecoveredLabel"), "Space recovered: Unknown");
}

TEST_F(ReviewTab, ReportListsTwentyConflictsAndCollapsesOnANewRun) {
    LastTrashAction action;
    action.attemptedCount = 25;
    action.movedBytes = 100;
    fx.publishLastTrashAction(action);
    TrashRestoreResult result;
    for (int i = 0; i < 25; ++i) result.conflicts.push_back(FileURL("/home/u/c" + std::to_string(i)));
    AppViewModelTestSeam::publishTrashResults(fx.model(), std::nullopt, result);
    show();
    EXPECT_EQ(text("conflictsCountLabel"), "Conflicts: 25");
    auto* details = find<QToolButton>("showDetailsButton");
    ASSERT_NE(details, nullptr);
    details->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("restoreDetails") != nullptr; }));
    QStringList lines;
    for (auto* label : find("restoreDetails")->findChildren<QLabel*>()) lines << label->text();
    EXPECT_EQ(lines.size(), 22);  // title, twenty paths, the count line
    EXPECT_EQ(lines.last(), "+ 5 more");

    // The same run keeps them open; another run collapses them.
    AppViewModelTestSeam::publishTrashResults(fx.model(), std::nullopt, result);
    EXPECT_TRUE(view->showRestoreDetails());
    result.runID = Uuid::generate();
    AppViewModelTestSeam::publishTrashResults(fx.model(), std::nullopt, result);
    EXPECT_FALSE(view->showRestoreDetails());
    EXPECT_EQ(find("restoreDetails"), nullptr);
}

TEST_F(ReviewTab, OnlyRestoredHasNoWarningsAndNoDetails) {
    TrashRestoreResult result;
    result.restored = {FileURL("/a"), FileURL("/b")};
    AppViewModelTestSeam::publishTrashResults(fx.model(), std::nullopt, result);
    show();
    EXPECT_EQ(text("noTrashRunLabel"), "No previous trash run available yet.");
    EXPECT_FALSE(find<GlassButton>("undoLastTrashRunButton")->isEnabled());
    EXPECT_EQ(text("restoredCountLabel"), "Restored: 2");
    EXPECT_EQ(text("failedCountLabel"), "Failed: 0");
    EXPECT_NE(find<QLabel>("failedCountLabel")->palette().color(QPalette::WindowText),
              kit::warningColor(QApplication::palette()));  // not orange
    EXPECT_EQ(find("showDetailsButton"), nullptr);
    EXPECT_EQ(find("parentMissingWarning"), nullptr);
}

// A real move shows the caption beside its run; after an undo that puts
// everything back, "No previous trash run available yet." stands alone.
TEST_F(ReviewTab, ReversibleCaptionFollowsTheStoredRun) {
    publishPair("r");
    show();
    const auto* reversible = find<QLabel>("reversibleCaption");
    ASSERT_NE(reversible, nullptr);
    EXPECT_FALSE(reversible->isVisible());
    EXPECT_EQ(text("noTrashRunLabel"), "No previous trash run available yet.");

    fx.model().moveMarkedToTrash();
    ASSERT_TRUE(fx.waitForTrashJob());
    ASSERT_TRUE(fx.model().lastTrashActionStored());
    EXPECT_EVENTUALLY(reversible->isVisible());
    EXPECT_EQ(reversible->text(), "Reversible: undo is available in Last trash run.");

    fx.model().undoLastTrashRun();
    ASSERT_TRUE(fx.waitForTrashJob());
    EXPECT_EVENTUALLY_EQ(text("noTrashRunLabel"), QStringLiteral("No previous trash run available yet."));
    EXPECT_FALSE(reversible->isVisible());
}

TEST_F(ReviewTab, ParentMissingWarningCountsItems) {
    TrashRestoreResult result;
    result.failed = {{FileURL("/x/a"), trash_reasons::kParentFolderMissing}};
    AppViewModelTestSeam::publishTrashResults(fx.model(), std::nullopt, result);
    show();
    auto* warning = find("parentMissingWarning");
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->findChildren<QLabel*>().at(0)->text().endsWith(
        "1 item could not be restored because the original folder no longer exists."));
    EXPECT_EQ(find<QLabel>("failedCountLabel")->palette().color(QPalette::WindowText),
              kit::warningColor(QApplication::palette()));  // orange
}

// An undo that could not remove the ".trashinfo" of items it put back says
// which were left and why.
TEST_F(ReviewTab, TrashEntriesLeftAfterAnUndoAreNamed) {
    TrashRestoreResult result;
    result.restored = {FileURL("/x/a"), FileURL("/x/b")};
    result.trashInfoLeft = {{"/t/info/a.trashinfo", "Read-only file system"},
                            {"/t/info/b.trashinfo", "Permission denied"}};
    AppViewModelTestSeam::publishTrashResults(fx.model(), std::nullopt, result);
    show();
    auto* warning = find("trashInfoLeftWarning");
    ASSERT_NE(warning, nullptr);
    const auto labels = warning->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_TRUE(labels[0]->text().endsWith(
        "2 restored items are still listed in the Trash: their entries could not be removed."));
    EXPECT_EQ(labels[1]->text(),
              "• /t/info/a.trashinfo: Read-only file system\n• /t/info/b.trashinfo: Permission denied");
}

// Entering the review takes the focus into it, never onto "Move to Trash",
// even where the tab switch left it there; with nothing to move the focus
// leaves the view.
TEST_F(ReviewTab, EnteringTheReviewNeverFocusesMoveToTrash) {
    publishPair("a");
    show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto* move = find<GlassButton>("moveToTrashButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
    EXPECT_FALSE(move->hasFocus());
    move->setFocus(Qt::OtherFocusReason);  // as a tab switch hands the focus on
    fx.model().setReviewTabFocusToken(Uuid::generate());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
    EXPECT_FALSE(move->hasFocus());
    QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->text(QAccessible::Name), "Final review");

    fx.publishGroups({});
    fx.model().setReviewTabFocusToken(Uuid::generate());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->hasFocus(); }));
    EXPECT_FALSE(move->isEnabled());
}

// With the first-trash question off, Return moves nothing: neither on
// entering the review nor with the focus on "Move to Trash". The user tabs
// there (the ring shows it) and Space presses it.
TEST_F(ReviewTab, ReturnMovesNothingAndSpaceOnTheTabbedButtonMoves) {
    fx.settings.setBool(QString::fromLatin1(SettingsKey::firstTrashConfirmationDismissed), true);
    publishPair("a");
    show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const std::string marked = fx.model().markedForTrash().at(0).path();
    auto* move = find<GlassButton>("moveToTrashButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
    // Entering the review (Ctrl+2): the tab switch hands the focus on, then
    // the token renews.
    move->setFocus(Qt::OtherFocusReason);
    fx.model().setReviewTabFocusToken(Uuid::generate());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
    const auto nothingMoved = [&] {
        EXPECT_FALSE(fx.model().isTrashJobRunning());
        EXPECT_FALSE(fx.model().lastTrashAction().has_value());
        EXPECT_TRUE(std::filesystem::exists(marked));
        EXPECT_EQ(view->firstTrashPrompt(), nullptr);
    };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    nothingMoved();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return move->hasFocus(); }));
    EXPECT_TRUE(kit::showsFocusRing(move));
    QTest::keyClick(move, Qt::Key_Return);
    QTest::keyClick(move, Qt::Key_Enter, Qt::KeypadModifier);
    nothingMoved();

    QTest::keyClick(move, Qt::Key_Space);
    ASSERT_TRUE(fx.waitForTrashJob());
    EXPECT_FALSE(std::filesystem::exists(marked));
}

// After a move the focus goes to what it produced, the latest run with its
// "Undo last trash run"; after the undo, to the restore report. Both are
// named; the scroll area around the cards never takes the focus.
TEST_F(ReviewTab, FocusGoesToTheResultOfAMoveAndOfAnUndo) {
    fx.settings.setBool(QString::fromLatin1(SettingsKey::firstTrashConfirmationDismissed), true);
    publishPair("a");
    show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto* move = find<GlassButton>("moveToTrashButton");
    move->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return move->hasFocus(); }));
    QTest::keyClick(move, Qt::Key_Space);
    ASSERT_TRUE(fx.waitForTrashJob());
    ASSERT_TRUE(fx.model().lastTrashAction());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus->objectName() == "undoLastTrashRunButton";
    }));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(fx.waitForTrashJob());
    ASSERT_TRUE(fx.model().lastTrashRestoreResult());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus->objectName() == "restoreReportHeading";
    }));
    QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->text(QAccessible::Name), "Restore report");
    EXPECT_EQ(test::unnamedTabStops(view.get()), QStringList());
}

// While a Trash job runs, "Move to Trash" and "Undo last trash run" show
// disabled with the reason; they come back when it ends.
TEST_F(ReviewTab, MoveAndUndoAreDisabledWhileATrashJobRuns) {
    publishPair("a");
    LastTrashAction action;
    action.attemptedCount = 1;
    action.movedToTrash = {{FileURL(fx.path("src/old")), FileURL(fx.trashFolder() + "/files/old")}};
    fx.publishLastTrashAction(action);
    show();
    auto* move = find<GlassButton>("moveToTrashButton");
    ASSERT_TRUE(move->isEnabled());
    ASSERT_TRUE(find<GlassButton>("undoLastTrashRunButton")->isEnabled());

    AppViewModelTestSeam::publishTrashJobRunning(fx.model(), true);
    EXPECT_FALSE(move->isEnabled());
    EXPECT_EQ(move->toolTip(), "Wait for the Trash to finish.");
    auto* undo = find<GlassButton>("undoLastTrashRunButton");
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->toolTip(), "Wait for the Trash to finish.");

    AppViewModelTestSeam::publishTrashJobRunning(fx.model(), false);
    EXPECT_TRUE(move->isEnabled());
    EXPECT_TRUE(find<GlassButton>("undoLastTrashRunButton")->isEnabled());
}

// The final review names what the last move left where it was, and why.
TEST_F(ReviewTab, RefusedFilesAreNamedWithTheirReasons) {
    show();
    EXPECT_FALSE(find<QLabel>("notMovedLabel")->isVisible());
    TrashResult moved;
    moved.moved = {FileURL("/h/a")};
    moved.failed = {{FileURL("/h/b"), "File changed since the scan."}};
    AppViewModelTestSeam::publishTrashResults(fx.model(), moved, std::nullopt);
    EXPECT_TRUE(find<QLabel>("notMovedLabel")->isVisible());
    EXPECT_EQ(text("notMovedLabel"), "Files not moved: 1\nFile changed since the scan.");
}

// A marked file with another hard link counts no space and is named.
TEST_F(ReviewTab, FilesWithOtherHardLinksAreNamed) {
    FileRecord a = test::ModelTestFixture::recordOf(fx.writeFile("src/aa", "12345"), source.id);
    FileRecord b = test::ModelTestFixture::recordOf(fx.writeFile("src/bbb", "12345"), source.id);
    a.linkCount = 2;
    b.linkCount = 3;
    fx.publishGroups({test::ModelTestFixture::groupOf({a, b}, "12345")});
    show();
    EXPECT_EQ(text("filesToMoveChip"), "Files to move: 1");
    EXPECT_EQ(text("spaceToRecoverChip"), "Space to recover: Zero KB");
    EXPECT_TRUE(find<QLabel>("freesNothingLabel")->isVisible());
    EXPECT_EQ(text("freesNothingLabel"), "1 file has another hard link: moving it frees no space.");
}

TEST_F(ReviewTab, Snapshot) {
    publishPair("photo");
    LastTrashAction action;
    action.date = Date::fromUnixSeconds(1'780'000'000);
    action.attemptedCount = 4;
    action.movedBytes = 52'428'800;
    fx.publishLastTrashAction(action);
    TrashRestoreResult result;
    result.restored = {FileURL("/home/u/Photos/a.jpg")};
    result.conflicts = {FileURL("/home/u/Photos/b.jpg"), FileURL("/home/u/Photos/c.jpg")};
    result.failed = {{FileURL("/home/u/Gone/d.jpg"), trash_reasons::kParentFolderMissing}};
    result.trashInfoLeft = {{"/home/u/.local/share/Trash/info/a.jpg.trashinfo", "Read-only file system"}};
    TrashResult moved;
    moved.failed = {{FileURL("/home/u/Photos/e.jpg"), "Kept copy is missing or changed since the scan."},
                    {FileURL("/srv/team/src/f.jpg"), trash_reasons::kFolderChangedDuringMove}};
    AppViewModelTestSeam::publishTrashResults(fx.model(), moved, result);
    show();
    const auto shot = test::snapshot(view.get(), QStringLiteral("review"), QSize(720, 760));
    EXPECT_FALSE(shot.light.isNull());
    auto* move = find<GlassButton>("moveToTrashButton");
    auto* undo = find<GlassButton>("undoLastTrashRunButton");
    EXPECT_TRUE(move->isEnabled());
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_GE(move->width(), move->sizeHint().width());
    EXPECT_GE(undo->width(), undo->sizeHint().width());
    EXPECT_TRUE(find("showDetailsButton")->isVisible());
    EXPECT_TRUE(find("parentMissingWarning")->isVisible());
    EXPECT_EQ(text("conflictsCountLabel"), "Conflicts: 2");
    // The rule above "Restore report" is as faint as every other divider,
    // not a full black or white line.
    auto* divider = find("restoreReportDivider");
    ASSERT_NE(divider, nullptr);
    const QRect line = test::rectIn(view.get(), divider).adjusted(0, -2, 0, 2);
    EXPECT_LT(test::drawnContrast(shot.light, line), 1.6);
    EXPECT_LT(test::drawnContrast(shot.dark, line), 1.6);
    auto* notMoved = find<QLabel>("notMovedLabel");
    EXPECT_TRUE(notMoved->isVisible());
    // Each reason reads whole: wrapped, or as wide as its text.
    EXPECT_TRUE(text("notMovedLabel")
                    .contains("1 file: The folder it is in was replaced while it was being moved to the Trash."));
    EXPECT_TRUE(notMoved->wordWrap() || notMoved->width() >= notMoved->sizeHint().width());
    EXPECT_LE(test::rectIn(view.get(), notMoved).right(), view->width());
    // The orange warnings read at 4.5:1 in both themes.
    const QWidget* warnings[] = {find("failedCountLabel"), find("parentMissingWarning")->findChildren<QLabel*>().at(0),
                                 find("trashInfoLeftWarning")->findChildren<QLabel*>().at(0)};
    for (const QWidget* warning : warnings) {
        const QRect area = test::rectIn(view.get(), warning);
        EXPECT_GE(test::drawnContrast(shot.light, area), kit::kTextContrast) << warning->objectName().toStdString();
        EXPECT_GE(test::drawnContrast(shot.dark, area), kit::kTextContrast) << warning->objectName().toStdString();
    }
}

// The details of an undo that kept items of a volume it could not tell from
// the one they were moved on, and one whose folder is reached through
// another user's link, one whose folder is no longer the one it left, a
// file whose link back answered an error and a
// folder on a volume that cannot tell folders apart: each line reads
// whole, path and reason; a label left
// where another item took its Trash name says so, and so does an item or a
// label kept by a volume mounted over its Trash folder.
TEST_F(ReviewTab, RestoreDetailsSnapshot) {
    LastTrashAction action;
    action.date = Date::fromUnixSeconds(1'780'000'000);
    action.attemptedCount = 9;
    action.movedBytes = 3'145'728;
    fx.publishLastTrashAction(action);
    TrashRestoreResult result;
    result.restored = {FileURL("/media/u/Backup/Photos/a.jpg")};
    result.failed = {{FileURL("/media/u/Backup/Photos/b.jpg"), trash_reasons::kVolumeMayBeAnother},
                     {FileURL("/media/u/Stick/c.jpg"), trash_reasons::kVolumeNotConnected},
                     {FileURL("/srv/shared/dir/d.txt"),
                      std::string(trash_reasons::kOriginalThroughLink) + "/srv/shared/dir"},
                     {FileURL("/srv/team/src/main.c"),
                      std::string(trash_reasons::kOriginalFolderMoved) + "/srv/team/src"},
                     {FileURL("/mnt/remote/e.txt"), trash_reasons::kOtherItemAtOriginal},
                     {FileURL("/media/u/Data/f.txt"), trash_reasons::kTrashFolderUnderMount},
                     {FileURL("/mnt/remote/h.txt"),
                      std::string(trash_reasons::kLinkFailed) + "Operation not permitted" +
                          trash_reasons::kLinkFailedTail},
                     {FileURL("/mnt/remote/album"), trash_reasons::kFolderNotToldApart}};
    result.trashInfoLeft = {
        {"/media/u/Backup/.Trash-1000/info/a.jpg.trashinfo", trash_reasons::kOtherItemAtTrashName},
        {"/media/u/Data/.Trash-1000/info/g.txt.trashinfo", trash_reasons::kLabelUnderMount}};
    AppViewModelTestSeam::publishTrashResults(fx.model(), std::nullopt, result);
    show();
    auto* details = find<QToolButton>("showDetailsButton");
    ASSERT_NE(details, nullptr);
    details->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("restoreDetails") != nullptr; }));
    const auto shot = test::snapshot(view.get(), QStringLiteral("review-restore-details"), QSize(720, 820));
    EXPECT_FALSE(shot.light.isNull());
    const QString expected = QStringLiteral("/media/u/Backup/Photos/b.jpg \u2014 ") +
                             QString::fromLatin1(trash_reasons::kVolumeMayBeAnother);
    QLabel* line = nullptr;
    for (auto* label : find("restoreDetails")->findChildren<QLabel*>())
        if (label->text().contains(expected)) line = label;
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    // Not cut at the view's edge: wrapped, or as wide as its text.
    EXPECT_TRUE(line->wordWrap() || line->width() >= line->sizeHint().width());
    EXPECT_LE(test::rectIn(view.get(), line).right(), view->width());
    const QString throughLink = QStringLiteral("/srv/shared/dir/d.txt \u2014 ") +
                                QString::fromLatin1(trash_reasons::kOriginalThroughLink) +
                                QStringLiteral("/srv/shared/dir");
    const auto lines = find("restoreDetails")->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [&](const QLabel* label) {
        return label->isVisible() && label->text().contains(throughLink) &&
               test::rectIn(view.get(), label).right() <= view->width();
    }));
    EXPECT_TRUE(find("trashInfoLeftWarning")->isVisible());
}

// The latest-run card is rebuilt whole when the details open or close and
// when the report is published again: the control that had the focus keeps
// it (its namesake does), rather than the focus moving on to another part of
// the window. With the details open every control is named.
TEST_F(ReviewTab, TheRestoreReportKeepsTheFocusAcrossItsRebuilds) {
    TrashRestoreResult result;
    result.restored = {FileURL("/media/u/Backup/Photos/a.jpg")};
    result.failed = {{FileURL("/media/u/Backup/Photos/b.jpg"), trash_reasons::kVolumeMayBeAnother}};
    AppViewModelTestSeam::publishTrashResults(fx.model(), std::nullopt, result);
    show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const auto focusedName = [] {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QString();
    };
    find("showDetailsButton")->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusedName() == "showDetailsButton"; }));
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "opened" : "closed");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return (find("restoreDetails") != nullptr) == open; }));
        EXPECT_EVENTUALLY_EQ(focusedName(), QStringLiteral("showDetailsButton"));
        if (open) {
            EXPECT_EQ(test::unnamedTabStops(view.get()), QStringList());
            EXPECT_EQ(test::accessibilityFaults(QAccessible::queryAccessibleInterface(view.get())), QStringList());
        }
    }

    find("restoreReportHeading")->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusedName() == "restoreReportHeading"; }));
    AppViewModelTestSeam::publishTrashResults(fx.model(), std::nullopt, result);
    EXPECT_EVENTUALLY_EQ(focusedName(), QStringLiteral("restoreReportHeading"));
    EXPECT_TRUE(QApplication::focusWidget()->isVisible());
}

// No single key press in the confirmation sheet moves anything: Return from
// where the focus opens, and Return and Enter on its "Move to Trash", move
// nothing (Escape closes it); Space on that button moves.
TEST_F(ReviewTab, ReturnInTheConfirmationSheetNeverMoves) {
    publishPair("a");
    show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const std::string marked = fx.model().markedForTrash().at(0).path();
    const auto nothingMoved = [&] {
        EXPECT_FALSE(fx.model().isTrashJobRunning());
        EXPECT_TRUE(std::filesystem::exists(marked));
    };

    QDialog* prompt = clickMove();
    ASSERT_NE(prompt, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(prompt));
    QWidget* opened = QApplication::focusWidget();
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened->objectName(), "firstTrashPromptMoveButton");
    QTest::keyClick(opened, Qt::Key_Return);
    QCoreApplication::processEvents();
    nothingMoved();
    if (view->firstTrashPrompt()) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->firstTrashPrompt() == nullptr; }));
    nothingMoved();

    prompt = clickMove();
    ASSERT_NE(prompt, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(prompt));
    auto* confirm = prompt->findChild<GlassButton*>("firstTrashPromptMoveButton");
    confirm->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirm->hasFocus(); }));
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(confirm, key);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->firstTrashPrompt(), prompt);
    nothingMoved();

    QTest::keyClick(confirm, Qt::Key_Space);
    ASSERT_TRUE(fx.waitForTrashJob());
    EXPECT_FALSE(std::filesystem::exists(marked));
}

}  // namespace
