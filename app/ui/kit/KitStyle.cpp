#include "KitStyle.h"

#include <QPainter>
#include <QStyleOption>

#include "KitColors.h"

namespace dorvane::kit {

KitStyle::KitStyle(QStyle* base) : QProxyStyle(base) {}

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) return;
    // Keyboard focus keeps Fusion's highlighted outline.
    if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange)) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    QColor edge = controlEdgeColor(option->palette);
    if (!(option->state & State_Enabled)) edge = withOpacity(edge, 0.6);
    painter->setPen(QPen(edge, 1));
    const QRect rect = option->rect;
    if (element == PE_IndicatorCheckBox) {
        // Fusion's frame: the rectangle less one pixel, on pixel centres.
        painter->drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
    } else {
        // Fusion's circle: centred one pixel down and right, radius half the width less one.
        const QPointF centre = rect.center() + QPoint(1, 1);
        const double radius = (rect.width() + (rect.width() + 1) % 2) / 2.0 - 1;
        painter->drawEllipse(centre, radius, radius);
    }
    painter->restore();
}

}  // namespace dorvane::kit
