#include <gtest/gtest.h>

#include "MainWindowRules.h"

using namespace dorvane;

namespace {

TEST(MainWindowRules, CloudFilesMessage) {
    EXPECT_EQ(cloudFilesMessage(3, {}),
              "Found 3 iCloud files that are not downloaded. Choose whether to download them before the scan continues.");
    EXPECT_EQ(cloudFilesMessage(1, {}),
              "Found 1 iCloud files that are not downloaded. Choose whether to download them before the scan continues.");
    EXPECT_EQ(cloudFilesMessage(1234, {"/home/me/a.txt", "/home/me/b.txt", "/home/me/c d.txt", "/home/me/e.txt"}),
              "Found 1234 iCloud files that are not downloaded.\n\nExamples:\n"
              "/home/me/a.txt\n/home/me/b.txt\n/home/me/c d.txt\n/home/me/e.txt\n\n"
              "Choose whether to download them before the scan continues.");
}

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

    EXPECT_TRUE(reloadsSizesOnPhaseChange(ScenePhase::background, ScenePhase::active));
    EXPECT_FALSE(reloadsSizesOnPhaseChange(ScenePhase::inactive, ScenePhase::active));
    EXPECT_FALSE(reloadsSizesOnPhaseChange(ScenePhase::background, ScenePhase::inactive));
    EXPECT_FALSE(reloadsSizesOnPhaseChange(ScenePhase::active, ScenePhase::active));
}

}  // namespace
