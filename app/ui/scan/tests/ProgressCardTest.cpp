/*
 * Tests the scan tab's progress card through the full view harness. It covers the texts and tiles
 * before any scan, the bar's busy rule in the first phase, paused and stopping stage lines, and
 * the four-tile overview of a finished scan. It also checks that progress ticks cause no relayout
 * and that a burst of updates renders once. Tests that need sources add them before calling
 * make().
 */
#include <gtest/gtest.h>

#include <QProgressBar>

#include "ScanTabHarness.h"

namespace dorvane {
namespace {

using namespace test;
using Phase = PipelineProgress::Phase;

// gtest creates a new fixture object for each TEST_F, so every test starts from a fresh harness.
struct ProgressOnTab : ::testing::Test, ScanTabHarness {};

TEST_F(ProgressOnTab, BeforeAnyScan) {
    make();
    EXPECT_EQ(progress().title(), "Progress");
    EXPECT_EQ(progress().stageText(), "Not started");
    EXPECT_EQ(progress().percentText(), "0%");
    EXPECT_EQ(progress().visibleTileTitles(),
              QStringList({"Files scanned", "Candidates", "Duplicates", "Groups", "Reclaimable", "ETA"}));
    EXPECT_EQ(progress().tile("Files scanned")->value(), "0");
    EXPECT_EQ(progress().tile("ETA")->value(), QStringLiteral("\u2014"));
}

// In sizeBucketing a fraction of 0.00005 makes the bar busy (maximum 0) with no percentage. At
// 0.0002 the bar is already determinate and reads 0%. 0.999 reads 99%, so percentages are cut
// down, not rounded.
TEST_F(ProgressOnTab, BarFollowsTheFirstPhaseRule) {
    make();
    struct Case {
        double fraction;
        bool busy;
        const char* percent;
    };
    const Case cases[] = {{0.00005, true, ""}, {0.0002, false, "0%"}, {0.5, false, "50%"}};
    for (const auto& c : cases) {
        publish(scanningState(Phase::sizeBucketing, c.fraction, 12));
        EXPECT_EQ(progress().bar()->maximum() == 0, c.busy) << c.fraction;
        EXPECT_EQ(progress().percentText(), c.percent) << c.fraction;
    }
    publish(scanningState(Phase::fullHashing, 0.999, 12));
    EXPECT_EQ(progress().percentText(), "99%");
    EXPECT_EQ(progress().stageText(), "Phase 3 of 4: Verifying candidate matches");
}

// A stop requested while paused replaces the paused stage line with the cancelling text.
TEST_F(ProgressOnTab, StoppingWhilePausedAndTheTimeToGo) {
    make();
    auto state = scanningState(Phase::fullHashing, 0.5, 40);
    state.stats = runningStats(60, 40, 12);
    publish(state);
    EXPECT_EQ(progress().tile("ETA")->value(), "1'");
    EXPECT_EQ(progress().tile("Candidates")->value(), "12");
    EXPECT_EQ(progress().tile("Files scanned")->value(), "40");
    publish(paused(state));
    EXPECT_EQ(progress().stageText(), QStringLiteral("Scan paused \u2022 Phase 3 of 4: Verifying candidate matches"));
    publish(stopping(paused(state)));
    EXPECT_EQ(progress().stageText(), "Cancelling scan...");
}

// Duplicates counts every file of a group but one: 1 + 1 + 4 = 6. There is one tile per group.
TEST_F(ProgressOnTab, FinishedScanShowsFourTilesWithTheFinalCounts) {
    const ScanSource source = fixture.addSourceFolder("Data");
    make();
    std::vector<DuplicateGroup> groups{
        fixture.writeGroup(source.id, {"Data/a1", "Data/a2"}, std::string(1000, 'a')),
        fixture.writeGroup(source.id, {"Data/b1", "Data/b2"}, std::string(2000, 'b')),
        fixture.writeGroup(source.id, {"Data/c1", "Data/c2", "Data/c3", "Data/c4", "Data/c5"}, std::string(500, 'c')),
    };
    ScanStats stats = runningStats(10, 9, 9);
    stats.endedAt = Date{kNow};
    AppViewModelTestSeam::publishGroups(model(), groups, stats);
    settle();
    EXPECT_EQ(progress().title(), "Result overview");
    EXPECT_FALSE(progress().isStageVisible());
    EXPECT_EQ(progress().percentText(), "100%");
    EXPECT_EQ(progress().visibleTileTitles(), QStringList({"Files scanned", "Duplicates", "Groups", "Reclaimable"}));
    EXPECT_EQ(progress().tile("Files scanned")->value(), "9");
    EXPECT_EQ(progress().tile("Duplicates")->value(), "6");
    EXPECT_EQ(progress().tile("Groups")->value(), "3");
    EXPECT_EQ(progress().tile("Reclaimable")->value(), "5 KB");  // 1000 + 2000 + 4 x 500 bytes
}

// Counts the layout requests a widget receives.
struct LayoutRequests : QObject {
    int count = 0;
    // Returns false, so the widget still receives every event; the filter only counts.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) ++count;
        return false;
    }
};

// Ten ticks change the fraction, the counts and the bytes hashed. None of them may send a
// LayoutRequest to the column or either card, or move a card. The processEvents after the first
// publish lets that first render's layout work finish before the filters go in, so only the ticks
// are counted.
TEST_F(ProgressOnTab, ATickChangesTextsAndTheBarOnly) {
    fixture.addSourceFolder("Data");
    make();
    auto state = scanningState(Phase::partialHashing, 0.25, 100);
    state.stats = runningStats(30, 100, 50);
    publish(state);
    QCoreApplication::processEvents();

    LayoutRequests requests;
    for (QWidget* watched : {view->column(), static_cast<QWidget*>(view->progressCard()),
                             static_cast<QWidget*>(view->runCard())})
        watched->installEventFilter(&requests);
    const QRect runBefore = view->runCard()->geometry();
    const QRect progressBefore = view->progressCard()->geometry();
    for (int i = 0; i < 10; ++i) {
        state.fraction = 0.25 + i / 64.0;
        state.filesScannedLive = 100 + i * 12345;
        state.stats->candidateCount = 50 + i * 999;
        state.stats->bytesHashed += 1 << 20;
        publish(state);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(requests.count, 0);
    EXPECT_EQ(view->runCard()->geometry(), runBefore);
    EXPECT_EQ(view->progressCard()->geometry(), progressBefore);
    EXPECT_EQ(progress().tile("Files scanned")->value(), QString::number(100 + 9 * 12345));
}

// Five state updates published with no event processing between them are expected to render once,
// showing the last state: i = 4 gives 4/8 = 0.5, hence 50%. After the first render is seen, one
// more processEvents gives any second render the chance to show up.
TEST_F(ProgressOnTab, BurstOfSignalsRendersOnce) {
    make();
    QSignalSpy renders(view.get(), &ScanTabView::rendered);
    for (int i = 0; i < 5; ++i)
        AppViewModelTestSeam::publishScanState(model(), scanningState(Phase::partialHashing, i / 8.0, i));
    ASSERT_TRUE(QTest::qWaitFor([&] { return renders.count() >= 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(renders.count(), 1);
    EXPECT_EQ(progress().percentText(), "50%");
}

}  // namespace
}  // namespace dorvane
