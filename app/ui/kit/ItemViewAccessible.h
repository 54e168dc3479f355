#pragma once
// What assistive tools see of a list or tree view that opts in (`adopt`):
// the view with one item per shown row, as Qt's own description has it (a
// tree's hidden header first, so that Qt's focus events name the same
// children; the table interface to read and set the selection; each item's
// name, place, selected, showing and expanded states and a toggle action),
// except that an item says it is focused only while the view has the
// keyboard focus. Qt's items say so of the current row whether or not the
// view has the focus, even on a hidden page.
//
// One column. Items are made on demand and kept while they stand for the
// same shown row; the interfaces belong to Qt's accessibility cache. Main
// thread only.
#include <QAccessibleWidget>
#include <QHash>
#include <QModelIndexList>

#include <utility>

class QAbstractItemView;

namespace dorvane {

class ItemViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ItemViewAccessible(QAbstractItemView* view);
    ~ItemViewAccessible() override;

    // Marks a QListView or QTreeView for this description; call before
    // anything asks for its accessibility (in the view's constructor).
    static void adopt(QAbstractItemView* view);
    // Whether `object` is an adopted view.
    static bool adopted(const QObject* object);

    QAbstractItemView* view() const;
    // The shown rows in order: a list's rows, a tree's rows down to the
    // children of expanded rows.
    QModelIndexList shownRows() const;
    // Children before the rows: a tree's header (hidden or not), as Qt counts it.
    int headerCount() const;

    // QAccessibleInterface
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTableInterface: rows are shown rows, one column.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override { return 1; }
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

private:
    QModelIndex rowIndex(int row) const;
    // Where `index`'s row is among the shown rows, or -1 if it is not shown.
    int shownRowOf(const QModelIndex& index) const;
    // The selected shown rows in order, with their column-0 indexes.
    QList<std::pair<int, QModelIndex>> selectedShownRows() const;
    // The child at `index`, standing for the shown row `row` (none for the header).
    QAccessibleInterface* item(int index, const QModelIndex& row) const;
    void forgetItems() const;

    mutable QHash<int, QAccessible::Id> items_;  // child index -> its interface
};

}  // namespace dorvane
