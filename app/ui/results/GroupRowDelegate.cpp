/*
 * Paints each row as three stacked lines at fixed padding, reading the texts and the selection
 * from the model's custom roles. rowHeight adds up the three font heights, the padding and the
 * gaps. sizeHint returns that height for every row, which is what lets the list use uniform item
 * sizes.
 */
#include "GroupRowDelegate.h"

#include <QPainter>

#include "GroupListModel.h"
#include "IconProvider.h"
#include "KitColors.h"
#include "KitPainting.h"
#include "ResultsColors.h"
#include "TextStyles.h"

namespace dorvane {

namespace {
constexpr int kPaddingX = 10;
constexpr int kPaddingY = 7;
constexpr int kSpacing = 4;

QFont positionFont() { return kit::textFont(kit::TextStyle::caption2, QFont::DemiBold); }
QFont summaryFont() { return kit::textFont(kit::TextStyle::headline); }
QFont sourcesFont() { return kit::textFont(kit::TextStyle::caption); }
}  // namespace

// The height depends only on the fonts, never on the text. For example, with line heights of 13,
// 20 and 15, the row is 2·7 + 13 + 20 + 15 + 2·4 = 70 pixels.
int GroupRowDelegate::rowHeight() {
    return 2 * kPaddingY + QFontMetrics(positionFont()).height() + QFontMetrics(summaryFont()).height() +
           QFontMetrics(sourcesFont()).height() + 2 * kSpacing;
}

// The option and index are ignored, so every row gets the same size.
QSize GroupRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {300, rowHeight()}; }

void GroupRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // save and restore keep this row's pen, brush, font and render hints from carrying over to the
    // next item painted with the same painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = option.palette;
    const QRect r = option.rect;
    // The selection background and the focus ring are inset by 2 pixels at the sides and 1 pixel
    // at the top and bottom, so the highlights of neighbouring rows do not touch.
    if (index.data(GroupListModel::SelectedRole).toBool()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(neutralSelectionBackground(pal));
        painter->drawPath(kit::roundedPath(QRectF(r).adjusted(2, 1, -2, -1), 6));
    }
    if (option.state & QStyle::State_HasFocus) kit::paintRowFocusRing(*painter, QRectF(r).adjusted(2, 1, -2, -1), pal);
    const int width = r.width() - 2 * kPaddingX;
    int y = r.top() + kPaddingY;
    const QColor secondary = kit::secondaryColor(pal);

    const QFontMetrics positionMetrics(positionFont());
    // The symbol is 3 pixels smaller than the position line and is centred vertically in it. The
    // position text starts 6 pixels after the symbol.
    const int symbol = positionMetrics.height() - 3;
    painter->drawPixmap(r.left() + kPaddingX, y + (positionMetrics.height() - symbol) / 2,
                        IconProvider::pixmap(QStringLiteral("square.stack.3d.up.fill"), secondary, symbol,
                                             painter->device()->devicePixelRatioF()));
    painter->setFont(positionFont());
    painter->setPen(secondary);
    const int textLeft = r.left() + kPaddingX + symbol + 6;
    painter->drawText(QRect(textLeft, y, r.right() - kPaddingX - textLeft, positionMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, index.data(GroupListModel::PositionTextRole).toString());
    // Each line moves y down by its height plus kSpacing, which matches the sum in rowHeight, so
    // the three lines fill the row exactly.
    y += positionMetrics.height() + kSpacing;

    const QFontMetrics summaryMetrics(summaryFont());
    painter->setFont(summaryFont());
    painter->setPen(kit::primaryColor(pal));
    // The summary and sources lines are cut with an ellipsis at the right edge when they are wider
    // than the padded row width.
    painter->drawText(QRect(r.left() + kPaddingX, y, width, summaryMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      summaryMetrics.elidedText(index.data(GroupListModel::SummaryRole).toString(), Qt::ElideRight, width));
    y += summaryMetrics.height() + kSpacing;

    const QFontMetrics sourcesMetrics(sourcesFont());
    painter->setFont(sourcesFont());
    painter->setPen(secondary);
    painter->drawText(QRect(r.left() + kPaddingX, y, width, sourcesMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      sourcesMetrics.elidedText(index.data(GroupListModel::SourcesRole).toString(), Qt::ElideRight, width));
    painter->restore();
}

}  // namespace dorvane
