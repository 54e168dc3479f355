#pragma once
// Return and Enter press the focused button in every window, as Space does:
// one application event filter, installed once by the program (and by the
// windows' tests).
//
// It acts only on a key press sent to the focus widget when that widget is
// an enabled, visible button that is not checkable (a check box, switch or
// disclosure keeps Return for its window, as in a dialog). Such a press also
// wins over a window's Return shortcut. A push button that handles Return
// itself (a dialog's auto-default button, a default button) is left to do
// so, and a press the filter handles is taken, so neither a dialog's nor a
// popover's default button is pressed as well: one press, one click.
//
// A destructive button (a danger GlassButton, a message box's or button
// box's destructive one) is never pressed by Return: the press is taken at
// it, so neither the button, nor its dialog's default, nor a window shortcut
// acts on it. Space and a click still press it.
#include <QObject>

class QWidget;

namespace dorvane::kit {

class ReturnKeyFilter : public QObject {
    Q_OBJECT

public:
    explicit ReturnKeyFilter(QObject* parent = nullptr);
    // Installs the filter on the application (once); main thread only.
    static ReturnKeyFilter* install();

    // Whether Return with the focus on `focus` (may be null) presses it.
    static bool returnPresses(const QWidget* focus);
    // Whether `button` (may be null) is destructive, as above.
    static bool isDestructive(const QWidget* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace dorvane::kit
