/*
 * Builds one card per FAQ item, in faqItems() order, inside a scrolling column. Each card's
 * details label, optional link and toggle button get object names made from the item's id
 * ("details-", "link-", "readDetails-"). toggleItem finds them again by those names, so the
 * prefixes in buildItem and toggleItem must stay the same. The set of open ids is the only state;
 * details and links start hidden, matching that empty set.
 */
#include "FAQView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "DisclosureRowButton.h"
#include "FAQData.h"
#include "GlassCard.h"
#include "LinkButton.h"
#include "LogsWidgets.h"
#include "UrlOpener.h"

namespace dorvane {

FAQView::FAQView(bool showsDismissButton, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("faqView"));
    setMinimumSize(kMinimumSize);
    QVBoxLayout* column = scrollingCardColumn(this, QStringLiteral("faqScrollArea"));
    for (int index = 0; index < static_cast<int>(faqItems().size()); ++index) column->addWidget(buildItem(index));
    // The stretch takes the leftover height, so a few cards stay packed at the top instead of
    // spreading out.
    column->addStretch(1);

    if (showsDismissButton) addDoneButton(this);
}

QWidget* FAQView::buildItem(int index) {
    // The index only comes from the constructor's loop over the same list, so it is always in
    // range.
    const FAQItem& item = faqItems()[static_cast<std::size_t>(index)];
    auto* card = new GlassCard(item.title);
    card->setObjectName(QStringLiteral("faqItem-") + item.id);
    card->titleLabel()->setWordWrap(true);
    card->contentLayout()->setSpacing(8);
    card->addWidget(wrappingLabel(item.summary, kit::TextStyle::subheadline, QFont::DemiBold, kit::LabelTone::primary));

    auto* details = wrappingLabel(item.details, kit::TextStyle::callout, QFont::Normal, kit::LabelTone::secondary);
    details->setObjectName(QStringLiteral("details-") + item.id);
    details->setVisible(false);
    card->addWidget(details);
    if (item.link) {
        auto* link = new LinkButton(item.link->label);
        link->setObjectName(QStringLiteral("link-") + item.id);
        kit::setTextStyle(link, kit::TextStyle::callout);
        link->setToolTip(item.link->url.toString());
        // The lambda keeps its own copy of the URL and needs nothing else from the item.
        const QUrl url = item.link->url;
        connect(link, &QAbstractButton::clicked, this, [url] { UrlOpener::current().open(url); });
        link->setVisible(false);
        card->addWidget(link);
    }
    auto* button = new DisclosureRowButton(DisclosureRowButton::Kind::readDetails);
    button->setObjectName(QStringLiteral("readDetails-") + item.id);
    const QString id = item.id;
    connect(button, &QAbstractButton::clicked, this, [this, id] { toggleItem(id); });
    card->addWidget(button);
    return card;
}

void FAQView::toggleItem(const QString& itemID) {
    // Widgets are found by name, not kept as pointers; an unknown id finds no button and returns
    // before the set changes.
    auto* button = findChild<DisclosureRowButton*>(QStringLiteral("readDetails-") + itemID);
    if (!button) return;
    // Opening is the opposite of current membership: the first call for an id inserts it and
    // opens, the second erases it and closes.
    const bool open = !expandedFAQIDs_.count(itemID);
    if (open)
        expandedFAQIDs_.insert(itemID);
    else
        expandedFAQIDs_.erase(itemID);
    button->setChecked(open);
    if (auto* details = findChild<QWidget*>(QStringLiteral("details-") + itemID)) details->setVisible(open);
    // Items without a link have no "link-" child, so this lookup may find nothing.
    if (auto* link = findChild<QWidget*>(QStringLiteral("link-") + itemID)) link->setVisible(open);
}

void FAQView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The host window (the FAQ window or the onboarding's dialog) keeps at
    // least 520 × 360 and room for this view; a larger minimum it already
    // has stays.
    if (QWidget* host = window(); host != this) {
        host->setMinimumSize(
            host->minimumSize().expandedTo(host->minimumSizeHint()).expandedTo(kMinimumSize));
    }
}

}  // namespace dorvane
