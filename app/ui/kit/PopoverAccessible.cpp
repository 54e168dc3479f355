/*
 * Gives popovers an accessible interface of their own and lists the open popovers and popup menus
 * among the application's children. `install` registers one factory that Qt asks for each object.
 * It answers only for a popover, for the application object and for adopted list and tree views,
 * and returns null otherwise so Qt's own interfaces apply. A popover reports the application as
 * its parent, and the application lists the popover as a child, so a screen reader can navigate in
 * both directions.
 */
#include "PopoverAccessible.h"

#include <QAccessibleObject>
#include <QApplication>
#include <QAbstractItemView>
#include <QMenu>
#include <QWidget>

#include "ItemViewAccessible.h"
#include "Popover.h"

namespace dorvane {

namespace {

// The application's children: its windows as Qt lists them, then every open
// popover and popup menu. While a menu is open its current item has the
// focus (Qt's menu items say so in their state as well).
class ApplicationWithPopups : public QAccessibleApplication {
public:
    // Popups come after Qt's windows, so window indices are unchanged: with 3 windows and one open
    // popover, index 3 is the popover.
    int childCount() const override { return QAccessibleApplication::childCount() + int(popups().size()); }

    QAccessibleInterface* child(int index) const override {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows) return QAccessibleApplication::child(index);
        const QList<QWidget*> open = popups();
        index -= windows;
        // An index past the popup list yields null.
        return index >= 0 && index < open.size() ? QAccessible::queryAccessibleInterface(open[index]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        const int own = QAccessibleApplication::indexOfChild(child);
        // A child Qt already counts keeps its own index, and a null child gets whatever the base
        // returned.
        if (own >= 0 || !child) return own;
        const int at = int(popups().indexOf(qobject_cast<QWidget*>(child->object())));
        // Mirrors `child`: a popup's position in the list is offset by Qt's window count.
        return at < 0 ? -1 : QAccessibleApplication::childCount() + at;
    }

    QAccessibleInterface* focusChild() const override {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) return QAccessibleApplication::focusChild();
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(popup);
        // With a menu open, the focus is its active item, found at the action's index among the
        // menu's actions; without an item interface there, the menu window itself.
        if (auto* menu = qobject_cast<QMenu*>(popup); menu && window && menu->activeAction())
            if (QAccessibleInterface* item = window->child(int(menu->actions().indexOf(menu->activeAction()))))
                return item;
        return window;
    }

private:
    static QList<QWidget*> popups() {
        QList<QWidget*> open;
        // Only visible Qt::Popup top-level windows that are popovers or menus; other popup windows
        // stay out of the list.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->windowType() == Qt::Popup && widget->isVisible() &&
                (qobject_cast<Popover*>(widget) || qobject_cast<QMenu*>(widget)))
                open.append(widget);
        return open;
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String("dorvane::Popover"))
        if (auto* popover = qobject_cast<Popover*>(object)) return new PopoverAccessible(popover);
    // Only the one application instance gets the extended interface.
    if (className == QLatin1String("QApplication") && object == qApp) return new ApplicationWithPopups;
    if ((className == QLatin1String("QListView") || className == QLatin1String("QTreeView")) &&
        ItemViewAccessible::adopted(object))
        return new ItemViewAccessible(static_cast<QAbstractItemView*>(object));
    return nullptr;
}

}  // namespace

PopoverAccessible::PopoverAccessible(Popover* popover) : QAccessibleWidget(popover, QAccessible::Window) {}

// The parent is the application, matching ApplicationWithPopups, which lists the popover as a
// child.
QAccessibleInterface* PopoverAccessible::parent() const { return QAccessible::queryAccessibleInterface(qApp); }

QString PopoverAccessible::text(QAccessible::Text t) const {
    QString own = QAccessibleWidget::text(t);
    // Only an empty Name falls back; an explicit name and every other text pass through.
    if (t != QAccessible::Name || !own.isEmpty()) return own;
    // Unnamed: the content's name, else the anchor's.
    const auto* popover = static_cast<const Popover*>(widget());
    if (QWidget* content = popover->content(); content && !content->accessibleName().isEmpty())
        return content->accessibleName();
    if (QWidget* anchor = popover->anchor())
        if (QAccessibleInterface* named = QAccessible::queryAccessibleInterface(anchor))
            return named->text(QAccessible::Name);
    return own;
}

void PopoverAccessible::install() {
    // The static flag turns later calls into no-ops, so every popover constructor can call this.
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(&factory);
}

}  // namespace dorvane
