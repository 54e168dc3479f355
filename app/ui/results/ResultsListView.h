#pragma once
// A list of the results view. While it is hidden (its tab not in view) its
// rows have no place on screen, so an assistive tool reads them as not
// showing, as it does the widgets around them; Qt's rows otherwise answer
// from their geometry alone. Code that needs a row's place while the list is
// hidden asks QListView::visualRect. Its rows say they are focused only
// while the list has the focus (ItemViewAccessible).
#include <QListView>

namespace dorvane {

class ResultsListView : public QListView {
    Q_OBJECT

public:
    explicit ResultsListView(QWidget* parent = nullptr);

    QRect visualRect(const QModelIndex& index) const override;
};

}  // namespace dorvane
