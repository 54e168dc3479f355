// The group list and the files list driven by keys alone: the selection, the
// files column that follows it, the focus ring and the Selection side of
// their accessible interfaces.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QListView>

#include "GroupColumn.h"
#include "GroupListModel.h"
#include "KitColors.h"
#include "ResultsViewHarness.h"
#include "ThemeController.h"
#include "UiTestSupport.h"

using namespace dorvane;
using dorvane::testing::ResultsViewHarness;

namespace {

int selectedGroupRow(ResultsTabView& view) {
    GroupListModel* model = view.groupColumn()->model();
    return model->rowOfGroup(model->selectedGroup());
}

// The row selected in the view's selection model, -1 for none.
int viewSelectedRow(QAbstractItemView& list) {
    const QModelIndexList rows = list.selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.front().row() : -1;
}

// `count` pairs shown in the active window (focus needs one), the first
// group selected.
std::vector<DuplicateGroup> showPairs(ResultsViewHarness& h, int count) {
    auto groups = h.pairs(count, h.a, h.b);
    h.publish(groups);
    h.show();
    h.view->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(h.view.get()));
    h.select(groups[0]);
    return groups;
}

}  // namespace

TEST(ListKeyboard, KeysMoveTheGroupSelectionAndTheFilesFollow) {
    ResultsViewHarness h;
    const auto groups = showPairs(h, 30);
    ResultsTabView& view = *h.view;
    QListView* list = view.groupColumn()->list();
    list->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(selectedGroupRow(view), 0);
    EXPECT_EQ(viewSelectedRow(*list), 0);

    struct Step {
        Qt::Key key;
        int row;  // -1: somewhere past the second row
    };
    const Step steps[] = {{Qt::Key_Down, 1},     {Qt::Key_Down, 2}, {Qt::Key_Up, 1}, {Qt::Key_End, 29},
                          {Qt::Key_Home, 0},     {Qt::Key_PageDown, -1}, {Qt::Key_PageUp, 0}};
    for (const Step& step : steps) {
        QTest::keyClick(list, step.key);
        QApplication::processEvents();
        const int row = selectedGroupRow(view);
        if (step.row >= 0) EXPECT_EQ(row, step.row) << "key " << step.key;
        else EXPECT_GT(row, 1) << "key " << step.key;
        EXPECT_EQ(viewSelectedRow(*list), row);
        EXPECT_EQ(list->currentIndex().row(), row);
        // The files column shows the chosen group.
        const int group = view.groupColumn()->model()->groupAt(row);
        ASSERT_GE(group, 0);
        ASSERT_NE(h.model().selectedGroup(), nullptr);
        EXPECT_EQ(h.model().selectedGroup()->id(), groups[static_cast<std::size_t>(group)].id());
        ASSERT_GT(h.files().fileModel()->rowCount(), 0);
        const auto& files = groups[static_cast<std::size_t>(group)].files;
        const Uuid shown = h.files().fileModel()->row(0).file->id;
        EXPECT_TRUE(shown == files[0].id || shown == files[1].id);
    }
    // Return goes on to the group's files.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(h.files().hasFocus());
}

TEST(ListKeyboard, KeysMoveTheFileSelection) {
    ResultsViewHarness h;
    const auto g = h.group({h.record("A/one", 5, h.a), h.record("A/two", 5, h.a), h.record("B/three", 5, h.b),
                            h.record("C/four", 5, h.c)});
    h.publish({g});
    auto& view = h.show();
    h.select(g);
    FileListView& list = h.files();
    ASSERT_EQ(list.fileModel()->rowCount(), 4);
    const auto idAt = [&](int row) { return list.fileModel()->row(row).file->id; };
    const int start = list.fileModel()->rowOfFile(*view.selectedFileID());
    EXPECT_EQ(viewSelectedRow(list), start);
    list.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&list, Qt::Key_Home);
    EXPECT_EQ(view.selectedFileID(), idAt(0));
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(view.selectedFileID(), idAt(1));
    EXPECT_TRUE(list.fileModel()->row(1).selected);
    QTest::keyClick(&list, Qt::Key_End);
    EXPECT_EQ(view.selectedFileID(), idAt(3));
    // A page up: as many rows as the list shows, at least one.
    QTest::keyClick(&list, Qt::Key_PageUp);
    const int paged = viewSelectedRow(list);
    EXPECT_LT(paged, 3);
    EXPECT_GE(paged, 0);
    EXPECT_EQ(view.selectedFileID(), idAt(paged));
    EXPECT_EQ(list.currentIndex().row(), paged);
}

TEST(ListKeyboard, ListsOfferTheirSelectionToAssistiveTools) {
    ResultsViewHarness h;
    auto groups = h.pairs(5, h.a, h.b);
    h.publish(groups);
    auto& view = h.show();
    h.select(groups[2]);
    for (QAbstractItemView* list : {static_cast<QAbstractItemView*>(view.groupColumn()->list()),
                                    static_cast<QAbstractItemView*>(&h.files())}) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
        ASSERT_TRUE(iface);
        QAccessibleTableInterface* table = iface->tableInterface();
        ASSERT_TRUE(table) << list->objectName().toStdString();
        EXPECT_EQ(table->selectedRowCount(), 1) << list->objectName().toStdString();
        EXPECT_EQ(table->selectedCellCount(), 1);
    }
    QAccessibleTableInterface* groupsTable =
        QAccessible::queryAccessibleInterface(view.groupColumn()->list())->tableInterface();
    EXPECT_EQ(groupsTable->selectedRows(), QList<int>{selectedGroupRow(view)});
    // An assistive tool selects a row: the model follows.
    ASSERT_TRUE(groupsTable->selectRow(4));
    QApplication::processEvents();
    EXPECT_EQ(selectedGroupRow(view), 4);
    EXPECT_EQ(groupsTable->selectedRows(), QList<int>{4});
}

