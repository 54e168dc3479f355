#include "ReturnKeyFilter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include "GlassButton.h"

namespace dorvane::kit {

namespace {

bool isPlainReturn(const QKeyEvent* key) {
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

ReturnKeyFilter::ReturnKeyFilter(QObject* parent) : QObject(parent) {}

ReturnKeyFilter* ReturnKeyFilter::install() {
    static ReturnKeyFilter* filter = nullptr;
    if (!filter) {
        filter = new ReturnKeyFilter(qApp);
        qApp->installEventFilter(filter);
    }
    return filter;
}

bool ReturnKeyFilter::isDestructive(const QWidget* widget) {
    auto* button = qobject_cast<QAbstractButton*>(const_cast<QWidget*>(widget));
    if (!button) return false;
    if (const auto* glass = qobject_cast<const GlassButton*>(button))
        return glass->buttonStyle() == GlassButton::Style::danger;
    for (QWidget* up = button->parentWidget(); up; up = up->isWindow() ? nullptr : up->parentWidget()) {
        if (auto* box = qobject_cast<QMessageBox*>(up)) return box->buttonRole(button) == QMessageBox::DestructiveRole;
        if (auto* box = qobject_cast<QDialogButtonBox*>(up))
            return box->buttonRole(button) == QDialogButtonBox::DestructiveRole;
    }
    return false;
}

bool ReturnKeyFilter::returnPresses(const QWidget* focus) {
    const auto* button = qobject_cast<const QAbstractButton*>(focus);
    return button && button->isEnabled() && button->isVisible() && !button->isCheckable() && !isDestructive(button);
}

bool ReturnKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!isPlainReturn(key)) return false;
    // The application sees the press again at each parent it travels to:
    // only the delivery to the focus widget counts.
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || button != QApplication::focusWidget()) return false;
    if (isDestructive(button)) {
        // Taken here: not the button (an auto-default one clicks itself),
        // not its dialog's default, not a window shortcut.
        event->accept();
        return true;
    }
    if (!returnPresses(button)) return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // The key goes to the button, not to a window shortcut.
        event->accept();
        return true;
    }
    if (const auto* push = qobject_cast<const QPushButton*>(button); push && (push->autoDefault() || push->isDefault()))
        return false;  // QPushButton clicks itself
    if (!key->isAutoRepeat()) button->click();
    return true;
}

}  // namespace dorvane::kit
