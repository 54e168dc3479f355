#pragma once
// What assistive tools see of a popover: a window named after its content
// (or its anchor), with its controls as children, listed among the
// application's windows while it is open. Qt leaves every popup window out
// of the application's children, so without this a popover and its buttons
// cannot be reached by a screen reader or a test robot. Open popup menus are
// listed the same way, as Qt describes them (a popup menu with its items).
#include <QAccessibleWidget>

namespace dorvane {

class Popover;

class PopoverAccessible : public QAccessibleWidget {
public:
    explicit PopoverAccessible(Popover* popover);

    QAccessibleInterface* parent() const override;
    QString text(QAccessible::Text t) const override;

    // Installs the factories of the popover, of the application (which
    // adds the open popovers and menus to its children) and of the adopted
    // list and tree views (ItemViewAccessible). Call once, right after
    // the application object exists; later calls do nothing.
    static void install();
};

}  // namespace dorvane
