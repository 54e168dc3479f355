/*
 * Builds the accessible interface for an adopted list or tree view. Its children are a tree's
 * header at index 0, then one item per shown row in display order. A list's rows are the model
 * rows under the root. A tree's rows come from walking indexBelow from the first top-level row, so
 * a row's child index, table row and walk position agree. item() makes child interfaces on demand,
 * registers them with Qt's cache and remembers their ids by child index. They are reused while
 * they still stand for the same column-0 index, and all are dropped on a model change or
 * destruction. The table interface reads and sets the view's selection model by shown row.
 */
#include "ItemViewAccessible.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QTreeView>

#include <algorithm>
#include <utility>

namespace dorvane {

namespace {

// The dynamic property that adopt() sets on a view and adopted() reads back.
constexpr char kAdopted[] = "dorvane_itemViewAccessible";

// Visits `tree`'s shown rows from the top, in order, until `stop(index,
// position)` says so. Returns the position it stopped at, or -1 after the
// last row or without a model.
template <typename Stop>
int walkShownRows(const QTreeView* tree, Stop stop) {
    if (!tree->model()) return -1;
    // indexBelow enters only the children of expanded rows, and it returns an invalid index after
    // the last shown row. For example, with A expanded over A1 and A2, then B, the positions are
    // A=0, A1=1, A2=2, B=3.
    int position = 0;
    for (QModelIndex at = tree->model()->index(0, 0, tree->rootIndex()); at.isValid();
         at = tree->indexBelow(at), ++position)
        if (stop(at, position)) return position;
    return -1;
}

// What every child of the view shares: no object, no children, the view as
// parent.
class ViewChild : public QAccessibleInterface {
public:
    explicit ViewChild(QAbstractItemView* view) : view_(view) {}
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    // This is a guarded pointer because items live in Qt's accessibility cache and can be asked
    // after the view is destroyed; methods test it before use.
    QPointer<QAbstractItemView> view_;
};

// A tree's column header, there whether the header shows or not.
class HeaderItem : public ViewChild {
public:
    using ViewChild::ViewChild;
    bool isValid() const override { return view_ && view_->model(); }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid()) return {};
        // There is one column, so the name is section 0's horizontal header text.
        return view_->model()->headerData(0, Qt::Horizontal).toString();
    }
    QHeaderView* header() const {
        auto* tree = qobject_cast<QTreeView*>(view_.data());
        return tree ? tree->header() : nullptr;
    }
    QRect rect() const override {
        QHeaderView* shown = header();
        // A hidden header gives an empty rect, which state() then reports as invisible.
        return shown && shown->isVisible() ? QRect(shown->mapToGlobal(QPoint(0, 0)), shown->size()) : QRect();
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = rect().isEmpty();
        return state;
    }
};

// One shown row.
class RowItem : public ViewChild, public QAccessibleTableCellInterface, public QAccessibleActionInterface {
public:
    RowItem(QAbstractItemView* view, const QModelIndex& index) : ViewChild(view), index_(index) {}

