/*
 * Draws the top groups as ring wedges. `relayout()` recomputes `cells_` from `items_` and builds
 * one path per cell for the current widget rect, so `paths_` and `cells_` share indices.
 * `itemAt()`, `clickPoint()` and `tooltip()` all take an index into these arrays. Painting fills
 * every wedge first, then adds byte labels only where `ChartLayout::wedgeShowsLabel` allows one.
 */
#include <QPainter>

#include "FormatFileSize.h"
#include "GroupChartView.h"
#include "ResultsTexts.h"
#include "TextStyles.h"

namespace dorvane {

SunburstChartView::SunburstChartView(QWidget* parent) : GroupChartView(parent) {
    setObjectName(QStringLiteral("sunburstChart"));
    setAccessibleName(QStringLiteral("Sunburst of the top duplicate groups"));
}

void SunburstChartView::relayout() {
    cells_ = ChartLayout::sunburstCells(items_);
    paths_.clear();
    paths_.reserve(cells_.size());
    for (const auto& cell : cells_) paths_.push_back(ChartLayout::wedgePath(QRectF(rect()), cell.startAngle, cell.endAngle));
}

int SunburstChartView::itemAt(QPointF point) const {
    // Searches from the last wedge backwards, so where paths overlap, the one painted last, which
    // is on top, wins the hit.
    for (int i = static_cast<int>(paths_.size()) - 1; i >= 0; --i)
        if (paths_[static_cast<std::size_t>(i)].contains(point)) return i;
    return -1;
}

QPointF SunburstChartView::clickPoint(int item) const {
    // `item` must be a valid index into `cells_`; it is not checked here.
    const auto& cell = cells_[static_cast<std::size_t>(item)];
    return ChartLayout::wedgeLabelPoint(QRectF(rect()), cell.startAngle, cell.endAngle);
}

QString SunburstChartView::tooltip(int item) const {
    return ResultsTexts::sunburstTooltip(formatFileSize(cells_[static_cast<std::size_t>(item)].bytes),
                                         static_cast<int>(groupOf(item).files.size()));
}

void SunburstChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = kit::textFont(kit::TextStyle::caption2, QFont::DemiBold);
    const QFontMetrics metrics(font);
    painter.setFont(font);
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const int item = static_cast<int>(i);
        painter.setPen(QPen(QColor(255, 255, 255, 64), 1));
        painter.setBrush(fillColor(item));
        painter.drawPath(paths_[i]);
        if (item == hovered_) {
            // A translucent white layer over the hovered wedge lightens it without changing its
            // fill colour.
            painter.setBrush(QColor(255, 255, 255, 28));
            painter.drawPath(paths_[i]);
        }
    }
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const auto& cell = cells_[i];
        if (!ChartLayout::wedgeShowsLabel(cell)) continue;
        const QString text = formatFileSize(cell.bytes);
        const QPointF centre = clickPoint(static_cast<int>(i));
        // The box is centred on the label point and padded by 1 on each side, 2 in total, so that
        // the text is not clipped.
        const QRectF box(centre.x() - metrics.horizontalAdvance(text) / 2.0 - 1, centre.y() - metrics.height() / 2.0,
                         metrics.horizontalAdvance(text) + 2, metrics.height());
        // Black or white by the wedge's fill, over a soft halo of the other.
        const QColor ink = labelColor(static_cast<int>(i));
        // The halo uses the colour opposite to the ink at a quarter opacity: black under white
        // ink, white under anything else.
        painter.setPen(ink == QColor(Qt::white) ? QColor(0, 0, 0, 64) : QColor(255, 255, 255, 64));
        // Drawing the text four times, offset 0.7 left, right, up and down, makes the outline
        // before the real text is painted over it.
        for (const QPointF offset : {QPointF(-0.7, 0), QPointF(0.7, 0), QPointF(0, -0.7), QPointF(0, 0.7)})
            painter.drawText(box.translated(offset), Qt::AlignCenter, text);
        painter.setPen(ink);
        painter.drawText(box, Qt::AlignCenter, text);
    }
}

}  // namespace dorvane
