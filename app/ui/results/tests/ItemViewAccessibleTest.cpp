/*
 * Checks the accessible description that ItemViewAccessible::adopt gives list and tree views. On a
 * 5000-row list, finding the focused row, the row under a point and the selected rows must ask the
 * model for fewer than 100 indexes. On a tree, rows are numbered over shown rows only, in display
 * order, with a header child ahead of them, and rows under a collapsed parent are never reported
 * as selected. CountingModel counts index calls, and shown makes the view real and focused before
 * any query.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QListView>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include "ItemViewAccessible.h"

namespace dorvane {
namespace {

// Counts how often a view's description asks for an index.
class CountingModel : public QStandardItemModel {
public:
    using QStandardItemModel::QStandardItemModel;
    // Counts every call, the view's own included, so tests reset the count just before the queries
    // they measure.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
        ++asked;
        return QStandardItemModel::index(row, column, parent);
    }
    // Mutable because index is const.
    mutable int asked = 0;
};

template <typename View>
View* shown(View& view, QAbstractItemModel& model) {
    // The description is adopted before the model is set and the view shown; the window is
    // activated so focus and geometry are real.
    ItemViewAccessible::adopt(&view);
    view.setModel(&model);
    view.resize(300, 400);
    view.show();
    view.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setFocus(Qt::OtherFocusReason);
    return &view;
}

// Null yields a marker, so a failed lookup shows in the failure message.
QString name(QAccessibleInterface* item) { return item ? item->text(QAccessible::Name) : QStringLiteral("<none>"); }

// A flat list answers where one row lies without asking for every row: the
// focused row, the row under a point and the selection.
TEST(ItemViewAccessible, AListFindsARowWithoutVisitingEveryRow) {
    // Large enough that a walk over every row would far exceed the bound of 100 index requests.
    constexpr int kRows = 5000;
    CountingModel model;
    for (int row = 0; row < kRows; ++row) model.appendRow(new QStandardItem(QString::number(row)));
    QListView view;
    shown(view, model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setCurrentIndex(model.index(4, 0));
    view.selectionModel()->clearSelection();
    // Row 4 is current but unselected; rows 3, 7 and 2 are selected in that order, and
    // selectedRows must report them sorted.
    for (const int row : {3, 7, 2}) view.selectionModel()->select(model.index(row, 0), QItemSelectionModel::Select);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(iface);
    QAccessibleTableInterface* table = iface->tableInterface();
    ASSERT_TRUE(table);

    // Reset after setup, so only the accessibility queries below are counted.
    model.asked = 0;
    EXPECT_EQ(name(iface->focusChild()), QStringLiteral("4"));
    const QRect second = view.visualRect(model.index(1, 0));
    // childAt takes screen coordinates, so the centre of row 1 is mapped from the viewport to
    // global.
    const QPoint at = view.viewport()->mapToGlobal(second.center());
    EXPECT_EQ(name(iface->childAt(at.x(), at.y())), QStringLiteral("1"));
    EXPECT_EQ(table->selectedRows(), (QList<int>{2, 3, 7}));
    EXPECT_EQ(table->selectedCellCount(), 3);
    EXPECT_LT(model.asked, 100);
}

// A tree's rows count down through expanded rows only; every way of asking
// for a row's place agrees with that order.
TEST(ItemViewAccessible, ATreeNumbersItsShownRowsInOrder) {
    CountingModel model;
    for (const QString& top : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
        auto* item = new QStandardItem(top);
        for (const QString& leaf : {QStringLiteral("1"), QStringLiteral("2")}) item->appendRow(new QStandardItem(top + leaf));
        model.appendRow(item);
    }
    QTreeView view;
    shown(view, model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only B is expanded, so the shown rows are A, B, B1, B2, C.
    view.expand(model.index(1, 0));
    const QModelIndex b = model.index(1, 0);
    const QModelIndex a1 = model.index(0, 0, model.index(0, 0));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(iface);
    QAccessibleTableInterface* table = iface->tableInterface();
    ASSERT_TRUE(table);
    // The header is child 0, so row r is child r + 1.
    const int header = 1;

    const QStringList order = {"A", "B", "B1", "B2", "C"};
    EXPECT_EQ(table->rowCount(), order.size());
    EXPECT_EQ(iface->childCount(), header + order.size());
    for (int row = 0; row < order.size(); ++row) {
        SCOPED_TRACE(row);
        QAccessibleInterface* cell = table->cellAt(row, 0);
        EXPECT_EQ(name(cell), order[row]);
        EXPECT_EQ(iface->indexOfChild(cell), header + row);
        ASSERT_TRUE(cell->tableCellInterface());
        EXPECT_EQ(cell->tableCellInterface()->rowIndex(), row);
    }
    // One past the last shown row gives null.
    EXPECT_EQ(table->cellAt(order.size(), 0), nullptr);

    view.setCurrentIndex(model.index(1, 0, b));
    // B2 is current, the fourth shown row, so row 3; C's centre maps to row 4.
    EXPECT_EQ(iface->focusChild(), table->cellAt(3, 0));
    const QPoint at = view.viewport()->mapToGlobal(view.visualRect(model.index(2, 0)).center());
    EXPECT_EQ(iface->childAt(at.x(), at.y()), table->cellAt(4, 0));

    // A row under a collapsed one is not shown, so not among the selected rows.
    view.selectionModel()->clearSelection();
    // C (row 4), B1 (row 2) and A1 are selected; A1 is hidden under collapsed A, so the rows are
    // {2, 4} and row 3 is unselected.
    for (const QModelIndex& index : {model.index(2, 0), model.index(0, 0, b), a1})
        view.selectionModel()->select(index, QItemSelectionModel::Select);
    EXPECT_EQ(table->selectedRows(), (QList<int>{2, 4}));
    QStringList names;
    for (QAccessibleInterface* cell : table->selectedCells()) names.append(name(cell));
    EXPECT_EQ(names, (QStringList{"B1", "C"}));
    EXPECT_TRUE(table->isRowSelected(2));
    EXPECT_FALSE(table->isRowSelected(3));
}

}  // namespace
}  // namespace dorvane
