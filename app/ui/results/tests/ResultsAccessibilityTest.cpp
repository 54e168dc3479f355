// What an assistive tool can do in the results view: switch the chart,
// reach and press the controls painted inside a file row, and read the open
// menus.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>

#include <QLabel>
#include <QMenu>

#include "AccessibilityWalk.h"
#include "ChartCard.h"
#include "FileRowActions.h"
#include "FilesColumn.h"
#include "GroupColumn.h"
#include "Popover.h"
#include "ResultsViewHarness.h"
#include "UiTestSupport.h"

using namespace dorvane;
using dorvane::testing::ResultsViewHarness;

TEST(ResultsAccessibility, TheChartSwitchsToggleAndTheMouseDriveOneState) {
    ResultsViewHarness h;
    h.publish(h.pairs(4, h.a, h.b));
    auto& view = h.show();
    ChartCard* card = view.chartCard();
    auto* sunburst = card->findChild<QAbstractButton*>(QStringLiteral("chartTypeSunburst"));
    auto* treemap = card->findChild<QAbstractButton*>(QStringLiteral("chartTypeTreemap"));
    ASSERT_TRUE(sunburst && treemap);
    const auto doAction = [](QAbstractButton* button, const QString& action) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(iface && iface->actionInterface());
        ASSERT_TRUE(iface->actionInterface()->actionNames().contains(action));
        iface->actionInterface()->doAction(action);
    };
    doAction(sunburst, QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(sunburst->isChecked());
    EXPECT_EQ(view.chartVisualization(), ChartVisualization::sunburst);
    EXPECT_EQ(card->currentChart(), card->sunburst());
    QTest::mouseClick(treemap, Qt::LeftButton);
    EXPECT_EQ(view.chartVisualization(), ChartVisualization::treemap);
    EXPECT_EQ(card->currentChart(), card->treemap());
    // Space on the focused segment, as a keyboard user switches.
    sunburst->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sunburst, Qt::Key_Space);
    EXPECT_EQ(view.chartVisualization(), ChartVisualization::sunburst);
    EXPECT_EQ(card->currentChart(), card->sunburst());
    EXPECT_FALSE(treemap->isChecked());
}

TEST(ResultsAccessibility, TabReachesTheRowsControlsAsNamedButtons) {
    using Part = FileRowGeometry::Part;
    ResultsViewHarness h;
    auto older = h.record("A/photo.jpg", 500, h.a);
    auto newer = h.record("B/photo.jpg", 500, h.b);
    newer.modDate = older.modDate + 3600;  // the newer one is kept by the rules
    const auto g = h.group({older, newer});
    h.publish({g});
    auto& view = h.show();
    view.activateWindow();  // the keyboard needs the active window
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    h.select(g);
    FileListView& list = h.files();
    list.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&list, Qt::Key_Home);
    ASSERT_EQ(list.currentIndex().row(), 0);
    ASSERT_TRUE(list.fileModel()->row(0).controls.toBeDeleted);
    QApplication::processEvents();

    FileRowActions* actions = view.filesColumn()->rowActions();
    const FileRowGeometry geometry = list.rowGeometry(0);
    struct Expected {
        Part part;
        QString name;
        QRectF rect;
    };
    const Expected expected[] = {{Part::reveal, "Reveal in file manager", geometry.reveal},
                                 {Part::quickLook, "Quick Look", geometry.quickLook},
                                 {Part::button, "Keep this too", geometry.button}};
    // Tab walks from the list through the row's controls in order.
    for (const Expected& e : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QAbstractButton* button = actions->button(e.part);
        ASSERT_TRUE(button) << e.name.toStdString();
        EXPECT_EQ(QApplication::focusWidget(), button) << e.name.toStdString();
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
        EXPECT_EQ(iface->text(QAccessible::Name), e.name);
        EXPECT_EQ(iface->role(), QAccessible::Button);
        // Where a screen reader points is where the control is painted.
        const QRect painted(list.viewport()->mapToGlobal(e.rect.toAlignedRect().topLeft()), e.rect.toAlignedRect().size());
        EXPECT_EQ(iface->rect(), painted) << e.name.toStdString();
    }
    EXPECT_EQ(actions->button(Part::info), nullptr);  // no rule-based badge on this row
    // The row is reachable from the window's tree, its states in the description.
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(actions);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("photo.jpg"));
    EXPECT_TRUE(row->text(QAccessible::Description).contains(QStringLiteral("To be deleted")));
    EXPECT_GE(row->parent()->indexOfChild(row), 0);

    // Space presses "Keep this too", exactly as a click on the painted one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(view.filesColumn()->keepingLabel()->text(), QStringLiteral("Keeping 2 of 2 files"));
    ASSERT_TRUE(actions->button(Part::button));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(actions->button(Part::button))->text(QAccessible::Name),
              QStringLiteral("Mark for delete"));
    EXPECT_EQ(QApplication::focusWidget(), actions->button(Part::button));

    // The rule explanation of the kept row opens from its info button.
    list.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&list, Qt::Key_End);
    QApplication::processEvents();
    h.model().clearManualOverrides();
    QApplication::processEvents();
    QAbstractButton* info = actions->button(Part::info);
    ASSERT_TRUE(info);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(info)->text(QAccessible::Name),
              QStringLiteral("Why this file is kept"));
    info->click();
    EXPECT_TRUE(view.filesColumn()->ruleInfoPopover()->isVisible());
    view.filesColumn()->ruleInfoPopover()->close();
}