    // The persistent index turns invalid when its row is removed from the model, and the item then
    // answers with empty values.
    bool isValid() const override { return view_ && index_.isValid(); }
    QAccessible::Role role() const override {
        return qobject_cast<QTreeView*>(view_.data()) ? QAccessible::TreeItem : QAccessible::ListItem;
    }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Name) {
            const QString spoken = index_.data(Qt::AccessibleTextRole).toString();
            // A row's own accessible text takes precedence, and its displayed text is the
            // fallback.
            return spoken.isEmpty() ? index_.data(Qt::DisplayRole).toString() : spoken;
        }
        if (t == QAccessible::Description) return index_.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }

    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = view_->visualRect(index_);
        // visualRect is in viewport coordinates and is moved to screen coordinates. A null rect,
        // for a row that is not laid out, is returned unmoved.
        return r.isNull() ? r : r.translated(view_->viewport()->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) return state;
        const QRect place(view_->mapToGlobal(QPoint(0, 0)), view_->size());
        // A row scrolled out of the view's on-screen area is reported invisible.
        if (!place.intersects(rect())) state.invisible = true;
        state.selected = isSelected();
        // Only while the view has the keyboard: the current row is where it
        // would act, not where the focus is.
        state.focused = view_->hasFocus() && view_->currentIndex() == index_;
        const QVariant check = index_.data(Qt::CheckStateRole);
        state.checked = check.toInt() == Qt::Checked;
        // A row counts as checkable only when it has both the checkable flag and a check-state
        // value.
        state.checkable = (index_.flags() & Qt::ItemIsUserCheckable) && check.isValid();
        if (index_.flags() & Qt::ItemIsSelectable) {
            state.selectable = true;
            state.focusable = true;
            state.multiSelectable = view_->selectionMode() == QAbstractItemView::MultiSelection;
            state.extSelectable = view_->selectionMode() == QAbstractItemView::ExtendedSelection;
        }
        // Only tree rows that have children can be expanded or collapsed.
        if (auto* tree = qobject_cast<QTreeView*>(view_.data()); tree && index_.model()->hasChildren(index_)) {
            state.expandable = true;
            state.expanded = tree->isExpanded(index_);
            state.collapsed = !state.expanded;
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
    int rowIndex() const override {
        if (!isValid()) return -1;
        auto* tree = qobject_cast<QTreeView*>(view_.data());
        if (!tree) return index_.row();
        // In a tree, the table row is the walk position, and it is -1 for a row under a collapsed
        // parent, which is not shown.
        return walkShownRows(tree, [this](const QModelIndex& at, int) { return index_ == at; });
    }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& name) override {
        if (name != toggleAction() || !isValid()) return;
        // The selection is toggled through the view's table interface, so selectRow's and
        // unselectRow's single-selection rules apply here too.
        QAccessibleTableInterface* view = parent()->tableInterface();
        if (isSelected()) view->unselectRow(rowIndex());
        else view->selectRow(rowIndex());
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // item() compares this index to decide whether a cached item still stands for the row it is
    // asked for.
    const QPersistentModelIndex& index() const { return index_; }

private:
    QPersistentModelIndex index_;
};

}  // namespace

ItemViewAccessible::ItemViewAccessible(QAbstractItemView* view)
    : QAccessibleWidget(view, qobject_cast<QTreeView*>(view) ? QAccessible::Tree : QAccessible::List) {}

// The cached child interfaces are deleted from Qt's cache together with their view's interface.
ItemViewAccessible::~ItemViewAccessible() { forgetItems(); }

void ItemViewAccessible::adopt(QAbstractItemView* view) { view->setProperty(kAdopted, true); }

bool ItemViewAccessible::adopted(const QObject* object) {
    // Only list and tree views, including subclasses, that carry the marker qualify.
    return (qobject_cast<const QListView*>(object) || qobject_cast<const QTreeView*>(object)) &&
           object->property(kAdopted).toBool();
}

QAbstractItemView* ItemViewAccessible::view() const { return static_cast<QAbstractItemView*>(widget()); }

// A tree counts its header as a child whether the header is shown or not, matching how Qt numbers
// the children.
int ItemViewAccessible::headerCount() const { return qobject_cast<QTreeView*>(view()) ? 1 : 0; }

QModelIndexList ItemViewAccessible::shownRows() const {
    QModelIndexList rows;
    QAbstractItemModel* model = view()->model();
    if (!model) return rows;
    auto* tree = qobject_cast<QTreeView*>(view());
    if (!tree) {
        // A list needs no walk: every model row under the root counts, in model order.
        for (int row = 0; row < model->rowCount(view()->rootIndex()); ++row)
            rows.append(model->index(row, 0, view()->rootIndex()));
        return rows;
    }
    walkShownRows(tree, [&](const QModelIndex& at, int) {
        rows.append(at);
        return false;
    });
    return rows;
}

