/*
 * Builds the card that shows the top duplicate groups as a treemap or a sunburst. A two-segment
 * picker lets the user ask for either chart, an info button explains the chart in view, and a
 * caption appears when the input is only a subset. Picking a segment only emits
 * visualizationChosen. The card changes kind_, the info text and the visible chart only when
 * setVisualization is called. setInput feeds both charts every time, so either can be shown at
 * once. An empty list swaps in a short label instead.
 */
#include "ChartCard.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>

#include "InfoButton.h"
#include "KitColors.h"
#include "KitPainting.h"
#include "ResultsTexts.h"
#include "TextStyles.h"

namespace dorvane {

// Segments expand so the two of them share the picker's fixed width equally.
SegmentButton::SegmentButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFont(kit::textFont(kit::TextStyle::callout));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// 80 is a width to start from; the expanding policy stretches it to fill the track.
QSize SegmentButton::sizeHint() const { return {80, fontMetrics().height() + 10}; }

void SegmentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The checked segment gets a raised pill inset two pixels: opaque white on light palettes,
    // translucent white on dark ones.
    if (isChecked()) {
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        painter.setPen(QPen(kit::withOpacity(kit::primaryColor(palette()), 0.1), 0.8));
        painter.setBrush(kit::isDark(palette()) ? QColor(255, 255, 255, 46) : QColor(255, 255, 255));
        painter.drawPath(kit::roundedPath(box, 5));
    }
    if (hasFocus()) {
        painter.setPen(QPen(kit::accentColor(palette()), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(kit::roundedPath(QRectF(rect()).adjusted(1, 1, -1, -1), 6));
    }
    painter.setPen(kit::primaryColor(palette()));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

namespace {

// The rounded track behind the segments.
class SegmentTrack : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // A faint tint of the primary colour at 7% opacity marks the whole track, on which the checked
    // pill stands out.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::withOpacity(kit::primaryColor(palette()), 0.07));
        painter.drawPath(kit::roundedPath(QRectF(rect()), 7));
    }
};

}  // namespace

// Any kind other than sunburst gets the treemap wording.
QString ChartCard::infoText(ChartVisualization kind) {
    if (kind == ChartVisualization::sunburst)
        return QStringLiteral("Each wedge is one duplicate group. Larger wedges mean more reclaimable space. "
                              "Click a wedge to jump directly to that group in the list below.");
    return QStringLiteral("Each rectangle is one duplicate group. Larger rectangles mean more reclaimable space. "
                          "Click a rectangle to jump directly to that group in the list below.");
}

ChartCard::ChartCard(QWidget* parent) : GlassCard(parent) {
    setObjectName(QStringLiteral("chartCard"));
    contentLayout()->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(kit::makeLabel(QStringLiteral("Top duplicate groups"), kit::TextStyle::headline));

    auto* picker = new SegmentTrack(this);
    picker->setObjectName(QStringLiteral("chartTypePicker"));
    picker->setAccessibleName(QStringLiteral("Chart type"));
    picker->setFixedWidth(160);
    auto* pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    // Button ids are the enum values, so setVisualization can find a segment with a plain cast.
    segments_ = new QButtonGroup(this);
    segments_->setExclusive(true);
    for (ChartVisualization kind : {ChartVisualization::treemap, ChartVisualization::sunburst}) {
        auto* segment = new SegmentButton(dorvane::title(kind), picker);
        segment->setObjectName(kind == ChartVisualization::treemap ? QStringLiteral("chartTypeTreemap")
                                                                    : QStringLiteral("chartTypeSunburst"));
        segments_->addButton(segment, static_cast<int>(kind));
        pickerLayout->addWidget(segment);
        // A click, Space and an assistive tool's toggle all check the segment:
        // checking it is the choice, so the chart cannot fall out of step.
        connect(segment, &QAbstractButton::toggled, this, [this, kind](bool checked) {
            // Comparing with kind_ keeps setVisualization's own check from echoing back as a new
            // choice.
            if (checked && kind != kind_) emit visualizationChosen(kind);
        });
    }
    // The segment with id 0 starts checked. Its toggled fires here, so a choice is emitted only if
    // that kind differs from kind_.
    segments_->button(0)->setChecked(true);
    header->addWidget(picker);

    info_ = new InfoButton(infoText(kind_), this);
    info_->setObjectName(QStringLiteral("chartInfoButton"));
    info_->setToolTip(QStringLiteral("What this chart shows"));
    info_->setAccessibleName(QStringLiteral("What this chart shows"));
    header->addWidget(info_);
    header->addStretch(1);
    addLayout(header);

    caption_ = kit::makeLabel(ResultsTexts::subsetCaption(), kit::TextStyle::caption2, kit::LabelTone::secondary, this);
    caption_->setObjectName(QStringLiteral("subsetCaption"));
    addWidget(caption_);

    stack_ = new QStackedWidget(this);
    treemap_ = new TreemapChartView(stack_);
    sunburst_ = new SunburstChartView(stack_);
    empty_ = kit::makeLabel(QStringLiteral("No groups to visualize."), kit::TextStyle::caption, kit::LabelTone::secondary);
    empty_->setObjectName(QStringLiteral("noGroupsLabel"));
    empty_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stack_->addWidget(treemap_);
    stack_->addWidget(sunburst_);
    stack_->addWidget(empty_);
    addWidget(stack_);
    // Clicks from either chart are forwarded with the same signal, whichever one is showing.
    for (GroupChartView* chart : {static_cast<GroupChartView*>(treemap_), static_cast<GroupChartView*>(sunburst_)})
        connect(chart, &GroupChartView::groupClicked, this, &ChartCard::groupClicked);
}

// An empty list has no chart to show, so callers fall back to the empty label.
GroupChartView* ChartCard::currentChart() const {
    if (empty_list_) return nullptr;
    return kind_ == ChartVisualization::sunburst ? static_cast<GroupChartView*>(sunburst_) : treemap_;
}

// The caption shows only for subset input.
void ChartCard::setInput(const GroupChartView::Input& input, bool subset) {
    empty_list_ = input.listed.empty();
    caption_->setVisible(subset);
    // Both charts keep their cells current (at most 24 each), so switching
    // shows a finished layout.
    treemap_->setInput(input);
    sunburst_->setInput(input);
    stack_->setCurrentWidget(currentChart() ? static_cast<QWidget*>(currentChart()) : empty_);
    // A chart gets a fixed 280-pixel height. The empty label gets just its own height, so the card
    // shrinks.
    stack_->setFixedHeight(empty_list_ ? empty_->sizeHint().height() : 280);
}

// kind_ is set before the segment is checked, so the toggled handler sees no change and emits
// nothing, with no loop back to the owner.
void ChartCard::setVisualization(ChartVisualization kind) {
    kind_ = kind;
    segments_->button(static_cast<int>(kind))->setChecked(true);
    info_->setInfoText(infoText(kind));
    info_->setToolTip(QStringLiteral("What this chart shows"));
    stack_->setCurrentWidget(currentChart() ? static_cast<QWidget*>(currentChart()) : empty_);
}

}  // namespace dorvane
