#pragma once
// The keyboard and assistive side of the controls painted inside the files
// list's current row: one real button per control (reveal, Quick Look, the
// keep explanation, "Keep this too" or "Mark for delete"), named, laid over
// the painted control at the rectangle FileRowLayout gives it, reached with
// Tab from the list. The buttons draw only a focus ring (the delegate draws
// the control) and let the mouse through to the list, which handles clicks
// from the same geometry. The row's keep badge and "To be deleted" chip are
// the container's description.
#include <QPersistentModelIndex>
#include <QWidget>

#include "FileRowLayout.h"

class QAbstractButton;

namespace dorvane {

class FileListView;

class FileRowActions : public QWidget {
    Q_OBJECT

public:
    // `parent` holds the list (an ancestor of it); the buttons lie over it.
    FileRowActions(FileListView* list, QWidget* parent);

    // The button of a control of the current row, or null when the row has
    // no such control (or no row is current).
    QAbstractButton* button(FileRowGeometry::Part part) const;
    // Lays the buttons over the current row again.
    void relayout();

signals:
    // A button pressed: the same report as a click on the painted control.
    void controlClicked(int row, dorvane::FileRowGeometry::Part part, const QRect& anchor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FileListView* list_;
    QAbstractButton* buttons_[4] = {};  // reveal, Quick Look, info, button
};

}  // namespace dorvane
