/*
 * Keeps the view's selection model in step with the one row the model reports through
 * `selectedRow_`, and turns a selection the user makes in the view into `rowChosen`. Model resets,
 * layout changes and data changes resync at once; row insertions and removals resync one
 * event-loop turn later. `syncing_` marks the writes that `sync()` itself makes, so
 * `selectionChanged()` and the `activated` handler do not report them back as choices. After any
 * user selection, a deferred `sync()` puts back whatever row the model then reports.
 */
#include "RowSelectionMirror.h"

#include <QAbstractItemView>
#include <QTimer>

namespace dorvane {

RowSelectionMirror::RowSelectionMirror(QAbstractItemView* view, std::function<int()> selectedRow)
    : QObject(view), view_(view), selectedRow_(std::move(selectedRow)) {
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    QAbstractItemModel* model = view->model();
    // Queued with a zero timer, so the resync runs after the current insert or remove signal has
    // been handled by every receiver.
    const auto later = [this] { QTimer::singleShot(0, this, &RowSelectionMirror::sync); };
    connect(model, &QAbstractItemModel::modelReset, this, &RowSelectionMirror::sync);
    connect(model, &QAbstractItemModel::layoutChanged, this, &RowSelectionMirror::sync);
    connect(model, &QAbstractItemModel::rowsInserted, this, later);
    connect(model, &QAbstractItemModel::rowsRemoved, this, later);
    connect(model, &QAbstractItemModel::dataChanged, this, &RowSelectionMirror::sync);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RowSelectionMirror::selectionChanged);
    // Return on the focused row chooses it too: with nothing chosen yet the
    // focus rests on the first row without selecting it.
    connect(view, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        // Reports only a row other than the model's current one, and never while `sync()` is
        // writing.
        if (!syncing_ && index.isValid() && index.row() != selectedRow_()) emit rowChosen(index.row());
    });
    // Shows the model's existing selection as soon as the mirror is built.
    sync();
}

void RowSelectionMirror::sync() {
    if (!view_ || !view_->model() || !view_->selectionModel()) return;
    QItemSelectionModel* selection = view_->selectionModel();
    const int row = selectedRow_();
    const QModelIndex index = row >= 0 ? view_->model()->index(row, 0) : QModelIndex();
    // Returns early when the view already matches. For example, if `selectedRow_()` answers -1,
    // the index is invalid, and nothing is written when there is no current index and no
    // selection.
    if (selection->currentIndex() == index && (index.isValid() ? selection->isRowSelected(row)
                                                               : !selection->hasSelection()))
        return;
    syncing_ = true;
    // Auto-scroll is off during the write so that setting the current index does not scroll the
    // view; the caller's setting is put back afterwards.
    const bool autoScroll = view_->hasAutoScroll();
    view_->setAutoScroll(false);
    if (index.isValid()) {
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        selection->clearSelection();
        // `NoUpdate` drops the current index without touching the selection, which was already
        // cleared just above.
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    view_->setAutoScroll(autoScroll);
    syncing_ = false;
}

void RowSelectionMirror::selectionChanged() {
    if (syncing_ || !view_) return;
    const QModelIndexList rows = view_->selectionModel()->selectedRows();
    // Emits only for exactly one selected row that differs from the model's; a deselection leaves
    // zero rows and emits nothing.
    if (rows.size() == 1 && rows.front().row() != selectedRow_()) emit rowChosen(rows.front().row());
    // A deselection, or a choice the model did not take: its row shows again.
    QTimer::singleShot(0, this, &RowSelectionMirror::sync);
}

}  // namespace dorvane
