/*
 * Tests ScanTabView through ScanTabHarness. The test seam publishes scan, prompt, Trash and group
 * state straight into the model, settle() delivers the pending signals and renders, and the tests
 * then read the run card, options panel, warnings card and scope note. Settings writes, picker
 * requests and the counters for results views and opened settings show the tab's side effects. The
 * last test builds the view with no services, to check that it asks the global view-factory
 * registry for an embedded results view.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QProgressBar>
#include <QToolButton>

#include <filesystem>

#include "AccentAwareSelector.h"
#include "ColorContrast.h"
#include "KitColors.h"
#include "LinkButton.h"
#include "ScanTabHarness.h"
#include "ViewFactories.h"

namespace dorvane {
namespace {

using namespace test;
using Phase = PipelineProgress::Phase;
using ScanState = AppViewModelTestSeam::ScanState;

struct ScanTab : ::testing::Test, ScanTabHarness {};

// With no sources the start button is disabled. Publishing an empty group list counts as a
// completed scan, so the label becomes "Run Again" even though no groups were found.
TEST_F(ScanTab, StartLabelFollowsSourcesAndCompletion) {
    make();
    EXPECT_EQ(run().startButton()->text(), "Start Scan (0 sources)");
    EXPECT_FALSE(run().startButton()->isEnabled());
    EXPECT_EQ(run().caption()->text(), "Include at least one authorized location to begin.");

    fixture.addSourceFolder("Photos");
    settle();
    EXPECT_EQ(run().startButton()->text(), "Start Scan (1 source)");
    EXPECT_TRUE(run().startButton()->isEnabled());
    EXPECT_EQ(run().caption()->text(), "Choose locations in the sidebar, then run a scan.");

    fixture.addSourceFolder("Music");
    fixture.addSourceFolder("Films");
    fixture.publishGroups({});
    settle();
    EXPECT_EQ(run().startButton()->text(), "Run Again (3 sources)");
}

// While a Trash job runs the start button shows disabled with the reason.
TEST_F(ScanTab, StartIsDisabledWhileATrashJobRuns) {
    fixture.addSourceFolder("Photos");
    make();
    ASSERT_TRUE(run().startButton()->isEnabled());
    AppViewModelTestSeam::publishTrashJobRunning(model(), true);
    settle();
    EXPECT_FALSE(run().startButton()->isEnabled());
    // The tooltip carries the reason only while the job runs and is empty again once it ends.
    EXPECT_EQ(run().startButton()->toolTip(), "Wait for the Trash to finish.");
    AppViewModelTestSeam::publishTrashJobRunning(model(), false);
    settle();
    EXPECT_TRUE(run().startButton()->isEnabled());
    EXPECT_TRUE(run().startButton()->toolTip().isEmpty());
}

// The rows are published in order on one view, so each also checks the change from the row before.
// Stopping hides both pause and cancel and shows the Cancelling button, and the options toggle
// stays shown in every state.
TEST_F(ScanTab, ControlRowHasFourStates) {
    fixture.addSourceFolder("Photos");
    make();
    struct Case {
        const char* name;
        ScanState state;
        const char* title;
        bool start, pauseResume, cancel, cancelling;
        const char* pauseText;
    };
    const Case cases[] = {
        {"idle", {}, "Run scan", true, false, false, false, "Pause"},
        {"scanning", scanningState(Phase::partialHashing), "Scanning in progress", false, true, true, false, "Pause"},
        {"paused", paused(scanningState(Phase::partialHashing)), "Scanning in progress", false, true, true, false,
         "Resume"},
        {"stopping", stopping(paused(scanningState(Phase::fullHashing))), "Scanning in progress", false, false, false,
         true, "Resume"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        publish(c.state);
        EXPECT_EQ(run().title(), c.title);
        EXPECT_EQ(shown(run().startButton()), c.start);
        EXPECT_EQ(shown(run().pauseResumeButton()), c.pauseResume);
        EXPECT_EQ(shown(run().cancelButton()), c.cancel);
        EXPECT_EQ(shown(run().cancellingButton()), c.cancelling);
        // The pause text is checked only where the button is shown, so the stopping row's "Resume"
        // is never compared.
        if (c.pauseResume) {
            EXPECT_EQ(run().pauseResumeButton()->text(), c.pauseText);
        }
        EXPECT_TRUE(shown(run().optionsToggle()));
    }
    EXPECT_EQ(run().cancellingButton()->text(), QStringLiteral("Cancelling\u2026"));
    EXPECT_FALSE(run().cancellingButton()->isEnabled());
    EXPECT_EQ(run().cancelButton()->toolTip(), "Cancel current scan");
}

// Expanding the options only hides the tip and writes nothing to settings. Only the dismiss button
// stores false, so the tip stays gone even though boolValue would default to true.
TEST_F(ScanTab, TipOnlyWhileCollapsedAndDismissedForGood) {
    make();
    EXPECT_TRUE(shown(options().tip()));
    EXPECT_FALSE(shown(options().expandedOptions()));
    QTest::mouseClick(run().optionsToggle(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(shown(options().tip()));
    EXPECT_TRUE(shown(options().expandedOptions()));
    EXPECT_FALSE(settings().contains(SettingsKey::showScanOptionsTip));
    QTest::mouseClick(run().optionsToggle(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(shown(options().tip()));

    auto* dismiss = options().tip()->findChild<QToolButton*>(QStringLiteral("dismissOptionsTip"));
    ASSERT_NE(dismiss, nullptr);
    EXPECT_EQ(dismiss->toolTip(), "Dismiss");
    dismiss->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(options().tip()); }));
    EXPECT_FALSE(settings().boolValue(SettingsKey::showScanOptionsTip, true));
}

// Including a source stores the hint as false. Removing that source brings the count back to zero,
// but the hint stays hidden because the stored false remains.
TEST_F(ScanTab, AddLocationHintGoesForGoodOnceASourceIsIncluded) {
    settings().setBool(SettingsKey::showAddLocationHintAfterOnboardingSkip, true);
    make();
    EXPECT_TRUE(shown(run().addLocationHint()));

    const ScanSource added = fixture.addSourceFolder("Photos");
    settle();
    EXPECT_FALSE(settings().boolValue(SettingsKey::showAddLocationHintAfterOnboardingSkip, true));
    model().removeSource(added.id);
    settle();
    EXPECT_EQ(run().startButton()->text(), "Start Scan (0 sources)");
    EXPECT_FALSE(shown(run().addLocationHint()));
    EXPECT_FALSE(settings().boolValue(SettingsKey::showAddLocationHintAfterOnboardingSkip, true));
}

// One click both clears the hint setting and makes exactly one request to the fake folder picker.
TEST_F(ScanTab, AddLocationButtonClearsTheHintAndOpensThePanel) {
    settings().setBool(SettingsKey::showAddLocationHintAfterOnboardingSkip, true);
    make();
    run().addLocationButton()->click();
    EXPECT_FALSE(settings().boolValue(SettingsKey::showAddLocationHintAfterOnboardingSkip, true));
    EXPECT_EQ(fixture.picker.requests.size(), 1u);
}

// Both removed folders produce warnings, listed in source order. Reauthorize picks GoneA, the
// first source that is not ready, and opens the picker at that source's last resolved path.
TEST_F(ScanTab, ReauthorizeTakesTheFirstSourceThatNeedsIt) {
    fixture.addSourceFolder("Ready");
    const ScanSource first = fixture.addSourceFolder("GoneA");
    fixture.addSourceFolder("GoneB");
    std::filesystem::remove(fixture.path("GoneA"));
    std::filesystem::remove(fixture.path("GoneB"));
    make();
    ASSERT_EQ(view->warningTexts().size(), 2);
    EXPECT_EQ(view->warningTexts()[0], "Drive or folder 'GoneA' is missing.");
    // The orange reads at 4.5:1 on the card.
    for (const QLabel* line : view->warningsCard()->findChildren<QLabel*>(QStringLiteral("warningLine")))
        EXPECT_GE(kit::contrastRatio(line->palette().color(QPalette::WindowText), kit::cardFill(QApplication::palette())),
                  kit::kTextContrast);
    view->reauthorizeButton()->click();
    ASSERT_EQ(fixture.picker.requests.size(), 1u);
    EXPECT_EQ(fixture.picker.requests[0].startDirectory, FileURL(*first.lastResolvedPath));
}

// The folder comes back and refreshSources() runs, but the click happens before the next render,
// while the card is still shown. The click has to read the current states, find none to
// reauthorize and only refresh, so the picker gets no request and the card hides after settle().
TEST_F(ScanTab, ReauthorizeWithEverySourceReadyOnlyRefreshes) {
    fixture.addSourceFolder("Gone");
    make();
    std::filesystem::remove(fixture.path("Gone"));
    model().refreshSources();
    settle();
    ASSERT_TRUE(shown(view->warningsCard()));
    std::filesystem::create_directories(fixture.path("Gone"));
    model().refreshSources();  // every state ready; the card has not been rendered again yet
    view->reauthorizeButton()->click();
    settle();
    EXPECT_TRUE(fixture.picker.requests.empty());
    EXPECT_FALSE(shown(view->warningsCard()));
}

// The scope note needs a completed scan with default exclusions active.
TEST_F(ScanTab, ScopeNoteAndResultsFollowACompletedScan) {
    make();
    EXPECT_FALSE(shown(view->scopeNoteCard()));
    EXPECT_EQ(view->resultsView(), nullptr);
    fixture.publishGroups({});
    settle();
    EXPECT_TRUE(shown(view->scopeNoteCard()));
    ASSERT_NE(view->resultsView(), nullptr);
    EXPECT_TRUE(shown(view->resultsView()));

    for (const char* key :
         {SettingsKey::ignoreSystemLibraries, SettingsKey::ignoreBundleContents, SettingsKey::ignoreCommonCaches,
          SettingsKey::ignoreCreativeAppCaches, SettingsKey::ignoreGamingCaches, SettingsKey::ignore3dVfxCaches,
          SettingsKey::ignoreDataMlCaches, SettingsKey::ignoreEngineeringCadCaches})
        settings().setBool(key, false);
    // ", ," parses to no extensions, so turning every ignore off clears the note; ";" counts as
    // one entry and brings it back. Settings changes reach the view without settle(), hence the
    // waits.
    settings().setString(SettingsKey::ignoredExtensions, QStringLiteral(", ,"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(view->scopeNoteCard()); }));
    settings().setString(SettingsKey::ignoredExtensions, QStringLiteral(";"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(view->scopeNoteCard()); }));

    view->openSettingsButton()->click();
    EXPECT_EQ(settingsOpened, 1);

    // A scan followed by a cancelled end hides both the note and the results view. resultsMade
    // staying at 1 shows that the results view was made only once.
    publish(scanningState(Phase::sizeBucketing));
    AppViewModelTestSeam::publishGroups(model(), {}, {}, false);  // a cancelled end
    settle();
    EXPECT_FALSE(shown(view->scopeNoteCard()));
    EXPECT_FALSE(shown(view->resultsView()));
    EXPECT_EQ(resultsMade, 1);
}

// Each control writes into the model's options at once. When the options are then changed from
// outside, the only signal counted is that outside write, so the controls follow the model without
// writing the change back.
TEST_F(ScanTab, OptionsWriteThroughTheModelAndFollowIt) {
    make();
    QTest::mouseClick(run().optionsToggle(), Qt::LeftButton);
    settle();
    options().recursiveToggle()->click();
    EXPECT_FALSE(model().scanOptions().scanSubfoldersRecursively);
    options().preventSleepToggle()->click();
    EXPECT_FALSE(model().scanOptions().preventSystemSleepWhileScanning);

    options().cloudSelector()->present();
    const auto rows = options().cloudSelector()->rowButtons();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2]->text(), "Auto-download and continue");
    rows[2]->click();
    EXPECT_EQ(model().scanOptions().cloudFilesHandling, CloudFilesHandling::autoDownload);

    ScanOptions fromOutside = model().scanOptions();
    fromOutside.scanSubfoldersRecursively = true;
    fromOutside.wakeResumeBehavior = WakeResumeBehavior::autoResume;
    QSignalSpy written(&model(), &AppViewModel::scanOptionsChanged);
    model().setScanOptions(fromOutside);
    settle();
    EXPECT_EQ(written.count(), 1);  // the re-sync writes nothing back
    EXPECT_TRUE(options().recursiveToggle()->isChecked());
    EXPECT_EQ(options().wakeSelector()->selected().toInt(), static_cast<int>(WakeResumeBehavior::autoResume));
}

// Twenty progress publishes with fractions i/32 (up to 0.625) while the options are open emit no
// scanOptionsChanged.
TEST_F(ScanTab, ProgressTicksNeverWriteTheOptions) {
    make();
    QTest::mouseClick(run().optionsToggle(), Qt::LeftButton);
    QSignalSpy written(&model(), &AppViewModel::scanOptionsChanged);
    for (int i = 1; i <= 20; ++i)
        publish(scanningState(Phase::partialHashing, i / 32.0, i));
    EXPECT_EQ(written.count(), 0);
}

// The interruption row shows only while the options are expanded and a sleep interruption has been
// published. A running scan hides just its resume button, and collapsing the options hides the
// whole row.
TEST_F(ScanTab, InterruptionRowAndItsResume) {
    make();
    QTest::mouseClick(run().optionsToggle(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(shown(options().interruptionRow()));
    AppViewModelTestSeam::PromptState prompts;
    prompts.sleepInterruptedScan = true;
    prompts.sleepInterruptionStatus = "Scan stopped because the computer slept.";
    AppViewModelTestSeam::publishPrompts(model(), prompts);
    settle();
    EXPECT_TRUE(shown(options().interruptionRow()));
    EXPECT_TRUE(shown(options().resumeInterruptedButton()));
    publish(scanningState(Phase::sizeBucketing));
    EXPECT_TRUE(shown(options().interruptionRow()));
    EXPECT_FALSE(shown(options().resumeInterruptedButton()));
    QTest::mouseClick(run().optionsToggle(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(shown(options().interruptionRow()));
}

}  // namespace
}  // namespace dorvane

namespace dorvane {
namespace {

// Built without services, the view takes its results view from the global viewFactories() registry
// and asks for the embedded mode. resetViewFactories() removes this test's lambda from the
// registry so that later tests do not use it.
TEST(ScanTabDefaults, EmbedsTheRegisteredResultsView) {
    test::ModelTestFixture fixture;
    std::vector<ResultsLayoutMode> modes;
    viewFactories().results = [&](AppViewModel&, ResultsLayoutMode mode, QWidget* parent) {
        modes.push_back(mode);
        return new QLabel(QStringLiteral("Results"), parent);
    };
    ScanTabView view(fixture.model());
    fixture.publishGroups({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.resultsView() != nullptr; }));
    EXPECT_EQ(modes, std::vector<ResultsLayoutMode>{ResultsLayoutMode::embedded});
    view.openSettingsButton()->click();  // without a shell: nothing happens
    resetViewFactories();
}

}  // namespace
}  // namespace dorvane
