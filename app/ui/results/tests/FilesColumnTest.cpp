/*
 * Drives the results view's files column through a test harness: publishing groups, selecting one,
 * clicking parts of file rows and triggering items in the actions menu. Each test reads the
 * outcome back from the model's manual keeps and overrides, from the file list model's rows, and
 * from the column's widgets. The helpers wrap the harness click, list the actions menu and read
 * the keeping label. showOlderNewerPair sets up the two-photo group several tests start from. Chip
 * palettes and row state texts are checked as plain functions at the end.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "AppViewModelTestSeam.h"
#include "CapsuleButton.h"
#include "ColorContrast.h"
#include "DeleteAllGroupDialog.h"
#include "EmptyStateView.h"
#include "FileListModel.h"
#include "FilesColumn.h"
#include "KitColors.h"
#include "Popover.h"
#include "PreviewColumn.h"
#include "ResultsColors.h"
#include "ResultsViewHarness.h"
#include "SettingsKeys.h"
#include "ThemeController.h"
#include "Eventually.h"

using namespace dorvane;
using dorvane::testing::ResultsViewHarness;
using Badge = ResultsTexts::KeepBadge;
using Part = FileRowGeometry::Part;

namespace {

// Clicks one part of a row through the harness, as a user would.
void clickRow(FileListView& list, int row, Part part) { ResultsViewHarness::clickRow(list, row, part); }

// Lists the menu's texts in order, with "-" for each separator, so a whole menu can be compared in
// one line.
QStringList actionNames(ResultsTabView& view) {
    QStringList names;
    for (QAction* action : view.filesColumn()->actionsMenu()->actions())
        names << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return names;
}

// Finds the action by object name. It returns null when the action is not in the menu, which tests
// use to check that it is absent.
QAction* action(ResultsTabView& view, const char* name) {
    return view.filesColumn()->actionsMenu()->findChild<QAction*>(QLatin1String(name));
}

// Reads the summary text, for example "Keeping 1 of 2 files".
QString keeping(ResultsTabView& view) { return view.filesColumn()->keepingLabel()->text(); }

// One group of two photos, shown and selected. Newest modified is kept by
// the default rules: the second file.
DuplicateGroup showOlderNewerPair(ResultsViewHarness& h) {
    auto older = h.record("A/photo.jpg", 500, h.a);
    auto newer = h.record("B/photo.jpg", 500, h.b);
    // The newer file is one hour newer, so the rules keep the file from source b, which shows at
    // row 1.
    newer.modDate = older.modDate + 3600;
    const auto g = h.group({older, newer});
    h.publish({g});
    h.show();
    h.select(g);
    return g;
}

}  // namespace

TEST(FilesColumn, RulesOnlyPairThenKeepThisTooThenMarkForDelete) {
    ResultsViewHarness h;
    const auto g = showOlderNewerPair(h);
    auto& view = *h.view;
    auto& list = h.files();
    ASSERT_EQ(list.fileModel()->rowCount(), 2);
    const auto& rows = list.fileModel()->rows();
    // Row 1 is kept by the rules, so it shows the info control and no button.
    EXPECT_EQ(rows[1].badge, Badge::ruleBased);
    EXPECT_FALSE(rows[1].controls.markForDelete);
    EXPECT_FALSE(list.rowGeometry(1).info.isEmpty());
    EXPECT_TRUE(list.rowGeometry(1).button.isEmpty());
    EXPECT_EQ(rows[0].badge, Badge::none);
    // Row 0 is the one to be deleted.
    EXPECT_TRUE(rows[0].controls.toBeDeleted);
    EXPECT_EQ(keeping(view), "Keeping 1 of 2 files");

    clickRow(list, 0, Part::button);  // "Keep this too"
    EXPECT_EQ(view.selectedFileID(), g.files[0].id);  // the row took the click too
    // Keeping a second file makes the group manual: both rows carry the manual badge and may now
    // be marked for delete.
    EXPECT_EQ(keeping(view), "Keeping 2 of 2 files");
    for (const auto& row : list.fileModel()->rows()) {
        EXPECT_EQ(row.badge, Badge::manual);
        EXPECT_TRUE(row.controls.markForDelete);
    }
    clickRow(list, 1, Part::button);  // "Mark for delete"
    // Marking row 1 leaves row 0 as the only kept file. It stays manual and no longer offers Mark
    // for delete.
    EXPECT_EQ(keeping(view), "Keeping 1 of 2 files");
    EXPECT_TRUE(list.fileModel()->row(1).controls.toBeDeleted);
    EXPECT_EQ(list.fileModel()->row(0).badge, Badge::manual);
    EXPECT_FALSE(list.fileModel()->row(0).controls.markForDelete);
}

// While a Trash job runs the keep controls show disabled with the reason,
// and a click on a row's keep button changes nothing.
TEST(FilesColumn, KeepControlsAreDisabledWhileATrashJobRuns) {
    ResultsViewHarness h;
    showOlderNewerPair(h);
    auto& view = *h.view;
    auto& list = h.files();
    ASSERT_TRUE(list.fileModel()->row(0).controls.toBeDeleted);

    // The seam publishes a running Trash job straight into the model.
    AppViewModelTestSeam::publishTrashJobRunning(h.model(), true);
    EXPECT_FALSE(view.filesColumn()->actionsButton()->isEnabled());
    EXPECT_EQ(view.filesColumn()->actionsButton()->toolTip(), "Wait for the Trash to finish.");
    // Each row is locked while the job runs.
    EXPECT_TRUE(list.fileModel()->row(0).locked);
    // The keyboard's button over the row is locked as the painted one is.
    list.setCurrentIndex(list.fileModel()->index(0));
    auto* keepButton = view.findChild<QAbstractButton*>(QStringLiteral("rowKeepButton"));
    ASSERT_NE(keepButton, nullptr);
    // The button's state follows only after events are processed, so the check waits.
    EXPECT_EVENTUALLY(!keepButton->isEnabled());
    clickRow(list, 0, Part::button);  // "Keep this too", shown disabled
    // The click neither changes the count nor records an override.
    EXPECT_EQ(keeping(view), "Keeping 1 of 2 files");
    EXPECT_TRUE(h.model().manualOverrideGroupIDs().empty());

    // When the job ends, the same controls work again and the click keeps both files.
    AppViewModelTestSeam::publishTrashJobRunning(h.model(), false);
    EXPECT_TRUE(view.filesColumn()->actionsButton()->isEnabled());
    EXPECT_EVENTUALLY(keepButton->isEnabled());
    clickRow(list, 0, Part::button);
    EXPECT_EQ(keeping(view), "Keeping 2 of 2 files");
}

TEST(FilesColumn, RuleInfoButtonOpensTheExplanation) {
    ResultsViewHarness h;
    const auto g = h.group({h.record("A/a", 5, h.a), h.record("A/b", 5, h.a)});
    h.publish({g});
    auto& view = h.show();
    h.select(g);
    const auto& rows = h.files().fileModel()->rows();
    // Both files have the same size and source, so the test looks up the rule-kept row instead of
    // assuming one.
    const int kept = rows[0].badge == Badge::ruleBased ? 0 : 1;
    clickRow(h.files(), kept, Part::info);
    auto* popover = view.filesColumn()->ruleInfoPopover();
    // The popover opens only after events are processed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return popover->isVisible(); }));
    EXPECT_TRUE(popover->findChild<QLabel*>("ruleInfoText")->text().startsWith(
        "This file is currently kept by your default keep rules."));
    popover->close();
}

TEST(FilesColumn, DeleteAllFollowsTheSettingAndTheConfirmation) {
    ResultsViewHarness h;
    const auto g = h.group({h.record("A/a", 10, h.a), h.record("B/a", 10, h.b), h.record("C/a", 10, h.c)});
    const auto other = h.group({h.record("A/o", 1, h.a), h.record("B/o", 1, h.b)});
    h.publish({g, other});
    auto& view = h.show();
    h.select(g);
    // The action is in the menu only while allowDeleteAllCopiesInGroup is on.
    EXPECT_EQ(action(view, "deleteAllAction"), nullptr);  // the setting is off

    h.fx.settings.setBool(SettingsKey::allowDeleteAllCopiesInGroup, true);
    // The menu is rebuilt after the setting changes, so the test waits for the action to appear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return action(view, "deleteAllAction") != nullptr; }));
    EXPECT_EQ(action(view, "deleteAllAction")->text(), "Delete all files in this group…");

    action(view, "deleteAllAction")->trigger();
    auto* dialog = view.deleteAllDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // Three files of 10 bytes each make 30 bytes marked for Trash.
    EXPECT_EQ(dialog->messageLabel()->text(), "This will mark all 3 files in this duplicate group for Trash (30 bytes).");
    // Confirm stays disabled until the checkbox is ticked.
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    dialog->confirmCheck()->click();
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // After confirming, the dialog goes away and the group is recorded as deleted in full. Every
    // row is then to be deleted and has no badge.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.deleteAllDialog() == nullptr; }));
    EXPECT_EQ(h.model().manualDeleteAllGroupIDs().count(g.id()), 1u);
    EXPECT_EQ(keeping(view), "Keeping 0 of 3 files");
    for (const auto& row : h.files().fileModel()->rows()) {
        EXPECT_EQ(row.badge, Badge::none);
        EXPECT_TRUE(row.controls.toBeDeleted);
    }

    // Opened again: unticked. Then the group vanishes while it is open.
    action(view, "deleteAllAction")->trigger();
    dialog = view.deleteAllDialog();
    ASSERT_NE(dialog, nullptr);
    // Each opening of the dialog starts unticked.
    EXPECT_FALSE(dialog->confirmCheck()->isChecked());
    dialog->confirmCheck()->click();
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());
    // Publishing without g while the dialog is open: it no longer finds the group, shows 0 files
    // and keeps confirm disabled even though the box is ticked.
    h.publish({other});
    EXPECT_FALSE(dialog->groupFound());
    EXPECT_EQ(dialog->messageLabel()->text(), "This will mark all 0 files in this duplicate group for Trash (Zero KB).");
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    // Cancel also closes the dialog and clears it from the view.
    QTest::mouseClick(dialog->findChild<QPushButton*>("cancelDeleteAllButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.deleteAllDialog() == nullptr; }));
}

TEST(FilesColumn, ActionsMenuWithoutAGroupOffersOnlyTheReset) {
    ResultsViewHarness h;
    const auto groups = h.pairs(2, h.a, h.b);
    h.publish(groups);
    auto& view = h.show();
    h.select(groups[0]);
    // With no overrides yet, the menu offers only Keep one per source.
    EXPECT_EQ(actionNames(view), QStringList({"Keep one per source"}));
    action(view, "keepOnePerSourceAction")->trigger();
    EXPECT_EQ(h.model().manualOverrideGroupIDs().count(groups[0].id()), 1u);
    // Once an override exists, the reset item follows after a separator.
    EXPECT_EQ(actionNames(view), QStringList({"Keep one per source", "-", "Reset all manual overrides"}));

    h.model().setSelectedGroupID(std::nullopt);
    // With no group selected, only the separator and reset remain. The column shows its empty
    // state in place of the keeping label.
    EXPECT_EQ(actionNames(view), QStringList({"-", "Reset all manual overrides"}));
    EXPECT_TRUE(view.filesColumn()->actionsButton()->isVisible());
    EXPECT_FALSE(view.filesColumn()->keepingLabel()->isVisible());
    EXPECT_TRUE(view.filesColumn()->emptyState()->isVisible());
    action(view, "resetOverridesAction")->trigger();
    EXPECT_TRUE(h.model().manualOverrideGroupIDs().empty());
    // With nothing overridden and no group selected, the actions button hides.
    EXPECT_FALSE(view.filesColumn()->actionsButton()->isVisible());
}

TEST(FilesColumn, KeepAllInTheFilteredSourceReplacesTheKeptSet) {
    ResultsViewHarness h;
    const auto g = h.group({h.record("A/k", 10, h.a), h.record("B/k1", 10, h.b), h.record("B/k2", 10, h.b),
                            h.record("C/k", 10, h.c)});
    h.publish({g});
    auto& view = h.show();
    h.select(g);
    // The file from C is kept by hand before the filter is set.
    h.model().keepFileToo(g.id(), g.files[3].id);  // some other file kept by hand first
    view.setSourceFilter(h.b.id);
    // With a source filter set, the menu adds a Keep all item named after that source.
    EXPECT_EQ(actionNames(view),
              QStringList({"Keep one per source", "Keep all in Beta", "-", "Reset all manual overrides"}));
    action(view, "keepAllInSourceAction")->trigger();
    const auto& kept = h.model().manualKeepFileIDsByGroup().at(g.id());
    // The kept set becomes exactly Beta's two files; the C file kept earlier is dropped.
    EXPECT_EQ(kept, (std::set<Uuid>{g.files[1].id, g.files[2].id}));
    EXPECT_EQ(keeping(view), "Keeping 2 of 4 files");
    // The list shows only the filtered source's files.
    ASSERT_EQ(h.files().fileModel()->rowCount(), 2);  // Beta's files only

    view.setSourceFilter(h.c.id);
    // Filtering to C leaves that source's single file.
    EXPECT_EQ(h.files().fileModel()->rowCount(), 1);
}

TEST(FilesColumn, FilterWithoutFilesOfTheGroupShowsTheCaption) {
    ResultsViewHarness h;
    const auto ab = h.group({h.record("A/1", 10, h.a), h.record("B/1", 10, h.b)});
    const auto ac = h.group({h.record("A/2", 9, h.a), h.record("C/2", 9, h.c)});
    h.publish({ab, ac});
    auto& view = h.show();
    h.select(ab);
    // The selected group ab holds no file from C, so the caption shows, no file is selected and
    // the keep-all action is absent.
    view.setSourceFilter(h.c.id);
    EXPECT_TRUE(view.filesColumn()->noFilesLabel()->isVisible());
    EXPECT_EQ(view.selectedFileID(), std::nullopt);
    EXPECT_EQ(action(view, "keepAllInSourceAction"), nullptr);
}

TEST(FilesColumn, RevealGoesThroughTheRevealerOnly) {
    ResultsViewHarness h;
    const auto g = h.group({h.record("A/run.sh", 10, h.a), h.record("B/run.sh", 10, h.b)});
    h.publish({g});
    h.show();
    h.select(g);
    clickRow(h.files(), 1, Part::reveal);
    // A click on reveal sends exactly one request, for file 1's URL, and also selects that row.
    ASSERT_EQ(h.fx.revealer.requests.size(), 1u);
    EXPECT_EQ(h.fx.revealer.requests[0], std::vector<FileURL>{g.files[1].url});
    EXPECT_EQ(h.view->selectedFileID(), g.files[1].id);
    clickRow(h.files(), 0, Part::quickLook);
    EXPECT_EQ(h.view->selectedFileID(), g.files[0].id);
    // Quick Look selects its row but sends no reveal request.
    EXPECT_EQ(h.fx.revealer.requests.size(), 1u);
}

// Every chip's text reads at 4.5:1 on the chip over its row, selected or
// not, in both themes (the dark "To be deleted" chip read at 3.8:1); a tint
// that reads already is kept.
TEST(FilesColumn, ChipPalettes) {
    // Each case gives a chip kind, the row state, the theme and the alpha the chip's background
    // must have.
    struct Case {
        StatusChipKind kind;
        bool selected, dark;
        double backgroundAlpha;
    } cases[] = {
        {StatusChipKind::ruleBasedKeep, true, true, 0.93},   {StatusChipKind::ruleBasedKeep, false, false, 0.16},
        {StatusChipKind::ruleBasedKeep, false, true, 0.4},   {StatusChipKind::manualKeep, true, false, 0.93},
        {StatusChipKind::manualKeep, false, false, 0.16},    {StatusChipKind::manualKeep, false, true, 0.4},
        {StatusChipKind::toBeDeleted, true, false, 0.93},    {StatusChipKind::toBeDeleted, false, false, 0.18},
        {StatusChipKind::toBeDeleted, false, true, 0.45},
    };
    for (const auto& c : cases) {
        const QPalette p = c.dark ? ThemeController::darkPalette(QColor(0, 122, 255))
                                  : ThemeController::lightPalette(QColor(0, 122, 255));
        const QColor card = kit::cardFill(p);
        // The row's surface is the card, with the selection background flattened over it when the
        // row is selected.
        const QColor row = c.selected ? kit::flattenOver(neutralSelectionBackground(p), card) : card;
        const auto palette = statusChipPalette(c.kind, c.selected, c.dark, row);
        SCOPED_TRACE(::testing::Message() << int(c.kind) << (c.selected ? " selected" : "") << (c.dark ? " dark" : ""));
        // The chip as it is seen: its translucent background flattened over that row.
        const QColor chip = kit::flattenOver(palette.background, row);
        // The text must reach kTextContrast against that flattened colour.
        EXPECT_GE(kit::contrastRatio(palette.foreground, chip), kit::kTextContrast);
        EXPECT_NEAR(palette.background.alphaF(), c.backgroundAlpha, 1e-4);  // 16-bit channels
    }
    const QColor white(Qt::white);
    // On a white, unselected row in the light theme, the rule-based chip's text is exactly this
    // colour.
    EXPECT_EQ(statusChipPalette(StatusChipKind::ruleBasedKeep, false, false, white).foreground,
              QColor::fromRgbF(0.07f, 0.26f, 0.56f));
    // A selected row's chips do not depend on the appearance.
    EXPECT_EQ(statusChipPalette(StatusChipKind::toBeDeleted, true, true, white),
              statusChipPalette(StatusChipKind::toBeDeleted, true, false, white));
}

// A name with a newline or a tab shows them as symbols on its one line, in
// the row (its name and path lines) and under the preview; the file stays
// as it is.
TEST(FilesColumn, ControlCharactersInANameShowAsSymbols) {
    ResultsViewHarness h;
    // Both files hold the same bytes so they can form a group; their names carry a newline and a
    // tab.
    const std::string bytes = "same bytes\n";
    const auto record = [&](const std::string& name, const ScanSource& source) {
        // Writes a real file under the fixture and makes its record for the given source.
        return test::ModelTestFixture::recordOf(h.fx.writeFile(name, bytes), source.id);
    };
    const auto g = h.group({record("A/two\nlines.txt", h.a), record("B/tab\there.txt", h.b)});
    h.publish({g});
    auto& view = h.show();
    h.select(g);
    auto* model = h.files().fileModel();
    ASSERT_EQ(model->rowCount(), 2);
    QStringList names;
    for (int row = 0; row < 2; ++row) {
        const QString name = model->index(row).data(Qt::DisplayRole).toString();
        const QString path = model->index(row).data(FileListModel::PathRole).toString();
        names << name;
        for (const QString& text : {name, path}) {
            // Neither the name nor the path line may hold a raw newline or tab, and the path must
            // end with the name as shown.
            EXPECT_FALSE(text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\t'))) << text.toStdString();
            EXPECT_TRUE(text.endsWith(name));
        }
    }
    // The names are sorted because the test does not fix the row order. U+2409 and U+240A are the
    // Unicode control pictures for tab and line feed.
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("tab\u2409here.txt"), QStringLiteral("two\u240Alines.txt")}));
    view.setSelectedFileID(g.files[0].id);
    // The preview shows the same substituted name.
    EXPECT_EQ(view.previewColumn()->nameLabel()->text(), QStringLiteral("two\u240Alines.txt"));
    // The files on disk are still found by their real names and still hold the original bytes.
    for (const auto& file : g.files) {
        QFile onDisk(QFile::decodeName(QByteArray::fromStdString(file.url.path())));
        ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly)) << file.url.path();
        EXPECT_EQ(onDisk.readAll().toStdString(), bytes);
    }
}

TEST(FileListModel, RowStatesReadAfterThePathInTheList) {
    ResultsViewHarness h;
    const FileRecord file = h.record("A/photo.jpg", 5, h.a);
    const struct {
        Badge badge;
        bool toBeDeleted;
        QStringList states;
    } cases[] = {{Badge::none, false, {}},
                 {Badge::ruleBased, false, {"Rule-based keep"}},
                 {Badge::manual, false, {"Manual keep"}},
                 {Badge::none, true, {"To be deleted"}},
                 {Badge::manual, true, {"Manual keep", "To be deleted"}}};
    // stateTexts gives the badge's text, then "To be deleted" when that flag is set; a row with
    // neither gives no texts.
    for (const auto& c : cases) {
        FileRow row;
        row.file = &file;
        row.badge = c.badge;
        row.controls.toBeDeleted = c.toBeDeleted;
        EXPECT_EQ(FileListModel::stateTexts(row), c.states);
        FileListModel model;
        model.setRows({row});
        const QString path = model.index(0).data(FileListModel::PathRole).toString();
        // The accessible text is the path followed by the states, joined by ", ". For a manual
        // keep that is to be deleted, that is the path, then "Manual keep", then "To be deleted".
        EXPECT_EQ(model.index(0).data(Qt::AccessibleTextRole).toString(),
                  (QStringList{path} + c.states).join(QStringLiteral(", ")));
    }
}
