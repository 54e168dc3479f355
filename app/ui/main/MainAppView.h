#pragma once
// The main window's content once onboarding is done: the sources sidebar and
// the detail (the step strip over the selected tab's view) side by side in a
// splitter, the toolbar, the path alert and the model's two questions, and
// the reactions to the window appearing, to tab, completion and scene-phase
// changes and to the navigation notifications.
//
// It owns no domain state: everything it shows comes from the model, and
// every action calls a model operation or opens another window. Its own view
// state is the sidebar's (selection, sizes), the step strip's pulse counter
// and the scene phase. Main thread only.
#include <functional>
#include <optional>

#include <QMainWindow>
#include <QPointer>

#include "AppViewModelTypes.h"
#include "FolderSizeLoader.h"
#include "MainWindowRules.h"
#include "StepStripView.h"

class QSplitter;
class QStackedWidget;
class QToolBar;

namespace dorvane {

class AppViewModel;
class PromptPresenter;
class SourcesSidebar;

class MainAppView : public QMainWindow {
    Q_OBJECT

public:
    // Builds a tab's view over the model.
    using ViewFactory = std::function<QWidget*(AppViewModel& model, QWidget* parent)>;
    // Opens a window of the registry by its identifier ("app-logs", ...).
    using WindowOpener = std::function<void(const QString& windowID)>;

    // The view of the scan tab (also shown for results); a placeholder until
    // the program entry sets it, once, at start-up. The final review comes
    // from the shell's viewFactories().finalReview.
    static void setScanTabFactory(ViewFactory factory);

    // `openWindow` is the shell's openWindowInActiveSpace in the program;
    // `measure` is how the sidebar measures a source (tests pass a fake).
    MainAppView(AppViewModel& model, WindowOpener openWindow, QWidget* parent = nullptr,
                FolderSizeLoader::Measure measure = &measureSourceSize);
    ~MainAppView() override;

    // Review when the finished scan found groups and the user is on the scan
    // (and no scan runs) or results tab; else none.
    std::optional<AppStep> nextSuggestedStep() const;
    // The view shown for the selected tab.
    QWidget* selectedTabView() const;

    SourcesSidebar* sidebar() const { return sidebar_; }
    StepStripView* stepStrip() const { return stepStrip_; }
    PromptPresenter* prompts() const { return prompts_; }
    FolderSizeLoader* sizeLoader() const { return sizeLoader_; }
    QToolBar* toolbar() const { return toolbar_; }
    int stepPulseToken() const { return stepPulseToken_; }
    ScenePhase scenePhase() const { return scenePhase_; }

public slots:
    // The navigation notifications (connected to AppNotifications).
    void showScanRequested();
    void showReviewRequested();
    void showLogsRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildToolbar();
    QWidget* buildDetail();
    void connectModel();
    void connectSidebar();

    void syncWakePrompt();
    void syncCloudPrompt();
    void selectTab(MainTab tab);
    void requestReviewFocus();
    void pulse();
    void updateTabView();
    void updateStepStrip();
    void updateToolbarIcons();
    void showSources();
    void reloadAllSizes();
    void requestSize(const Uuid& sourceID);
    // The detail came on screen.
    void detailAppeared();
    void completionChanged(bool completed);
    void watchWindow();
    void updateScenePhase();
    void stopSizeLoading();

    AppViewModel& model_;
    WindowOpener openWindow_;

    SourcesSidebar* sidebar_ = nullptr;
    QSplitter* splitter_ = nullptr;
    StepStripView* stepStrip_ = nullptr;
    QStackedWidget* tabs_ = nullptr;
    QWidget* scanTab_ = nullptr;
    QWidget* reviewTab_ = nullptr;
    QWidget* logsPlaceholder_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    PromptPresenter* prompts_ = nullptr;
    FolderSizeLoader* sizeLoader_ = nullptr;

    int stepPulseToken_ = 0;
    ScenePhase scenePhase_ = ScenePhase::active;
    QPointer<QWidget> watchedWindow_;
};

}  // namespace dorvane
