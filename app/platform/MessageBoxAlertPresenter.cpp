/*
 * Signals a failure with a system beep and a modal warning box.
 */
#include "MessageBoxAlertPresenter.h"

#include <QApplication>
#include <QMessageBox>

namespace dorvane {

void MessageBoxAlertPresenter::presentFailure(const QString& title, const QString& message) {
    QApplication::beep();
    // With no parent given, the box attaches to the active window, which may be null.
    QMessageBox::warning(parent_ ? parent_ : QApplication::activeWindow(), title, message);
}

}  // namespace dorvane
