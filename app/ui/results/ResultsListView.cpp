#include "ResultsListView.h"

#include "ListViewAccessible.h"

namespace dorvane {

ResultsListView::ResultsListView(QWidget* parent) : QListView(parent) { ListViewAccessible::adopt(this); }

QRect ResultsListView::visualRect(const QModelIndex& index) const {
    return isVisible() ? QListView::visualRect(index) : QRect();
}

}  // namespace dorvane
