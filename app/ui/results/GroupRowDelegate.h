#pragma once
// Paints a group row: "Group i of n" with its symbol, the summary line in
// the headline font and the sources line; the selected group's row on the
// neutral selection background. Every row has the same height.
#include <QStyledItemDelegate>

namespace dorvane {

class GroupRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static int rowHeight();
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace dorvane
