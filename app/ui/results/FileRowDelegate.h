#pragma once
// Paints a file row from FileRowLayout: name, path (elided in the middle),
// size, date and volume, then the reveal and Quick Look buttons, the keep
// badge with its info button, and "To be deleted" with "Keep this too" or
// "Mark for delete". The list asks geometry() where a click landed.
#include <QStyledItemDelegate>

#include <map>
#include <tuple>

#include "FileListModel.h"
#include "FileRowLayout.h"
#include "ResultsColors.h"

namespace dorvane {

class FileRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit FileRowDelegate(QObject* parent = nullptr);

    static FileRowMetrics metrics();
    static int rowHeight();
    // The texts of the row's chip and buttons.
    static QString buttonTitle(const FileRow& row);
    // The name of a control of the row (its tooltip and its button's name):
    // "Reveal in file manager", "Quick Look", "Why this file is kept" or the
    // button's title; empty for the row itself.
    static QString partTitle(FileRowGeometry::Part part, const FileRow& row);
    // Where the row's parts lie inside `rowRect`.
    static FileRowGeometry geometry(const QRect& rowRect, const FileRow& row);
    // The date line's form of a modification date.
    static QString formatDate(double unixSeconds);

    // A chip's colours on a row painted with `palette` (its current colour
    // group), selected or not. Kept for the palette last asked about, as
    // rows are painted; main thread only.
    StatusChipPalette chipPalette(StatusChipKind kind, bool selected, const QPalette& palette) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    mutable qint64 chipsPalette_ = 0;  // cacheKey() of the palette chips_ holds colours for
    mutable std::map<std::tuple<QPalette::ColorGroup, StatusChipKind, bool>, StatusChipPalette> chips_;
};

}  // namespace dorvane
