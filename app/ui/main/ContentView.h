#pragma once
// The main window's content: onboarding until "onboarding_complete_v1" is
// true, then the main view. It carries the settings that other windows write
// over into the one model: the four scan defaults (not while a scan runs),
// the keep rule and tie-breakers (also during a scan, with a fresh dry run),
// the log retentions and the estimate samples (a refresh of the sources),
// and the stored sources, logs and last Trash action (a reload from the store).
// Settings changes arrive through the store's `changed` signal, which the
// store delivers queued on the main thread. Main thread only.
#include <QPointer>
#include <QWidget>

#include "OnboardingView.h"

class QStackedLayout;

namespace dorvane {

class AppViewModel;

class SettingsStore;

class ContentView : public QWidget {
    Q_OBJECT

public:
    ContentView(AppViewModel& model, SettingsStore& settings, QWidget* parent = nullptr);

    bool showsOnboarding() const { return onboarding_ != nullptr; }
    OnboardingView* onboarding() const { return onboarding_; }
    // The main view (from viewFactories().mainApp), when shown.
    QWidget* mainView() const { return main_; }

signals:
    // The content switched between onboarding and the main view.
    void contentSwitched();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showContent();
    void appeared();
    void settingChanged(const QString& key);

    AppViewModel& model_;
    SettingsStore& settings_;
    QStackedLayout* stack_ = nullptr;
    QPointer<OnboardingView> onboarding_;
    QPointer<QWidget> main_;
    bool shown_ = false;
};

}  // namespace dorvane
