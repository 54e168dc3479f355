/*
 * Builds the overlap popover's widgets: a headline, an explanation, a scrollable list of issue
 * rows between two dividers, the "Don't warn me again" box and three buttons whose clicks become
 * signals carrying the box's state. setIssues builds a new list widget on each call and hands it
 * to the scroll area, which drops the old one; fitScrollArea then sizes the scroll area to the new
 * rows. makeRow and the local sourceLine build one row per issue, choosing wording and symbol by
 * whether the two paths are equal. rows() finds the rows again by the object names setIssues gives
 * them, so the two must stay in step.
 */
#include "SourceOverlapPopover.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "GlassButton.h"
#include "PathText.h"
#include "ScanTabParts.h"
#include "TextStyles.h"

namespace dorvane {

using namespace kit;

namespace {

// Fixed popover width; fitScrollArea measures the list at this width minus both paddings, so the
// two values must change together.
constexpr int kWidth = 480;
constexpr int kPadding = 12;
constexpr int kSpacing = 8;
constexpr int kListSpacing = 10;
// Cap on the list's visible height in pixels; a taller list scrolls instead of growing the
// popover.
constexpr int kListMaxHeight = 200;
constexpr int kRowPadding = 10;
constexpr int kSymbolPx = 16;

// A one-pixel plain horizontal rule, tinted with the tertiary label tone.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    setLabelTone(line, LabelTone::tertiary);
    return line;
}

// One side of an issue: a bold caption "label: name" over the path. The caption wraps so a long
// name adds height instead of width in the fixed-width popover. The path goes through displayPath
// so bytes that are not valid UTF-8 still show.
QWidget* sourceLine(const QString& label, const QString& name, const std::string& path, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* stack = new QVBoxLayout(line);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    QLabel* title = makeLabel(label + QStringLiteral(": ") + name, TextStyle::caption, QFont::DemiBold,
                              LabelTone::primary, line);
    title->setWordWrap(true);
    stack->addWidget(title);
    auto* pathText = new WrappedPathText(displayPath(path), line);
    pathText->setObjectName(QStringLiteral("overlapPath"));
    setTextStyle(pathText, TextStyle::caption2);
    setLabelTone(pathText, LabelTone::secondary);
    stack->addWidget(pathText);
    return line;
}

}  // namespace

