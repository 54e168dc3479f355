#include "LogRowDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>

#include "IconProvider.h"
#include "KitColors.h"
#include "KitPainting.h"
#include "LogsWidgets.h"

namespace dorvane {

namespace {

// The numbers of a row, in pixels.
constexpr int kPaddingY = 4;            // above and below every row
constexpr int kPaddingX = 6;            // left and right of activity and entry rows
constexpr int kEntryIndent = 20;        // entry rows under their group's label
constexpr int kChevronColumn = 14;      // group rows: the disclosure chevron
constexpr int kChevronSize = 10;
constexpr int kChevronGap = 6;
constexpr int kMarkSize = 15;
constexpr int kMarkTop = 2;             // the mark sits 2 below the row's top padding
constexpr int kMarkGap = 10;            // between the mark and the text
constexpr double kCornerRadius = 8;
constexpr double kHighlightOpacity = 0.12;
constexpr qsizetype kMaxCachedHeights = 10000;  // rows of ids long gone are dropped now and then

QFont lineFont(const LogRow::Line& line) { return kit::textFont(line.style, line.weight); }

// Lays `text` out in lines of at most `width`, breaking between words and,
// for a word longer than a line (a path), inside it. Returns the height.
int layoutText(QTextLayout& layout, int width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetrics metrics(layout.font());
    int height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += metrics.lineSpacing();
    }
    layout.endLayout();
    return std::max(height, metrics.height());
}

int textHeight(const LogRow::Line& line, int width) {
    QTextLayout layout(line.text, lineFont(line));
    return layoutText(layout, width);
}

void drawText(QPainter& painter, const LogRow::Line& line, const QRect& rect) {
    QTextLayout layout(line.text, lineFont(line));
    layoutText(layout, rect.width());
    layout.draw(&painter, rect.topLeft());
}

}  // namespace

QString logRowText(const LogRow& row, bool withSelectionState) {
    QStringList parts;
    if (withSelectionState)
        parts << (row.markSymbol == QLatin1String("circle.inset.filled") ? QStringLiteral("Partly selected")
                  : row.markAccent                                      ? QStringLiteral("Selected")
                                                                        : QStringLiteral("Not selected"));
    for (const auto& line : row.lines) parts << line.text;
    return parts.join(QStringLiteral(", "));
}

LogRowGeometry layoutLogRow(const LogRow& row, int width) {
    LogRowGeometry g;
    int left = 0, right = width;
    if (row.kind == LogRow::Kind::entry) left += kEntryIndent;
    if (row.kind != LogRow::Kind::group) {
        left += kPaddingX;
        right -= kPaddingX;
    }
    const int top = kPaddingY;
    if (row.kind == LogRow::Kind::group) {
        g.chevron = QRect(left + (kChevronColumn - kChevronSize) / 2, top + kMarkTop + (kMarkSize - kChevronSize) / 2,
                          kChevronSize, kChevronSize);
        left += kChevronColumn + kChevronGap;
    }
    g.mark = QRect(left, top + kMarkTop, kMarkSize, kMarkSize);
    const int textLeft = left + kMarkSize + kMarkGap;
    const int textWidth = std::max(40, right - textLeft);
    int y = top;
    for (std::size_t i = 0; i < row.lines.size(); ++i) {
        if (i) y += row.lineSpacing;
        g.lines.push_back(QRect(textLeft, y, textWidth, textHeight(row.lines[i], textWidth)));
        y += g.lines.back().height();
    }
    const int contentBottom = std::max(y, g.mark.bottom() + 1);
    g.height = contentBottom + kPaddingY;
    const int backgroundLeft = row.kind == LogRow::Kind::entry ? kEntryIndent : 0;
    g.background = QRect(backgroundLeft, 0, width - backgroundLeft, g.height);
    // A group row keeps the divider's pixel while open, so opening it does
    // not change its height.
    if (row.dividerBelow || row.kind == LogRow::Kind::group) {
        if (row.dividerBelow) g.divider = QRect(0, g.height, width, 1);
        g.height += 1;
    }
    return g;
}

LogRowDelegate::LogRowDelegate(QAbstractItemView* view, RowSource rows, HeightKey heightKey, QObject* parent)
    : QStyledItemDelegate(parent), view_(view), rows_(std::move(rows)), heightKey_(std::move(heightKey)) {}

int LogRowDelegate::rowWidth() const { return view_ ? view_->viewport()->width() : 400; }

QSize LogRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int width = rowWidth();
    if (!heightKey_) return {width, layoutLogRow(rows_(index), width).height};
    if (width != cacheWidth_ || heights_.size() > kMaxCachedHeights) {
        heights_.clear();
        cacheWidth_ = width;
    }
    const QByteArray key = heightKey_(index);
    auto cached = heights_.constFind(key);
    if (cached == heights_.constEnd()) cached = heights_.insert(key, layoutLogRow(rows_(index), width).height);
    return {width, *cached};
}

void LogRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const LogRow row = rows_(index);
    const LogRowGeometry g = layoutLogRow(row, option.rect.width());
    const QPalette& palette = option.palette;
    const QColor accent = kit::accentColor(palette);
    const QColor secondary = kit::secondaryColor(palette);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(option.rect.topLeft());
    if (row.highlighted) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(kit::withOpacity(accent, kHighlightOpacity));
        painter->drawPath(kit::roundedPath(QRectF(g.background), kCornerRadius));
    }
    // The current row's ring, after keyboard moves only (as every control).
    const bool focused = (option.state & QStyle::State_HasFocus) && view_ && kit::showsFocusRing(view_);
    if (focused) {
        painter->setPen(QPen(kit::withOpacity(accent, 0.6), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(kit::roundedPath(QRectF(g.background).adjusted(1, 1, -1, -1), kCornerRadius));
    }
    if (!g.divider.isEmpty()) painter->fillRect(g.divider, dividerColor(palette));
    if (!g.chevron.isEmpty()) {
        const QString chevron = row.expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
        painter->drawPixmap(g.chevron, IconProvider::pixmap(chevron, secondary, kChevronSize, ratio));
    }
    painter->drawPixmap(g.mark, IconProvider::pixmap(row.markSymbol, row.markAccent ? accent : secondary, kMarkSize,
                                                     ratio));
    for (std::size_t i = 0; i < row.lines.size(); ++i) {
        painter->setPen(kit::toneColor(row.lines[i].tone, palette));
        drawText(*painter, row.lines[i], g.lines[i]);
    }
    painter->restore();
}

bool LogRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    // Presses go on to the view (which makes the row current for the
    // keyboard); a release acts, so a double click counts as two clicks.
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint())) return false;
    const LogRowGeometry g = layoutLogRow(rows_(index), option.rect.width());
    const QPoint local = mouse->position().toPoint() - option.rect.topLeft();
    // The mark takes a few pixels more than it draws, so it is easy to hit.
    if (g.mark.adjusted(-4, -4, 4, 4).contains(local))
        emit markClicked(index);
    else
        emit rowClicked(index);
    return true;
}

}  // namespace dorvane
