/*
 * Paints the kit's push button and drives its press animation. Both pressed and released restart
 * one QVariantAnimation from the current pressProgress_, so a quick release reverses from wherever
 * the press had reached, and every animated value repaints. fillColor, labelColor, controlOpacity
 * and scale turn style, enabled state and progress into what paintEvent draws. sizeHint measures
 * with the same font, padding, symbol gap and shadow margins that paintEvent lays out with, so the
 * capsule and label fit the hinted size.
 */
#include "GlassButton.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "ColorContrast.h"
#include "IconProvider.h"
#include "KitColors.h"
#include "KitMetrics.h"
#include "KitPainting.h"
#include "TextStyles.h"

namespace dorvane {

using namespace kit;
using namespace kit::metrics;

namespace {

// The pixels between symbol and text, used the same way by sizeHint and paintEvent.
constexpr int kSymbolGap = 6;

// Linear interpolation: t = 0 gives from, t = 1 gives to, and t = 0.5 gives their midpoint.
double mix(double from, double to, double t) { return from + (to - from) * t; }

QColor dangerRed() { return QColor::fromRgbF(kDangerRed, kDangerGreen, kDangerBlue); }

}  // namespace

GlassButton::GlassButton(QWidget* parent) : GlassButton(QString(), Style::control, parent) {}

GlassButton::GlassButton(const QString& text, Style style, QWidget* parent) : QPushButton(text, parent), style_(style) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pressAnimation_ = new QVariantAnimation(this);
    pressAnimation_->setDuration(kPressAnimationMs);
    pressAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(pressAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        pressProgress_ = value.toDouble();
        update();
    });
    connect(this, &QAbstractButton::pressed, this, [this] { animatePress(true); });
    connect(this, &QAbstractButton::released, this, [this] { animatePress(false); });
    // A destructive button is never a dialog's default (Return).
    if (style_ == Style::danger) setAutoDefault(false);
}

void GlassButton::setButtonStyle(Style style) {
    // Switching to danger drops auto-default. Switching away from danger does not turn
    // auto-default back on.
    if (style == style_) return;
    style_ = style;
    if (style_ == Style::danger) setAutoDefault(false);
    // The style changes the padding and the label weight, and so the size hint.
    updateGeometry();
    update();
}

void GlassButton::setSymbol(const QString& symbolName) {
    symbol_ = symbolName;
    // A symbol adds a square one line high, plus a gap when there is text.
    updateGeometry();
    update();
}

void GlassButton::setLabelTint(const QColor& color) {
    if (color == tint_) return;
    tint_ = color;
    update();
}

void GlassButton::animatePress(bool down) {
    // Stopping first and restarting from pressProgress_ makes a mid-press release animate back
    // from the current point instead of jumping to the press's end value.
    pressAnimation_->stop();
    pressAnimation_->setStartValue(pressProgress_);
    pressAnimation_->setEndValue(down ? 1.0 : 0.0);
    pressAnimation_->start();
}

QFont GlassButton::labelFont() const {
    // Control buttons use medium weight and filled ones demi-bold, so a style change can change
    // the hinted width.
    return textFont(TextStyle::caption, style_ == Style::control ? QFont::Medium : QFont::DemiBold);
}

QColor GlassButton::baseFill() const {
    return style_ == Style::primary ? filledButtonFill(accentColor(this), kPrimaryFillEnabled, palette())
                                    : filledButtonFill(dangerRed(), kDangerFillEnabled, palette());
}

QColor GlassButton::fillColor() const {
    const bool enabled = isEnabled();
    // A disabled button always draws its at-rest fill, whatever progress the animation held.
    const double t = enabled ? pressProgress_ : 0.0;
    switch (style_) {
        case Style::control: return thinMaterial(palette());
        case Style::primary:
            // The pressed fill is interpolated by progress; at 0.5, the opacity lies halfway
            // between the enabled and pressed constants.
            return withOpacity(baseFill(), enabled ? mix(kPrimaryFillEnabled, kPrimaryFillPressed, t)
                                                   : kPrimaryFillDisabled);
        case Style::danger:
            return withOpacity(baseFill(), enabled ? mix(kDangerFillEnabled, kDangerFillPressed, t)
                                                   : kDangerFillDisabled);
    }
    return {};
}

QColor GlassButton::labelColor() const {
    if (style_ == Style::control) {
        if (!tint_.isValid()) return primaryColor(palette());
        // A tint reads at 4.5:1 on the control's fill wherever the button
        // sits, moved darker or lighter (its hue kept) where it would not.
        QColor tint = tint_;
        // The translucent thin material is first flattened over each surface, since the control's
        // real fill depends on what lies beneath it. The tint is then moved once per surface, and
        // each pass starts from the previous pass's result.
        for (const QColor& surface : textSurfaces(palette()))
            tint = legibleOn(tint, flattenOver(thinMaterial(palette()), surface));
        return tint;
    }
    // One label for every filled button; the fill darkens until it reads.
    return filledButtonLabel(isEnabled());
}

