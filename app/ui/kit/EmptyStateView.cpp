/*
 * Builds the empty-state block from four labels in a vertical layout, set between two equal
 * stretches that centre the content vertically. The symbol label holds a pixmap from IconProvider
 * in the palette's secondary colour. For that reason, updateSymbol runs at construction, on
 * setSystemImage and on every palette change. The text setters only touch their labels. The
 * rounded glass background and its outline come from paintEvent alone, so they follow the palette
 * on each repaint.
 */
#include "EmptyStateView.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "IconProvider.h"
#include "KitColors.h"
#include "KitMetrics.h"
#include "KitPainting.h"
#include "TextStyles.h"

namespace dorvane {

using namespace kit;
using namespace kit::metrics;

EmptyStateView::EmptyStateView(const QString& title, const QString& message, const QString& systemImage,
                               const QString& nextHint, QWidget* parent)
    : QFrame(parent), systemImage_(systemImage) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(kEmptyPadding, kEmptyPadding, kEmptyPadding, kEmptyPadding);
    stack->setSpacing(kEmptySpacing);
    // This stretch and the one after the labels split any spare height equally, which keeps the
    // stack centred.
    stack->addStretch(1);
    symbol_ = new QLabel(this);
    symbol_->setObjectName(QStringLiteral("emptyStateSymbol"));
    symbol_->setAlignment(Qt::AlignCenter);
    title_ = makeLabel(title, TextStyle::title3, QFont::Bold, LabelTone::primary, this);
    title_->setObjectName(QStringLiteral("emptyStateTitle"));
    message_ = makeLabel(message, TextStyle::callout, LabelTone::secondary, this);
    message_->setObjectName(QStringLiteral("emptyStateMessage"));
    hint_ = makeLabel(nextHint, TextStyle::caption, LabelTone::tertiary, this);
    hint_->setObjectName(QStringLiteral("emptyStateHint"));
    // The symbol label is left out here because it shows a pixmap, which neither wraps nor needs
    // horizontal alignment beyond its AlignCenter.
    for (QLabel* label : {title_, message_, hint_}) {
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
    }
    for (QLabel* label : {symbol_, title_, message_, hint_}) stack->addWidget(label);
    stack->addStretch(1);
    // A hidden widget takes no room in a layout, so an empty hint leaves no gap or spacing under
    // the message.
    hint_->setVisible(!nextHint.isEmpty());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    updateSymbol();
}

void EmptyStateView::setTitle(const QString& title) { title_->setText(title); }
void EmptyStateView::setMessage(const QString& message) { message_->setText(message); }

void EmptyStateView::setSystemImage(const QString& symbolName) {
    systemImage_ = symbolName;
    updateSymbol();
}

void EmptyStateView::setNextHint(const QString& hint) {
    hint_->setText(hint);
    hint_->setVisible(!hint.isEmpty());
}

QString EmptyStateView::title() const { return title_->text(); }
QString EmptyStateView::message() const { return message_->text(); }
QString EmptyStateView::nextHint() const { return hint_->text(); }

void EmptyStateView::updateSymbol() {
    // The 34-point symbol font's glyph is about 1.2 times its point size.
    const int px = static_cast<int>(systemFont(kEmptySymbolPoints).pixelSize() * 1.2);
    // IconProvider sizes the pixmap in device pixels from px and the widget's device pixel ratio.
    // The colour is read from the current palette, which is why the pixmap has to be rebuilt when
    // the palette changes.
    symbol_->setPixmap(IconProvider::pixmap(systemImage_, secondaryColor(palette()), px, devicePixelRatioF()));
}

void EmptyStateView::changeEvent(QEvent* event) {
    // A label's pixmap does not recolour itself, so the symbol is re-rendered in the new secondary
    // colour before the base class handles the event.
    if (event->type() == QEvent::PaletteChange) updateSymbol();
    QFrame::changeEvent(event);
}

void EmptyStateView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the antialiased outline on pixel centres, fully inside the widget
    // rect.
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ultraThinMaterial(palette()));
    painter.drawPath(roundedPath(body, kEmptyCornerRadius));
    paintInsideBorder(painter, body, kEmptyCornerRadius, withOpacity(primaryColor(palette()), kEmptyBorderPrimary),
                      kEmptyBorderWidth);
}

}  // namespace dorvane
