/*
 * Provides test helpers that walk Qt's accessibility tree and the Tab focus chain. accessibleTree
 * flattens a tree depth-first with a node cap, and the checks built on it return readable fault
 * strings, each located by describe. tabStops lists the widgets reachable by Tab for
 * unnamedTabStops and firstTabStop. applicationWindow finds a top-level's node among the
 * application's children, which openMenuFaults uses to check an open menu against its actions and
 * focus.
 */
#include "AccessibilityWalk.h"

#include <QAccessibleInterface>
#include <QApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>

#include "IconProvider.h"

namespace dorvane::test {

namespace {

// Bounds a walk through a tree that would loop.
constexpr int kMaximumNodes = 20000;

// Roles of controls a user activates directly, which must carry a name to be usable with assistive
// tools.
bool needsName(QAccessible::Role role) {
    switch (role) {
        case QAccessible::Button:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::Link:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown: return true;
        default: return false;
    }
}

// Builds a path of at most six ancestors, using each one's objectName, its class name when
// unnamed, or "?" without an object. It stops at the application node, giving for example "role 43
// at MainWindow/QToolButton".
QString describe(QAccessibleInterface* node) {
    QStringList path;
    for (QAccessibleInterface* at = node; at && path.size() < 6; at = at->parent()) {
        QObject* object = at->object();
        const QString name = object && !object->objectName().isEmpty() ? object->objectName()
                             : object                                  ? QString::fromLatin1(object->metaObject()->className())
                                                                       : QStringLiteral("?");
        path.prepend(name);
        if (at->role() == QAccessible::Application) break;
    }
    return QStringLiteral("role %1 at %2").arg(int(node->role())).arg(path.join(QLatin1Char('/')));
}

}  // namespace

// Depth-first in pre-order on an explicit stack. Children are pushed last-to-first so child 0 is
// popped next, which keeps document order. The walk stops at kMaximumNodes, and null children are
// skipped.
QList<QAccessibleInterface*> accessibleTree(QAccessibleInterface* root) {
    QList<QAccessibleInterface*> nodes;
    if (!root) return nodes;
    QList<QAccessibleInterface*> stack{root};
    while (!stack.isEmpty() && nodes.size() < kMaximumNodes) {
        QAccessibleInterface* node = stack.takeLast();
        nodes.append(node);
        for (int i = node->childCount() - 1; i >= 0; --i)
            if (QAccessibleInterface* child = node->child(i)) stack.append(child);
    }
    return nodes;
}

QStringList accessibilityFaults(QAccessibleInterface* root) {
    QStringList faults;
    for (QAccessibleInterface* node : accessibleTree(root)) {
        const QAccessible::State state = node->state();
        // Nodes marked invisible are not reported for any fault.
        if (state.invisible) continue;
        if (needsName(node->role()) && node->text(QAccessible::Name).trimmed().isEmpty())
            faults << QStringLiteral("no name: ") + describe(node);
        // Only nodes backed by a QWidget get the visibility and size checks, since other nodes
        // have no widget geometry to compare.
        if (auto* widget = qobject_cast<QWidget*>(node->object())) {
            if (!widget->isVisible()) faults << QStringLiteral("showing while hidden: ") + describe(node);
            else if (widget->width() <= 0 || widget->height() <= 0)
                faults << QStringLiteral("showing with no size: ") + describe(node);
        }
    }
    return faults;
}

QStringList symbolIdentifierTexts(QAccessibleInterface* root) {
    // Matches lowercase dotted identifiers such as "edit.copy" but not "Copy" or "a.B". Names the
    // IconProvider knows are also caught, so raw symbol names shown to users are reported.
    static const QRegularExpression dotted(QStringLiteral("^[a-z]+(\\.[a-z0-9]+)+$"));
    QStringList found;
    for (QAccessibleInterface* node : accessibleTree(root))
        for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description}) {
            const QString text = node->text(kind).trimmed();
            if (!text.isEmpty() && (dotted.match(text).hasMatch() || IconProvider::isKnown(text)))
                found << QStringLiteral("\"%1\": ").arg(text) + describe(node);
        }
    return found;
}

