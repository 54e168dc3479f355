/*
 * Drives a real AppShell, built over a model test fixture and the shared theme. The tests cover
 * one window per identifier, modal children, palettes, menus, closing keys, quit paths and the
 * settings store alert. Members are built in declaration order: the recording URL opener first, so
 * it outlives the shell, then the fixture, then the shell that uses both. Each test gets a fresh
 * fixture and shell. The theme is shared across tests, so the destructor restores it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <signal.h>

#include "AppNotifications.h"
#include "AppShell.h"
#include "ModelTestFixture.h"
#include "SettingsKeys.h"
#include "TerminationSignals.h"
#include "ThemeController.h"
#include "UiTestSupport.h"
#include "RecordingUrlOpener.h"
#include "WindowIds.h"
#include "Eventually.h"

namespace dorvane {
namespace {

class AppShellTest : public ::testing::Test {
protected:
    // Without this, a palette chosen through setSetting would carry over into the next test.
    ~AppShellTest() override {
        test::theme().applyStoredTexts(QStringLiteral("light"), QStringLiteral("system"));
    }
    void setSetting(const char* key, const QString& value) {
        fixture.settings.setString(QLatin1String(key), value);
        // The store delivers `changed` queued; the new palette reaches the
        // windows through posted events in the next turn.
        QApplication::processEvents();
        QApplication::processEvents();
    }

    test::RecordingUrlOpener opener;
    test::ModelTestFixture fixture;
    // Declared last, so it is destroyed before the fixture whose model and settings it references.
    AppShell shell{fixture.model(), fixture.settings, test::theme()};
};

TEST_F(AppShellTest, OpeningTwiceLeavesOneFreshWindow) {
    QMainWindow* first = shell.openWindowInActiveSpace(QLatin1String(windows::kFaq));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("FAQ"));
    QPointer<QMainWindow> firstPointer(first);
    QMainWindow* second = shell.openWindowInActiveSpace(QLatin1String(windows::kFaq));
    // No events run between the two calls, so opening the same identifier again must delete the
    // first window at once, not through a later deferred delete.
    EXPECT_TRUE(firstPointer.isNull());  // closed and gone
    EXPECT_EQ(shell.openWindows(QLatin1String(windows::kFaq)).size(), 1);
    EXPECT_EQ(shell.openWindows(QLatin1String(windows::kFaq)).first(), second);
    // An identifier with no window definition yields null rather than an empty window.
    EXPECT_EQ(shell.openWindowInActiveSpace(QStringLiteral("app-unknown")), nullptr);
}

TEST_F(AppShellTest, AWindowWithAnOpenMessageBoxIsRaisedNotReplaced) {
    QMainWindow* logs = shell.openWindowInActiveSpace(QLatin1String(windows::kLogs));
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Logs"), QStringLiteral("text"),
                                QMessageBox::Ok, logs);
    box->setWindowModality(Qt::WindowModal);
    box->open();
    // Precondition: the shell must see the window-modal box as a modal child; that is what keeps
    // the logs window from being replaced.
    ASSERT_TRUE(AppShell::hasOpenModalChild(logs));
    EXPECT_EQ(shell.openWindowInActiveSpace(QLatin1String(windows::kLogs)), logs);
    EXPECT_TRUE(box->isVisible());
    box->close();
}

TEST_F(AppShellTest, TheAccentTintsEveryWindowAndABogusOneIsTheSystemAccent) {
    QMainWindow* main = shell.mainWindow();
    QMainWindow* settings = shell.openWindowInActiveSpace(QLatin1String(windows::kSettings));
    // "purple" is a stored text that the shell maps to AccentColorOption::purple in every open
    // window.
    setSetting(SettingsKey::accentColor, QStringLiteral("purple"));
    for (QWidget* window : {static_cast<QWidget*>(main), static_cast<QWidget*>(settings)})
        EXPECT_EQ(window->palette().color(QPalette::Highlight), color(AccentColorOption::purple));
    // An unknown value falls back to the system accent instead of keeping the previous purple.
    setSetting(SettingsKey::accentColor, QStringLiteral("bogus"));
    for (QWidget* window : {static_cast<QWidget*>(main), static_cast<QWidget*>(settings)})
        EXPECT_EQ(window->palette().color(QPalette::Highlight), test::theme().systemAccentColor());
}

TEST_F(AppShellTest, DarkReachesALaterWindow) {
    setSetting(SettingsKey::appearanceMode, QStringLiteral("dark"));
    // About opens after dark was set, so it must take the current palette when created, not only
    // on a later change.
    QMainWindow* about = shell.openWindowInActiveSpace(QLatin1String(windows::kAbout));
    // The lightness bounds tell dark from light without fixing exact colours.
    EXPECT_LT(about->palette().color(QPalette::Window).lightness(), 100);
    setSetting(SettingsKey::appearanceMode, QStringLiteral("light"));
    EXPECT_GT(about->palette().color(QPalette::Window).lightness(), 180);
}

TEST_F(AppShellTest, EveryWindowCarriesTheSameMenus) {
    QMainWindow* main = shell.mainWindow();
    QMainWindow* faq = shell.openWindowInActiveSpace(QLatin1String(windows::kFaq));
    for (QMainWindow* window : {main, faq}) {
        QStringList menus;
        for (QAction* action : window->menuBar()->actions()) menus << action->text();
        // The first menu carries the program's name exactly as shown.
        EXPECT_EQ(menus, QStringList({"dorvane files", "View", "Navigate", "Help"}));
        auto* settings = window->findChild<QAction*>(QStringLiteral("action.settings"));
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->text(), QStringLiteral("Settings\u2026"));
        EXPECT_EQ(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        auto* quickLook = window->findChild<QAction*>(QStringLiteral("action.quickLook"));
        ASSERT_TRUE(quickLook);
        EXPECT_TRUE(quickLook->shortcut().isEmpty());  // Space stays with the key filter
        EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("action.showScan"))->text(),
                  QStringLiteral("Scan && choose"));
        EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("action.quit"))->shortcut(),
                  QKeySequence(Qt::CTRL | Qt::Key_Q));
    }
}

TEST_F(AppShellTest, MenuCommandsPostOpenAndLink) {
    QMainWindow* main = shell.mainWindow();
    QSignalSpy scan(&AppNotifications::instance(), &AppNotifications::showScanRequested);
    QSignalSpy review(&AppNotifications::instance(), &AppNotifications::showReviewRequested);
    QSignalSpy quickLook(&AppNotifications::instance(), &AppNotifications::quickLookRequested);
    main->findChild<QAction*>(QStringLiteral("action.showScan"))->trigger();
    main->findChild<QAction*>(QStringLiteral("action.showReview"))->trigger();
    main->findChild<QAction*>(QStringLiteral("action.quickLook"))->trigger();
    // The counts are read with no event processing, so each action must emit its notification
    // synchronously within trigger().
    EXPECT_EQ(scan.count(), 1);
    EXPECT_EQ(review.count(), 1);
    EXPECT_EQ(quickLook.count(), 1);
    main->findChild<QAction*>(QStringLiteral("action.logs"))->trigger();
    // Unlike the three above, the logs action opens a window rather than posting a notification.
    EXPECT_EQ(shell.openWindows(QLatin1String(windows::kLogs)).size(), 1);
    main->findChild<QAction*>(QStringLiteral("action.terms"))->trigger();
    main->findChild<QAction*>(QStringLiteral("action.privacy"))->trigger();
    // Terms and privacy go through the current URL opener, which the recording opener has
    // replaced, so exactly two addresses are recorded, in order.
    ASSERT_EQ(opener.opened.size(), 2);
    EXPECT_TRUE(opener.opened[0].path().endsWith(QStringLiteral("/terms-files")));
    EXPECT_TRUE(opener.opened[1].path().endsWith(QStringLiteral("/privacy-policy-files")));
}

// Escape and Ctrl+W close each secondary window, as in the desktop's other
// programs; the main window (whose closing quits) keeps them.
TEST_F(AppShellTest, EscapeAndCtrlWCloseTheSecondaryWindows) {
    shell.showMainWindow();
    const QKeyCombination keys[] = {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::CTRL | Qt::Key_W)};
    for (const char* id : {windows::kSettings, windows::kLogs, windows::kAbout, windows::kChangelog, windows::kFaq}) {
        for (const QKeyCombination key : keys) {
            SCOPED_TRACE(::testing::Message() << id << " " << QKeySequence(key).toString().toStdString());
            QPointer<QMainWindow> window = shell.openWindowInActiveSpace(QLatin1String(id));
            ASSERT_TRUE(window);
            // Waiting for activation keeps the key from arriving before the window can handle it.
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            // The key goes to the focus widget when there is one, as a real press would, so the
            // window's shortcuts must still see it from there.
            QWidget* target = window->focusWidget() ? window->focusWidget() : window.data();
            QTest::keyClick(target, key.key(), key.keyboardModifiers());
            // A deleted window and a hidden one both count as closed.
            EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull() || !window->isVisible(); }));
        }
    }
    QMainWindow* main = shell.mainWindow();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    // Neither key closes the main window; closing it would quit.
    for (const QKeyCombination key : keys) QTest::keyClick(main, key.key(), key.keyboardModifiers());
    EXPECT_TRUE(main->isVisible());
}

TEST_F(AppShellTest, ClosingTheMainWindowClosesTheOthers) {
    shell.showMainWindow();
    QPointer<QMainWindow> faq = shell.openWindowInActiveSpace(QLatin1String(windows::kFaq));
    shell.mainWindow()->close();
    QApplication::processEvents();
    // Deferred deletes are flushed explicitly so that a window closed with delete-on-close is
    // already gone when checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(faq.isNull() || !faq->isVisible());
    EXPECT_FALSE(shell.mainWindow()->isVisible());
}

// SIGTERM (a logout) takes the Quit command's path: the windows close and
// the event loop is told to end, so the model is torn down after them.
TEST_F(AppShellTest, TerminationSignalsQuitThroughTheShell) {
    shell.showMainWindow();
    QPointer<QMainWindow> faq = shell.openWindowInActiveSpace(QLatin1String(windows::kFaq));
    // Calls quitApplication on a termination signal for as long as this object lives, which is to
    // the end of the test.
    TerminationSignals termination(&quitApplication);
    // The signal is handled asynchronously, so the effect is checked with an eventual expectation.
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_EVENTUALLY_WITH_TIMEOUT(!shell.mainWindow()->isVisible(), 5000);
    EXPECT_TRUE(faq.isNull() || !faq->isVisible());
}

// A settings store problem is shown over the main window, window-modal and
// opened without a nested loop, with the folder, the reason and what to
// do; the same problem again shows nothing, a different one replaces it.
TEST_F(AppShellTest, ASettingsStoreProblemIsShownOnceOverTheMainWindow) {
    const QString file = fixture.settings.filePath();
    // The failure arrives before there is a main window to show it over.
    emit fixture.settings.writeFailed(file, QStringLiteral("No space left on device"), SettingsFileFault::noSpace);
    QApplication::processEvents();
    EXPECT_FALSE(shell.settingsStoreAlert()) << "no window to show it over yet";
    // Showing the main window brings up the problem that was held.
    shell.showMainWindow();
    QPointer<QMessageBox> box = shell.settingsStoreAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->objectName(), QStringLiteral("settingsStoreAlert"));
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->parentWidget(), shell.mainWindow());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), QStringLiteral("Settings could not be saved"));
    EXPECT_TRUE(box->informativeText().contains(QFileInfo(file).absolutePath()));
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("No space left on device")));
    test::snapshot(box, QStringLiteral("settings-store-alert"));

    box->close();
    // Closing schedules the box's deletion; flushing the deferred delete makes the QPointer null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
    // Same reason and fault: the shell treats this as the problem already shown and opens nothing.
    emit fixture.settings.writeFailed(file, QStringLiteral("No space left on device"), SettingsFileFault::noSpace);
    QApplication::processEvents();
    EXPECT_FALSE(shell.settingsStoreAlert());
    // A different reason, with the fault left to its default, counts as a new problem and replaces
    // the old one.
    emit fixture.settings.writeFailed(file, QStringLiteral("Permission denied"));
    EXPECT_EVENTUALLY(shell.settingsStoreAlert());
    EXPECT_TRUE(shell.settingsStoreAlert()->informativeText().contains(QStringLiteral("Permission denied")));
    shell.settingsStoreAlert()->close();
}

// A later start brings the program forward: while a modal dialog blocks its
// window (window-modal or application-modal, opened with open()), the
// dialog is what comes forward and takes the keyboard, not the window it
// blocks.
TEST_F(AppShellTest, ARaiseActivatesTheModalDialogThatHoldsTheInput) {
    shell.showMainWindow();
    QMainWindow* main = shell.mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    for (const Qt::WindowModality modality : {Qt::WindowModal, Qt::ApplicationModal}) {
        SCOPED_TRACE(modality == Qt::WindowModal ? "window-modal" : "application-modal");
        QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Question, QStringLiteral("dorvane files"),
                                                    QStringLiteral("text"), QMessageBox::Ok | QMessageBox::Cancel, main);
        box->setWindowModality(modality);
        // Delete-on-close lets the QPointer confirm the box is gone before the next modality is
        // tried.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == box; }));
        // The user went to another window and minimised this one; then
        // starts the program again.
        QWidget elsewhere;
        // A local window, destroyed at the end of each pass, takes the activation away from the
        // box.
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &elsewhere; }));
        main->setWindowState(Qt::WindowMinimized);

        // This is the same call a later start makes: it must restore the minimised window and hand
        // activation to the blocking box.
        shell.showMainWindow();
        EXPECT_FALSE(main->isMinimized());
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == box; }))
            << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
        // The keyboard focus must be inside the box, not merely its window active.
        EXPECT_TRUE(box->isAncestorOf(QApplication::focusWidget()));
        box->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(box.isNull());
    }
}

// A write that succeeds withdraws the problem: the same failure after it is
// shown again (a volume filled, freed, filled again).
TEST_F(AppShellTest, ASettingsStoreFailureAfterASuccessIsShownAgain) {
    const QString file = fixture.settings.filePath();
    shell.showMainWindow();
    emit fixture.settings.writeFailed(file, QStringLiteral("No space left on device"), SettingsFileFault::noSpace);
    // The alert arrives through queued delivery, hence the wait of up to 5000 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.settingsStoreAlert() != nullptr; }, 5000));
    // The noSpace fault adds advice to free some space to the informative text.
    EXPECT_TRUE(shell.settingsStoreAlert()->informativeText().contains(QStringLiteral("Free some space")));
    shell.settingsStoreAlert()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(shell.settingsStoreAlert());

    // Resumed writes clear the model's problem, which is what lets the identical failure be shown
    // again.
    emit fixture.settings.writesResumed();
    QApplication::processEvents();
    EXPECT_FALSE(fixture.model().settingsStoreProblem());
    EXPECT_FALSE(shell.settingsStoreAlert());
    emit fixture.settings.writeFailed(file, QStringLiteral("No space left on device"), SettingsFileFault::noSpace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.settingsStoreAlert() != nullptr; }, 5000));
    // The same failure after a success brings back a full alert, not a suppressed one.
    EXPECT_EQ(shell.settingsStoreAlert()->text(), QStringLiteral("Settings could not be saved"));
    shell.settingsStoreAlert()->close();
}

}  // namespace
}  // namespace dorvane
