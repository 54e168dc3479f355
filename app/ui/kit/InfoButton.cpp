/*
 * A tool button for an explanation text. It shows the text as a tooltip and, when clicked, in a
 * popover that is built once on first use. Later text changes are copied into the popover's label.
 * The icon is redrawn in the palette's secondary colour whenever the palette changes.
 */
#include "InfoButton.h"

#include <QEvent>
#include <QLabel>

#include "IconProvider.h"
#include "KitColors.h"
#include "Popover.h"
#include "TextStyles.h"

namespace dorvane {

namespace {
constexpr int kIconSize = 14;
constexpr int kTextWidth = 280;
constexpr int kTextPadding = 12;
}  // namespace

InfoButton::InfoButton(const QString& text, QWidget* parent) : QToolButton(parent), text_(text) {
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(kIconSize, kIconSize));
    setAccessibleName(QStringLiteral("More information"));
    setToolTip(text_);
    updateIcon();
    connect(this, &QToolButton::clicked, this, &InfoButton::showInfo);
}

void InfoButton::setInfoText(const QString& text) {
    text_ = text;
    setToolTip(text);
    // Before the first click there is no popover to update, and popover() will build its label
    // from text_ then.
    if (popover_) {
        // The label is found through content(), so an unchanged text is only reached if the
        // content is still a QLabel.
        if (auto* label = qobject_cast<QLabel*>(popover_->content())) label->setText(text);
    }
}

Popover* InfoButton::popover() {
    if (!popover_) {
        popover_ = new Popover(this);
        popover_->setObjectName(QStringLiteral("infoPopover"));
        auto* label = kit::makeLabel(text_, kit::TextStyle::callout, kit::LabelTone::primary);
        label->setWordWrap(true);
        label->setFixedWidth(kTextWidth);
        label->setContentsMargins(kTextPadding, kTextPadding, kTextPadding, kTextPadding);
        label->setObjectName(QStringLiteral("infoText"));
        popover_->setContent(label);
    }
    return popover_;
}

void InfoButton::showInfo() { popover()->showFor(this); }

void InfoButton::updateIcon() { setIcon(IconProvider::icon(QStringLiteral("info.circle"), kit::secondaryColor(palette()), kIconSize)); }

void InfoButton::changeEvent(QEvent* event) {
    // The icon's tint comes from the palette, so a theme switch must redraw it; the base class
    // still gets the event afterwards.
    if (event->type() == QEvent::PaletteChange) updateIcon();
    QToolButton::changeEvent(event);
}

}  // namespace dorvane
