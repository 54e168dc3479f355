/*
 * Provides small drawn pieces used across the scan tab: a symbol label and a symbol button, an
 * info button with a popover of wrapped texts, and a rounded, optionally accent-tinted box. Symbol
 * colours are resolved when drawing rather than stored as pixmaps. The colour is either fixed, the
 * widget's accent or the application palette's secondary colour. That is why both symbol widgets
 * redraw in their constructor and again on every PaletteChange. The box likewise reads the accent
 * on each paint.
 */
#include "ScanTabParts.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "IconProvider.h"
#include "InfoButton.h"
#include "KitColors.h"
#include "KitPainting.h"
#include "Popover.h"
#include "TextStyles.h"

namespace dorvane {

namespace {

constexpr int kInfoPadding = 12;
constexpr int kInfoSpacing = 8;

// Redraws a symbol label when the palette (and with it the accent) changes.
class SymbolLabel : public QLabel {
public:
    // `fixed` draws with `color_`. `accent` asks for the widget's accent at each redraw.
    // `secondary` reads the application palette, not the label's own palette.
    enum class Tint { fixed, accent, secondary };
    SymbolLabel(QString symbol, Tint tint, QColor color, int px, QWidget* parent)
        : QLabel(parent), symbol_(std::move(symbol)), tint_(tint), color_(color), px_(px) {
        setFixedSize(px, px);
        setAccessibleName(QString());
        redraw();
    }

protected:
    void changeEvent(QEvent* event) override {
        // The pixmap is rebuilt before the base handler runs, so the new palette's accent or
        // secondary colour shows without waiting for another event.
        if (event->type() == QEvent::PaletteChange) redraw();
        QLabel::changeEvent(event);
    }

private:
    void redraw() {
        const QColor color = tint_ == Tint::fixed    ? color_
                             : tint_ == Tint::accent ? kit::accentColor(this)
                                                     : kit::secondaryColor(QApplication::palette());
        // The device pixel ratio is passed so that a symbol of `px_` logical pixels is rendered at
        // the screen's resolution.
        setPixmap(IconProvider::pixmap(symbol_, color, px_, devicePixelRatioF()));
    }
    QString symbol_;
    Tint tint_;
    QColor color_;
    int px_;
};

}  // namespace

SymbolButton::SymbolButton(const QString& symbolName, int px, QWidget* parent)
    : QToolButton(parent), symbol_(symbolName), px_(px) {
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(px, px));
    redraw();
}

void SymbolButton::setSymbol(const QString& symbolName) {
    // An unchanged name returns early without rebuilding the icon. For example, a repeated
    // `setOptionsExpanded(false)` sets "chevron.right" again at no cost.
    if (symbolName == symbol_) return;
    symbol_ = symbolName;
    redraw();
}

void SymbolButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) redraw();
    QToolButton::changeEvent(event);
}

// The application palette: a label tone on the button itself would fade the
// secondary tone twice.
void SymbolButton::redraw() { setIcon(IconProvider::icon(symbol_, kit::secondaryColor(QApplication::palette()), px_)); }

SymbolButton* makeSymbolButton(const QString& objectName, const QString& symbolName, int px, const QString& help,
                               QWidget* parent) {
    auto* button = new SymbolButton(symbolName, px, parent);
    button->setObjectName(objectName);
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

InfoButton* makeInfoButton(const QString& objectName, const QString& accessibleName, const QStringList& texts,
                           int width, QWidget* parent) {
    // The button receives all texts joined by newlines. Its popover instead shows each text as its
    // own wrapped label inside a content widget of fixed `width`, named `objectName` plus
    // "Content".
    auto* button = new InfoButton(texts.join(QLatin1Char('\n')), parent);
    button->setObjectName(objectName);
    button->setAccessibleName(accessibleName);
    auto* content = new QWidget;
    content->setObjectName(objectName + QStringLiteral("Content"));
    content->setFixedWidth(width);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(kInfoPadding, kInfoPadding, kInfoPadding, kInfoPadding);
    stack->setSpacing(kInfoSpacing);
    for (const QString& text : texts) {
        QLabel* label = kit::makeLabel(text, kit::TextStyle::callout, kit::LabelTone::secondary, content);
        label->setWordWrap(true);
        stack->addWidget(label);
    }
    button->popover()->setContent(content);
    return button;
}

QLabel* makeSymbolLabel(const QString& symbolName, const QColor& color, int px, QWidget* parent) {
    // A valid colour gives a fixed tint. An invalid one, such as a default QColor, gives the
    // accent tint that follows palette changes.
    return new SymbolLabel(symbolName, color.isValid() ? SymbolLabel::Tint::fixed : SymbolLabel::Tint::accent, color,
                           px, parent);
}

QLabel* makeSecondarySymbolLabel(const QString& symbolName, int px, QWidget* parent) {
    return new SymbolLabel(symbolName, SymbolLabel::Tint::secondary, QColor(), px, parent);
}

TintedBox::TintedBox(bool accentTinted, double radius, double fillOpacity, double borderOpacity, QWidget* parent)
    : QFrame(parent),
      accentTinted_(accentTinted),
      radius_(radius),
      fillOpacity_(fillOpacity),
      borderOpacity_(borderOpacity) {}

void TintedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset on each side keeps the antialiased edge and the 0.5 px border inside
    // the widget's rect.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor accent = kit::accentColor(this);
    painter.setPen(Qt::NoPen);
    // A tinted box fills with the accent at `fillOpacity_`. An untinted one uses the thin material
    // from its own palette.
    painter.setBrush(accentTinted_ ? kit::withOpacity(accent, fillOpacity_) : kit::thinMaterial(palette()));
    painter.drawPath(kit::roundedPath(area, radius_));
    // The border is drawn only when `borderOpacity_` is above zero. It is always accent-coloured,
    // even on an untinted box.
    if (borderOpacity_ > 0) kit::paintInsideBorder(painter, area, radius_, kit::withOpacity(accent, borderOpacity_), 0.5);
}

}  // namespace dorvane
