/*
 * Draws one line of text itself instead of using QLabel. setText stores the text and schedules a
 * repaint, and paintEvent elides the text to the current width. The tooltip holds the full text
 * exactly when it is wider than the widget, so the tooltip is recomputed whenever the text, font
 * or width changes.
 */
#include "TickLabel.h"

#include <QEvent>
#include <QPainter>

namespace dorvane {

TickLabel::TickLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TickLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateToolTip();
    update();
}

// Prefers four font-heights of width, but the minimum is 0, so a layout may squeeze it and elision
// absorbs the difference.
QSize TickLabel::sizeHint() const { return {fontMetrics().height() * 4, fontMetrics().height()}; }

QSize TickLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void TickLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text_, Qt::ElideRight, width()));
}

void TickLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        updateToolTip();
    }
    QWidget::changeEvent(event);
}

void TickLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateToolTip();
}

void TickLabel::updateToolTip() {
    setToolTip(fontMetrics().horizontalAdvance(text_) > width() ? text_ : QString());
}

}  // namespace dorvane
