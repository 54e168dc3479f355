#pragma once
// What assistive tools see of a list view that opts in (`adopt`): the list
// with one item per row, as Qt's own description has it (its table
// interface to read and set the selection, each item's name, place,
// selected and showing states, a toggle action), except that an item says
// it is focused only while the list has the keyboard focus. Qt's items say
// so of the current row whether or not the list has the focus, even on a
// hidden page.
//
// Items are made on demand and kept while their row holds the same model
// row; the interfaces belong to Qt's accessibility cache. Main thread only.
#include <QAccessibleWidget>
#include <QHash>

class QListView;

namespace dorvane {

class ListViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ListViewAccessible(QListView* view);
    ~ListViewAccessible() override;

    // Marks `view` for this description; call before anything asks for its
    // accessibility (in the view's constructor).
    static void adopt(QListView* view);
    // Whether `object` is a list view that was adopted.
    static bool adopted(const QObject* object);

    // QAccessibleInterface
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTableInterface: one column, no headers.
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

    QListView* view() const;

private:
    void forgetItems() const;

    mutable QHash<int, QAccessible::Id> items_;  // row -> the item's interface
};

}  // namespace dorvane
