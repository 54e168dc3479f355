/*
 * Lays out a card as an outer vertical stack that holds the title label and an inner content
 * layout, and paints a layered glass body behind them. The outer margins add the shadow margins to
 * the padding. paintEvent's body is the rect minus those same shadow margins, so the painted card
 * ends exactly where the padding begins. Callers add content only through the inner layout, which
 * takes all spare height.
 */
#include "GlassCard.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "KitColors.h"
#include "KitMetrics.h"
#include "KitPainting.h"
#include "TextStyles.h"

namespace dorvane {

using namespace kit;
using namespace kit::metrics;

GlassCard::GlassCard(QWidget* parent) : GlassCard(QString(), parent) {}

GlassCard::GlassCard(const QString& title, QWidget* parent) : QFrame(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(kCardShadowMarginX + kCardPadding, kCardShadowMarginTop + kCardPadding,
                              kCardShadowMarginX + kCardPadding, kCardShadowMarginBottom + kCardPadding);
    stack->setSpacing(kCardSpacing);
    // The label starts empty, and the setTitle call at the end of the constructor sets both its
    // text and its visibility in one place.
    titleLabel_ = makeLabel(QString(), TextStyle::headline, LabelTone::primary, this);
    titleLabel_->setObjectName(QStringLiteral("cardTitle"));
    // The gap under the title is the label's own bottom margin, so hiding the label removes the
    // gap as well.
    titleLabel_->setContentsMargins(0, 0, 0, kCardTitleBottomPadding);
    titleLabel_->setWordWrap(true);
    stack->addWidget(titleLabel_);
    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(kCardSpacing);
    // Stretch 1 gives the content any spare height and keeps the title at the top.
    stack->addLayout(content_, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setTitle(title);
}

void GlassCard::setTitle(const QString& title) {
    titleLabel_->setText(title);
    titleLabel_->setVisible(!title.isEmpty());
}

QString GlassCard::title() const { return titleLabel_->text(); }

void GlassCard::addWidget(QWidget* widget, int stretch, Qt::Alignment alignment) {
    content_->addWidget(widget, stretch, alignment);
}

void GlassCard::addLayout(QLayout* layout, int stretch) { content_->addLayout(layout, stretch); }

void GlassCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark(palette());
    const QRectF body = QRectF(rect()).adjusted(kCardShadowMarginX, kCardShadowMarginTop, -kCardShadowMarginX,
                                                -kCardShadowMarginBottom);
    const QPainterPath path = roundedPath(body, kCardCornerRadius);
    // The order matters: the shadow comes first, then the material fill, then a white wash over
    // it. The two borders come last so they stay on top of both fills.
    paintShadow(painter, path, withOpacity(Qt::black, dark ? kCardShadowDark : kCardShadowLight), kCardShadowBlur,
                kCardShadowOffsetY);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ultraThinMaterial(palette()));
    painter.drawPath(path);
    painter.setBrush(withOpacity(Qt::white, dark ? kCardWhiteFillDark : kCardWhiteFillLight));
    painter.drawPath(path);
    paintInsideBorder(painter, body, kCardCornerRadius,
                      withOpacity(Qt::white, dark ? kCardWhiteBorderDark : kCardWhiteBorderLight),
                      kCardWhiteBorderWidth);
    paintInsideBorder(painter, body, kCardCornerRadius,
                      withOpacity(primaryColor(palette()), dark ? kCardPrimaryBorderDark : kCardPrimaryBorderLight),
                      kCardPrimaryBorderWidth);
}

}  // namespace dorvane
