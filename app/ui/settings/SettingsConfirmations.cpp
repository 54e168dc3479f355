/*
 * Provides the texts of the settings window's destructive confirmations, a helper that shows any
 * of them as a window-modal warning box, and the sheet that asks whether to show onboarding again.
 * openConfirmation returns at once, and the confirm callback runs later from the button click.
 * Both dialogs delete themselves when closed.
 */
#include "SettingsConfirmations.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "GlassButton.h"
#include "TextStyles.h"

namespace dorvane {

using namespace kit;

namespace {
// Width of the spacer added under the alert's grid, which gives the message that much room.
constexpr int kAlertMinimumWidth = 400;
}  // namespace

namespace SettingsAlerts {

AlertText resetEtaLearning() {
    return {QStringLiteral("Reset ETA learning?"),
            QStringLiteral("This removes learned ETA history from previous scans. New estimates will use heuristics "
                           "until more scans complete."),
            QStringLiteral("Reset")};
}

AlertText cleanupAllAppData() {
    return {QStringLiteral("Cleanup all app data?"),
            QStringLiteral("This clears saved settings, scan source bookmarks, logs, learned ETA samples, and removes "
                           "all MCP files on this computer."),
            QStringLiteral("Cleanup")};
}

AlertText uninstallLauncher() {
    return {QStringLiteral("Uninstall MCP launcher?"),
            QStringLiteral("This removes the local launcher script used by MCP clients. You can reinstall it anytime "
                           "from this screen."),
            QStringLiteral("Uninstall")};
}

AlertText removeIntegration() {
    return {QStringLiteral("Remove MCP integration?"),
            QStringLiteral("This uninstalls the MCP launcher/companion files and removes dorvane-files from the "
                           "selected Codex config when writable."),
            QStringLiteral("Remove")};
}

}  // namespace SettingsAlerts

QMessageBox* openConfirmation(QWidget* over, const AlertText& text, const QString& objectName,
                              std::function<void()> onConfirm) {
    // Parented to the window rather than to the card, so the sheet attaches to the whole window.
    auto* box = new QMessageBox(over->window());
    box->setObjectName(objectName);
    // The box frees itself once closed, so callers must not keep the returned pointer past that
    // point.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(text.title);
    box->setText(text.title);
    box->setInformativeText(text.message);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* confirm = box->addButton(text.confirm, QMessageBox::DestructiveRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    confirm->setObjectName(QStringLiteral("confirmButton"));
    // Room for the message on a few lines rather than a narrow column.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(kAlertMinimumWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(),
                      0, 1, grid->columnCount());
    // Cancel is both default and escape, so neither Return nor Escape ever confirms.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The connection uses the box as context, so it goes away with the box. onConfirm runs only
    // for the confirm button, and a null callback is allowed.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [confirm, onConfirm = std::move(onConfirm)](QAbstractButton* b) {
        if (b == confirm && onConfirm) onConfirm();
    });
    // open() returns immediately, unlike exec(), so the result arrives only through the callback.
    box->open();
    return box;
}

// A window-modal sheet with Cancel and Show Onboarding. Accepting emits showOnboardingRequested,
// and either button closes and deletes it.
OnboardingSheet::OnboardingSheet(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("onboardingSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Show onboarding again?"));
    setMinimumWidth(420);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(makeLabel(QStringLiteral("Show onboarding again?"), TextStyle::headline));
    auto* message = makeLabel(QStringLiteral("This reopens the onboarding flow so you can review setup steps."),
                              TextStyle::callout, LabelTone::secondary);
    message->setWordWrap(true);
    column->addWidget(message);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new GlassButton(QStringLiteral("Cancel"), GlassButton::Style::control, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* show = new GlassButton(QStringLiteral("Show Onboarding"), GlassButton::Style::primary, this);
    show->setObjectName(QStringLiteral("showOnboardingButton"));
    // autoDefault is off so Return does not press whichever button has the focus.
    for (QPushButton* button : {static_cast<QPushButton*>(cancel), static_cast<QPushButton*>(show)}) {
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    column->addLayout(row);

    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(show, &QAbstractButton::clicked, this, [this] {
        // The sheet closes before listeners react. With WA_DeleteOnClose its deletion is deferred,
        // so the signal is still emitted from a live object.
        accept();
        emit showOnboardingRequested();
    });
}

}  // namespace dorvane
