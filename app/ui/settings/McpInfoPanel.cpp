/*
 * Builds McpInfoPanel, a rounded panel with a title over selectable monospaced text. With a valid
 * tint, both labels are coloured by a stylesheet that is recomputed whenever the palette changes.
 * McpPanelRow uses each panel's idealWidth to choose between a left-to-right and a top-to-bottom
 * box layout. It decides again on resize or when relayout is called.
 */
#include "McpInfoPanel.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>

#include "ColorContrast.h"
#include "KitColors.h"
#include "KitPainting.h"
#include "SettingsWidgets.h"
#include "TextStyles.h"

namespace dorvane {

using namespace kit;

namespace {
constexpr int kPadding = 10;
constexpr int kRadius = 10;
constexpr int kGap = 8;
}  // namespace

McpInfoPanel::McpInfoPanel(const QString& title, const QColor& tint, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(6);
    // A tinted title takes its colour from the tint alone (no tone to keep).
    title_ = tint.isValid() ? new QLabel(title, this)
                            : makeLabel(title, TextStyle::caption, QFont::DemiBold, LabelTone::secondary, this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    body_ = new QLabel(this);
    body_->setTextFormat(Qt::PlainText);
    body_->setWordWrap(true);
    letWordsPassTheEdge(body_);
    body_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    body_->setFont(monospacedFont(TextStyle::caption));
    body_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Stored before applyTint, which reads it through textColor().
    tint_ = tint;
    if (tint.isValid())
        applyTint();
    else
        setLabelTone(body_, LabelTone::secondary);
    column->addWidget(title_);
    column->addWidget(body_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QColor McpInfoPanel::textColor() const {
    // Moved darker or lighter (its hue kept) until it reads at 4.5:1 on the
    // panel's fill over every surface the panel can sit on.
    QColor color = tint_;
    for (const QColor& surface : textSurfaces(palette()))
        color = legibleOn(color, flattenOver(thinMaterial(palette()), surface));
    return color;
}

void McpInfoPanel::applyTint() {
    // name() gives "#rrggbb", so any alpha in the colour is dropped.
    const QString style = QStringLiteral("color: %1;").arg(textColor().name());
    title_->setStyleSheet(style);
    body_->setStyleSheet(style);
}

void McpInfoPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A theme switch changes the palette and thus the surfaces, so the colour is worked out again.
    if (event->type() == QEvent::PaletteChange && tint_.isValid()) applyTint();
}

void McpInfoPanel::setBody(const QString& text) {
    // Skipping identical text avoids a needless relayout of the label.
    if (body_->text() == text) return;
    body_->setText(text);
}

QString McpInfoPanel::title() const { return title_->text(); }

QString McpInfoPanel::body() const { return body_->text(); }

int McpInfoPanel::idealWidth() const {
    int widest = title_->fontMetrics().horizontalAdvance(title_->text());
    const QFontMetrics metrics(body_->font());
    for (const QString& line : body_->text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // Padding is added on both sides, plus 2 px of slack.
    return widest + 2 * kPadding + 2;
}

void McpInfoPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(thinMaterial(palette()));
    // Fill only: the pen was cleared, so no border is drawn.
    painter.drawPath(roundedPath(QRectF(rect()), kRadius));
}

McpPanelRow::McpPanelRow(QList<McpInfoPanel*> panels, QWidget* parent) : QWidget(parent), panels_(std::move(panels)) {
    layout_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(kGap);
    // AlignTop keeps a shorter panel at its own height when the panels sit side by side.
    for (McpInfoPanel* panel : panels_) layout_->addWidget(panel, 1, Qt::AlignTop);
}

bool McpPanelRow::isSideBySide() const { return layout_->direction() == QBoxLayout::LeftToRight; }

void McpPanelRow::relayout() {
    // For example, ideal widths 200 and 250 with a gap of 8 need 458, so the panels go side by
    // side only when the row is at least 458 px wide.
    int needed = kGap * (int(panels_.size()) - 1);
    for (const McpInfoPanel* panel : panels_) needed += panel->idealWidth();
    const auto direction = needed <= width() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // The direction is set only on a change, which avoids relayouts on every resize.
    if (direction != layout_->direction()) layout_->setDirection(direction);
}

void McpPanelRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

}  // namespace dorvane
