/*
 * Both views switch off their own scrolling and fix their height to the sum of the row heights the
 * delegate reports. They refit when the model is reset or gains or loses rows, and when their
 * width changes so rows wrap again. The tree sums top-level groups plus the children of expanded
 * groups only, and also refits on expand and collapse unless fitting is deferred. Space, Return
 * and Enter on a valid current row emit signals instead of the default key handling.
 */
#include "FittedItemView.h"

#include <QKeyEvent>
#include <QResizeEvent>

#include "ItemViewAccessible.h"

namespace dorvane {

namespace {

// Shared set-up: no frame, no scroll bars, no selection of its own (the
// window keeps the selection by id), transparent over the card.
void setUpFitted(QAbstractItemView* view) {
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setFocusPolicy(Qt::StrongFocus);
    view->setAutoScroll(false);
    // A fixed vertical policy makes layouts keep exactly the height fitToContent sets.
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    view->viewport()->setAutoFillBackground(false);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    view->setPalette(palette);
}

// The delegate is asked directly with a default style option, so the height depends only on what
// the delegate computes for the index.
int fittedRowHeight(const QAbstractItemView* view, const QModelIndex& index) {
    return view->itemDelegateForIndex(index)->sizeHint(QStyleOptionViewItem(), index).height();
}

// Space and Return act on the current row; other keys move as usual.
bool isActionKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

}  // namespace

FittedListView::FittedListView(QWidget* parent) : QListView(parent) {
    ItemViewAccessible::adopt(this);
    setUpFitted(this);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    // Zero until a model arrives and the first fit runs, so an empty view takes no space.
    setFixedHeight(0);
}

int FittedListView::contentHeight() const {
    if (!model()) return 0;
    int height = 0;
    // Only top-level rows under the root index count; for example rows of 27, 27 and 43 pixels
    // give 97.
    for (int row = 0; row < model()->rowCount(rootIndex()); ++row)
        height += fittedRowHeight(this, model()->index(row, 0, rootIndex()));
    return height;
}

void FittedListView::fitToContent() { setFixedHeight(contentHeight()); }

void FittedListView::setModel(QAbstractItemModel* model) {
    QListView::setModel(model);
    if (!model) return;
    // Only changes in the row count refit; dataChanged is not connected, so a row whose lines
    // change is refit only by a later fit or width change.
    connect(model, &QAbstractItemModel::modelReset, this, &FittedListView::fitToContent);
    connect(model, &QAbstractItemModel::rowsInserted, this, &FittedListView::fitToContent);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &FittedListView::fitToContent);
}

void FittedListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Only width matters: heights come from fitToContent itself, so comparing widths keeps its own
    // setFixedHeight from causing another fit. lastWidth_ starts at -1, so the first resize always
    // fits.
    if (event->size().width() != lastWidth_) {
        lastWidth_ = event->size().width();
        // The rows are laid out again at the new width before summing, so the sum uses the new
        // wrapped heights.
        doItemsLayout();  // rows wrap to the new width
        fitToContent();
    }
}

void FittedListView::keyPressEvent(QKeyEvent* event) {
    // With no valid current row (empty list or nothing current) the key gets the default handling.
    if (isActionKey(event) && currentIndex().isValid()) {
        emit spacePressed(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

FittedTreeView::FittedTreeView(QWidget* parent) : QTreeView(parent) {
    ItemViewAccessible::adopt(this);
    setUpFitted(this);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    // Zero indentation because entry rows are indented by their delegate.
    setIndentation(0);
    setItemsExpandable(true);
    // Off so a double click, which the delegate treats as two clicks, does not also expand the
    // group.
    setExpandsOnDoubleClick(false);
    setAnimated(false);
    setUniformRowHeights(false);
    setAllColumnsShowFocus(true);
    setFixedHeight(0);
    // Expanding or collapsing changes which children are shown, and so the height.
    connect(this, &QTreeView::expanded, this, &FittedTreeView::fitUnlessDeferred);
    connect(this, &QTreeView::collapsed, this, &FittedTreeView::fitUnlessDeferred);
}

void FittedTreeView::setModel(QAbstractItemModel* model) {
    QTreeView::setModel(model);
    if (!model) return;
    connect(model, &QAbstractItemModel::modelReset, this, &FittedTreeView::fitUnlessDeferred);
    connect(model, &QAbstractItemModel::rowsInserted, this, &FittedTreeView::fitUnlessDeferred);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &FittedTreeView::fitUnlessDeferred);
}

int FittedTreeView::contentHeight() const {
    if (!model()) return 0;
    int height = 0;
    // Only two levels count: top-level groups and their direct children.
    for (int row = 0; row < model()->rowCount(); ++row) {
        const QModelIndex group = model()->index(row, 0);
        height += fittedRowHeight(this, group);
        if (!isExpanded(group)) continue;
        for (int child = 0; child < model()->rowCount(group); ++child)
            height += fittedRowHeight(this, model()->index(child, 0, group));
    }
    return height;
}

void FittedTreeView::fitToContent() { setFixedHeight(contentHeight()); }

void FittedTreeView::fitUnlessDeferred() {
    // While deferred, these signals are ignored; setFitDeferred(false) then fits once for all of
    // them, for example after expanding many groups in a row.
    if (!fitDeferred_) fitToContent();
}

void FittedTreeView::setFitDeferred(bool deferred) {
    fitDeferred_ = deferred;
    if (!deferred) fitToContent();
}

void FittedTreeView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    if (event->size().width() != lastWidth_) {
        lastWidth_ = event->size().width();
        doItemsLayout();  // rows wrap to the new width
        fitToContent();
    }
}

void FittedTreeView::keyPressEvent(QKeyEvent* event) {
    if (isActionKey(event) && currentIndex().isValid()) {
        // Unlike the list, which emits spacePressed for all three keys, the tree sends Return and
        // Enter through returnPressed.
        if (event->key() == Qt::Key_Space)
            emit spacePressed(currentIndex());
        else
            emit returnPressed(currentIndex());
        return;
    }
    QTreeView::keyPressEvent(event);
}

}  // namespace dorvane