int ItemViewAccessible::shownRowOf(const QModelIndex& index) const {
    if (!index.isValid() || !view()->model()) return -1;
    // An index in any column maps to its row's first column, which is what rows are keyed on.
    const QModelIndex first = index.siblingAtColumn(0);
    if (headerCount() == 0)
        return first.model() == view()->model() && first.parent() == view()->rootIndex() ? first.row() : -1;
    return walkShownRows(static_cast<const QTreeView*>(view()),
                         [&](const QModelIndex& at, int) { return at == first; });
}

QModelIndex ItemViewAccessible::rowIndex(int row) const {
    if (row < 0 || !view()->model()) return {};
    if (headerCount() == 0) return view()->model()->index(row, 0, view()->rootIndex());
    QModelIndex found;
    walkShownRows(static_cast<const QTreeView*>(view()), [&](const QModelIndex& at, int position) {
        if (position == row) found = at;
        // Returning true stops the walk at the wanted position; a row past the end leaves found
        // invalid.
        return position == row;
    });
    return found;
}

void ItemViewAccessible::forgetItems() const {
    // Only ids are stored, so an interface Qt has already dropped is simply not found.
    for (const QAccessible::Id id : std::as_const(items_)) QAccessible::deleteAccessibleInterface(id);
    items_.clear();
}

int ItemViewAccessible::rowCount() const {
    if (!view()->model()) return 0;
    if (headerCount() == 0) return view()->model()->rowCount(view()->rootIndex());
    int count = 0;
    // A tree's count needs a full walk, because collapsed subtrees are skipped.
    walkShownRows(static_cast<const QTreeView*>(view()), [&count](const QModelIndex&, int) {
        ++count;
        return false;
    });
    return count;
}

int ItemViewAccessible::childCount() const { return headerCount() + rowCount(); }

QAccessibleInterface* ItemViewAccessible::child(int index) const {
    if (index < 0) return nullptr;
    // The header child needs no model index; row children are offset by headerCount.
    return item(index, index < headerCount() ? QModelIndex() : rowIndex(index - headerCount()));
}

QAccessibleInterface* ItemViewAccessible::item(int index, const QModelIndex& row) const {
    const bool header = index < headerCount();
    if (!header && !row.isValid()) return nullptr;
    // A cached entry is reused only if Qt still holds it and, for a row, it stands for the same
    // index. After an expand, for example, child 3 may be a different model row, so the old item
    // is deleted and replaced.
    if (const auto found = items_.constFind(index); found != items_.constEnd()) {
        QAccessibleInterface* known = QAccessible::accessibleInterface(*found);
        auto* rowItem = dynamic_cast<RowItem*>(known);
        if (known && (header || (rowItem && rowItem->index() == row))) return known;
        if (known) QAccessible::deleteAccessibleInterface(*found);
        items_.remove(index);
    }
    QAccessibleInterface* made = header ? static_cast<QAccessibleInterface*>(new HeaderItem(view()))
                                        : new RowItem(view(), row);
    // Registering hands the new interface to Qt's cache, which owns it; only its id is kept.
    items_.insert(index, QAccessible::registerAccessibleInterface(made));
    return made;
}

int ItemViewAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // A header is always child 0, but only of this view's interface.
    if (dynamic_cast<const HeaderItem*>(child)) return child->parent() == this ? 0 : -1;
    const auto* item = dynamic_cast<const RowItem*>(child);
    if (!item || item->parent() != this) return -1;
    const int row = item->rowIndex();
    return row < 0 ? -1 : headerCount() + row;
}

QAccessibleInterface* ItemViewAccessible::childAt(int x, int y) const {
    // x and y are screen coordinates and are mapped into the viewport before the hit test.
    const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
    const int row = shownRowOf(index);
    // Nothing is returned where no row is hit or the hit row is not shown.
    return row < 0 ? nullptr : item(headerCount() + row, index.siblingAtColumn(0));
}

