#include "Popover.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "KitColors.h"
#include "KitMetrics.h"
#include "PopoverAccessible.h"
#include "ReturnKeyFilter.h"

namespace dorvane {

using namespace kit;

Popover::Popover(QWidget* parent) : QFrame(parent, Qt::Popup) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    PopoverAccessible::install();
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(1, 1, 1, 1);
    layout_->setSpacing(0);
}

void Popover::setContent(QWidget* content) {
    if (content_) delete content_;
    content_ = content;
    if (content_) layout_->addWidget(content_);
}

Popover::Placement Popover::place(const QRect& anchor, const QSize& size, const QRect& available, int gap) {
    Placement result;
    const int x = anchor.x() + anchor.width() / 2 - size.width() / 2;
    int y = anchor.bottom() + 1 + gap;
    const bool fitsBelow = y + size.height() <= available.bottom() + 1;
    const int aboveY = anchor.top() - gap - size.height();
    if (!fitsBelow && aboveY >= available.top()) {
        y = aboveY;
        result.above = true;
    }
    // On the screen whatever the anchor's place, even outside the screen; one
    // that fits neither way is pushed up just enough to be seen.
    result.geometry = QRect(keptInside(QPoint(x, y), size, available), size);
    return result;
}

QPoint Popover::keptInside(const QPoint& topLeft, const QSize& size, const QRect& available) {
    return QPoint(std::max(available.left(), std::min(topLeft.x(), available.right() + 1 - size.width())),
                  std::max(available.top(), std::min(topLeft.y(), available.bottom() + 1 - size.height())));
}

void Popover::bringIntoView(QWidget* widget) {
    for (QWidget* at = widget->parentWidget(); at && !at->isWindow(); at = at->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(at); area && area->widget() && area->widget()->isAncestorOf(widget))
            area->ensureWidgetVisible(widget, 0, 0);
}

void Popover::setDefaultButton(QPushButton* button) {
    if (default_) default_->setDefault(false);
    default_ = button;
    if (button) button->setDefault(true);
}

QPushButton* Popover::defaultButton() const { return default_; }

void Popover::showFor(QWidget* anchor) {
    anchor_ = anchor;
    bringIntoView(anchor);
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus)) returnFocus_ = focus ? focus : anchor;
    adjustSize();
    QSize size = sizeHint().expandedTo(minimumSizeHint());
    size = size.boundedTo(maximumSize()).expandedTo(minimumSize());
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QScreen* screen = anchor->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 14, 1 << 14);
    const Placement placement = place(anchorRect, size, available, kit::metrics::kPopoverGap);
    above_ = placement.above;
    setGeometry(placement.geometry);
    show();
    raise();
    activateWindow();
    // The focus goes to the first control that takes Tab, else the content.
    QWidget* first = nullptr;
    for (QWidget* w = nextInFocusChain(); w && w != this && !first; w = w->nextInFocusChain())
        if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled()) first = w;
    if (first) first->setFocus(Qt::PopupFocusReason);
    else if (content_) content_->setFocus(Qt::PopupFocusReason);
}

void Popover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    // The focus goes back where it was, unless a click outside has put it
    // somewhere else meanwhile.
    QWidget* focus = QApplication::focusWidget();
    if (returnFocus_ && returnFocus_->isVisible() && (!focus || focus == this || isAncestorOf(focus))) {
        if (!returnFocus_->isActiveWindow()) returnFocus_->activateWindow();
        returnFocus_->setFocus(Qt::PopupFocusReason);
    }
    returnFocus_ = nullptr;
    emit closed();
}

void Popover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A focused button or option (not a check box or switch) is pressed,
        // else the default one.
        auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        const bool toggles = focused && focused->isCheckable() && !focused->autoExclusive();
        if (focused && (toggles || !isAncestorOf(focused))) focused = nullptr;
        // A destructive default is left to Space and a click, as the Return
        // filter leaves a focused one.
        QAbstractButton* target = focused ? focused : default_.data();
        if (!focused && target && ReturnKeyFilter::isDestructive(target)) target = nullptr;
        if (target && target->isEnabled() && target->isVisible()) {
            target->click();
            return;
        }
    }
    QFrame::keyPressEvent(event);
}

void Popover::paintEvent(QPaintEvent*) {
    // Opaque: a popup window cannot rely on a compositor for round corners.
    QPainter painter(this);
    const QPalette& p = palette();
    painter.fillRect(rect(), isDark(p) ? p.color(QPalette::Window).lighter(118) : p.color(QPalette::Base));
    painter.setPen(withOpacity(primaryColor(p), isDark(p) ? 0.22 : 0.16));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace dorvane
