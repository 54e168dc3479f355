// dorvane-files: the desktop program. One runs per user: a later start
// asks the running one to bring its window forward and exits before it
// reads or writes anything (with an error when that one does not answer);
// while the running one is quitting, a later start waits for its end and
// then starts (or exits with an error when it does not end within the
// guard's quit time). Prepares the stored state from the launch arguments
// before the model exists, builds the one model over the standard settings
// store, registers the windows' views and opens the main window. Quitting (the
// Quit command, closing the main window, or SIGTERM, SIGINT and SIGHUP)
// destroys the windows first, then the model (which stops a running scan,
// waits for a Trash job and stores its record); the settings are written at
// exit. A program ended by exit() elsewhere (a lost X11 display) still ends
// a running Trash move as the quit path does.
#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "AppComposition.h"
#include "AppIdentity.h"
#include "AppVersion.h"
#include "AppShell.h"
#include "ContentView.h"
#include "DesktopFileRevealer.h"
#include "ExportActivity.h"
#include "IconProvider.h"
#include "LaunchArguments.h"
#include "LogsViewsRegistration.h"
#include "PopoverAccessible.h"
#include "ProcessLimits.h"
#include "MainAppView.h"
#include "ScanTabView.h"
#include "ResultsTabView.h"
#include "ReviewRulesTabView.h"
#include "SettingsStore.h"
#include "SettingsViewRegistration.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"
#include "ThemeController.h"
#include "ViewFactories.h"

namespace {

// Each component that builds one of the windows' views puts it in place here.
void registerViews(dorvane::FileRevealer& revealer) {
    using namespace dorvane;
    ViewFactories& views = viewFactories();
    views.root = [](AppViewModel& model, SettingsStore& settings, QWidget* parent) {
        return new ContentView(model, settings, parent);
    };
    registerSettingsView(SettingsStore::standard(), revealer);
    registerLogsViews();
    views.mainApp = [](AppViewModel& model, QWidget* parent) {
        return new MainAppView(model, &openWindowInActiveSpace, parent);
    };
    MainAppView::setScanTabFactory([](AppViewModel& model, QWidget* parent) { return new ScanTabView(model, parent); });
    views.finalReview = [](AppViewModel& model, QWidget* parent) { return new ReviewRulesTabView(model, nullptr, parent); };
    views.results = [](AppViewModel& model, ResultsLayoutMode mode, QWidget* parent) {
        return new ResultsTabView(model, mode == ResultsLayoutMode::embedded ? ResultsTabView::LayoutMode::embedded
                                                                            : ResultsTabView::LayoutMode::full,
                                  parent);
    };
}

// The model while the event loop runs, for the exit handler.
dorvane::AppViewModel* runningModel = nullptr;

}  // namespace

int main(int argc, char** argv) {
    using namespace dorvane;
    raiseOpenFileLimit();  // byte confirmation reads many files side by side
    QApplication app(argc, argv);
    PopoverAccessible::install();  // before any assistive tool asks for the windows
    QApplication::setApplicationName(QLatin1String(identity::kProgramName));
    QApplication::setApplicationDisplayName(QLatin1String(identity::kDisplayName));
    QApplication::setApplicationVersion(QLatin1String(identity::kVersion));
    QGuiApplication::setDesktopFileName(QLatin1String(identity::kProgramName));

    SingleInstance instance;
    if (!instance.isFirst()) {
        switch (instance.handOver()) {
        case SingleInstance::Handover::raised:
            return 0;
        case SingleInstance::Handover::noAnswer:
        case SingleInstance::Handover::quitNotEnded:
            return 1;
        case SingleInstance::Handover::becameFirst:
            break;  // the running one has ended
        }
    }
    // Gone after the model and before the guard lets a waiting start in: the
    // settings changed during the quit (held back a moment to coalesce) are
    // on disk before that start reads them.
    struct FinalSettingsWrite {
        ~FinalSettingsWrite() { SettingsStore::standard().sync(); }
    } finalSettingsWrite;
    // Before the model exists, and gone only after it: a signal during the
    // quit cannot cut it short.
    TerminationSignals termination(&quitApplication);

    IconProvider::setUp();
    ExportActivity::instance().setRunsInBackground(true);  // exports write on a worker
    ThemeController theme;  // captures the desktop's accent before setting ours
    applyLaunchArguments(QApplication::arguments(), SettingsStore::standard());

    DesktopFileRevealer revealer;
    AppComposition composition(revealer);
    // Qt's X11 plugin ends the program with exit(1) when its display
    // connection breaks (a logout whose X server goes first), skipping the
    // quit path; exit handlers still run, on the main thread, before the
    // settings store's last write. A running move ends there as on a quit.
    // (Wayland's plugin ends with _exit(): nothing runs, and a lost display
    // costs what a SIGKILL costs.)
    runningModel = &composition.model();
    std::atexit([] {
        if (runningModel) runningModel->endTrashJobAtExit();
    });
    registerViews(revealer);
    AppShell shell(composition.model(), composition.settings(), theme);
    shell.showMainWindow();
    QObject::connect(&instance, &SingleInstance::raiseRequested, &shell, [&shell] { shell.showMainWindow(); });
    const int status = app.exec();
    runningModel = nullptr;  // the quit path has ended the model's work
    // The windows are gone; the model's teardown may still wait for a move
    // to the Trash or an undo. Later starts hear so and wait for the end.
    instance.answerQuitting(composition.model().isTrashJobRunning());
    return status;
}
