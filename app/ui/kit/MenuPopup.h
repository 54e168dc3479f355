#pragma once
// Opening a menu from the button that owns it: the menu is named after the
// button for assistive tools (unless it has a name of its own) and the
// keyboard starts on its checked item, else on its first enabled one, so
// the open menu has a focused item as a popover has a focused control. A
// button scrolled out of view is scrolled into view first, and the menu
// opens inside the screen that holds the button's window. Main thread only.
#include <QPoint>

class QMenu;
class QWidget;

namespace dorvane::kit {

// Pops `menu` up for `button` at `position` (in the button's coordinates).
void popUpMenu(QMenu* menu, QWidget* button, const QPoint& position);

}  // namespace dorvane::kit