double GlassButton::controlOpacity() const {
    // Only a disabled control button fades as a whole. Filled styles show being disabled through
    // their fill opacity and their label instead.
    return style_ == Style::control && !isEnabled() ? kControlDisabledOpacity : 1.0;
}

// Progress 0 gives full size and progress 1 gives kPressedScale. paintEvent applies this scale
// about the capsule's centre.
double GlassButton::scale() const { return mix(1.0, kPressedScale, pressProgress_); }

QSize GlassButton::sizeHint() const {
    const QFontMetrics metrics(labelFont());
    const int padX = style_ == Style::control ? kControlPaddingX : kPrimaryPaddingX;
    const int padY = style_ == Style::control ? kControlPaddingY : kPrimaryPaddingY;
    int width = metrics.horizontalAdvance(text());
    const int lineHeight = metrics.height();
    // For example, with a line height of 16 and text 40 wide: 40 + 16 + 6 = 62 before padding and
    // margins. With no text, the gap is dropped and the width is 16.
    if (!symbol_.isEmpty()) width += lineHeight + (text().isEmpty() ? 0 : kSymbolGap);
    // The shadow margins lie outside the capsule, so the shadow is drawn inside the widget's own
    // rect.
    return {width + 2 * padX + 2 * kButtonShadowMarginX,
            lineHeight + 2 * padY + kButtonShadowMarginTop + kButtonShadowMarginBottom};
}

// The button never goes below its hint, which matches its Fixed size policy.
QSize GlassButton::minimumSizeHint() const { return sizeHint(); }

void GlassButton::changeEvent(QEvent* event) {
    // Disabling mid-press drops straight to rest, so the disabled look never keeps a pressed scale
    // or shadow.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        pressAnimation_->stop();
        pressProgress_ = 0;
    }
    QPushButton::changeEvent(event);
}

void GlassButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The capsule is the widget rect minus the same shadow margins that sizeHint added.
    const QRectF capsule = QRectF(rect()).adjusted(kButtonShadowMarginX, kButtonShadowMarginTop, -kButtonShadowMarginX,
                                                   -kButtonShadowMarginBottom);
    const QPointF centre = capsule.center();
    // The opacity and the centred scale apply to everything painted afterwards: shadow, fill,
    // borders, focus ring and label.
    painter.setOpacity(controlOpacity());
    painter.translate(centre);
    painter.scale(scale(), scale());
    painter.translate(-centre);

    const QPainterPath path = capsulePath(capsule);
    // This is half the shorter side, which makes the capsule's ends round. The borders and the
    // focus ring reuse it.
    const double radius = std::min(capsule.width(), capsule.height()) / 2.0;
    // Only filled styles cast a shadow. Pressing moves its opacity and blur from the rest values
    // toward the pressed ones.
    if (style_ != Style::control) {
        const double restOpacity = style_ == Style::primary ? kPrimaryShadow : kDangerShadow;
        const double t = pressProgress_;
        paintShadow(painter, path, withOpacity(Qt::black, mix(restOpacity, kPressedShadow, t)),
                    mix(kShadowRadius, kPressedShadowRadius, t), kShadowOffsetY);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawPath(path);
    QColor border;
    switch (style_) {
        case Style::control: border = withOpacity(primaryColor(palette()), kControlBorderPrimary); break;
        case Style::primary: border = withOpacity(Qt::white, kPrimaryBorderWhite); break;
        case Style::danger: border = withOpacity(Qt::white, kDangerBorderWhite); break;
    }
    paintInsideBorder(painter, capsule, radius, border, kButtonBorderWidth);
    // The focus ring is drawn 1.5 px outside the capsule, with a radius grown by the same amount
    // so that it stays concentric.
    if (showsFocusRing(this))
        paintInsideBorder(painter, capsule.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5,
                          withOpacity(accentColor(this), 0.6), 2.0);

    // Label: optional symbol, then the text, centred in the capsule.
    const QFont font = labelFont();
    const QFontMetrics metrics(font);
    const QColor color = labelColor();
    const int symbolSize = metrics.height();
    const int textWidth = metrics.horizontalAdvance(text());
    const int contentWidth =
        textWidth + (symbol_.isEmpty() ? 0 : symbolSize + (text().isEmpty() ? 0 : kSymbolGap));
    // Starting half the content width left of centre centres the symbol and the text together as
    // one group.
    double x = centre.x() - contentWidth / 2.0;
    if (!symbol_.isEmpty()) {
        const QPixmap glyph = IconProvider::pixmap(symbol_, color, symbolSize, devicePixelRatioF());
        painter.drawPixmap(QPointF(x, centre.y() - symbolSize / 2.0), glyph);
        x += symbolSize + kSymbolGap;
    }
    painter.setFont(font);
    painter.setPen(color);
    // The text rect spans the capsule's full height, so AlignVCenter centres the line on the
    // capsule rather than on the symbol.
    painter.drawText(QRectF(x, capsule.top(), textWidth + 1, capsule.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}

}  // namespace dorvane