// The layout is built once, top to bottom; later only the list inside scroll_ is replaced. The
// closing setIssues({}) means list_ is set before any caller can reach rows() or fitScrollArea,
// both of which dereference it.
SourceOverlapPopover::SourceOverlapPopover(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sourceOverlapPopover"));
    setFixedWidth(kWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    stack->setSpacing(kSpacing);

    stack->addWidget(makeLabel(QStringLiteral("Overlapping sources detected"), TextStyle::headline,
                               LabelTone::primary, this));
    QLabel* why = makeLabel(
        QStringLiteral("Scanning overlapping sources can duplicate work and make source-level results harder to "
                       "interpret."),
        TextStyle::callout, LabelTone::secondary, this);
    why->setWordWrap(true);
    stack->addWidget(why);
    stack->addWidget(divider(this));

    // With the horizontal bar off and the widget resizable, rows take the viewport's width and
    // wrap rather than scroll sideways. The viewport is not filled, so the popover's own
    // background shows behind the rows.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("overlapIssueList"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->viewport()->setAutoFillBackground(false);
    stack->addWidget(scroll_);
    stack->addWidget(divider(this));

    doNotWarn_ = new QCheckBox(QStringLiteral("Don't warn me again"), this);
    doNotWarn_->setObjectName(QStringLiteral("doNotWarnOverlap"));
    setTextStyle(doNotWarn_, TextStyle::caption);
    stack->addWidget(doNotWarn_);

    auto* buttons = new QHBoxLayout;
    cancel_ = new GlassButton(QStringLiteral("Cancel"), GlassButton::Style::control, this);
    cancel_->setObjectName(QStringLiteral("overlapCancel"));
    keepBoth_ = new GlassButton(QStringLiteral("Keep both"), GlassButton::Style::control, this);
    keepBoth_->setObjectName(QStringLiteral("overlapKeepBoth"));
    excludeNested_ = new GlassButton(QStringLiteral("Exclude nested"), GlassButton::Style::danger, this);
    excludeNested_->setObjectName(QStringLiteral("overlapExcludeNested"));
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(keepBoth_);
    buttons->addWidget(excludeNested_);
    stack->addLayout(buttons);

    // Each button reports the box's state at the moment of the click; the popover itself neither
    // closes nor stores anything.
    connect(cancel_, &QPushButton::clicked, this, [this] { emit cancelRequested(doNotWarnAgain()); });
    connect(keepBoth_, &QPushButton::clicked, this, [this] { emit keepBothRequested(doNotWarnAgain()); });
    connect(excludeNested_, &QPushButton::clicked, this, [this] { emit excludeNestedRequested(doNotWarnAgain()); });
    setIssues({});
}

bool SourceOverlapPopover::doNotWarnAgain() const { return doNotWarn_->isChecked(); }

// The box is cleared first, so a new set of issues never inherits an earlier choice. An empty
// vector shows a hint label instead of rows. Rows are numbered from 0 in the given order, so three
// issues give overlapIssue_0 to overlapIssue_2. The trailing stretch keeps the rows at the top
// when the list is shorter than the scroll area.
void SourceOverlapPopover::setIssues(const std::vector<SourceOverlapIssue>& issues) {
    doNotWarn_->setChecked(false);
    list_ = new QWidget;
    list_->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(list_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kListSpacing);
    if (issues.empty()) {
        QLabel* none = makeLabel(QStringLiteral("No overlapping source details were found. Try refreshing locations "
                                                "and running again."),
                                 TextStyle::caption, LabelTone::secondary, list_);
        none->setWordWrap(true);
        rows->addWidget(none);
    }
    int index = 0;
    for (const auto& issue : issues) {
        QWidget* row = makeRow(issue, list_);
        row->setObjectName(QStringLiteral("overlapIssue_%1").arg(index++));
        rows->addWidget(row);
    }
    rows->addStretch(1);
    scroll_->setWidget(list_);  // deletes the previous list
    list_->setAutoFillBackground(false);  // setWidget turned it on
    // This runs last because it measures the layout of the list_ just installed.
    fitScrollArea();
}

// isEqual compares the two paths: equal paths get the "Source A/B" wording and the circular
// symbol, while nested ones are labelled parent and child. The issue id is kept in the row's
// "issueId" property, so it can be read back from the widget. The parent is list_, so each row
// goes away with its list.
QWidget* SourceOverlapPopover::makeRow(const SourceOverlapIssue& issue, QWidget* parent) const {
    const bool equal = issue.isEqual();
    auto* row = new QWidget(parent);
    row->setProperty("issueId", issue.id);
    auto* stack = new QVBoxLayout(row);
    stack->setContentsMargins(kRowPadding, kRowPadding, kRowPadding, kRowPadding);
    stack->setSpacing(8);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(makeSymbolLabel(equal ? QStringLiteral("arrow.triangle.2.circlepath.circle.fill")
                                             : QStringLiteral("arrow.down.right.circle.fill"),
                                       QColor(), kSymbolPx, row));
    QLabel* title = makeLabel(equal ? QStringLiteral("Same location selected twice")
                                    : QStringLiteral("Nested source overlap"),
                              TextStyle::callout, QFont::DemiBold, LabelTone::primary, row);
    title->setWordWrap(true);
    heading->addWidget(title, 1);
    stack->addLayout(heading);

    // For equal paths this is "A and B". For nested ones the child comes first, e.g. "Photos is
    // inside Home".
    QLabel* description = makeLabel(equal ? issue.parentName + QStringLiteral(" and ") + issue.childName
                                          : issue.childName + QStringLiteral(" is inside ") + issue.parentName,
                                    TextStyle::caption, LabelTone::secondary, row);
    description->setWordWrap(true);
    stack->addWidget(description);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(6);
    lines->addWidget(sourceLine(equal ? QStringLiteral("Source A") : QStringLiteral("Parent source"),
                                issue.parentName, issue.parentPath, row));
    lines->addWidget(sourceLine(equal ? QStringLiteral("Source B") : QStringLiteral("Nested source"),
                                issue.childName, issue.childPath, row));
    stack->addLayout(lines);
    return row;
}

// The list is measured twice. The first pass uses the full inner width, 480 − 2 × 12 = 456, to
// decide whether a scroll bar will appear. If it will, the second pass uses the width left beside
// the bar, because wrapped rows grow taller as they narrow.
void SourceOverlapPopover::fitScrollArea() {
    // The list is as tall as its rows, up to 200; beyond that it scrolls.
    const auto heightAt = [this](int width) {
        // A negative result means the layout gave no height-for-width answer, so the size hint's
        // height is used instead.
        const int height = list_->layout()->totalHeightForWidth(width);
        return height >= 0 ? height : list_->sizeHint().height();
    };
    const int width = kWidth - 2 * kPadding;
    const bool scrolls = heightAt(width) > kListMaxHeight;
    // The vertical bar takes room inside the viewport. With a bar hinted at 10 pixels, for
    // example, rows are measured at 446.
    const int inner = scrolls ? width - scroll_->verticalScrollBar()->sizeHint().width() : width;
    // A fixed height stops the scroll area from stretching past either the rows' height or the 200
    // cap.
    scroll_->setFixedHeight(std::min(heightAt(inner), kListMaxHeight));
}

// Only direct children of list_ named overlapIssue_… are counted. This skips the hint label shown
// for an empty vector and every widget nested inside a row. findChildren returns children in
// creation order, which is the issue order.
QList<QWidget*> SourceOverlapPopover::rows() const {
    QList<QWidget*> rows;
    for (QWidget* child : list_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->objectName().startsWith(QStringLiteral("overlapIssue_"))) rows.append(child);
    return rows;
}

}  // namespace dorvane