// The sort and Actions menus, opened by keyboard, are popup menus in the
// application's tree, named after their buttons, the keyboard on an item a
// screen reader sees focused: the current sort mode, the one item checked.
TEST(ResultsAccessibility, OpenMenusAreInTheTreeWithTheirCurrentItem) {
    ResultsViewHarness h;
    const auto groups = h.pairs(3, h.a, h.b);
    h.publish(groups);
    auto& view = h.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    h.select(groups[0]);
    view.setSortMode(ResultsSortMode::fileCount);
    struct Case {
        const char* button;
        QMenu* menu;
        QString name;
    };
    const Case cases[] = {{"sortMenuButton", view.groupColumn()->sortMenu(), QStringLiteral("Choose sort mode")},
                          {"actionsMenuButton", view.filesColumn()->actionsMenu(), QStringLiteral("Actions")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        auto* button = view.findChild<QAbstractButton*>(QLatin1String(c.button));
        ASSERT_TRUE(button && button->isVisible());
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.menu->isVisible(); }));
        EXPECT_EQ(dorvane::test::openMenuFaults(c.menu, c.name), QStringList());
        // The sort menu as it looks, the mode in force marked.
        if (c.menu == view.groupColumn()->sortMenu())
            dorvane::test::snapshot(c.menu, QStringLiteral("results-sort-menu"));
        QTest::keyClick(c.menu, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.menu->isVisible(); }));
        EXPECT_EQ(dorvane::test::applicationWindow(c.menu), nullptr);
    }
    // The sort menu says which mode is in force, and follows a new one.
    QMenu* sort = view.groupColumn()->sortMenu();
    const auto checkedItems = [&] {
        QStringList checked;
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(sort);
        for (int i = 0; i < menu->childCount(); ++i)
            if (menu->child(i)->state().checked) checked << menu->child(i)->text(QAccessible::Name);
        return checked;
    };
    EXPECT_EQ(checkedItems(), QStringList{title(ResultsSortMode::fileCount)});
    sort->actions().at(0)->trigger();
    EXPECT_EQ(view.sortMode(), kAllSortModes[0]);
    EXPECT_EQ(checkedItems(), QStringList{title(kAllSortModes[0])});
    sort->actions().at(0)->trigger();  // chosen again: still the one checked
    EXPECT_EQ(checkedItems(), QStringList{title(kAllSortModes[0])});
}
