/*
 * A flat QAbstractButton that paints its own text. WA_Hover brings hover events, which repaint the
 * link so the underline follows the pointer. sizeHint measures the text plus a 2 px side margin
 * that paintEvent leaves clear. The colour comes from the palette's Link role: faded when
 * disabled, darker while pressed, with a dotted focus rectangle after keyboard focus.
 */
#include "LinkButton.h"

#include <QEvent>
#include <QPainter>

#include "KitColors.h"
#include "KitPainting.h"

namespace dorvane {

LinkButton::LinkButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    // Drawn as written, so read as written: a button's default name would
    // take "&" for a mnemonic ("Terms & conditions" read as "Terms  conditions").
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    // Without WA_Hover, no HoverEnter or HoverLeave reach event() and the underline would not
    // update.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // The extra 4 px wide is the 2 px each side that paintEvent leaves clear.
    return {metrics.horizontalAdvance(text()) + 4, metrics.height() + 2};
}

// The minimum equals the hint so a layout never squeezes the text.
QSize LinkButton::minimumSizeHint() const { return sizeHint(); }

bool LinkButton::event(QEvent* event) {
    // underMouse() changes on these events, so a repaint redraws the underline.
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) update();
    return QAbstractButton::event(event);
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont f = font();
    f.setUnderline(underMouse() || isDown());
    painter.setFont(f);
    QColor color = palette().color(QPalette::Link);
    if (!isEnabled()) color = kit::withOpacity(color, 0.5);
    // Applied after the disabled fade, so a pressed link is darkened from whatever colour it has.
    if (isDown()) color = color.darker(120);
    painter.setPen(color);
    painter.drawText(rect().adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (kit::showsFocusRing(this)) {
        // The dotted rectangle uses the link colour at half opacity and sits on pixel centres.
        painter.setPen(QPen(kit::withOpacity(color, 0.5), 1, Qt::DotLine));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

}  // namespace dorvane
