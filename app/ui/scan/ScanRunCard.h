#pragma once
// The run card: the caption, the add-location hint, the control row (start,
// or pause/resume and cancel, or the disabled "Cancelling…"; then the options
// disclosure) and the options section. `render` shows a state; buttons act on
// the model, except the start button, whose tap goes to the start flow.
#include <QString>

#include <optional>

#include "GlassCard.h"

class QLabel;

namespace dorvane {

class AppViewModel;
class GlassButton;
class ScanOptionsPanel;
class SettingsStore;
class SymbolButton;

class ScanRunCard : public GlassCard {
    Q_OBJECT

public:
    ScanRunCard(AppViewModel& model, SettingsStore& settings, QWidget* parent = nullptr);

    struct State {
        bool isScanning = false;
        bool isStoppingScan = false;
        bool isScanPaused = false;
        bool hasCompletedScan = false;
        qsizetype includedSourceCount = 0;
        bool hintEnabled = false;  // the setting behind the add-location hint
        // A Trash job runs: the start button shows disabled, with this reason.
        std::optional<QString> startBlockedReason;
    };
    void render(const State& state);

    bool optionsExpanded() const { return optionsExpanded_; }
    void setOptionsExpanded(bool expanded);

    QLabel* caption() const { return caption_; }
    QWidget* addLocationHint() const { return hint_; }
    GlassButton* addLocationButton() const { return addLocation_; }
    GlassButton* startButton() const { return start_; }
    GlassButton* pauseResumeButton() const { return pauseResume_; }
    GlassButton* cancelButton() const { return cancel_; }
    GlassButton* cancellingButton() const { return cancelling_; }
    SymbolButton* optionsToggle() const { return optionsToggle_; }
    ScanOptionsPanel* options() const { return options_; }

signals:
    void startTapped();
    void optionsExpandedChanged(bool expanded);

private:
    QWidget* buildHint();

    AppViewModel& model_;
    SettingsStore& settings_;
    bool optionsExpanded_ = false;
    QLabel* caption_ = nullptr;
    QWidget* hint_ = nullptr;
    GlassButton* addLocation_ = nullptr;
    GlassButton* start_ = nullptr;
    GlassButton* pauseResume_ = nullptr;
    GlassButton* cancel_ = nullptr;
    GlassButton* cancelling_ = nullptr;
    SymbolButton* optionsToggle_ = nullptr;
    ScanOptionsPanel* options_ = nullptr;
};

}  // namespace dorvane
