#include "MenuPopup.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>

namespace dorvane::kit {

namespace {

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

void popUpMenu(QMenu* menu, QWidget* button, const QPoint& globalPosition) {
    if (menu->accessibleName().isEmpty())
        if (QAccessibleInterface* named = QAccessible::queryAccessibleInterface(button))
            menu->setAccessibleName(named->text(QAccessible::Name));
    menu->popup(globalPosition);
    if (QAction* start = startAction(menu)) menu->setActiveAction(start);
}

}  // namespace dorvane::kit
