/*
 * Checks the pure rules behind the main window against tables of cases. The first rule decides
 * when to suggest moving on to review. The others pick the current step, decide when that
 * suggestion pulses, build the message about undownloaded cloud files, and map window state to a
 * scene phase that can trigger a reload of sizes. Each rule takes plain values, so no window is
 * needed.
 */
#include <gtest/gtest.h>

#include "MainWindowRules.h"

using namespace dorvane;

namespace {

// Review is suggested only from the scan or results tab, once a scan has completed and found
// groups. On the scan tab a scan that is running again holds it back. The results tab ignores the
// scanning flag.
TEST(MainWindowRules, NextSuggestedStep) {
    struct Case {
        MainTab tab;
        bool completed, scanning, groups;
        std::optional<AppStep> expected;
    };
    const std::optional<AppStep> none;
    // Each row is tab, completed, scanning, groups and the expected step, so one failing row names
    // itself through the streamed values.
    const Case cases[] = {
        {MainTab::scan, true, false, true, AppStep::review},
        {MainTab::scan, true, true, true, none},  // scanning again
        {MainTab::results, true, true, true, AppStep::review},  // results do not look at scanning
        {MainTab::results, true, false, false, none},
        {MainTab::scan, true, false, false, none},
        {MainTab::scan, false, false, true, none},
        {MainTab::results, false, false, true, none},
        {MainTab::review, true, false, true, none},
        {MainTab::coverage, true, false, true, none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nextSuggestedStep(c.tab, c.completed, c.scanning, c.groups), c.expected)
            << static_cast<int>(c.tab) << c.completed << c.scanning << c.groups;

    // Only the review tab maps to the review step; scan, results and coverage all count as the
    // scan step.
    EXPECT_EQ(currentStep(MainTab::review), AppStep::review);
    for (MainTab tab : {MainTab::scan, MainTab::results, MainTab::coverage}) EXPECT_EQ(currentStep(tab), AppStep::scan);

    // A pulse needs all three: a completed scan, the scan or results tab, and a suggested step to
    // pulse toward.
    EXPECT_TRUE(pulsesOnCompletion(true, MainTab::scan, AppStep::review));
    EXPECT_TRUE(pulsesOnCompletion(true, MainTab::results, AppStep::review));
    EXPECT_FALSE(pulsesOnCompletion(false, MainTab::scan, AppStep::review));
    EXPECT_FALSE(pulsesOnCompletion(true, MainTab::review, AppStep::review));
    EXPECT_FALSE(pulsesOnCompletion(true, MainTab::coverage, AppStep::review));
    EXPECT_FALSE(pulsesOnCompletion(true, MainTab::scan, none));
}

TEST(MainWindowRules, CloudFilesMessage) {
    // With no example paths the message is one paragraph. The count is put in as given, even for
    // 1.
    EXPECT_EQ(cloudFilesMessage(3, {}),
              "Found 3 iCloud files that are not downloaded. Choose whether to download them before the scan continues.");
    EXPECT_EQ(cloudFilesMessage(1, {}),
              "Found 1 iCloud files that are not downloaded. Choose whether to download them before the scan continues.");
    // With paths, an "Examples:" block sits between the two sentences, one path per line and a
    // blank line on either side. A path with a space is listed unquoted.
    EXPECT_EQ(cloudFilesMessage(1234, {"/home/me/a.txt", "/home/me/b.txt", "/home/me/c d.txt", "/home/me/e.txt"}),
              "Found 1234 iCloud files that are not downloaded.\n\nExamples:\n"
              "/home/me/a.txt\n/home/me/b.txt\n/home/me/c d.txt\n/home/me/e.txt\n\n"
              "Choose whether to download them before the scan continues.");
}

// Minimized or hidden always gives background, whatever the active flag says. Only a visible,
// unminimized window uses the active flag to choose between active and inactive.
TEST(MainWindowRules, ScenePhaseAndSizeReload) {
    struct Case {
        bool minimized, visible, active;
        ScenePhase expected;
    };
    // Minimized is tested first: a minimized window may still report itself active.
    const Case phases[] = {
        {true, true, true, ScenePhase::background},   {false, false, true, ScenePhase::background},
        {false, true, true, ScenePhase::active},      {false, true, false, ScenePhase::inactive},
        {true, true, false, ScenePhase::background},
    };
    for (const auto& c : phases)
        EXPECT_EQ(scenePhaseOf(c.minimized, c.visible, c.active), c.expected)
            << c.minimized << c.visible << c.active;

    // Of the transitions tested, only coming back from background to active reloads sizes;
    // inactive to active does not.
    EXPECT_TRUE(reloadsSizesOnPhaseChange(ScenePhase::background, ScenePhase::active));
    EXPECT_FALSE(reloadsSizesOnPhaseChange(ScenePhase::inactive, ScenePhase::active));
    EXPECT_FALSE(reloadsSizesOnPhaseChange(ScenePhase::background, ScenePhase::inactive));
    EXPECT_FALSE(reloadsSizesOnPhaseChange(ScenePhase::active, ScenePhase::active));
}

}  // namespace
