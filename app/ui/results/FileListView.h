#pragma once
// The files column's list: uniform rows painted by FileRowDelegate. A click
// anywhere selects the row's file, and a click on one of the row's controls
// also triggers that control; both read the delegate's geometry, so a click
// lands on what is drawn. The keyboard moves the selection as well
// (`rowChosen`).
#include "FileListModel.h"
#include "FileRowLayout.h"
#include "ResultsListView.h"

namespace dorvane {

class FileListView : public ResultsListView {
    Q_OBJECT

public:
    explicit FileListView(QWidget* parent = nullptr);
    FileListModel* fileModel() const { return model_; }
    // Where a row's parts lie, in viewport coordinates.
    FileRowGeometry rowGeometry(int row) const;

signals:
    void rowClicked(int row);
    // A row chosen with the keyboard or an assistive tool.
    void rowChosen(int row);
    // A control of the row: reveal, Quick Look, info or the text button.
    // `anchor` is the control's rectangle in viewport coordinates.
    void controlClicked(int row, dorvane::FileRowGeometry::Part part, const QRect& anchor);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    FileListModel* model_ = nullptr;
    QPersistentModelIndex pressed_;
};

}  // namespace dorvane
