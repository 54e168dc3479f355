/*
 * Opens a menu for a button. The menu takes the button's accessible name if it has none of its
 * own. The button is brought into view, and the position is mapped to the screen and kept inside
 * its available area. The menu is then shown with a sensible entry made active.
 */
#include "MenuPopup.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QScreen>

#include "Popover.h"

namespace dorvane::kit {

namespace {

// The first checked usable action, else the first usable one. Separators, hidden and disabled
// actions are skipped; null if nothing qualifies.
QAction* startAction(const QMenu* menu) {
    QAction* first = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible() || !action->isEnabled()) continue;
        if (action->isChecked()) return action;
        if (!first) first = action;
    }
    return first;
}

}  // namespace

void popUpMenu(QMenu* menu, QWidget* button, const QPoint& position) {
    // An existing menu name is kept.
    if (menu->accessibleName().isEmpty())
        if (QAccessibleInterface* named = QAccessible::queryAccessibleInterface(button))
            menu->setAccessibleName(named->text(QAccessible::Name));
    // Called before the point is mapped, so the global position is taken after any scrolling this
    // causes.
    Popover::bringIntoView(button);
    QPoint at = button->mapToGlobal(position);
    if (const QScreen* screen = button->screen())
        at = Popover::keptInside(at, menu->sizeHint(), screen->availableGeometry());
    menu->popup(at);
    // Set after popup, once the menu is showing.
    if (QAction* start = startAction(menu)) menu->setActiveAction(start);
}

}  // namespace dorvane::kit
