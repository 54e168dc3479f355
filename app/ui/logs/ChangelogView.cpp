/*
 * Builds the whole changelog once, at construction, from the fixed release table: a heading card,
 * then one card per release with its version, date, highlight chips, a divider and its items. Each
 * item is a rounded thin-material frame with a category badge and title, the what-changed lines
 * with check marks and why it matters. An item may add a where-to-find-it row and, when it has
 * details, a read-details button above a hidden details block. Object names built from item ids
 * link each button to its block, so toggleItem finds both by name and keeps them in step with
 * expandedItemIDs_.
 */
#include "ChangelogView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ChangelogData.h"
#include "DisclosureRowButton.h"
#include "GlassCard.h"
#include "KitColors.h"
#include "KitPainting.h"
#include "LogsWidgets.h"
#include "SettingsEnumerations.h"

namespace dorvane {

namespace {

constexpr QSize kMinimumSize{620, 460};
constexpr int kItemPadding = 12;
constexpr double kItemCornerRadius = 12;

// The item's background: thin material in a rounded rectangle.
class ItemFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Painted with no pen, so the frame has no border, only the filled rounded shape.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::thinMaterial(palette()));
        painter.drawPath(kit::roundedPath(QRectF(rect()), kItemCornerRadius));
    }
};

// Maps a badge colour name to an accent colour; any name other than orange or green falls back to
// blue.
QColor badgeColor(const QString& name) {
    if (name == QLatin1String("orange")) return color(AccentColorOption::orange);
    if (name == QLatin1String("green")) return color(AccentColorOption::green);
    return color(AccentColorOption::blue);
}

// A wrapping secondary-tone caption, used for both item headings and body lines.
QLabel* caption(const QString& text, QFont::Weight weight = QFont::Normal) {
    return wrappingLabel(text, kit::TextStyle::caption, weight, kit::LabelTone::secondary);
}

// A vertical layout with no margins, so nested stacks line up with the item's own padding.
QVBoxLayout* stack(int spacing) {
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A line of "What changed": a check mark and the text.
QWidget* checkedLine(const QString& text) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The mark takes the caption's pixel size to match the text height; AlignTop keeps it beside
    // the first line when the text wraps.
    auto* mark = new SymbolView(QStringLiteral("checkmark.circle.fill"), kit::pixelSize(kit::TextStyle::caption),
                                kit::LabelTone::secondary, row);
    layout->addWidget(mark, 0, Qt::AlignTop);
    layout->addWidget(caption(text), 1);
    return row;
}

}  // namespace

ChangelogView::ChangelogView(bool showsDismissButton, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("changelogView"));
    setMinimumSize(kMinimumSize);
    QVBoxLayout* column = scrollingCardColumn(this, QStringLiteral("changelogScrollArea"));
    // The scrolled content is the column's parent widget, and the heading card is created inside
    // it.
    QWidget* content = column->parentWidget();

    auto* heading = new GlassCard(content);
    heading->setObjectName(QStringLiteral("changelogHeading"));
    heading->contentLayout()->setSpacing(8);
    heading->addWidget(wrappingLabel(QStringLiteral("What\u2019s new in dorvane files"), kit::TextStyle::title2,
                                     QFont::Bold, kit::LabelTone::primary));
    heading->addWidget(wrappingLabel(QStringLiteral("Highlights organized by release, focused on what changed and "
                                                    "why it matters."),
                                     kit::TextStyle::callout, QFont::Normal, kit::LabelTone::secondary));
    column->addWidget(heading);
    // Releases are added in table order, each built from its index.
    for (int release = 0; release < static_cast<int>(changelogReleases().size()); ++release)
        column->addWidget(buildRelease(release));
    column->addStretch(1);

    // The Done button is added only when asked for.
    if (showsDismissButton) addDoneButton(this);
}

QWidget* ChangelogView::buildRelease(int index) {
    const ReleaseNotes& release = changelogReleases()[static_cast<std::size_t>(index)];
    auto* card = new GlassCard;
    // The card's object name carries the release id so it can be found by name.
    card->setObjectName(QStringLiteral("release-") + release.id);
    card->contentLayout()->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(kit::makeLabel(QStringLiteral("Version ") + release.version, kit::TextStyle::headline,
                                       QFont::DemiBold, kit::LabelTone::primary),
                        0, Qt::AlignBaseline);
    titleRow->addStretch(1);
    // Version and date share a baseline, and the stretch pushes the date to the trailing edge.
    titleRow->addWidget(kit::makeLabel(release.dateLabel, kit::TextStyle::caption, kit::LabelTone::secondary), 0,
                        Qt::AlignBaseline);
    card->addLayout(titleRow);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const QString& highlight : release.highlights) {
        auto* chip = new CapsuleLabel(highlight);
        chip->setObjectName(QStringLiteral("highlightChip"));
        chips->addWidget(chip);
    }
    // A trailing stretch keeps the chips packed to the leading side at their natural width.
    chips->addStretch(1);
    card->addLayout(chips);
    card->addWidget(new DividerLine);

    auto* items = stack(10);
    // Items are built from the release and item index, so buildItem reads the same table entry.
    for (int item = 0; item < static_cast<int>(release.items.size()); ++item) items->addWidget(buildItem(index, item));
    card->addLayout(items);
    return card;
}

