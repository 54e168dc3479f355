/*
 * Paints a one-pixel rule that stretches across its parent's width. dividerColor is a free
 * function so that painted rows can use exactly the same colour.
 */
#include "DividerLine.h"

#include <QPainter>

#include "KitColors.h"

namespace dorvane {

DividerLine::DividerLine(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DividerLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), dividerColor(palette()));
}

QColor dividerColor(const QPalette& palette) { return kit::withOpacity(kit::primaryColor(palette), 0.12); }

}  // namespace dorvane
