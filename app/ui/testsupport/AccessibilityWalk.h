#pragma once
// Walks what an assistive tool reaches of a window (QAccessible interfaces,
// as the AT-SPI bridge reads them) and names what would stop a screen-reader
// user: a control without a name, a node that says it is showing while its
// widget is hidden or has no size, a popover missing from the tree.
#include <QAccessible>
#include <QList>
#include <QStringList>

class QMenu;
class QWidget;

namespace dorvane::test {

// Every interface under `root`, root first, depth first.
QList<QAccessibleInterface*> accessibleTree(QAccessibleInterface* root);

// The faults of the showing part of the tree under `root`:
//  - a button, check box, radio button, link or menu button without a name;
//  - a node of a widget that is hidden or has no size but reports showing.
// Each entry names the node by its role, object name and path.
QStringList accessibilityFaults(QAccessibleInterface* root);

// The nodes under `root`, shown or hidden, whose name or description is a
// symbol's identifier ("chevron.right", "circle"): a dotted lower-case word
// or a name the icon provider knows. Each entry gives the text and the node.
QStringList symbolIdentifierTexts(QAccessibleInterface* root);

// The stops of `window`'s Tab ring (visible, enabled widgets of the window
// that take Tab focus) that an assistive tool would read without a name,
// each as its class and object name. A scroll area or any other container
// that takes focus shows up here too: it has neither a name nor a focus mark.
QStringList unnamedTabStops(QWidget* window);
// The first stop of that ring, which takes the focus when the window opens;
// null when there is none.
QWidget* firstTabStop(QWidget* window);

// The window's interface among the application's children, or null when an
// assistive tool cannot reach the window from the application.
QAccessibleInterface* applicationWindow(const QWidget* window);

// What stops a screen-reader user in an open popup menu, as the application
// lists it: the menu missing from the application's children, not a popup
// menu named `name`, an item missing or misnamed, or the focus (the focused
// item, and the application's focus child) not on the menu's active item.
QStringList openMenuFaults(const QMenu* menu, const QString& name);

// The first node under `root` with this name and role, or null.
QAccessibleInterface* findAccessible(QAccessibleInterface* root, const QString& name, QAccessible::Role role);

}  // namespace dorvane::test
