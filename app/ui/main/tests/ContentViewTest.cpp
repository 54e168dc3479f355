/*
 * Checks that the content view shows onboarding until the onboarding flag is set, and how settings
 * writes reach the model. Scan defaults are held back while a scan runs, and take effect with the
 * next scan-default change after it. Keep rules and the log-related keys apply at once. The
 * settings store sends its change notice queued, so each write is followed by processing events
 * before anything is checked.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "AppSettings.h"
#include "ContentView.h"
#include "ModelTestFixture.h"
#include "OnboardingView.h"
#include "SettingsKeys.h"

namespace dorvane {
namespace {

class ContentViewTest : public ::testing::Test {
protected:
    // The store delivers `changed` queued on the main thread.
    void deliver() { QApplication::processEvents(); }
    // Each setter writes and then delivers, so the check that follows sees the view's reaction and
    // not the state before the queued notice.
    void setBool(const char* key, bool value) {
        fixture.settings.setBool(QLatin1String(key), value);
        deliver();
    }
    void setString(const char* key, const QString& value) {
        fixture.settings.setString(QLatin1String(key), value);
        deliver();
    }

    test::ModelTestFixture fixture;
};

TEST_F(ContentViewTest, OnboardingUntilTheFlagThenTheMainView) {
    ContentView view(fixture.model(), fixture.settings);
    view.show();
    EXPECT_TRUE(view.showsOnboarding());  // flag absent
    QSignalSpy switched(&view, &ContentView::contentSwitched);
    // Continue finishes onboarding and switches to the main view once.
    emit view.onboarding()->continueRequested();
    deliver();
    EXPECT_FALSE(view.showsOnboarding());
    ASSERT_TRUE(view.mainView());
    EXPECT_EQ(switched.count(), 1);
    // The fallback of true makes this pass only if the hint flag was written as false, not merely
    // left absent.
    EXPECT_FALSE(fixture.settings.boolValue(QLatin1String(SettingsKey::showAddLocationHintAfterOnboardingSkip), true));
    // Showing onboarding again (the settings window's action) starts afresh.
    setBool(SettingsKey::onboardingComplete, false);
    ASSERT_TRUE(view.showsOnboarding());
    EXPECT_EQ(view.onboarding()->step(), OnboardingView::Step::promise);
    // Skip, unlike Continue, leaves the add-location hint flag set to true.
    emit view.onboarding()->skipRequested();
    deliver();
    EXPECT_FALSE(view.showsOnboarding());
    EXPECT_TRUE(fixture.settings.boolValue(QLatin1String(SettingsKey::showAddLocationHintAfterOnboardingSkip)));
}

TEST_F(ContentViewTest, WhileScanningScanDefaultsWaitButKeepRulesApplyAtOnce) {
    setBool(SettingsKey::onboardingComplete, true);
    ContentView view(fixture.model(), fixture.settings);
    view.show();
    AppViewModel& model = fixture.model();
    // The seam publishes a scanning state directly, so no real scan has to run.
    AppViewModelTestSeam::ScanState scanning;
    scanning.isScanning = true;
    AppViewModelTestSeam::publishScanState(model, scanning);

    QSignalSpy dryRuns(&model, &AppViewModel::dryRunSummaryChanged);
    QSignalSpy options(&model, &AppViewModel::scanOptionsChanged);
    setString(SettingsKey::defaultWakeBehavior, QStringLiteral("autoResume"));
    // The wake default is held back during the scan: no options signal fires and the model keeps
    // prompt.
    EXPECT_EQ(options.count(), 0);
    EXPECT_EQ(model.scanOptions().wakeResumeBehavior, WakeResumeBehavior::prompt);

    setString(SettingsKey::defaultKeepRule, QStringLiteral("oldestModified"));
    // The keep rule applies at once, firing exactly one dry-run update, and the rules then equal
    // what the settings now derive.
    EXPECT_EQ(dryRuns.count(), 1);
    EXPECT_TRUE(model.rules() == AppSettings::defaultRulesConfiguration(fixture.settings));

    // An equal write changes nothing and triggers nothing.
    setString(SettingsKey::defaultKeepRule, QStringLiteral("oldestModified"));
    EXPECT_EQ(dryRuns.count(), 1);

    // Once the scan is over, the next scan-default change applies.
    AppViewModelTestSeam::publishScanState(model, {});
    setBool(SettingsKey::defaultScanRecursive, false);
    // A single options change carries both the new recursive flag and the wake default that was
    // held during the scan.
    EXPECT_EQ(options.count(), 1);
    EXPECT_FALSE(model.scanOptions().scanSubfoldersRecursively);
    EXPECT_EQ(model.scanOptions().wakeResumeBehavior, WakeResumeBehavior::autoResume);
}

TEST_F(ContentViewTest, RetentionAndSampleChangesRefreshTheSources) {
    setBool(SettingsKey::onboardingComplete, true);
    ContentView view(fixture.model(), fixture.settings);
    view.show();
    QSignalSpy diagnostics(&fixture.model(), &AppViewModel::diagnosticLogsChanged);
    fixture.settings.setInt(QLatin1String(SettingsKey::diagnosticLogRetentionDays), 7);
    deliver();
    // Writing the retention days must raise at least one diagnostic-log change.
    EXPECT_GE(diagnostics.count(), 1);
    const qint64 before = diagnostics.count();
    fixture.settings.remove(QLatin1String(SettingsKey::etaCalibrationSamples));  // absent: no change
    fixture.settings.setData(QLatin1String(SettingsKey::etaCalibrationSamples), QByteArray("[]"));
    deliver();
    // Strictly more than the count taken after the retention write, so the samples write alone
    // must add a notice.
    EXPECT_GT(diagnostics.count(), before);
}

}  // namespace
}  // namespace dorvane
