/*
 * Sets the list up with FileRowDelegate and its own FileListModel and replaces the default mouse
 * handling: a press only records the row, and a left release on that same row emits rowClicked
 * and, when it hit a control, controlClicked with the control's rectangle. Tooltips name the part
 * under the pointer.
 */
#include "FileListView.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include "FileRowDelegate.h"
#include "RowSelectionMirror.h"

namespace dorvane {

FileListView::FileListView(QWidget* parent) : ResultsListView(parent) {
    setObjectName(QStringLiteral("fileList"));
    setAccessibleName(QStringLiteral("Files of the selected group"));
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setItemDelegate(new FileRowDelegate(this));
    model_ = new FileListModel(this);
    setModel(model_);
    // The mirror is handed a lookup for the first row whose `selected` flag is set, or -1; its
    // rowChosen is passed on unchanged.
    auto* mirror = new RowSelectionMirror(this, [this] {
        const auto& rows = model_->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].selected) return static_cast<int>(i);
        return -1;
    });
    connect(mirror, &RowSelectionMirror::rowChosen, this, &FileListView::rowChosen);
}

FileRowGeometry FileListView::rowGeometry(int row) const {
    if (row < 0 || row >= model_->rowCount()) return {};
    return FileRowDelegate::geometry(QListView::visualRect(model_->index(row)), model_->row(row));
}

void FileListView::mousePressEvent(QMouseEvent* event) {
    // The base handler is not called, so a press neither selects a row nor moves the current index
    // by itself.
    pressed_ = indexAt(event->position().toPoint());
    if (focusPolicy() & Qt::ClickFocus) setFocus(Qt::MouseFocusReason);
    event->accept();
}

// Swallowed without recording a press, so the release that follows finds pressed_ empty and a
// double click counts as a single click.
void FileListView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void FileListView::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool sameRow = index.isValid() && index == pressed_;
    pressed_ = QPersistentModelIndex();
    event->accept();
    if (event->button() != Qt::LeftButton || !sameRow) return;
    const int row = index.row();
    const FileRowGeometry geometry = rowGeometry(row);
    const auto part = geometry.partAt(event->position());
    // The row takes the click together with the control inside it.
    emit rowClicked(row);
    // Handlers of rowClicked can rebuild the rows, so the row is checked again before the control
    // is reported; the anchor still comes from the geometry read before the emit.
    if (part == FileRowGeometry::Part::row || row >= model_->rowCount()) return;
    emit controlClicked(row, part, geometry.rect(part).toAlignedRect());
}

bool FileListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString tip = index.isValid() ? FileRowDelegate::partTitle(rowGeometry(index.row()).partAt(help->pos()),
                                                                          model_->row(index.row()))
                                            : QString();
        // An empty title hides any tip; the event is consumed either way, so the base view shows
        // no tooltip of its own.
        if (tip.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return ResultsListView::viewportEvent(event);
}

}  // namespace dorvane