QAccessibleInterface* ItemViewAccessible::focusChild() const {
    const QModelIndex current = view()->currentIndex();
    // No child has focus while the view lacks the keyboard focus, even if it has a current row.
    if (!view()->hasFocus() || !current.isValid()) return nullptr;
    const int row = shownRowOf(current);
    return row < 0 ? nullptr : item(headerCount() + row, current.siblingAtColumn(0));
}

void* ItemViewAccessible::interface_cast(QAccessible::InterfaceType type) {
    // This exposes the table interface; every other interface type is left to the widget base.
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* ItemViewAccessible::cellAt(int row, int column) const {
    // Only column 0 exists; row r is child headerCount + r.
    return column == 0 && row >= 0 ? child(headerCount() + row) : nullptr;
}

QList<std::pair<int, QModelIndex>> ItemViewAccessible::selectedShownRows() const {
    QList<std::pair<int, QModelIndex>> rows;
    if (!view()->selectionModel()) return rows;
    // selectedRows() gives the column-0 index of each row whose columns are all selected.
    const QModelIndexList selected = view()->selectionModel()->selectedRows();
    if (headerCount() == 0) {
        for (const QModelIndex& index : selected)
            if (const int row = shownRowOf(index); row >= 0) rows.append({row, index});
        // The selection keeps no row order, so the rows are sorted by shown position; rows that
        // are not shown were dropped above.
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return rows;
    }
    // One walk of the tree, in order, for all of the selection.
    const QSet<QModelIndex> wanted(selected.cbegin(), selected.cend());
    walkShownRows(static_cast<const QTreeView*>(view()), [&](const QModelIndex& at, int position) {
        if (wanted.contains(at)) rows.append({position, at});
        // The walk ends once every selected row is met. Selected rows under a collapsed parent are
        // never met, so the walk then runs to the end. For a selection of B and A1, it appends A1
        // at 1 and B at 3, then stops.
        return rows.size() == wanted.size();
    });
    return rows;
}

QList<int> ItemViewAccessible::selectedRows() const {
    QList<int> rows;
    for (const auto& [row, index] : selectedShownRows()) rows.append(row);
    return rows;
}

int ItemViewAccessible::selectedRowCount() const { return int(selectedRows().size()); }
// There is one cell per row, so the selected cells are the selected rows.
int ItemViewAccessible::selectedCellCount() const { return selectedRowCount(); }

QList<QAccessibleInterface*> ItemViewAccessible::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    for (const auto& [row, index] : selectedShownRows())
        if (QAccessibleInterface* cell = item(headerCount() + row, index)) cells.append(cell);
    return cells;
}

bool ItemViewAccessible::isRowSelected(int row) const {
    const QModelIndex index = rowIndex(row);
    return index.isValid() && view()->selectionModel() && view()->selectionModel()->isSelected(index);
}

// As Qt's views do: in single selection the choice replaces the old one.
bool ItemViewAccessible::selectRow(int row) {
    QItemSelectionModel* selection = view()->selectionModel();
    const QModelIndex index = rowIndex(row);
    // A view without selection refuses, and so does a row that is not shown.
    if (!selection || !index.isValid() || view()->selectionMode() == QAbstractItemView::NoSelection) return false;
    // In single selection, the old choice is cleared first so that the new row replaces it.
    if (view()->selectionMode() == QAbstractItemView::SingleSelection) view()->clearSelection();
    // The Rows flag selects every column of the row, so selectedRows() reports it.
    selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return true;
}

// A single selection's last row stays selected, as the user could not clear it.
bool ItemViewAccessible::unselectRow(int row) {
    QItemSelectionModel* selection = view()->selectionModel();
    const QModelIndex index = rowIndex(row);
    if (!selection || !index.isValid()) return false;
    // The last selected row in single selection cannot be unselected.
    if (view()->selectionMode() == QAbstractItemView::SingleSelection && selectedRowCount() == 1) return false;
    selection->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    return true;
}

// Child indexes may now stand for other rows, so every item is dropped and fresh ones are made on
// the next request.
void ItemViewAccessible::modelChange(QAccessibleTableModelChangeEvent*) { forgetItems(); }

}  // namespace dorvane
