/*
 * Creates, tracks and closes the program's top-level windows, gives each one the same menu bar,
 * applies the stored theme and shows settings-store problems as an alert on the main window. One
 * AppShell registers itself in gShell so the free functions openWindowInActiveSpace and
 * quitApplication can reach it without a reference. createWindow wraps the content from
 * ViewFactories in a ShellWindow tagged with its id. The main window is built once and kept, while
 * every other window deletes itself on close and is replaced by a fresh one each time it is
 * opened. Closing the main window quits the program, and quitting_ keeps the close-all from
 * starting the quit a second time.
 */
#include "AppShell.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>

#include "AppIdentity.h"
#include "AppNotifications.h"
#include "AppSettings.h"
#include "AppUpdater.h"
#include "AppViewModel.h"
#include "ReturnKeyFilter.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "SpaceKeyFilter.h"
#include "ThemeController.h"
#include "UrlOpener.h"
#include "ViewFactories.h"
#include "WindowIds.h"

namespace dorvane {

namespace {

// Set by the constructor and cleared by the destructor. It is null before any shell exists and
// after it is gone, which the free functions below check for.
AppShell* gShell = nullptr;
// The dynamic property that carries a window's id. It is read back by windowId and by openWindows.
constexpr char kWindowIdProperty[] = "dorvaneWindowId";

// A shell window: reports the main window's closing to the shell.
class ShellWindow : public QMainWindow {
public:
    ShellWindow(const QString& id, std::function<void()> onMainClose)
        : id_(id), onMainClose_(std::move(onMainClose)) {
        setObjectName(id);
        setProperty(kWindowIdProperty, id);
    }

protected:
    // The base handler runs first, so the callback fires only when the close was actually
    // accepted, and only for the main window.
    void closeEvent(QCloseEvent* event) override {
        QMainWindow::closeEvent(event);
        if (event->isAccepted() && id_ == QLatin1String(windows::kMain) && onMainClose_) onMainClose_();
    }
    void showEvent(QShowEvent* event) override {
        QMainWindow::showEvent(event);
        // Update checking is configured on the first show of the main window only, and never again
        // for that window object.
        if (id_ == QLatin1String(windows::kMain) && !configuredUpdates_) {
            configuredUpdates_ = true;
            AppUpdater::shared().configureIfNeeded();
        }
    }

private:
    QString id_;
    std::function<void()> onMainClose_;
    bool configuredUpdates_ = false;
};

// The window the keyboard belongs to when `window` is brought forward: the
// open modal dialog (window- or application-modal) that blocks it or
// another of the program's windows, else `window`.
QWidget* windowHoldingInput(QWidget* window) {
    // activeModalWidget is application-wide, so a modal dialog of any window is returned, not only
    // one that belongs to `window`.
    QWidget* modal = QApplication::activeModalWidget();
    return modal ? modal : window;
}

}  // namespace

AppShell::AppShell(AppViewModel& model, SettingsStore& settings, ThemeController& theme, QObject* parent)
    : QObject(parent), model_(model), settings_(settings), theme_(theme) {
    // Only one shell may exist at a time; a second one would take over gShell.
    Q_ASSERT(!gShell);
    gShell = this;
    // Applied before the connection below, so windows built later already start with the stored
    // appearance and accent.
    applyTheme();
    // The store delivers changes queued on the main thread.
    connect(&settings_, &SettingsStore::changed, this, [this](const QString& key) {
        // Any other key leaves the theme alone.
        if (key == QLatin1String(SettingsKey::appearanceMode) || key == QLatin1String(SettingsKey::accentColor))
            applyTheme();
    });
    SpaceKeyFilter::install();
    kit::ReturnKeyFilter::install();
    // A problem reported while the main window is hidden is not lost: showMainWindow presents it
    // when the window appears.
    connect(&model_, &AppViewModel::settingsStoreProblemChanged, this, &AppShell::presentSettingsStoreProblem);
}

AppShell::~AppShell() {
    // Set before the windows are deleted, so mainWindowClosing and presentSettingsStoreProblem do
    // nothing while the windows go away.
    quitting_ = true;
    // An entry whose window was already deleted yields null here, and deleting null does nothing.
    for (const auto& window : windows_) delete window.data();
    // Cleared only if this shell is the registered one.
    if (gShell == this) gShell = nullptr;
}

AppShell* AppShell::instance() { return gShell; }

void openWindowInActiveSpace(const QString& id) {
    if (AppShell* shell = AppShell::instance()) shell->openWindowInActiveSpace(id);
}

// Without a shell the event loop is simply told to quit.
void quitApplication() {
    if (AppShell* shell = AppShell::instance())
        shell->quit();
    else
        QCoreApplication::quit();
}

void AppShell::applyTheme() {
    theme_.applyStoredTexts(AppSettings::stringSetting(settings_, SettingsKey::appearanceMode),
                            AppSettings::stringSetting(settings_, SettingsKey::accentColor));
}

QString AppShell::windowId(const QWidget* window) { return window->property(kWindowIdProperty).toString(); }

// Counts any visible, modal child that is a top-level window, whether window-modal or
// application-modal.
bool AppShell::hasOpenModalChild(const QWidget* window) {
    const auto children = window->findChildren<QWidget*>();
    return std::any_of(children.begin(), children.end(), [](const QWidget* child) {
        return child->isWindow() && child->isVisible() && child->windowModality() != Qt::NonModal;
    });
}

QMainWindow* AppShell::mainWindow() {
    // Built lazily on first request. main_ stays set because the main window is not deleted on
    // close (see createWindow).
    if (!main_) main_ = createWindow(QLatin1String(windows::kMain));
    return main_;
}

void AppShell::showMainWindow() {
    QMainWindow* window = mainWindow();
    // Clears only the minimized bit and keeps any maximized or full-screen state.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    QWidget* input = windowHoldingInput(window);
    if (input != window) {
        // A modal dialog blocks the window: the keyboard goes to it.
        QWidget* blocked = input->parentWidget() ? input->parentWidget()->window() : nullptr;
        if (blocked && blocked != window) {
            blocked->setWindowState(blocked->windowState() & ~Qt::WindowMinimized);
            blocked->raise();
        }
        input->raise();
    }
    input->activateWindow();
    // Shows a problem that came in while the main window was hidden or not yet created.
    presentSettingsStoreProblem();
}

void AppShell::presentSettingsStoreProblem() {
    const std::optional<SettingsStoreProblem>& problem = model_.settingsStoreProblem();
    // A problem withdrawn (a write succeeded) is shown again when it comes back.
    if (!problem) shownProblem_.reset();
    // The same problem is shown only once. It needs a visible main window to attach to and is
    // skipped during quit.
    if (!problem || problem == shownProblem_ || !main_ || !main_->isVisible() || quitting_) return;
    shownProblem_ = problem;
    // Only one store alert is open at a time; the older one is closed, and it deletes itself
    // because of WA_DeleteOnClose.
    if (settingsStoreAlert_) settingsStoreAlert_->close();  // a newer problem replaces it
    auto* box = new QMessageBox(QMessageBox::Warning, QLatin1String(identity::kDisplayName),
                                settingsStoreProblemTitle(*problem), QMessageBox::Ok, main_);
    box->setObjectName(QStringLiteral("settingsStoreAlert"));
    box->setInformativeText(settingsStoreProblemMessage(*problem));
    box->setAccessibleName(settingsStoreProblemTitle(*problem));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    settingsStoreAlert_ = box;
    // open() shows the alert window-modally and returns at once instead of running a nested event
    // loop.
    box->open();
}

QList<QMainWindow*> AppShell::openWindows(const QString& id) const {
    QList<QMainWindow*> result;
    // A window matches either by its id property or by carrying the title that the id maps to.
    const std::optional<QString> title = windows::titleForWindow(id);
    for (const auto& window : windows_) {
        if (!window) continue;
        if (windowId(window) == id || (title && window->windowTitle() == *title)) result.append(window);
    }
    return result;
}

QList<QMainWindow*> AppShell::allWindows() const {
    QList<QMainWindow*> result;
    if (main_) result.append(main_);
    for (const auto& window : windows_)
        if (window && window != main_) result.append(window);
    return result;
}

QMainWindow* AppShell::openWindowInActiveSpace(const QString& id) {
    // Ids that have no title are not windows this shell opens, and nullptr is returned for them.
    if (!windows::titleForWindow(id)) return nullptr;
    // Entries for windows deleted on close have become null; they are dropped before matching.
    windows_.removeAll(nullptr);  // windows deleted on close
    const QList<QMainWindow*> existing = openWindows(id);
    for (QMainWindow* window : existing) {
        // A window with an open modal dialog is brought forward as it is rather than replaced, so
        // the dialog and whatever the user was confirming are kept.
        if (hasOpenModalChild(window)) {
            window->show();
            window->raise();
            window->activateWindow();
            return window;
        }
    }
    for (QMainWindow* window : existing) {
        window->close();
        // Closed first so the close handlers run, then deleted outright, because close alone does
        // not delete a window without WA_DeleteOnClose.
        delete window;  // a fresh window starts with fresh view state
    }
    QMainWindow* window = createWindow(id);
    window->show();
    window->raise();
    window->activateWindow();
    // Sent only for newly built windows, not for the early return above.
    emit windowOpened(id, window);
    return window;
}

// An id with no match gets no central widget.
QWidget* AppShell::createContent(const QString& id, QWidget* parent) {
    ViewFactories& f = viewFactories();
    if (id == QLatin1String(windows::kMain)) return f.root(model_, settings_, parent);
    if (id == QLatin1String(windows::kSettings)) return f.settings(parent);
    if (id == QLatin1String(windows::kAbout)) return f.about(parent);
    if (id == QLatin1String(windows::kFaq)) return f.faq(false, parent);
    if (id == QLatin1String(windows::kChangelog)) return f.changelog(false, parent);
    if (id == QLatin1String(windows::kLogs)) return f.logs(model_, parent);
    return nullptr;
}

QMainWindow* AppShell::createWindow(const QString& id) {
    auto* window = new ShellWindow(id, [this] { mainWindowClosing(); });
    // Every window except the main one is deleted when closed, which leaves a null entry in
    // windows_.
    window->setAttribute(Qt::WA_DeleteOnClose, id != QLatin1String(windows::kMain));
    window->setWindowTitle(windows::titleForWindow(id).value_or(QLatin1String(identity::kDisplayName)));
    installMenus(window);
    // Escape and Ctrl+W close secondary windows only; the main window closes, and so quits, only
    // by its own close.
    if (id != QLatin1String(windows::kMain)) installCloseKeys(window);
    window->setCentralWidget(createContent(id, window));
    const QSize size = windows::defaultSizeForWindow(id);
    // Content-sized windows are fixed at their size hint, grown to at least the default size.
    // Other windows with a valid default are resized to it, and the main window gets the roomy
    // first size below.
    if (windows::windowFollowsContentSize(id)) {
        window->setFixedSize(window->sizeHint().expandedTo(size));
    } else if (size.isValid()) {
        window->resize(size);
    } else if (id == QLatin1String(windows::kMain)) {
        // The main window's first size: roomy, within the screen.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize available = screen ? screen->availableSize() : QSize(1280, 800);
        // Example: an available area of 1920x1080 scales to 1728x972, so 1100x720 stays as it is;
        // on 1024x768 the bound is 922x691, and 922x691 is used unless the minimum size hint is
        // larger.
        window->resize(QSize(1100, 720).boundedTo(available * 0.9).expandedTo(window->minimumSizeHint()));
    }
    windows_.append(window);
    return window;
}

void AppShell::mainWindowClosing() {
    // A close that happens during quit must not start a second quit.
    if (quitting_) return;
    quit();
}

void AppShell::quit() {
    quitting_ = true;
    // allWindows takes a snapshot with the main window first, so closing windows during the loop
    // does not disturb the loop.
    for (QMainWindow* window : allWindows()) window->close();
    QCoreApplication::quit();
}

void AppShell::installCloseKeys(QMainWindow* window) {
    // Window shortcuts: an open popup or a modal dialog of the window is the
    // active window then, and takes the key itself.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        // Each shortcut is owned by its window and goes away with it.
        auto* shortcut = new QShortcut(key, window);
        // With a window context, a popup or modal dialog of the window is the active window, so it
        // receives Escape first.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }
}

void AppShell::installMenus(QMainWindow* window) {
    QMenuBar* bar = window->menuBar();
    // Each action is connected with the window as context, so the connection ends when that window
    // is deleted.
    auto add = [window](QMenu* menu, const QString& text, const QString& name, const QKeySequence& shortcut,
                        std::function<void()> action) {
        QAction* item = menu->addAction(text);
        item->setObjectName(name);
        if (!shortcut.isEmpty()) item->setShortcut(shortcut);
        QObject::connect(item, &QAction::triggered, window, [action = std::move(action)] { action(); });
        return item;
    };
    const QString appName = QLatin1String(identity::kDisplayName);

    QMenu* app = bar->addMenu(appName);
    app->setObjectName(QStringLiteral("menu.application"));
    add(app, QStringLiteral("About %1").arg(appName), QStringLiteral("action.about"), {},
        [this] { openWindowInActiveSpace(QLatin1String(windows::kAbout)); });
    add(app, QStringLiteral("Settings\u2026"), QStringLiteral("action.settings"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
        [this] { openWindowInActiveSpace(QLatin1String(windows::kSettings)); });
    app->addSeparator();
    add(app, QStringLiteral("Quit"), QStringLiteral("action.quit"), QKeySequence(Qt::CTRL | Qt::Key_Q),
        [this] { quit(); });

    QMenu* view = bar->addMenu(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("menu.view"));
    // Shows Space beside the item but registers no shortcut: the one Space
    // handler is the application's key filter, which leaves Space to check
    // boxes, buttons and text fields.
    add(view, QStringLiteral("Quick Look\tSpace"), QStringLiteral("action.quickLook"), {},
        [] { AppNotifications::instance().postQuickLookRequested(); });

    QMenu* navigate = bar->addMenu(QStringLiteral("Navigate"));
    navigate->setObjectName(QStringLiteral("menu.navigate"));
    // A doubled ampersand shows one literal "&" instead of marking a mnemonic.
    add(navigate, QStringLiteral("Scan && choose"), QStringLiteral("action.showScan"), QKeySequence(Qt::CTRL | Qt::Key_1),
        [] { AppNotifications::instance().postShowScanRequested(); });
    add(navigate, QStringLiteral("Final review"), QStringLiteral("action.showReview"), QKeySequence(Qt::CTRL | Qt::Key_2),
        [] { AppNotifications::instance().postShowReviewRequested(); });
    add(navigate, QStringLiteral("Logs"), QStringLiteral("action.logs"), QKeySequence(Qt::CTRL | Qt::Key_3),
        [this] { openWindowInActiveSpace(QLatin1String(windows::kLogs)); });

    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("menu.help"));
    add(help, QStringLiteral("Check for Updates\u2026"), QStringLiteral("action.checkForUpdates"), {},
        [] { AppUpdater::shared().checkForUpdates(); });
    help->addSeparator();
    add(help, QStringLiteral("FAQ"), QStringLiteral("action.faq"), {},
        [this] { openWindowInActiveSpace(QLatin1String(windows::kFaq)); });
    add(help, QStringLiteral("Changelog"), QStringLiteral("action.changelog"), {},
        [this] { openWindowInActiveSpace(QLatin1String(windows::kChangelog)); });
    help->addSeparator();
    add(help, QStringLiteral("Terms && Conditions"), QStringLiteral("action.terms"), {},
        [] { UrlOpener::current().open(AppSettings::termsURL()); });
    add(help, QStringLiteral("Privacy Policy"), QStringLiteral("action.privacy"), {},
        [] { UrlOpener::current().open(AppSettings::privacyPolicyURL()); });
}

}  // namespace dorvane
