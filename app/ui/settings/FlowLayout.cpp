/*
 * Lays out items left to right and wraps them onto new lines. arrange() does both measuring
 * (heightForWidth) and placing (setGeometry), so the two always agree. The layout owns its
 * QLayoutItems and deletes them when destroyed. Hidden items are skipped everywhere.
 */
#include "FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace dorvane {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const { return index >= 0 && index < items_.size() ? items_[index] : nullptr; }

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::sizeHint() const {
    // Everything on one line.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
        ++shown;
    }
    // Gaps fall only between shown items. For example, widths 40 and 60 with a gap of 8 give 108.
    return {width + std::max(0, shown - 1) * gap_, height};
}

QSize FlowLayout::minimumSize() const {
    // One item a line: as narrow as the widest item.
    QSize size;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    return size;
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool place) const {
    // Lines first, so each can be centred on its tallest item.
    struct Line {
        int first = 0;
        int last = 0;  // exclusive
        int height = 0;
    };
    QList<Line> lines;
    Line line;
    int x = 0;
    for (int i = 0; i < items_.size(); ++i) {
        if (items_[i]->isEmpty()) continue;
        const QSize hint = items_[i]->sizeHint();
        // x already includes the gap after the previous item. At width 100 with a gap of 8, two
        // 50-px items wrap: 58 + 50 > 100. The x > 0 test gives an over-wide item its own line
        // instead of an empty one before it.
        if (x > 0 && x + hint.width() > rect.width()) {
            line.last = i;
            lines.append(line);
            line = Line{i, i, 0};
            x = 0;
        }
        if (x == 0) line.first = i;
        x += hint.width() + gap_;
        line.height = std::max(line.height, hint.height());
    }
    if (x > 0) {
        // last is exclusive, so trailing hidden items fall in the range but are skipped when
        // placing.
        line.last = int(items_.size());
        lines.append(line);
    }

    int y = rect.y();
    for (const Line& each : lines) {
        if (place) {
            int left = rect.x();
            for (int i = each.first; i < each.last; ++i) {
                if (items_[i]->isEmpty()) continue;
                const QSize hint = items_[i]->sizeHint();
                // Clamped so that an item wider than the rectangle does not spill past it.
                const int width = std::min(hint.width(), rect.width());
                // Vertical centring: on a 30-px line, a 20-px item sits 5 px down.
                items_[i]->setGeometry(QRect(left, y + (each.height - hint.height()) / 2, width, hint.height()));
                left += width + gap_;
            }
        }
        y += each.height + gap_;
    }
    // The gap added after the last line is removed. Heights 20 and 30 with a gap of 8 end y at 66,
    // giving 58.
    return lines.isEmpty() ? 0 : y - gap_ - rect.y();
}

}  // namespace dorvane
