/*
 * Draws duplicate groups as coloured cells and turns hover, click and tooltip events into
 * per-group behaviour. setInput computes the items through ChartLayout, along with one colour per
 * item at the same index, then resets the hover and lays out again. Mouse handlers map a point to
 * an item with itemAt and emit groupClicked with the item's group index.
 */
#include "GroupChartView.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include "ColorContrast.h"
#include "KitColors.h"
#include "ResultsColors.h"

namespace dorvane {

GroupChartView::GroupChartView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(280);
}

void GroupChartView::setInput(const Input& input) {
    groups_ = input.groups;
    // Both the index and the groups are needed; without either the chart has no items.
    items_ = (input.index && input.groups) ? ChartLayout::items(input.listed, *input.index) : std::vector<ChartLayout::Item>{};
    colors_.clear();
    colors_.reserve(items_.size());
    // A shared empty order is used when the input has none.
    static const SourceOrder noOrder;
    for (const auto& item : items_) {
        // The item's position in items_ becomes its index, so colors_ stays parallel to items_.
        const auto source = ChartLayout::dominantSourceID(groupOf(static_cast<int>(&item - items_.data())),
                                                          input.sourceFilter);
        QColor color = sourceColor(sourceColorSlot(source, input.sourceOrder ? *input.sourceOrder : noOrder), input.accent);
        // The cell's opacity scales with its bytes relative to the largest reclaimable amount.
        color.setAlphaF(static_cast<float>(ChartLayout::cellOpacity(item.bytes, input.maxReclaimable)));
        colors_.push_back(color);
    }
    // The old hovered index may now point to a different item, so it is cleared.
    hovered_ = -1;
    relayout();
    update();
}

const DuplicateGroup& GroupChartView::groupOf(int item) const {
    return (*groups_)[static_cast<std::size_t>(items_[static_cast<std::size_t>(item)].group)];
}

QColor GroupChartView::fillColor(int item) const { return colors_[static_cast<std::size_t>(item)]; }

QColor GroupChartView::labelColor(int item) const {
    // The label colour is chosen against the translucent fill flattened over the card, which is
    // the colour actually seen.
    return kit::textColorOn(kit::flattenOver(fillColor(item), kit::cardFill(palette())));
}

void GroupChartView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void GroupChartView::mouseReleaseEvent(QMouseEvent* event) {
    // Only the release position is checked, and it must lie inside the widget.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        const int item = itemAt(event->position());
        if (item >= 0) emit groupClicked(items_[static_cast<std::size_t>(item)].group);
    }
    QWidget::mouseReleaseEvent(event);
}

void GroupChartView::mouseMoveEvent(QMouseEvent* event) {
    const int item = itemAt(event->position());
    if (item != hovered_) {
        hovered_ = item;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void GroupChartView::leaveEvent(QEvent* event) {
    hovered_ = -1;
    update();
    QWidget::leaveEvent(event);
}

bool GroupChartView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int item = itemAt(help->pos());
        if (item >= 0) QToolTip::showText(help->globalPos(), tooltip(item), this);
        else QToolTip::hideText();
        // The tooltip event counts as handled whether a tip was shown or hidden.
        return true;
    }
    return QWidget::event(event);
}

}  // namespace dorvane
