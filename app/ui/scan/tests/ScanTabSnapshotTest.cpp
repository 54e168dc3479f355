// Light and dark pictures of the scan tab in its states and of the two
// popovers of the start flow, written to build/snapshots for review.
#include <gtest/gtest.h>

#include <filesystem>

#include <QCheckBox>
#include <QStyle>
#include <QStyleOption>

#include "ColorContrast.h"
#include "Popover.h"
#include "ScanTabHarness.h"
#include "UiTestSupport.h"

namespace dorvane {
namespace {

using namespace test;
using Phase = PipelineProgress::Phase;

// kSize is taller than the harness default of 900 by 760, so each picture shows more of the tab.
struct ScanTabSnapshot : ::testing::Test, ScanTabHarness {
    static constexpr QSize kSize{900, 860};

    void twoSources() {
        fixture.addSourceFolder("Pictures", "Pictures");
        fixture.addSourceFolder("Documents", "Documents");
    }
    // Running statistics (started 60 s before the harness clock, 48210 enumerated, 3175
    // candidates) go into the state before publishing. make() has to run first because publish()
    // settles, which renders the view.
    void scanningAt(AppViewModelTestSeam::ScanState state) {
        state.stats = runningStats(60, 48210, 3175);
        make(kSize);
        publish(state);
    }
};

TEST_F(ScanTabSnapshot, Idle) {
    twoSources();
    // This third source's folder is deleted after it is added, so the idle picture includes a
    // source that is no longer on disk.
    fixture.addSourceFolder("Backup Drive", "Backup Drive");
    std::filesystem::remove(fixture.path("Backup Drive"));
    make(kSize);
    settle();
    snapshot(view.get(), QStringLiteral("scan-tab-idle"));
}

TEST_F(ScanTabSnapshot, Scanning) {
    twoSources();
    scanningAt(scanningState(Phase::partialHashing, 0.25, 48210));
    snapshot(view.get(), QStringLiteral("scan-tab-scanning"));
}

// The sleep status is published through the prompt seam after the scan state, so a second settle()
// is needed before the picture is taken.
TEST_F(ScanTabSnapshot, PausedWithOptionsOpen) {
    twoSources();
    scanningAt(paused(scanningState(Phase::fullHashing, 0.625, 48210)));
    run().setOptionsExpanded(true);
    AppViewModelTestSeam::PromptState prompts;
    prompts.sleepInterruptionStatus = "Scan stopped because the computer went to sleep.";
    AppViewModelTestSeam::publishPrompts(model(), prompts);
    settle();
    snapshot(view.get(), QStringLiteral("scan-tab-paused"));
}

TEST_F(ScanTabSnapshot, Stopping) {
    twoSources();
    scanningAt(stopping(scanningState(Phase::byteComparing, 0.875, 48210)));
    snapshot(view.get(), QStringLiteral("scan-tab-stopping"));
}

// Three groups of 2, 2 and 5 files; endedAt at the harness clock with a start 42 s earlier gives a
// finished scan that lasted 42 s.
TEST_F(ScanTabSnapshot, FinishedWithGroups) {
    const ScanSource source = fixture.addSourceFolder("Pictures", "Pictures");
    make(kSize);
    std::vector<DuplicateGroup> groups{
        fixture.writeGroup(source.id, {"Pictures/a1.jpg", "Pictures/a2.jpg"}, std::string(250000, 'a')),
        fixture.writeGroup(source.id, {"Pictures/b1.png", "Pictures/b2.png"}, std::string(90000, 'b')),
        fixture.writeGroup(source.id, {"Pictures/c1", "Pictures/c2", "Pictures/c3", "Pictures/c4", "Pictures/c5"},
                           std::string(1200, 'c')),
    };
    ScanStats stats = runningStats(42, 1284, 57);
    stats.endedAt = Date{kNow};
    AppViewModelTestSeam::publishGroups(model(), groups, stats);
    settle();
    snapshot(view.get(), QStringLiteral("scan-tab-finished"));
}

// "Pictures" is added twice, and a folder inside it is added as well, so pressing start brings up
// the overlap popover.
TEST_F(ScanTabSnapshot, OverlapPopover) {
    fixture.addSourceFolder("Pictures", "Pictures");
    fixture.addSourceFolder("Pictures/Holidays 2024/Summer in the mountains", "Summer");
    fixture.addSourceFolder("Pictures", "Pictures again");
    make(kSize);
    settle();
    run().startButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->overlapPopover()->isVisible(); }));
    snapshot(view->overlapPopover(), QStringLiteral("scan-overlap-popover"));
}

// These three sources do not overlap, so start opens the scope popover; one of them has a very
// long display name.
TEST_F(ScanTabSnapshot, ScopePopover) {
    fixture.addSourceFolder("backup photos", "Backup photos");
    fixture.addSourceFolder("Archive", "Archive of scanned letters and family documents from many years");
    fixture.addSourceFolder("backup music", "Backup music");
    make(kSize);
    settle();
    run().startButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->scopePopover()->isVisible(); }));
    const Snapshot shot = snapshot(view->scopePopover(), QStringLiteral("scan-scope-popover"));
    // Unchecked boxes show their edge at 3:1 or more on the popover, light and dark.
    int boxes = 0;
    // Only visible unchecked boxes are measured. Each indicator rectangle is mapped into popover
    // coordinates and grown by 1 px on every side so its edge pixels fall inside the area.
    for (QCheckBox* box : view->scopePopover()->findChildren<QCheckBox*>()) {
        if (!box->isVisible() || box->isChecked()) continue;
        ++boxes;
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QRect area = indicator.translated(rectIn(view->scopePopover(), box).topLeft()).adjusted(-1, -1, 1, 1);
        EXPECT_GE(drawnContrast(shot.light, area), kit::kEdgeContrast) << box->objectName().toStdString();
        EXPECT_GE(drawnContrast(shot.dark, area), kit::kEdgeContrast) << box->objectName().toStdString();
    }
    // At least one box has to be measured, otherwise an empty loop would pass.
    EXPECT_GE(boxes, 1);
}

}  // namespace
}  // namespace dorvane
