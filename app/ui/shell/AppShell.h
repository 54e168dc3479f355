#pragma once
// The application's frame: the main window and the five secondary windows
// ("app-settings", "app-about", "app-faq", "app-changelog", "app-logs"),
// the same menus in every window, the theme bound to the appearance and
// accent settings, and the one Space-key handler.
//
// There is no global menu bar on Linux: every window carries the application
// menu ("dorvane files": About, Settings…, Quit), View, Navigate and Help.
// Closing the main window closes the others and quits. Escape and Ctrl+W
// close a secondary window, and Return presses the focused button anywhere
// (kit::ReturnKeyFilter).
//
// Main thread only. The model, the settings store and the theme must outlive
// the shell.
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

#include "SettingsStoreProblem.h"

class QMainWindow;

namespace dorvane {

class AppViewModel;
class SettingsStore;
class ThemeController;

class AppShell : public QObject {
    Q_OBJECT

public:
    AppShell(AppViewModel& model, SettingsStore& settings, ThemeController& theme, QObject* parent = nullptr);
    ~AppShell() override;

    // The living shell, or null.
    static AppShell* instance();

    // The main window, built on first use with the root view as content.
    QMainWindow* mainWindow();
    // Shows the main window (also when minimised) and brings forward what
    // holds the keyboard: the main window, or the modal dialog that blocks
    // it or another of the program's windows. What a later start asks for.
    void showMainWindow();

    // The one way to open a secondary window: closes every open window with
    // this identifier (or its title) and opens a fresh one on the current
    // desktop. A window with a modal dialog open is raised instead (closing
    // it would pull the dialog from under its caller). Returns the window
    // now showing; null for an unknown identifier.
    QMainWindow* openWindowInActiveSpace(const QString& id);
    // The open windows with this identifier.
    QList<QMainWindow*> openWindows(const QString& id) const;
    // Every open window of the shell, the main window first.
    QList<QMainWindow*> allWindows() const;

    // Closes every window and quits the event loop.
    void quit();

    // The alert of the model's settings store problem, while it is open.
    QMessageBox* settingsStoreAlert() const { return settingsStoreAlert_; }

    AppViewModel& model() const { return model_; }
    SettingsStore& settings() const { return settings_; }

    // The identifier a shell window carries.
    static QString windowId(const QWidget* window);
    // Whether a window has a modal dialog of its own open.
    static bool hasOpenModalChild(const QWidget* window);

signals:
    void windowOpened(const QString& id, QMainWindow* window);

private:
    QMainWindow* createWindow(const QString& id);
    QWidget* createContent(const QString& id, QWidget* parent);
    void installMenus(QMainWindow* window);
    // Escape and Ctrl+W close a secondary window.
    void installCloseKeys(QMainWindow* window);
    void applyTheme();
    void mainWindowClosing();
    // Shows the model's settings store problem once while it lasts, over the
    // main window once it is shown (window-modal, opened with open()); one
    // that is withdrawn and comes back is shown again.
    void presentSettingsStoreProblem();

    AppViewModel& model_;
    SettingsStore& settings_;
    ThemeController& theme_;
    QPointer<QMainWindow> main_;
    QList<QPointer<QMainWindow>> windows_;
    bool quitting_ = false;
    std::optional<SettingsStoreProblem> shownProblem_;  // the last one presented
    QPointer<QMessageBox> settingsStoreAlert_;
};

// For views: the shell's openWindowInActiveSpace; nothing without a shell.
void openWindowInActiveSpace(const QString& id);
// The Quit command's path: the living shell's quit(), or the event loop's
// end when there is no shell yet. Also what SIGTERM, SIGINT and SIGHUP do.
void quitApplication();

}  // namespace dorvane
