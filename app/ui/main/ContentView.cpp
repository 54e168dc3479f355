/*
 * Chooses what the window shows, the onboarding view or the main view, from the
 * onboarding-complete setting, and passes the other settings changes on to the model. showContent
 * builds the new view, makes it current and hands the old one to deleteLater. appeared() refreshes
 * the model from settings on the first show and again after each later switch. settingChanged is
 * connected to the store's changed signal: the onboarding key re-runs showContent, and each other
 * group of keys maps to one model update.
 */
#include "ContentView.h"

#include <QStackedLayout>

#include "AppSettings.h"
#include "AppViewModel.h"
#include "OnboardingView.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "ViewFactories.h"

namespace dorvane {

namespace {

// Compares key against each literal in turn; an empty list always gives false.
bool isOneOf(const QString& key, std::initializer_list<const char*> keys) {
    for (const char* candidate : keys)
        if (key == QLatin1String(candidate)) return true;
    return false;
}

}  // namespace

ContentView::ContentView(AppViewModel& model, SettingsStore& settings, QWidget* parent)
    : QWidget(parent), model_(model), settings_(settings) {
    setObjectName(QStringLiteral("contentView"));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    connect(&settings_, &SettingsStore::changed, this, &ContentView::settingChanged);
    showContent();
}

void ContentView::showContent() {
    const bool complete = AppSettings::boolSetting(settings_, SettingsKey::onboardingComplete);
    // Returns early when the view already matches the setting: the main view when complete,
    // onboarding when not. The second test lets the first call through, because at that point
    // neither view exists yet.
    if (complete == !showsOnboarding() && (onboarding_ || main_)) return;  // already showing it
    QWidget* old = stack_->currentWidget();
    QWidget* next = nullptr;
    if (complete) {
        // A new main view is built on each switch to it; nothing is kept from an earlier main
        // view.
        main_ = viewFactories().mainApp(model_, this);
        onboarding_ = nullptr;
        next = main_;
    } else {
        auto* onboarding = new OnboardingView(this);
        connect(onboarding, &OnboardingView::addSourceRequested, this, [this] { model_.addSource(); });
        // Both buttons store the hint flag before the completion flag, so the flag is already set
        // when the completion change makes this view switch.
        connect(onboarding, &OnboardingView::continueRequested, this, [this] {
            settings_.setBool(QLatin1String(SettingsKey::showAddLocationHintAfterOnboardingSkip), false);
            settings_.setBool(QLatin1String(SettingsKey::onboardingComplete), true);
        });
        connect(onboarding, &OnboardingView::skipRequested, this, [this] {
            settings_.setBool(QLatin1String(SettingsKey::showAddLocationHintAfterOnboardingSkip), true);
            settings_.setBool(QLatin1String(SettingsKey::onboardingComplete), true);
        });
        onboarding_ = onboarding;
        main_ = nullptr;
        next = onboarding;
    }
    // The new view is added and made current before the old one is removed, so the stack never
    // shows nothing.
    stack_->addWidget(next);
    stack_->setCurrentWidget(next);
    if (old) {
        stack_->removeWidget(old);
        // deleteLater leaves the old view's deletion to the event loop instead of deleting it
        // during this call.
        old->deleteLater();
    }
    // Before the first show, appeared() is left to showEvent; after it, each switch repeats the
    // refresh and tells listeners.
    if (shown_) {
        appeared();
        emit contentSwitched();
    }
}

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show runs the refresh; later shows, such as after a restore, do not.
    if (shown_) return;
    shown_ = true;
    appeared();
}

void ContentView::appeared() {
    // Scan options and rules are set before the dry run, so the dry run works from the current
    // defaults.
    model_.applyDefaultScanOptionsFromSettings();
    model_.setRules(AppSettings::defaultRulesConfiguration(settings_));
    model_.refreshDryRun();
    model_.refreshSources();
}

void ContentView::settingChanged(const QString& key) {
    if (key == QLatin1String(SettingsKey::onboardingComplete)) {
        showContent();
    } else if (isOneOf(key, {SettingsKey::defaultScanRecursive, SettingsKey::defaultPreventSleep,
                             SettingsKey::defaultWakeBehavior, SettingsKey::defaultCloudFilesHandling})) {
        // Scan defaults are left alone while a scan runs, so a running scan keeps the options it
        // started with.
        if (!model_.isScanning()) model_.setScanOptions(AppSettings::defaultScanOptions(settings_));
    } else if (isOneOf(key, {SettingsKey::defaultKeepRule, SettingsKey::defaultTieBreakers})) {
        // Rules are applied even during a scan, and the dry run is redone with them.
        model_.setRules(AppSettings::defaultRulesConfiguration(settings_));
        model_.refreshDryRun();
    } else if (isOneOf(key, {SettingsKey::activityLogRetentionDays, SettingsKey::diagnosticLogRetentionDays,
                             SettingsKey::etaCalibrationSamples})) {
        model_.refreshSources();
    } else if (isOneOf(key, {SettingsKey::scanSources, SettingsKey::lastTrashAction, SettingsKey::scanLogs,
                             SettingsKey::diagnosticLogs})) {
        // The stored records changed under the model (the settings window's
        // cleanup of all app data removes them): read them again, so the
        // next source action cannot write the old list back. After the
        // model's own writes this changes nothing.
        model_.reloadFromStore();
    }
}

}  // namespace dorvane
