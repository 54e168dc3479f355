/*
 * Draws the top groups as rounded rectangles whose layout comes from `ChartLayout::treemapCells`
 * at the widget's size. Hit tests and click points use the same `cells_`, so they stay in step
 * with what is painted. Each cell is drawn with a fill, a hover tint and an inner border, then at
 * most two label lines: the formatted bytes and the file count. How many lines are drawn is
 * limited by what fits inside the cell.
 */
#include <QPainter>

#include "FormatFileSize.h"
#include "GroupChartView.h"
#include "KitPainting.h"
#include "ResultsTexts.h"
#include "TextStyles.h"

namespace dorvane {

TreemapChartView::TreemapChartView(QWidget* parent) : GroupChartView(parent) {
    setObjectName(QStringLiteral("treemapChart"));
    setAccessibleName(QStringLiteral("Treemap of the top duplicate groups"));
}

// Called for the widget's current size, so the cells must be recomputed whenever that size
// changes.
void TreemapChartView::relayout() { cells_ = ChartLayout::treemapCells(QSizeF(size()), items_); }

int TreemapChartView::itemAt(QPointF point) const { return ChartLayout::treemapCellAt(cells_, point); }

QPointF TreemapChartView::clickPoint(int item) const { return cells_[static_cast<std::size_t>(item)].rect.center(); }

QString TreemapChartView::tooltip(int item) const {
    const auto& cell = cells_[static_cast<std::size_t>(item)];
    return ResultsTexts::treemapTooltip(groupOf(item).id(), formatFileSize(cell.bytes));
}

void TreemapChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont bytesFont = kit::textFont(kit::TextStyle::caption, QFont::DemiBold);
    const QFont filesFont = kit::textFont(kit::TextStyle::caption2);
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const auto& cell = cells_[i];
        // Cells with an empty rect are skipped entirely, with no fill, border or label, but they
        // keep their index.
        if (cell.rect.isEmpty()) continue;
        const int item = static_cast<int>(i);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fillColor(item));
        painter.drawPath(kit::roundedPath(cell.rect, 8));
        if (item == hovered_) {
            painter.setBrush(QColor(255, 255, 255, 28));
            painter.drawPath(kit::roundedPath(cell.rect, 8));
        }
        // A faint white border drawn inside the rounded edge of each cell.
        kit::paintInsideBorder(painter, cell.rect, 8, QColor(255, 255, 255, 56), 0.8);
        if (!ChartLayout::treemapCellShowsLabel(cell)) continue;
        // Labels sit 8 points in from every edge of the cell.
        const QRectF text = cell.rect.adjusted(8, 8, -8, -8);
        const QFontMetrics bytesMetrics(bytesFont);
        const QFontMetrics filesMetrics(filesFont);
        const QString bytes = formatFileSize(cell.bytes);
        const QString files = QStringLiteral("%1 files").arg(groupOf(item).files.size());
        const QSizeF lines[] = {QSizeF(bytesMetrics.horizontalAdvance(bytes), bytesMetrics.height()),
                                QSizeF(filesMetrics.horizontalAdvance(files), filesMetrics.height())};
        // Returns how many of the two lines, starting from the first, fit in the padded box. For
        // example, 1 means the bytes are drawn but the file count is not.
        const int shown = ChartLayout::treemapLabelLines(lines, text.size(), 2);
        const QColor ink = labelColor(item);
        painter.setPen(ink);
        if (shown >= 1) {
            painter.setFont(bytesFont);
            painter.drawText(QRectF(text.topLeft(), lines[0]), Qt::AlignLeft | Qt::AlignTop, bytes);
        }
        if (shown >= 2) {
            painter.setFont(filesFont);
            // The second line starts 2 points below the first line's height.
            painter.drawText(QRectF(QPointF(text.left(), text.top() + lines[0].height() + 2), lines[1]),
                             Qt::AlignLeft | Qt::AlignTop, files);
        }
    }
}

}  // namespace dorvane