QWidget* ChangelogView::buildItem(int releaseIndex, int itemIndex) {
    const ChangelogItem& item =
        changelogReleases()[static_cast<std::size_t>(releaseIndex)].items[static_cast<std::size_t>(itemIndex)];
    auto* frame = new ItemFrame;
    frame->setObjectName(QStringLiteral("changelogItem-") + item.id);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(kItemPadding, kItemPadding, kItemPadding, kItemPadding);
    column->setSpacing(8);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    const ChangelogBadge badge = changelogBadge(item.category);
    auto* badgeLabel = new CapsuleLabel(badge.title, badge.symbolName, badgeColor(badge.colorName));
    badgeLabel->setObjectName(QStringLiteral("categoryBadge"));
    titleRow->addWidget(badgeLabel);
    auto* title = wrappingLabel(item.title, kit::TextStyle::subheadline, QFont::DemiBold, kit::LabelTone::primary);
    title->setObjectName(QStringLiteral("itemTitle"));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    auto* changed = stack(4);
    changed->addWidget(caption(QStringLiteral("What changed"), QFont::DemiBold));
    for (const QString& line : item.whatChanged) {
        auto* row = checkedLine(line);
        row->setObjectName(QStringLiteral("whatChangedLine"));
        changed->addWidget(row);
    }
    column->addLayout(changed);

    auto* why = stack(2);
    why->addWidget(caption(QStringLiteral("Why it matters"), QFont::DemiBold));
    why->addWidget(caption(item.whyItMatters));
    column->addLayout(why);

    // The where-to-find-it row appears only when the item has one, and its text takes the spare
    // width.
    if (item.whereToFindIt) {
        auto* where = new QWidget;
        where->setObjectName(QStringLiteral("whereToFindIt"));
        auto* row = new QHBoxLayout(where);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* label = kit::makeLabel(QStringLiteral("Where to find it"), kit::TextStyle::caption, QFont::DemiBold,
                                     kit::LabelTone::secondary);
        row->addWidget(label);
        row->addWidget(caption(*item.whereToFindIt), 1);
        column->addWidget(where);
    }

    // An item without details gets neither a button nor a block, and toggleItem returns early for
    // its id.
    if (!item.details.isEmpty()) {
        auto* button = new DisclosureRowButton(DisclosureRowButton::Kind::readDetails);
        button->setObjectName(QStringLiteral("readDetails-") + item.id);
        column->addWidget(button);
        auto* details = new QWidget;
        details->setObjectName(QStringLiteral("details-") + item.id);
        auto* lines = stack(4);
        lines->setContentsMargins(0, 2, 0, 0);
        details->setLayout(lines);
        for (const QString& line : item.details) lines->addWidget(caption(QStringLiteral("\u2022 ") + line));
        // Details start hidden, matching an empty expandedItemIDs_.
        details->setVisible(false);
        column->addWidget(details);
        // The id is copied into the lambda, so the slot holds no reference into the table entry.
        const QString id = item.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] { toggleItem(id); });
    }
    return frame;
}

void ChangelogView::toggleItem(const QString& itemID) {
    // Both are looked up by object name among all descendants, and nothing changes unless both
    // exist.
    auto* button = findChild<DisclosureRowButton*>(QStringLiteral("readDetails-") + itemID);
    auto* details = findChild<QWidget*>(QStringLiteral("details-") + itemID);
    if (!button || !details) return;
    // An id absent from the set opens and a present one closes; two toggles of one id leave it
    // closed and out of the set.
    const bool open = !expandedItemIDs_.count(itemID);
    if (open)
        expandedItemIDs_.insert(itemID);
    else
        expandedItemIDs_.erase(itemID);
    // The button's check state and the block's visibility come from the same flag, so they stay in
    // step.
    button->setChecked(open);
    details->setVisible(open);
}

}  // namespace dorvane