TEST(ListKeyboard, TheFocusedRowIsRingedInBothThemes) {
    ResultsViewHarness h;
    showPairs(h, 3);
    ResultsTabView& view = *h.view;
    QListView* list = view.groupColumn()->list();
    const AppAppearanceMode before = test::theme().appearance();
    for (bool dark : {false, true}) {
        test::theme().setAppearance(dark ? AppAppearanceMode::dark : AppAppearanceMode::light);
        QApplication::processEvents();
        list->clearFocus();
        const QImage unfocused = list->viewport()->grab().toImage();
        list->setFocus(Qt::TabFocusReason);
        const QImage focused = list->viewport()->grab().toImage();
        const QRect row = list->visualRect(list->model()->index(0, 0));
        // The ring's left edge, in the accent colour.
        const QPoint edge(row.left() + 3, row.center().y());
        const QColor accent = kit::accentColor(list);
        EXPECT_NE(unfocused.pixelColor(edge), focused.pixelColor(edge)) << "dark " << dark;
        const QColor seen = focused.pixelColor(edge);
        EXPECT_LT(std::abs(seen.red() - accent.red()) + std::abs(seen.green() - accent.green()) +
                      std::abs(seen.blue() - accent.blue()),
                  60)
            << "dark " << dark;
    }
    test::theme().setAppearance(before);
    // The ring as it looks, with the files column beside it.
    list->setFocus(Qt::TabFocusReason);
    test::snapshot(view.groupColumn()->parentWidget(), QStringLiteral("results-keyboard-focus"));
}

// A tab not in view: its lists' rows are not showing either (Qt's rows answer
// from geometry alone), and come back when it shows again.
TEST(ListKeyboard, RowsOfAHiddenListAreNotShowing) {
    ResultsViewHarness h;
    showPairs(h, 3);
    QWidget* columns = h.view->groupColumn()->parentWidget();
    for (QAbstractItemView* list : {static_cast<QAbstractItemView*>(h.view->groupColumn()->list()),
                                    static_cast<QAbstractItemView*>(&h.files())}) {
        SCOPED_TRACE(list->objectName().toStdString());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
        ASSERT_GT(iface->childCount(), 0);
        EXPECT_FALSE(iface->child(0)->state().invisible);
        columns->hide();
        for (int i = 0; i < iface->childCount(); ++i) EXPECT_TRUE(iface->child(i)->state().invisible) << i;
        columns->show();
        QApplication::processEvents();
        EXPECT_FALSE(iface->child(0)->state().invisible);
    }
}

// Only the list with the keyboard focus has a focused row (its current
// one); a list the focus has left, or on a page out of view, has none.
TEST(ListKeyboard, OnlyTheFocusedListHasAFocusedRow) {
    ResultsViewHarness h;
    showPairs(h, 3);
    QAbstractItemView* lists[] = {h.view->groupColumn()->list(), &h.files()};
    const auto focusedRows = [](QAbstractItemView* list) {
        QList<int> rows;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
        for (int i = 0; i < iface->childCount(); ++i)
            if (iface->child(i)->state().focused) rows << i;
        return rows;
    };
    for (QAbstractItemView* list : lists) {
        SCOPED_TRACE(list->objectName().toStdString());
        list->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(list->currentIndex().isValid());
        for (QAbstractItemView* other : lists)
            EXPECT_EQ(focusedRows(other), other == list ? QList<int>{list->currentIndex().row()} : QList<int>());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->focusChild(),
                  QAccessible::queryAccessibleInterface(list)->child(list->currentIndex().row()));
    }
    h.view->findChild<QWidget*>(QStringLiteral("searchToggle"))->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    for (QAbstractItemView* list : lists) {
        EXPECT_EQ(focusedRows(list), QList<int>()) << list->objectName().toStdString();
        EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->focusChild(), nullptr);
    }
    h.files().setFocus(Qt::TabFocusReason);
    h.view->groupColumn()->parentWidget()->hide();  // as when its tab leaves the view
    QApplication::processEvents();
    for (QAbstractItemView* list : lists)
        EXPECT_EQ(focusedRows(list), QList<int>()) << list->objectName().toStdString();
}

// With no group chosen yet, the list's focused first row is chosen by Space
// or Return (Return then goes on to its files), as the arrow keys would.
TEST(ListKeyboard, SpaceOrReturnChoosesTheFocusedRowWhenNoneIsChosen) {
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        ResultsViewHarness h;
        const auto groups = h.pairs(3, h.a, h.b);
        h.publish(groups);
        h.show();
        h.view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(h.view.get()));
        ResultsTabView& view = *h.view;
        QListView* list = view.groupColumn()->list();
        list->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(selectedGroupRow(view), -1);
        ASSERT_EQ(list->currentIndex().row(), 0);  // the focus ring's row
        QTest::keyClick(list, key);
        QApplication::processEvents();
        EXPECT_EQ(selectedGroupRow(view), 0) << "key " << key;
        EXPECT_EQ(viewSelectedRow(*list), 0) << "key " << key;
        if (key == Qt::Key_Return) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return h.files().hasFocus(); }));
        }
    }
}
