/*
 * Turns a plain Space press anywhere in the application into one Quick Look request posted through
 * AppNotifications. The press is left alone when it belongs to a text input or control, a modal
 * dialog, a popup or the preview panel. install() creates the filter once, owned by the
 * application. focusUsesSpace decides which focused widgets keep the key.
 */
#include "SpaceKeyFilter.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include "AppNotifications.h"
#include "PreviewPanel.h"

namespace dorvane {

SpaceKeyFilter::SpaceKeyFilter(QObject* parent) : QObject(parent) {}

SpaceKeyFilter* SpaceKeyFilter::install() {
    static SpaceKeyFilter* filter = nullptr;
    if (!filter) {
        // Parented to qApp, so the application owns and deletes the filter; the static pointer
        // stops a second install.
        filter = new SpaceKeyFilter(qApp);
        qApp->installEventFilter(filter);
    }
    return filter;
}

bool SpaceKeyFilter::focusUsesSpace(const QWidget* focus) {
    if (!focus) return false;
    // A spin box's or combo box's own editor is a QLineEdit too.
    if (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus) ||
        qobject_cast<const QComboBox*>(focus) || qobject_cast<const QAbstractButton*>(focus))
        return true;
    // A read-only text view types nothing, so Space there goes to Quick Look.
    if (const auto* edit = qobject_cast<const QTextEdit*>(focus)) return !edit->isReadOnly();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(focus)) return !edit->isReadOnly();
    return false;
}

bool SpaceKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    // Releases and every other event type pass through untouched.
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Space) return false;
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target) return false;  // windows (QWindow) see the key before widgets
    if (key->isAutoRepeat()) return false;
    // A keypad flag alone is masked out and still counts as plain Space; Shift+Space or Ctrl+Space
    // is let through.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
    QWidget* focus = QApplication::focusWidget();
    // With no focus widget, the widget that received the key decides whether the press happened in
    // the panel.
    const QWidget* subject = focus ? focus : target;
    if (qobject_cast<const PreviewPanel*>(subject->window())) return false;
    if (focusUsesSpace(focus)) return false;
    AppNotifications::instance().postQuickLookRequested();
    return true;  // taken: it must not travel up the parents and post again
}

}  // namespace dorvane
