#pragma once
// Mirrors a list's one selected row, which its model owns (a role or a row
// flag), into the view's selection model, so the keyboard, the focus ring and
// the accessibility Selection interface see it; and reports a selection the
// user makes there (arrow keys, Home/End, Page Up/Down, Space or Return on
// the focused row, a click, an assistive tool) as `rowChosen`, for the owner to pass to its model. The
// view changes only when the model says so.
#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractItemView;
class QItemSelection;

namespace dorvane {

class RowSelectionMirror : public QObject {
    Q_OBJECT

public:
    // `selectedRow` answers the model's selected row, -1 for none. The view
    // is put in single selection; its model must be set already.
    RowSelectionMirror(QAbstractItemView* view, std::function<int()> selectedRow);

    // Puts the model's selected row into the view's selection model (without
    // scrolling and without `rowChosen`).
    void sync();

signals:
    void rowChosen(int row);

private:
    void selectionChanged();

    QPointer<QAbstractItemView> view_;
    std::function<int()> selectedRow_;
    bool syncing_ = false;
};

}  // namespace dorvane
