#pragma once
// The options section of the run card: the tip while the options are
// collapsed, and once expanded the recursion and prevent-sleep toggles, the
// "On wake" and "Cloud files" selectors with their info buttons, and the row
// that reports a scan interrupted by sleep.
//
// Every change goes straight into the model's scan options; `render` puts the
// model's values back into the controls without their signals, so a render
// never writes the options again.
#include <QWidget>

#include <optional>
#include <string>

#include "ScanOptions.h"

class QCheckBox;
class QLabel;

namespace dorvane {

class AccentAwareSelector;
class AppViewModel;
class InfoButton;
class LinkButton;
class SettingsStore;

class ScanOptionsPanel : public QWidget {
    Q_OBJECT

public:
    ScanOptionsPanel(AppViewModel& model, SettingsStore& settings, QWidget* parent = nullptr);

    struct State {
        bool expanded = false;
        bool showTip = true;
        ScanOptions options;
        std::optional<std::string> interruptionStatus;
        bool canResumeInterrupted = false;  // interrupted and no scan running
    };
    void render(const State& state);

    QWidget* tip() const { return tip_; }
    QWidget* expandedOptions() const { return expanded_; }
    QCheckBox* recursiveToggle() const { return recursive_; }
    QCheckBox* preventSleepToggle() const { return preventSleep_; }
    AccentAwareSelector* wakeSelector() const { return wake_; }
    AccentAwareSelector* cloudSelector() const { return cloud_; }
    QWidget* interruptionRow() const { return interruption_; }
    LinkButton* resumeInterruptedButton() const { return resumeInterrupted_; }

private:
    QWidget* buildTip();
    QWidget* buildExpanded();
    // A copy of the model's options with one change, written back.
    template <class Change>
    void writeOptions(Change change);

    AppViewModel& model_;
    SettingsStore& settings_;
    QWidget* tip_ = nullptr;
    QWidget* expanded_ = nullptr;
    QCheckBox* recursive_ = nullptr;
    QCheckBox* preventSleep_ = nullptr;
    AccentAwareSelector* wake_ = nullptr;
    AccentAwareSelector* cloud_ = nullptr;
    QLabel* wakeValue_ = nullptr;
    QLabel* cloudValue_ = nullptr;
    QWidget* interruption_ = nullptr;
    QLabel* interruptionText_ = nullptr;
    LinkButton* resumeInterrupted_ = nullptr;
};

}  // namespace dorvane
