#pragma once
// The scan tab: a scrolling column of cards — the run card, the progress
// card, the source warnings, the note on default exclusions and, after a
// completed scan, the embedded results — plus the two popovers of the start
// flow (overlap and scope) hanging on the start button.
//
// The view reads the one AppViewModel and calls its operations; it reads and
// writes a few settings keys directly. Model signals mark parts of the view
// dirty and one zero-delay timer renders them together, so a burst of
// changes renders once. Cards are shown and hidden, never rebuilt: a progress
// tick changes only the progress card's texts and bar. Main thread only.
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "Date.h"
#include "StartFlowController.h"

class QLabel;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace dorvane {

class AppViewModel;
class GlassButton;
class GlassCard;
class Popover;
class ProgressCard;
class ScanRunCard;
class ScanScopePopover;
class SettingsStore;
class SourceOverlapPopover;

// What the tab needs besides the model. Empty members take the program's
// own: the standard settings store, the shell's window for "app-settings",
// the registered results view (embedded layout) and the real clock.
struct ScanTabServices {
    SettingsStore* settings = nullptr;  // none: the standard store
    // "Open settings" of the scope note: opens the settings window.
    std::function<void()> openSettings;
    // The results view embedded below the cards once a scan has completed.
    std::function<QWidget*(AppViewModel& model, QWidget* parent)> makeResultsView;
    std::function<Date()> clock;
    // Resolves the included paths for the overlap check (on a worker).
    StartFlowController::PathResolver pathResolver;
};

class ScanTabView : public QWidget {
    Q_OBJECT

public:
    explicit ScanTabView(AppViewModel& model, QWidget* parent = nullptr);
    ScanTabView(AppViewModel& model, ScanTabServices services, QWidget* parent = nullptr);
    ~ScanTabView() override;

    // Renders what is pending at once (it otherwise waits for the event loop).
    void renderNow();

    StartFlowController& startFlow() { return *flow_; }
    ScanRunCard* runCard() const { return runCard_; }
    ProgressCard* progressCard() const { return progressCard_; }
    GlassCard* warningsCard() const { return warningsCard_; }
    GlassButton* reauthorizeButton() const { return reauthorize_; }
    QStringList warningTexts() const;
    GlassCard* scopeNoteCard() const { return scopeNoteCard_; }
    GlassButton* openSettingsButton() const { return openSettings_; }
    // The embedded results view, once made.
    QWidget* resultsView() const { return resultsView_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* column() const { return column_; }
    Popover* overlapPopover() const { return overlapPopover_; }
    SourceOverlapPopover* overlapContent() const { return overlapContent_; }
    Popover* scopePopover() const { return scopePopover_; }
    ScanScopePopover* scopeContent() const { return scopeContent_; }

signals:
    // After every render (tests record what the tab showed).
    void rendered();

private:
    enum Part : unsigned { progress = 1, run = 2, options = 4, cards = 8, scope = 16, all = 31 };

    void build();
    void buildPopovers();
    void connectModel();
    void connectStartFlow();
    void markDirty(unsigned parts);
    void render();
    void renderProgress();
    void renderRun();
    void renderOptions();
    void renderCards();
    void renderScope();
    void setWarnings(const QStringList& warnings);
    void reauthorizeFirst();
    void showOverlapPopover();
    void showScopePopover();
    void closePopovers();

    AppViewModel& model_;
    ScanTabServices services_;
    SettingsStore& settings_;
    std::unique_ptr<StartFlowHost> host_;
    StartFlowController* flow_ = nullptr;

    QTimer* renderTimer_ = nullptr;
    unsigned dirty_ = all;
    qsizetype lastIncludedCount_ = -1;  // -1: not rendered yet

    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    QVBoxLayout* columnLayout_ = nullptr;
    ScanRunCard* runCard_ = nullptr;
    ProgressCard* progressCard_ = nullptr;
    GlassCard* warningsCard_ = nullptr;
    QWidget* warningLines_ = nullptr;
    QStringList warnings_;
    GlassButton* reauthorize_ = nullptr;
    GlassCard* scopeNoteCard_ = nullptr;
    GlassButton* openSettings_ = nullptr;
    QWidget* resultsView_ = nullptr;
    Popover* overlapPopover_ = nullptr;
    SourceOverlapPopover* overlapContent_ = nullptr;
    Popover* scopePopover_ = nullptr;
    ScanScopePopover* scopeContent_ = nullptr;
};

}  // namespace dorvane
