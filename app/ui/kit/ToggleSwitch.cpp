/*
 * Draws and animates the on/off switch. position_ runs from 0 (off) to 1 (on). After a user toggle
 * a QVariantAnimation moves it and each step repaints, while a check state set from code jumps it
 * straight to the end. paintEvent derives everything from position_: the track blends from a faint
 * primary to the accent, the edge fades out, and the knob slides along the track.
 */
#include "ToggleSwitch.h"

#include <QPainter>
#include <QVariantAnimation>

#include "KitColors.h"
#include "KitMetrics.h"
#include "KitPainting.h"

namespace dorvane {

using namespace kit;

namespace {
constexpr int kWidth = 36;
constexpr int kHeight = 20;
constexpr int kKnobInset = 2;
}  // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Parented to the switch, so it is deleted with it. Each animation value is copied into
    // position_ and triggers a repaint.
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(metrics::kPressAnimationMs);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        position_ = value.toDouble();
        update();
    });
}

// Two pixels on each side beyond the 36 by 20 track leave room for the focus ring, which is drawn
// 2 pixels outside the track.
QSize ToggleSwitch::sizeHint() const { return {kWidth + 4, kHeight + 4}; }

void ToggleSwitch::checkStateSet() {
    // Set from code: jump, no animation.
    animation_->stop();
    position_ = isChecked() ? 1.0 : 0.0;
    update();
}

void ToggleSwitch::nextCheckState() {
    QAbstractButton::nextCheckState();
    animateTo(isChecked());
}

void ToggleSwitch::animateTo(bool on) {
    // Stopping first lets the new target replace any animation that is still running.
    animation_->stop();
    animation_->setStartValue(position_);
    animation_->setEndValue(on ? 1.0 : 0.0);
    animation_->start();
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.5);
    const QRectF track(QPointF((width() - kWidth) / 2.0, (height() - kHeight) / 2.0), QSizeF(kWidth, kHeight));
    const QColor off = withOpacity(primaryColor(palette()), isDark(palette()) ? 0.22 : 0.14);
    const QColor on = accentColor(this);
    QColor fill;
    // Linear blend per channel: at position 0.5, each channel, alpha included, lies halfway
    // between the off and on colours.
    fill.setRgbF(off.redF() + (on.redF() - off.redF()) * position_, off.greenF() + (on.greenF() - off.greenF()) * position_,
                 off.blueF() + (on.blueF() - off.blueF()) * position_,
                 off.alphaF() + (on.alphaF() - off.alphaF()) * position_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(capsulePath(track));
    // The off track is a faint fill; its edge keeps the switch visible, fading as the accent comes in.
    paintInsideBorder(painter, track, kHeight / 2.0, withOpacity(controlEdgeColor(palette()), 1.0 - position_), 1.0);
    // The knob's diameter is 20 - 2*2 = 16 and its travel is 36 - 4 - 16 = 16. When on, the knob's
    // left edge is 18 pixels into the track, leaving 2 pixels at the right end.
    const double knob = kHeight - 2 * kKnobInset;
    const double x = track.left() + kKnobInset + (kWidth - 2 * kKnobInset - knob) * position_;
    const QRectF knobRect(x, track.top() + kKnobInset, knob, knob);
    paintShadow(painter, capsulePath(knobRect), withOpacity(Qt::black, 0.2), 1.5, 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(knobRect);
    // The ring's radius grows by 2 along with its rectangle, so it stays concentric with the
    // capsule.
    if (showsFocusRing(this)) paintInsideBorder(painter, track.adjusted(-2, -2, 2, 2), kHeight / 2.0 + 2, withOpacity(on, 0.5), 1.5);
}

}  // namespace dorvane