namespace {

// The widgets of the window's Tab ring, in order.
QList<QWidget*> tabStops(QWidget* window) {
    QList<QWidget*> stops;
    int guard = 0;
    // The guard bounds the walk if the focus chain never returns to the window.
    for (QWidget* w = window->nextInFocusChain(); w && w != window && guard < kMaximumNodes;
         w = w->nextInFocusChain(), ++guard) {
        // Skips widgets in other windows, widgets that pass focus to a proxy, and widgets Tab
        // cannot reach.
        if (w->window() != window || w->focusProxy() || !(w->focusPolicy() & Qt::TabFocus)) continue;
        if (w->isVisibleTo(window) && w->isEnabled()) stops << w;
    }
    return stops;
}

}  // namespace

QWidget* firstTabStop(QWidget* window) {
    const QList<QWidget*> stops = tabStops(window);
    return stops.isEmpty() ? nullptr : stops.first();
}

QStringList unnamedTabStops(QWidget* window) {
    QStringList unnamed;
    for (QWidget* w : tabStops(window)) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(w);
        // A widget with no accessible node counts as unnamed too.
        if (node && !node->text(QAccessible::Name).trimmed().isEmpty()) continue;
        unnamed << QStringLiteral("%1 %2").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
    }
    return unnamed;
}

QAccessibleInterface* applicationWindow(const QWidget* window) {
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
    if (!app) return nullptr;
    for (int i = 0; i < app->childCount(); ++i)
        if (QAccessibleInterface* child = app->child(i); child && child->object() == window) return child;
    return nullptr;
}

QStringList openMenuFaults(const QMenu* menu, const QString& name) {
    QAccessibleInterface* listed = applicationWindow(menu);
    if (!listed) return {QStringLiteral("not among the application's children")};
    QStringList faults;
    if (listed->role() != QAccessible::PopupMenu) faults << QStringLiteral("role %1").arg(int(listed->role()));
    if (listed->text(QAccessible::Name) != name)
        faults << QStringLiteral("named \"%1\"").arg(listed->text(QAccessible::Name));
    const QList<QAction*> actions = menu->actions();
    // Item and action counts must match; the loop below compares only the shorter length, so extra
    // items are reported here.
    if (listed->childCount() != actions.size()) faults << QStringLiteral("%1 items").arg(listed->childCount());
    QAccessibleInterface* focused = nullptr;
    for (int i = 0; i < std::min(int(actions.size()), listed->childCount()); ++i) {
        QAccessibleInterface* item = listed->child(i);
        const QString text = actions[i]->text();
        if (!item || item->object() != actions[i]) {
            faults << QStringLiteral("item %1 is not its action").arg(i);
            continue;
        }
        // Separators have no text to compare, so only their identity is checked.
        if (!actions[i]->isSeparator() && item->text(QAccessible::Name) != text)
            faults << QStringLiteral("item %1 named \"%2\"").arg(i).arg(item->text(QAccessible::Name));
        if (item->state().focused) {
            if (focused) faults << QStringLiteral("two focused items");
            focused = item;
        }
    }
    // The menu's active action must be exactly the one focused item.
    if (!menu->activeAction()) faults << QStringLiteral("no active item");
    else if (!focused || focused->object() != menu->activeAction())
        faults << QStringLiteral("the active item is not the focused one");
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
    // Also requires the application's focus to point at that item, so assistive tools follow the
    // menu.
    if (!focused || app->focusChild() != focused) faults << QStringLiteral("the application's focus is elsewhere");
    return faults;
}

QAccessibleInterface* findAccessible(QAccessibleInterface* root, const QString& name, QAccessible::Role role) {
    // Returns the first match in pre-order, so an earlier node with the same name and role wins.
    for (QAccessibleInterface* node : accessibleTree(root))
        if (node->role() == role && node->text(QAccessible::Name) == name) return node;
    return nullptr;
}

}  // namespace dorvane::test
