/*
 * Installs the shared item-view accessibility on construction and answers visualRect with an empty
 * rectangle while hidden.
 */
#include "ResultsListView.h"

#include "ItemViewAccessible.h"

namespace dorvane {

ResultsListView::ResultsListView(QWidget* parent) : QListView(parent) { ItemViewAccessible::adopt(this); }

QRect ResultsListView::visualRect(const QModelIndex& index) const {
    return isVisible() ? QListView::visualRect(index) : QRect();
}

}  // namespace dorvane
