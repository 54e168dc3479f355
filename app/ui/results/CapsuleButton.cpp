/*
 * Paints a capsule-shaped button with an optional leading symbol, a text and an optional trailing
 * symbol. The size hint adds the measured parts, one gap between each neighbouring pair, and the
 * padding. Painting lays the parts out again from that same hint and elides the text when the
 * button is narrower. Setters that change size call updateGeometry so layouts ask again. A menu
 * set on the button opens just below it on each click.
 */
#include "CapsuleButton.h"

#include <QMenu>
#include <QPainter>

#include "IconProvider.h"
#include "KitColors.h"
#include "KitPainting.h"
#include "MenuPopup.h"

namespace dorvane {

namespace {
constexpr int kGap = 6;  // between symbol and text
}

// A click with a menu pops it up two pixels below the bottom edge. Without a menu a click only
// emits clicked.
CapsuleButton::CapsuleButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFont(kit::textFont(style_, weight_));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (menu_) kit::popUpMenu(menu_, this, QPoint(0, height() + 2));
    });
}

// A symbol adds width, so the layout is told the hint changed.
void CapsuleButton::setLeadingSymbol(const QString& symbol) {
    leading_ = symbol;
    updateGeometry();
    update();
}

void CapsuleButton::setTrailingSymbol(const QString& symbol) {
    trailing_ = symbol;
    updateGeometry();
    update();
}

void CapsuleButton::setTextStyle(kit::TextStyle style, QFont::Weight weight) {
    style_ = style;
    weight_ = weight;
    setFont(kit::textFont(style, weight));
    updateGeometry();
}

void CapsuleButton::setPadding(int horizontal, int vertical) {
    padX_ = horizontal;
    padY_ = vertical;
    updateGeometry();
}

void CapsuleButton::setLeadingAligned(bool leading) {
    leadingAligned_ = leading;
    update();
}

void CapsuleButton::setOutlined(bool outlined) {
    outlined_ = outlined;
    update();
}

void CapsuleButton::setMenu(QMenu* menu) { menu_ = menu; }

// Symbols are two pixels shorter than a line of the current font, so they follow setTextStyle.
int CapsuleButton::symbolSize() const { return fontMetrics().height() - 2; }

// Example: text 50 px wide, both symbols, font height 16 gives symbols of 14. That is 50+14+14 =
// 78, plus 2 gaps of 6 = 90, plus padding 2×10 = 110 wide, and max(16,14)+2×6 = 28 high.
QSize CapsuleButton::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    int width = text().isEmpty() ? 0 : fm.horizontalAdvance(text());
    int parts = text().isEmpty() ? 0 : 1;
    for (const QString* symbol : {&leading_, &trailing_}) {
        if (symbol->isEmpty()) continue;
        width += symbolSize();
        ++parts;
    }
    width += kGap * std::max(0, parts - 1);
    const int height = std::max(fm.height(), symbolSize());
    return {width + 2 * padX_, height + 2 * padY_};
}

// The minimum equals the hint, so a layout will not squeeze the button below its content.
QSize CapsuleButton::minimumSizeHint() const { return sizeHint(); }

void CapsuleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset keeps the antialiased edge inside the widget.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (outlined_) {
        kit::paintGlassCapsule(painter, capsule, palette());
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::thinMaterial(palette()));
        painter.drawPath(kit::capsulePath(capsule));
    }
    // Pressing darkens the base with a faint overlay of the primary colour.
    if (isDown()) {
        painter.setBrush(kit::withOpacity(kit::primaryColor(palette()), 0.08));
        painter.drawPath(kit::capsulePath(capsule));
    }
    if (hasFocus()) {
        painter.setPen(QPen(kit::accentColor(palette()), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(kit::capsulePath(capsule.adjusted(1, 1, -1, -1)));
    }
    // Opacity drops only after the background is painted, so disabling fades just the symbols and
    // text.
    if (!isEnabled()) painter.setOpacity(0.55);

    const QSize content = sizeHint() - QSize(2 * padX_, 2 * padY_);
    // Content is centred unless leading-aligned. A button narrower than its content gives a
    // negative offset here, but the text is still elided below.
    int x = leadingAligned_ ? padX_ : (width() - content.width()) / 2;
    const int s = symbolSize();
    const QColor secondary = kit::secondaryColor(palette());
    const auto drawSymbol = [&](const QString& name) {
        painter.drawPixmap(x, (height() - s) / 2,
                           IconProvider::pixmap(name, secondary, s, devicePixelRatioF()));
        x += s + kGap;
    };
    if (!leading_.isEmpty()) drawSymbol(leading_);
    if (!text().isEmpty()) {
        // The room left for text keeps space for the trailing symbol and the right padding.
        const int available = width() - x - padX_ - (trailing_.isEmpty() ? 0 : s + kGap);
        // One pixel of slack: a text measured to fit is never elided by rounding.
        const int room = std::max(0, available + 1);
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room);
        painter.setPen(kit::primaryColor(palette()));
        painter.drawText(QRect(x, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
        // The next x follows the text actually drawn, so after elision the trailing symbol sits
        // right beside the shortened text.
        x += fontMetrics().horizontalAdvance(shown) + kGap;
    }
    if (!trailing_.isEmpty()) drawSymbol(trailing_);
}

}  // namespace dorvane
