/*
 * Draws a spinner: a faint full ring with a 100° arc over it that a QTimer advances. The arc moves
 * only while running_ is set and the widget is shown. setRunning toggles visibility, and the show
 * and hide events start and stop the timer, so a hidden spinner never ticks.
 */
#include "BusyIndicator.h"

#include <QPainter>
#include <QTimer>

#include "KitColors.h"

namespace dorvane {

namespace {
constexpr int kFrameMs = 40;     // 25 frames a second
// 360 / 12 = 30 frames, and 30 × 40 ms = 1.2 s per turn.
constexpr int kStepDegrees = 12;  // a turn a little over a second
}  // namespace

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("Working"));
    timer_ = new QTimer(this);
    timer_->setInterval(kFrameMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + kStepDegrees) % 360;
        update();
    });
    hide();
}

void BusyIndicator::setRunning(bool running) {
    running_ = running;
    setVisible(running);
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A show without setRunning(true) leaves the arc still.
    if (running_) timer_->start();
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // This also runs when an ancestor hides, so no frames are drawn while the spinner is
    // invisible.
    timer_->stop();
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by 2 px so that the 2-px pen is not clipped at the widget's edge.
    const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
    const QColor color = kit::secondaryColor(palette());
    painter.setPen(QPen(kit::withOpacity(color, 0.25), 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are in 1/16 degree, counter-clockwise from 3 o'clock. The arc starts at 12 o'clock
    // minus angle_, so it moves clockwise, and the negative span draws it 100° clockwise.
    painter.drawArc(ring, (90 - angle_) * 16, -100 * 16);
}

}  // namespace dorvane
