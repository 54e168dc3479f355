#include "ResultsListView.h"

namespace dorvane {

QRect ResultsListView::visualRect(const QModelIndex& index) const {
    return isVisible() ? QListView::visualRect(index) : QRect();
}

}  // namespace dorvane
