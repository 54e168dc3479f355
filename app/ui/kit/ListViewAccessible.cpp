/*
 * Builds the accessible tree of an adopted list view. Each row is a ListItemAccessible holding a
 * guarded view pointer and a persistent model index. ListViewAccessible creates items lazily in
 * child(), registers them in Qt's accessibility cache, and keeps their ids in items_ by row. An
 * entry whose index has moved off its row is deleted and rebuilt; modelChange and the destructor
 * drop them all. Selection is read and changed through the view's selection model, and an item's
 * toggle action goes back through the list's table interface.
 */
#include "ListViewAccessible.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace dorvane {

namespace {

// Dynamic property that adopt sets and adopted reads.
constexpr char kAdopted[] = "dorvane_listViewAccessible";

// One row of the list.
class ListItemAccessible : public QAccessibleInterface,
                           public QAccessibleTableCellInterface,
                           public QAccessibleActionInterface {
public:
    ListItemAccessible(QListView* view, const QModelIndex& index) : view_(view), index_(index) {}

    // Both parts can go stale: the QPointer clears when the view is destroyed, and the persistent
    // index turns invalid when its row is removed.
    bool isValid() const override { return view_ && index_.isValid(); }
    // A row has no QObject of its own.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Name) {
            // Accessible text from the model first, the display text when it is empty.
            const QString spoken = index_.data(Qt::AccessibleTextRole).toString();
            return spoken.isEmpty() ? index_.data(Qt::DisplayRole).toString() : spoken;
        }
        if (t == QAccessible::Description) return index_.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }

    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = view_->visualRect(index_);
        // visualRect is in viewport coordinates and is moved to screen coordinates. A null rect
        // for a row that is not laid out stays null.
        return r.isNull() ? r : r.translated(view_->viewport()->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) return state;
        const QRect place(view_->mapToGlobal(QPoint(0, 0)), view_->size());
        // A row outside the view's screen rect, or with a null rect, reports itself invisible.
        if (!place.intersects(rect())) state.invisible = true;
        state.selected = isSelected();
        // Only while the list has the keyboard: the current row is where it
        // would act, not where the focus is.
        state.focused = view_->hasFocus() && view_->currentIndex() == index_;
        const QVariant check = index_.data(Qt::CheckStateRole);
        state.checked = check.toInt() == Qt::Checked;
        // Checkable only if the flag is set and the model actually returns a check state.
        state.checkable = (index_.flags() & Qt::ItemIsUserCheckable) && check.isValid();
        // Rows that cannot be selected report none of the selection states.
        if (index_.flags() & Qt::ItemIsSelectable) {
            state.selectable = true;
            state.focusable = true;
            state.multiSelectable = view_->selectionMode() == QAbstractItemView::MultiSelection;
            state.extSelectable = view_->selectionMode() == QAbstractItemView::ExtendedSelection;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override {
        return isValid() && view_->selectionModel() && view_->selectionModel()->isSelected(index_);
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return index_.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    QStringList actionNames() const override { return {toggleAction()}; }
    // Toggling goes through the list's table interface (selectRow/unselectRow), so that
    // interface's selection-mode rules decide the outcome.
    void doAction(const QString& name) override {
        if (name != toggleAction() || !isValid()) return;
        QAccessibleTableInterface* list = parent()->tableInterface();
        if (isSelected()) list->unselectRow(index_.row());
        else list->selectRow(index_.row());
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // Whether the item still stands for `row` of the list.
    bool holds(int row) const { return isValid() && index_.row() == row && index_.parent() == view_->rootIndex(); }

private:
    QPointer<QListView> view_;
    QPersistentModelIndex index_;
};

}  // namespace

// Only stores the view; items are made on demand.
ListViewAccessible::ListViewAccessible(QListView* view) : QAccessibleWidget(view, QAccessible::List) {}

// The items are registered in Qt's cache, so they are deleted from it here.
ListViewAccessible::~ListViewAccessible() { forgetItems(); }

// A property on the view, read back by adopted.
void ListViewAccessible::adopt(QListView* view) { view->setProperty(kAdopted, true); }

bool ListViewAccessible::adopted(const QObject* object) {
    return qobject_cast<const QListView*>(object) && object->property(kAdopted).toBool();
}

QListView* ListViewAccessible::view() const { return static_cast<QListView*>(widget()); }

// Const because it is called from const child(); items_ is mutable for the same reason.
void ListViewAccessible::forgetItems() const {
    for (const QAccessible::Id id : std::as_const(items_)) QAccessible::deleteAccessibleInterface(id);
    items_.clear();
}

int ListViewAccessible::rowCount() const {
    // Rows of the view's root index; no model means no rows.
    return view()->model() ? view()->model()->rowCount(view()->rootIndex()) : 0;
}

int ListViewAccessible::childCount() const { return rowCount(); }

QAccessibleInterface* ListViewAccessible::child(int index) const {
    // The range check covers the no-model case too (rowCount is 0), so the model is always present
    // when index() is called below.
    if (index < 0 || index >= rowCount()) return nullptr;
    if (const auto found = items_.constFind(index); found != items_.constEnd()) {
        auto* item = static_cast<ListItemAccessible*>(QAccessible::accessibleInterface(*found));
        // A cached item is reused only while it still stands for this row.
        if (item && item->holds(index)) return item;
        // Qt may already have dropped the interface, giving a null item. Otherwise the stale item
        // is deleted before being replaced.
        if (item) QAccessible::deleteAccessibleInterface(*found);
        items_.remove(index);
    }
    auto* item = new ListItemAccessible(view(), view()->model()->index(index, 0, view()->rootIndex()));
    // Registering hands the item to Qt's cache; items_ keeps only its id.
    items_.insert(index, QAccessible::registerAccessibleInterface(item));
    return item;
}

int ListViewAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* item = dynamic_cast<const ListItemAccessible*>(child);
    // Answers -1 for items of another list and for stale ones.
    return item && item->parent() == this && item->holds(item->rowIndex()) ? item->rowIndex() : -1;
}

