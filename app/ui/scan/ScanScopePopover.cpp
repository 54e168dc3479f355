/*
 * Builds a fixed-width confirmation panel with two kinds of parts. The heading, the two checkboxes
 * and the Cancel/Start buttons are made once in the constructor. `setScope` discards and rebuilds
 * the middle part, made of the estimate column, the sources column and the settings summary, on
 * each call. `longRisk_`, derived from the assessment's level, both shows the acknowledgement box
 * and gates Start through `updateStartEnabled` until that box is ticked. The buttons surface only
 * as signals, and Start carries the "Don't show this again" state. `resetBoxes` clears both boxes,
 * while `setScope` leaves them as they are.
 */
#include "ScanScopePopover.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "DisplayText.h"
#include "GlassButton.h"
#include "InfoButton.h"
#include "PathText.h"
#include "ScanScopeSummary.h"
#include "ScanTabParts.h"
#include "TextStyles.h"

namespace dorvane {

using namespace kit;

namespace {

constexpr int kWidth = 560;
constexpr int kPadding = 12;
constexpr int kSpacing = 10;
constexpr int kColumnsSpacing = 14;
constexpr int kSourcesWidth = 220;
constexpr int kSourcesMaxHeight = 190;
constexpr int kNoteWidth = 320;
constexpr int kSymbolPx = 16;

// Only veryLong and extreme count as long risk. A long_ estimate shows its warning symbol but asks
// for no acknowledgement.
bool isLongRiskLevel(ScanTimeRiskLevel level) {
    return level == ScanTimeRiskLevel::veryLong || level == ScanTimeRiskLevel::extreme;
}

// Installs a vertical layout on `widget` with 2 px margins at the top and bottom and none at the
// sides.
QVBoxLayout* column(QWidget* widget, int spacing) {
    auto* stack = new QVBoxLayout(widget);
    stack->setContentsMargins(0, 2, 0, 2);
    stack->setSpacing(spacing);
    return stack;
}

// Each line becomes a word-wrapped caption2 label prefixed with "- ". The labels are parented to
// `parent`, while the nested layout goes into `into`. An empty vector adds an empty layout.
void bulletList(const std::vector<std::string>& lines, bool secondary, QWidget* parent, QVBoxLayout* into) {
    auto* list = new QVBoxLayout;
    list->setSpacing(4);
    for (const auto& line : lines) {
        QLabel* item = makeLabel(QStringLiteral("- ") + QString::fromStdString(line), TextStyle::caption2,
                                 secondary ? LabelTone::secondary : LabelTone::primary, parent);
        item->setWordWrap(true);
        list->addWidget(item);
    }
    into->addLayout(list);
}

}  // namespace

ScanScopePopover::ScanScopePopover(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("scanScopePopover"));
    setAccessibleName(QStringLiteral("Scan scope"));
    setFixedWidth(kWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    stack->setSpacing(kSpacing);
    stack->addWidget(makeLabel(QStringLiteral("Scan scope"), TextStyle::headline, LabelTone::primary, this));

    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(kSpacing);
    stack->addLayout(body_);

    doNotAsk_ = new QCheckBox(QStringLiteral("Don\u2019t show this again"), this);
    doNotAsk_->setObjectName(QStringLiteral("doNotAskScope"));
    setTextStyle(doNotAsk_, TextStyle::caption);
    stack->addWidget(doNotAsk_);
    acknowledge_ = new QCheckBox(QStringLiteral("I understand this scan may take a long time"), this);
    acknowledge_->setObjectName(QStringLiteral("acknowledgeLongScan"));
    setTextStyle(acknowledge_, TextStyle::caption);
    stack->addWidget(acknowledge_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new GlassButton(QStringLiteral("Cancel"), GlassButton::Style::control, this);
    cancel_->setObjectName(QStringLiteral("scopeCancel"));
    start_ = new GlassButton(QStringLiteral("Start Scan"), GlassButton::Style::primary, this);
    start_->setObjectName(QStringLiteral("scopeStart"));
    buttons->addWidget(cancel_);
    buttons->addWidget(start_);
    stack->addLayout(buttons);

    // Ticking or unticking the acknowledgement re-evaluates Start at once.
    connect(acknowledge_, &QCheckBox::toggled, this, &ScanScopePopover::updateStartEnabled);
    connect(cancel_, &QPushButton::clicked, this, &ScanScopePopover::cancelRequested);
    // `startRequested` is emitted only while Start is enabled. The "Don't show this again" state
    // is read at click time, not when the scope was set.
    connect(start_, &QPushButton::clicked, this, [this] {
        if (start_->isEnabled()) emit startRequested(doNotAskAgain());
    });
}

void ScanScopePopover::setScope(const ScanTimeRiskAssessment& assessment,
                                const std::vector<SourceAuthorizationState>& roots, const ScanOptions& options) {
    // `longRisk_` must be set before `updateStartEnabled` at the end of this method, which reads
    // it.
    longRisk_ = isLongRiskLevel(assessment.level);
    // Deleting the previous scope widget also removes it from `body_`, so `body_` holds one scope
    // at a time. The rebuilt columns replace the widgets `estimateInfo_` and `sourceScroll_` point
    // to. On the first call `scope_` is null and the delete does nothing.
    delete scope_;
    scope_ = new QWidget(this);
    auto* scope = new QVBoxLayout(scope_);
    scope->setContentsMargins(0, 0, 0, 0);
    scope->setSpacing(kSpacing);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(kColumnsSpacing);
    // The estimate column takes stretch 1 and the sources column none, with a fixed width of 220.
    // The estimate therefore gets the rest: 560 − 2×12 padding − 14 spacing − 220 leaves roughly
    // 302 px.
    columns->addWidget(buildEstimateColumn(assessment), 1, Qt::AlignTop);
    columns->addWidget(buildSourcesColumn(roots), 0, Qt::AlignTop);
    scope->addLayout(columns);
    scope->addWidget(buildSettings(options));
    body_->addWidget(scope_);
    // The new scope is shown explicitly so it appears even when the popover is already visible.
    scope_->show();
    // The acknowledgement is hidden for non-long risks, but its checked state is kept. Start then
    // ignores it, because `updateStartEnabled` passes whenever `longRisk_` is false.
    acknowledge_->setVisible(longRisk_);
    updateStartEnabled();
}

void ScanScopePopover::resetBoxes() {
    doNotAsk_->setChecked(false);
    acknowledge_->setChecked(false);
    // After clearing, a long-risk scope has Start disabled again until the box is ticked.
    updateStartEnabled();
}

bool ScanScopePopover::doNotAskAgain() const { return doNotAsk_->isChecked(); }

// For example, an extreme level with the box unticked gives disabled, the same level ticked gives
// enabled, and normal is always enabled.
void ScanScopePopover::updateStartEnabled() { start_->setEnabled(!longRisk_ || acknowledge_->isChecked()); }

QWidget* ScanScopePopover::buildEstimateColumn(const ScanTimeRiskAssessment& assessment) {
    // The widget has no parent here. Adding it to the scope's layout reparents it under `scope_`,
    // so deleting `scope_` deletes it too.
    auto* estimate = new QWidget;
    estimate->setObjectName(QStringLiteral("estimateColumn"));
    auto* stack = column(estimate, 8);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    QLabel* symbol =
        makeSymbolLabel(levelSymbol(assessment.level), levelColor(assessment.level), kSymbolPx, estimate);
    symbol->setObjectName(QStringLiteral("levelSymbol"));
    heading->addWidget(symbol);
    heading->addWidget(makeLabel(QStringLiteral("Time estimate"), TextStyle::subheadline, QFont::DemiBold,
                                 LabelTone::primary, estimate));
    heading->addStretch(1);
    stack->addLayout(heading);

    auto* labelRow = new QHBoxLayout;
    labelRow->setSpacing(6);
    QLabel* label = makeLabel(QString::fromStdString(assessment.estimateLabel), TextStyle::callout, QFont::DemiBold,
                              LabelTone::primary, estimate);
    label->setObjectName(QStringLiteral("estimateLabel"));
    labelRow->addWidget(label);
    // The note goes into an info button whose popover content is 320 px wide.
    estimateInfo_ = makeInfoButton(QStringLiteral("estimateInfo"), QStringLiteral("About the estimate"),
                                   {QString::fromStdString(assessment.estimateNote)}, kNoteWidth, estimate);
    labelRow->addWidget(estimateInfo_);
    labelRow->addStretch(1);
    stack->addLayout(labelRow);

    // Reasons and alternatives appear only for a non-normal level. Each heading is added only when
    // its list is non-empty, so a level with no factors shows no "Why" heading.
    const bool explain = assessment.level != ScanTimeRiskLevel::normal;
    if (explain && !assessment.factors.empty()) {
        stack->addWidget(makeLabel(QStringLiteral("Why this may take longer:"), TextStyle::caption, QFont::DemiBold,
                                   LabelTone::secondary, estimate));
        bulletList(assessment.factors, true, estimate, stack);
    }
    if (explain && !assessment.alternatives.empty()) {
        stack->addWidget(makeLabel(QStringLiteral("Faster alternatives:"), TextStyle::caption, QFont::DemiBold,
                                   LabelTone::secondary, estimate));
        bulletList(assessment.alternatives, false, estimate, stack);
    }
    // The trailing stretch keeps the estimate at the top when the sources column is taller.
    stack->addStretch(1);
    return estimate;
}

QWidget* ScanScopePopover::buildSourcesColumn(const std::vector<SourceAuthorizationState>& roots) {
    auto* sources = new QWidget;
    sources->setObjectName(QStringLiteral("sourcesColumn"));
    sources->setFixedWidth(kSourcesWidth);
    auto* stack = column(sources, 8);
    stack->addWidget(makeLabel(QStringLiteral("Sources to scan"), TextStyle::subheadline, QFont::DemiBold,
                               LabelTone::primary, sources));

    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    int index = 0;
    for (const auto& state : roots) {
        auto* row = new QWidget(list);
        // Rows are named scopeSource_0, scopeSource_1, and so on, in the order of `roots`.
        row->setObjectName(QStringLiteral("scopeSource_%1").arg(index++));
        auto* lines = new QVBoxLayout(row);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        auto* name = new ElidedText(displayText(state.source.displayName), Qt::ElideRight, false, row);
        name->setObjectName(QStringLiteral("scopeSourceName"));
        setTextStyle(name, TextStyle::callout, QFont::DemiBold);
        setLabelTone(name, LabelTone::primary);
        lines->addWidget(name);
        // The name elides at the right and the path in the middle, which keeps both the start and
        // the final component of a long path visible.
        auto* path = new ElidedText(scopeSourcePath(state), Qt::ElideMiddle, true, row);
        path->setObjectName(QStringLiteral("scopeSourcePath"));
        setTextStyle(path, TextStyle::caption);
        setLabelTone(path, LabelTone::secondary);
        lines->addWidget(path);
        rows->addWidget(row);
    }
    rows->addStretch(1);

    sourceScroll_ = new QScrollArea(sources);
    sourceScroll_->setObjectName(QStringLiteral("scopeSourceList"));
    sourceScroll_->setFrameShape(QFrame::NoFrame);
    sourceScroll_->setWidgetResizable(true);
    sourceScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sourceScroll_->viewport()->setAutoFillBackground(false);
    sourceScroll_->setWidget(list);
    list->setAutoFillBackground(false);  // setWidget turned it on
    // The scroll area's height is the smaller of the list's preferred height and 190. A short list
    // shows without empty space, while a list wanting 260 px is cut to 190 and scrolls vertically.
    // Horizontal scrolling is off and the widget is resizable, so rows follow the 220 px width.
    sourceScroll_->setFixedHeight(std::min(list->sizeHint().height(), kSourcesMaxHeight));
    stack->addWidget(sourceScroll_);
    return sources;
}

QWidget* ScanScopePopover::buildSettings(const ScanOptions& options) {
    auto* settings = new QWidget;
    settings->setObjectName(QStringLiteral("scanSettingsSummary"));
    auto* stack = column(settings, 8);
    stack->addWidget(makeLabel(QStringLiteral("Scan settings"), TextStyle::subheadline, QFont::DemiBold,
                               LabelTone::primary, settings));
    // One row is added for each entry of `scanSettingsSummary`, which currently yields four.
    for (const auto& row : scanSettingsSummary(options)) stack->addWidget(summaryRow(row.label, row.value, settings));
    return settings;
}

QWidget* ScanScopePopover::summaryRow(const QString& label, const QString& value, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("summaryRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    // Baseline alignment lines up the regular label and the semibold value on their text baseline.
    // The stretch keeps the pair at the left.
    line->addWidget(makeLabel(label + QLatin1Char(':'), TextStyle::caption, LabelTone::secondary, row), 0,
                    Qt::AlignBaseline);
    QLabel* shown = makeLabel(value, TextStyle::caption, QFont::DemiBold, LabelTone::primary, row);
    shown->setObjectName(QStringLiteral("summaryValue"));
    line->addWidget(shown, 0, Qt::AlignBaseline);
    line->addStretch(1);
    return row;
}

QString ScanScopePopover::levelSymbol(ScanTimeRiskLevel level) {
    switch (level) {
    case ScanTimeRiskLevel::normal: return QStringLiteral("clock.badge.checkmark");
    case ScanTimeRiskLevel::long_: return QStringLiteral("clock.badge.exclamationmark");
    case ScanTimeRiskLevel::veryLong: return QStringLiteral("hourglass");
    case ScanTimeRiskLevel::extreme: return QStringLiteral("exclamationmark.triangle.fill");
    }
    // Every enumerator returns above. This fallback covers only values outside the enum and yields
    // an empty symbol name.
    return {};
}

QColor ScanScopePopover::levelColor(ScanTimeRiskLevel level) {
    switch (level) {
    case ScanTimeRiskLevel::normal: return namedColor::green;
    case ScanTimeRiskLevel::long_: return namedColor::yellow;
    case ScanTimeRiskLevel::veryLong: return namedColor::orange;
    case ScanTimeRiskLevel::extreme: return namedColor::red;
    }
    // The fallback is an invalid QColor. Passed to `makeSymbolLabel`, that selects the accent tint
    // instead of a fixed colour.
    return {};
}

}  // namespace dorvane
