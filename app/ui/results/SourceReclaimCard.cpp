/*
 * Paints each source as a button row showing its name, its formatted byte count, a capsule bar
 * scaled against a shared maximum, and a summary line. `SourceReclaimCard::setRows` reuses the bar
 * widgets it has already made, adding more when needed up to `kMaxBars` and hiding any that are
 * left over. It scales every bar against the first row's bytes, marks the bar whose id equals the
 * filter, and shows the clear button only while a filter is set. Clicks on a bar emit
 * `sourceClicked` with that bar's current row id.
 */
#include "SourceReclaimCard.h"

#include <QPainter>
#include <QVBoxLayout>

#include "FormatFileSize.h"
#include "GlassButton.h"
#include "KitColors.h"
#include "KitPainting.h"
#include "ResultsColors.h"
#include "ResultsTexts.h"
#include "TextStyles.h"

namespace dorvane {

namespace {
constexpr int kPadding = 10;
constexpr int kSpacing = 6;
constexpr int kBarHeight = 8;
// The smallest filled width, so that a row with few bytes still shows some colour.
constexpr double kMinBar = 8;

QFont nameFont() { return kit::textFont(kit::TextStyle::caption, QFont::DemiBold); }
QFont bytesFont() { return kit::textFont(kit::TextStyle::caption); }
QFont summaryFont() { return kit::textFont(kit::TextStyle::caption2); }
}  // namespace

SourceBarRow::SourceBarRow(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SourceBarRow::setRow(const SourceReclaimRow& row, std::int64_t maxValue, const QColor& color, bool selected) {
    row_ = row;
    // Clamped to at least 1 so that the division in `barFillWidth()` never divides by zero.
    maxValue_ = std::max<std::int64_t>(maxValue, 1);
    color_ = color;
    selected_ = selected;
    setAccessibleName(row.name);
    setText(row.name);
    update();
}

double SourceBarRow::barFillWidth() const {
    const double available = width() - 2 * kPadding;
    const double fraction = static_cast<double>(row_.reclaimableBytes) / static_cast<double>(maxValue_);
    // Example: a width of 220 gives 200 available; 50 of 400 bytes gives 25; 1 of 1e9 bytes rounds
    // up to 8; a row larger than the maximum is capped at 200.
    return std::min(available, std::max(kMinBar, available * fraction));
}

QSize SourceBarRow::sizeHint() const {
    // Padding, the name line, a gap, the bar, a gap, the summary line and padding, matching the
    // order used by `paintEvent`. The width of 200 is only a hint, since the row expands
    // horizontally.
    const int height = kPadding + QFontMetrics(nameFont()).height() + kSpacing + kBarHeight + kSpacing +
                       QFontMetrics(summaryFont()).height() + kPadding;
    return {200, height};
}

void SourceBarRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    if (selected_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::withOpacity(color_, 0.12));
        painter.drawPath(kit::roundedPath(QRectF(rect()), 10));
    }
    const QRect inner = rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QFontMetrics nameMetrics(nameFont());
    const QString bytes = formatFileSize(row_.reclaimableBytes);
    const int bytesWidth = QFontMetrics(bytesFont()).horizontalAdvance(bytes);
    int y = inner.top();
    painter.setFont(bytesFont());
    painter.setPen(kit::secondaryColor(pal));
    // The byte count is right-aligned against the inner edge; the extra pixel of width keeps the
    // measured text from being clipped.
    painter.drawText(QRect(inner.right() - bytesWidth, y, bytesWidth + 1, nameMetrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, bytes);
    painter.setFont(nameFont());
    painter.setPen(kit::primaryColor(pal));
    // The name gets whatever width the bytes leave, minus an 8-point gap, clamped at 0 for very
    // narrow rows, and is elided to fit.
    const int nameWidth = std::max(0, inner.width() - bytesWidth - 8);
    painter.drawText(QRect(inner.left(), y, nameWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(row_.name, Qt::ElideRight, nameWidth));
    y += nameMetrics.height() + kSpacing;

    const QRectF track(inner.left(), y, inner.width(), kBarHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kit::withOpacity(kit::primaryColor(pal), 0.08));
    painter.drawPath(kit::capsulePath(track));
    painter.setBrush(kit::withOpacity(color_, selected_ ? 1.0 : 0.7));
    painter.drawPath(kit::capsulePath(QRectF(track.left(), track.top(), barFillWidth(), kBarHeight)));
    y += kBarHeight + kSpacing;

    painter.setFont(summaryFont());
    painter.setPen(kit::secondaryColor(pal));
    painter.drawText(QRect(inner.left(), y, inner.width(), QFontMetrics(summaryFont()).height()),
                     Qt::AlignLeft | Qt::AlignVCenter, ResultsTexts::barSummary(row_));
    // A focus ring is drawn only while the row has keyboard focus, 1 point inside the edge so the
    // 1.5-point pen is not cut off.
    if (hasFocus()) {
        painter.setPen(QPen(kit::accentColor(pal), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(kit::roundedPath(QRectF(rect()).adjusted(1, 1, -1, -1), 10));
    }
}

SourceReclaimCard::SourceReclaimCard(QWidget* parent) : GlassCard(QStringLiteral("Reclaimable by source"), parent) {
    setObjectName(QStringLiteral("sourceCard"));
    contentLayout()->setSpacing(10);
    barsLayout_ = new QVBoxLayout;
    barsLayout_->setContentsMargins(0, 0, 0, 0);
    barsLayout_->setSpacing(10);
    addLayout(barsLayout_);
    clearButton_ = new GlassButton(QStringLiteral("Clear source filter"), GlassButton::Style::control, this);
    clearButton_->setObjectName(QStringLiteral("clearSourceFilterButton"));
    addWidget(clearButton_, 0, Qt::AlignLeft);
    clearButton_->hide();
    connect(clearButton_, &QAbstractButton::clicked, this, &SourceReclaimCard::clearFilterClicked);
}

void SourceReclaimCard::setRows(const std::vector<SourceReclaimRow>& rows, const SourceOrder& order,
                                const std::optional<Uuid>& sourceFilter, const QColor& accent) {
    const std::size_t count = std::min<std::size_t>(rows.size(), kMaxBars);
    // Grows the pool only; bars are never deleted, so their object names (`sourceBar0`,
    // `sourceBar1`, …) stay stable across updates.
    while (bars_.size() < count) {
        auto* bar = new SourceBarRow(this);
        bar->setObjectName(QStringLiteral("sourceBar%1").arg(bars_.size()));
        // Reads `bar->row()` when the click happens, so a reused bar reports the row it currently
        // shows.
        connect(bar, &QAbstractButton::clicked, this, [this, bar] { emit sourceClicked(bar->row().id); });
        barsLayout_->addWidget(bar);
        bars_.push_back(bar);
    }
    // The first row's bytes set the scale, so the first bar fills the full width. A later row
    // larger than it is capped by `barFillWidth()`.
    const std::int64_t maxValue = rows.empty() ? 1 : std::max<std::int64_t>(rows.front().reclaimableBytes, 1);
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        // Bars beyond the current row count are hidden and keep their old row, which is not
        // redrawn.
        bars_[i]->setVisible(i < count);
        if (i >= count) continue;
        const auto& row = rows[i];
        bars_[i]->setRow(row, maxValue, sourceColor(sourceColorSlot(row.id, order), accent),
                         sourceFilter && *sourceFilter == row.id);
    }
    clearButton_->setVisible(sourceFilter.has_value());
}

}  // namespace dorvane