QAccessibleInterface* ListViewAccessible::childAt(int x, int y) const {
    // Screen point to viewport coordinates, then the row under it.
    const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface* ListViewAccessible::focusChild() const {
    const QModelIndex current = view()->currentIndex();
    // Same focus rule as an item's state: no focused child unless the list has focus.
    return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
}

void* ListViewAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The table interface is answered here; everything else goes to QAccessibleWidget.
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* ListViewAccessible::cellAt(int row, int column) const {
    // Single column: any other column has no cell.
    return column == 0 ? child(row) : nullptr;
}

QList<int> ListViewAccessible::selectedRows() const {
    QList<int> rows;
    if (!view()->selectionModel()) return rows;
    for (const QModelIndex& index : view()->selectionModel()->selectedRows())
        if (index.parent() == view()->rootIndex()) rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

int ListViewAccessible::selectedRowCount() const { return int(selectedRows().size()); }
int ListViewAccessible::selectedCellCount() const { return selectedRowCount(); }

QList<QAccessibleInterface*> ListViewAccessible::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    for (const int row : selectedRows())
        if (QAccessibleInterface* cell = child(row)) cells.append(cell);
    return cells;
}

bool ListViewAccessible::isRowSelected(int row) const {
    return view()->selectionModel() && view()->selectionModel()->isRowSelected(row, view()->rootIndex());
}

// As Qt's lists do: in single selection the choice replaces the old one.
bool ListViewAccessible::selectRow(int row) {
    QItemSelectionModel* selection = view()->selectionModel();
    const QModelIndex index = view()->model() ? view()->model()->index(row, 0, view()->rootIndex()) : QModelIndex();
    // Refused without a selection model, for a missing row, or when the view allows no selection.
    if (!selection || !index.isValid() || view()->selectionMode() == QAbstractItemView::NoSelection) return false;
    // Clearing first means the new row replaces the old one rather than joining it.
    if (view()->selectionMode() == QAbstractItemView::SingleSelection) view()->clearSelection();
    selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return true;
}

// A single selection's last row stays selected, as the user could not clear it.
bool ListViewAccessible::unselectRow(int row) {
    QItemSelectionModel* selection = view()->selectionModel();
    const QModelIndex index = view()->model() ? view()->model()->index(row, 0, view()->rootIndex()) : QModelIndex();
    if (!selection || !index.isValid()) return false;
    // Refused whenever a single-selection list has exactly one row selected.
    if (view()->selectionMode() == QAbstractItemView::SingleSelection && selectedRowCount() == 1) return false;
    selection->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    return true;
}

// Any model change drops every item; child() rebuilds them on the next request.
void ListViewAccessible::modelChange(QAccessibleTableModelChangeEvent*) { forgetItems(); }

}  // namespace dorvane
