#pragma once
// The settings window's confirmations: four alerts with "Cancel" and one
// destructive button, and the sheet that re-opens onboarding. Each is
// window-modal over the settings window, opened with open(), and deletes
// itself when it closes; Return and Escape only cancel. Main thread only.
#include <QDialog>
#include <QString>

#include <functional>

class QMessageBox;

namespace dorvane {

struct AlertText {
    QString title;
    QString message;
    QString confirm;  // the destructive button
};

namespace SettingsAlerts {
AlertText resetEtaLearning();
AlertText cleanupAllAppData();
AlertText uninstallLauncher();
AlertText removeIntegration();
}  // namespace SettingsAlerts

// Opens the alert over `over`'s window; `onConfirm` runs only when the
// destructive button is pressed.
QMessageBox* openConfirmation(QWidget* over, const AlertText& text, const QString& objectName,
                              std::function<void()> onConfirm);

// "Show onboarding again?" with "Cancel" and "Show Onboarding".
class OnboardingSheet : public QDialog {
    Q_OBJECT

public:
    explicit OnboardingSheet(QWidget* parent);

signals:
    // "Show Onboarding" was pressed; the sheet has closed.
    void showOnboardingRequested();
};

}  // namespace dorvane
