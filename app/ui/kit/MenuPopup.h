#pragma once
// Opening a menu from the button that owns it: the menu is named after the
// button for assistive tools (unless it has a name of its own) and the
// keyboard starts on its checked item, else on its first enabled one, so
// the open menu has a focused item as a popover has a focused control.
// Main thread only.
#include <QPoint>

class QMenu;
class QWidget;

namespace dorvane::kit {

// Pops `menu` up at `globalPosition` for `button`.
void popUpMenu(QMenu* menu, QWidget* button, const QPoint& globalPosition);

}  // namespace dorvane::kit
