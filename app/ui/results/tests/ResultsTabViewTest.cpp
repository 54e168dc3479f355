/*
 * Drives ResultsTabView through ResultsViewHarness over the real model and checks behaviour rather
 * than pixels. It covers the group card height rule and the header fit. It covers the delayed
 * filter refresh, seen through isRefreshPending, the compute counter and the cached list of
 * filtered group indices. It also covers the source filter and how republishing or a scan start
 * resets state, the group row texts, and the cap on source bars. Finally it checks that selection
 * from the model or from a chart click centres the row in the group list. Each test builds its own
 * harness and reads results through the view's test accessors.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVariantAnimation>

#include "ChartCard.h"
#include "GroupColumn.h"
#include "GroupListModel.h"
#include "PreviewColumn.h"
#include "ResultsViewHarness.h"
#include "SourceReclaimCard.h"

using namespace dorvane;
using dorvane::testing::ResultsViewHarness;
using Layout = ResultsTabView::LayoutMode;

namespace {
// Joins a prefix and a number: numbered("A/empty", 3) gives "A/empty3".
std::string numbered(const char* prefix, int i) { return std::string(prefix).append(std::to_string(i)); }
}  // namespace

TEST(ResultsLayout, GroupCardHeightFollowsTheContainer) {
    // The full layout grows with the container: 500 gives 360, 1000 gives 520 and 1500 gives 620,
    // and with no height it is 480. The embedded layout with no height is 420.
    EXPECT_EQ(ResultsTabView::groupCardHeight(Layout::full, 500.0), 360);
    EXPECT_EQ(ResultsTabView::groupCardHeight(Layout::full, 1000.0), 520);
    EXPECT_EQ(ResultsTabView::groupCardHeight(Layout::full, 1500.0), 620);
    EXPECT_EQ(ResultsTabView::groupCardHeight(Layout::full, std::nullopt), 480);
    EXPECT_EQ(ResultsTabView::groupCardHeight(Layout::embedded, std::nullopt), 420);

    ResultsViewHarness h;
    // Embedded at the default 1100 tall still gets 420, while full at 1000 tall gets the 520 from
    // the table.
    EXPECT_EQ(h.show(Layout::embedded).groupsCard()->height(), 420);
    EXPECT_EQ(h.show(Layout::full, QSize(1240, 1000)).groupsCard()->height(), 520);
}

// The sort menu and the search toggle are 170 wide where the group column
// has room; at its narrowest both still lie inside it, neither below its content.
TEST(ResultsLayout, GroupColumnHeaderFitsItsColumn) {
    ResultsViewHarness h;
    h.publish(h.pairs(3, h.a, h.b));
    // At 1240 the column has spare room; 700 is the narrow case.
    for (const int width : {1240, 700}) {
        auto& view = h.show(Layout::embedded, QSize(width, 1100));
        // The column is taken as the search toggle's parent, so both controls are checked in that
        // widget's coordinates.
        auto* column = view.findChild<QWidget*>("searchToggle")->parentWidget();
        for (const char* name : {"sortMenuButton", "searchToggle"}) {
            auto* control = view.findChild<QWidget*>(name);
            ASSERT_TRUE(control) << name;
            const QRect inColumn(control->mapTo(column, QPoint(0, 0)), control->size());
            EXPECT_TRUE(column->rect().contains(inColumn)) << name << " at " << width;
            // Neither control may be squeezed below its size hint.
            EXPECT_GE(control->width(), control->sizeHint().width()) << name << " at " << width;
            if (width == 1240) {
                EXPECT_EQ(control->width(), 170) << name;
            }
        }
    }
}

TEST(ResultsView, SubsetCaptionCountsOnlyGroupsThatFreeBytes) {
    struct Case {
        int withBytes, empty;
        bool subset;
    } cases[] = {{24, 0, false}, {25, 0, true}, {24, 6, false}};
    for (const auto& c : cases) {
        ResultsViewHarness h;
        auto groups = h.pairs(c.withBytes, h.a, h.b);
        for (int i = 0; i < c.empty; ++i)
            groups.push_back(h.group({h.record(numbered("A/empty", i), 0, h.a),
                                      h.record(numbered("B/empty", i), 0, h.b)}));
        h.publish(groups);
        auto& view = h.show();
        EXPECT_EQ(view.isTreemapSubset(), c.subset) << c.withBytes << " + " << c.empty;
        EXPECT_EQ(view.chartCard()->subsetCaption()->isVisible(), c.subset);
        // The caption text is set even while the caption is hidden.
        EXPECT_EQ(view.chartCard()->subsetCaption()->text(), "Top 24 groups by reclaimable size");
        // 24 cells in every case: all of 24, the top 24 of 25, or the 24 non-empty groups of 30.
        EXPECT_EQ(view.chartCard()->treemap()->cells().size(), 24u);
    }
}

TEST(ResultsView, TypingRecomputesOnceAfterTheLastKeystroke) {
    ResultsViewHarness h;
    h.publish(h.pairs(30, h.a, h.b));
    auto& view = h.show();
    QTest::mouseClick(view.findChild<QAbstractButton*>("searchToggle"), Qt::LeftButton);
    auto* field = view.groupColumn()->searchField();
    ASSERT_TRUE(field->isVisible());
    const int before = view.filteredGroupsComputeCount();
    // keyClicks sends five key events; none of them computes anything, and a refresh is left
    // pending.
    QTest::keyClicks(field, "file1");
    EXPECT_EQ(view.searchText(), "file1");
    EXPECT_EQ(view.filteredGroupsComputeCount(), before);
    EXPECT_TRUE(view.isRefreshPending());
    // Waits until exactly one compute follows the last key.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.filteredGroupsComputeCount() == before + 1; }));
    EXPECT_FALSE(view.isRefreshPending());
    EXPECT_EQ(view.cachedFilteredGroups().size(), 11u);  // file1, file10..file19

    // "Hide search" closes the field and empties the text, which lists every
    // group again after the wait.
    auto* toggle = view.findChild<QAbstractButton*>("searchToggle");
    EXPECT_EQ(toggle->text(), "Hide search");
    // Clicking the toggle again hides the field and clears the text, which schedules a second
    // compute.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(view.searchText(), "");
    EXPECT_EQ(toggle->text(), "Search");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.filteredGroupsComputeCount() == before + 2; }));
    EXPECT_EQ(view.cachedFilteredGroups().size(), 30u);
}

TEST(ResultsView, SortChangeDuringTheWaitRecomputesAtOnceWithTheTypedText) {
    ResultsViewHarness h;
    h.publish(h.pairs(30, h.a, h.b));
    auto& view = h.show();
    QTest::mouseClick(view.findChild<QAbstractButton*>("searchToggle"), Qt::LeftButton);
    QTest::keyClicks(view.groupColumn()->searchField(), "file2");
    // The count is taken after typing, while the refresh is still waiting.
    const int before = view.filteredGroupsComputeCount();
    view.groupColumn()->sortMenu()->actions().at(1)->trigger();  // "File count"
    EXPECT_EQ(view.sortMode(), ResultsSortMode::fileCount);
    // The compute happens inside trigger() with the typed "file2": file2 plus file20–file29 make
    // 11 groups.
    EXPECT_EQ(view.filteredGroupsComputeCount(), before + 1);
    EXPECT_EQ(view.cachedFilteredGroups().size(), 11u);
    EXPECT_FALSE(view.isRefreshPending());  // nothing lands later
}

TEST(ResultsView, HidingDropsAPendingRefresh) {
    ResultsViewHarness h;
    h.publish(h.pairs(5, h.a, h.b));
    auto& view = h.show();
    // Schedules a refresh that hide() must cancel.
    view.setSearchText("file3");
    const int before = view.filteredGroupsComputeCount();
    view.hide();
    EXPECT_FALSE(view.isRefreshPending());
    EXPECT_EQ(view.filteredGroupsComputeCount(), before);
    // Still the five groups from before the text was set.
    EXPECT_EQ(view.cachedFilteredGroups().size(), 5u);
    view.show();  // appearing recomputes with the text
    // Among file0–file4, "file3" matches only file3.
    EXPECT_EQ(view.cachedFilteredGroups().size(), 1u);
}

TEST(ResultsView, FilterOnAVanishedSourceIsClearedAndTheFileFollows) {
    ResultsViewHarness h;
    // The bars put Beta (50 bytes, from ab) first, ahead of Gamma (40 bytes, from ac).
    const auto ab = h.group({h.record("A/x", 50, h.a), h.record("B/x", 50, h.b)});
    const auto ac = h.group({h.record("A/y", 40, h.a), h.record("C/y", 40, h.c)});
    h.publish({ab, ac});
    auto& view = h.show();
    h.select(ab);
    view.sourceCard()->bars().at(0)->click();  // Beta: 50 bytes, the first row
    // Only ab has a Beta file, so one group is listed.
    ASSERT_EQ(view.sourceFilter(), h.b.id);
    ASSERT_EQ(view.cachedFilteredGroups().size(), 1u);
    EXPECT_EQ(view.selectedFileID(), ab.files[1].id);  // the only displayed file
    // Beta's copy leaves: the filter goes, the file moves to the first shown.
    h.publish({h.group({h.record("A/x", 50, h.a), h.record("A/x2", 50, h.a)}), ac});
    EXPECT_EQ(view.sourceFilter(), std::nullopt);
    EXPECT_EQ(view.cachedFilteredGroups().size(), 2u);
    ASSERT_NE(h.model().selectedGroup(), nullptr);
    EXPECT_EQ(view.selectedFileID(), h.model().selectedGroup()->files.front().id);
}

TEST(ResultsView, OnlySourceWithRowsCannotStayTheFilter) {
    ResultsViewHarness h;
    // Both files of every pair are in Alpha, so the only bar cannot narrow the list, and clicking
    // it leaves no filter.
    h.publish(h.pairs(3, h.a, h.a));
    auto& view = h.show();
    view.sourceCard()->bars().at(0)->click();
    EXPECT_EQ(view.sourceFilter(), std::nullopt);
    EXPECT_EQ(view.cachedFilteredGroups().size(), 3u);
}

TEST(ResultsView, ScanStartClearsTheFileAndThePreview) {
    ResultsViewHarness h;
    const auto groups = h.pairs(3, h.a, h.b);
    h.publish(groups);
    auto& view = h.show();
    h.select(groups[1]);
    ASSERT_EQ(view.selectedFileID(), groups[1].files[0].id);
    // The preview image is set directly so that clearing it can be observed.
    view.setInlinePreviewImage(QImage(4, 4, QImage::Format_ARGB32));
    AppViewModelTestSeam::ScanState scanning;
    scanning.isScanning = true;
    // Publishing a scanning state through the test seam must clear the file selection and the
    // preview image and bring back the placeholder.
    AppViewModelTestSeam::publishScanState(h.model(), scanning);
    EXPECT_EQ(view.selectedFileID(), std::nullopt);
    EXPECT_TRUE(view.inlinePreviewImage().isNull());
    EXPECT_TRUE(view.previewColumn()->showsPlaceholder());
}

TEST(ResultsView, GroupRowTexts) {
    ResultsViewHarness h;
    // Zeta, lower-case alpha and Delta join the harness's Alpha, Beta and Gamma.
    const ScanSource zeta = h.fx.addSourceFolder("Z", "Zeta");
    const ScanSource lower = h.fx.addSourceFolder("L", "alpha");
    const ScanSource d = h.fx.addSourceFolder("D", "Delta");
    // An id that no listed source has; the record carrying it is named "Unknown source".
    const Uuid gone = Uuid::generate();
    auto unknown = h.record("U/u", 10, h.a);
    unknown.sourceID = gone;
    // The row order checked below differs from the publish order: the six-file group is row 0 and
    // the 300-byte pair is row 1.
    h.publish({
        h.group({h.record("L/1", 300, lower), h.record("Z/1", 300, zeta)}),
        h.group({h.record("A/2", 200, h.a), h.record("B/2", 200, h.b), h.record("C/2", 200, h.c),
                 h.record("Z/2", 200, zeta), h.record("L/2", 200, lower), h.record("D/2", 200, d)}),
        h.group({h.record("A/3", 10, h.a), unknown}),
    });
    auto& view = h.show();
    auto* list = view.groupColumn()->model();
    ASSERT_EQ(list->rowCount(), 3);
    const auto text = [&](int row, int role) { return list->data(list->index(row), role).toString(); };
    EXPECT_EQ(text(0, GroupListModel::PositionTextRole), "Group 1 of 3");
    EXPECT_EQ(text(1, GroupListModel::SummaryRole), "2 files • 300 bytes");
    EXPECT_EQ(text(0, GroupListModel::SummaryRole), "6 files • 1 KB");
    // The six sources sorted by character code are Alpha, Beta, Delta, Gamma, Zeta, alpha; the
    // first three are shown and the other three are counted.
    EXPECT_EQ(text(0, GroupListModel::SourcesRole), "Sources: Alpha, Beta, Delta +3 more");
    // Upper case sorts before lower case, so "Zeta" precedes "alpha".
    EXPECT_EQ(text(1, GroupListModel::SourcesRole), "Sources: Zeta, alpha");
    EXPECT_EQ(text(2, GroupListModel::SourcesRole), "Sources: Alpha, Unknown source");

    view.setSourceFilter(zeta.id);
    // Only the two groups that contain a Zeta file remain.
    ASSERT_EQ(list->rowCount(), 2);
    // With a filter, the summary adds the count and size inside that source: one 200-byte Zeta
    // file.
    EXPECT_EQ(text(0, GroupListModel::SummaryRole), "6 files • 1 file in this source • 200 bytes in this source");
    EXPECT_EQ(view.findChild<QLabel*>("sourceFilterLabel")->text(), "Source filter: Zeta");
    EXPECT_TRUE(view.findChild<QWidget*>("sourceFilterRow")->isVisible());
    EXPECT_TRUE(view.findChild<QWidget*>("clearSourceFilterButton")->isVisible());
    // The filter row's own clear button also clears the filter.
    QTest::mouseClick(view.findChild<QAbstractButton*>("clearFilterRowButton"), Qt::LeftButton);
    EXPECT_EQ(view.sourceFilter(), std::nullopt);
}

TEST(ResultsView, NineSourcesDrawEightBars) {
    ResultsViewHarness h;
    std::vector<ScanSource> sources;
    std::vector<DuplicateGroup> groups;
    // Nine sources, Source 0 to Source 8, each share one group with Alpha; sizes fall from 100 to
    // 92.
    for (int i = 0; i < 9; ++i) {
        sources.push_back(h.fx.addSourceFolder(numbered("S", i), numbered("Source ", i)));
        groups.push_back(h.group({h.record(numbered("A/f", i), 100 - i, h.a),
                                  h.record(numbered("S", i) + "/f", 100 - i, sources.back())}));
    }
    h.publish(groups);
    auto& view = h.show();
    // Nine sources plus Alpha give the ten rows.
    EXPECT_EQ(view.cachedSourceRows().size(), 10u);  // Alpha holds only first files
    int shown = 0;
    for (auto* bar : view.sourceCard()->bars()) shown += bar->isVisible();
    // Only eight of the ten rows get a visible bar.
    EXPECT_EQ(shown, 8);
    // Source 0 has the 100-byte group, which puts its bar first.
    EXPECT_EQ(view.sourceCard()->bars().at(0)->row().name, "Source 0");
}

TEST(ResultsView, NoMatchShowsTheEmptyChartLine) {
    ResultsViewHarness h;
    h.publish(h.pairs(30, h.a, h.b));
    auto& view = h.show();
    view.setSearchText("no such file");
    // Waits for the delayed refresh to land.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isRefreshPending(); }));
    EXPECT_TRUE(view.chartCard()->emptyLabel()->isVisible());
    EXPECT_EQ(view.chartCard()->emptyLabel()->text(), "No groups to visualize.");
    EXPECT_EQ(view.groupColumn()->model()->rowCount(), 0);
    // With nothing listed, the subset caption stays hidden.
    EXPECT_FALSE(view.chartCard()->subsetCaption()->isVisible());
}

namespace {

// Waits for the list's scroll animation and checks that `row` sits in the
// middle of the list.
void expectCentred(ResultsTabView& view, int row) {
    auto* column = view.groupColumn();
    // Waits until the column has a scroll animation and it has stopped, so the row is in its final
    // place.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return column->scrollAnimation() && column->scrollAnimation()->state() == QAbstractAnimation::Stopped;
    }));
    const QRect rect = column->list()->visualRect(column->model()->index(row));
    // The row centre must be within 2 px of the viewport's vertical middle.
    EXPECT_NEAR(rect.center().y(), column->list()->viewport()->height() / 2, 2);
    EXPECT_TRUE(column->model()->data(column->model()->index(row), GroupListModel::SelectedRole).toBool());
}

}  // namespace

TEST(ResultsView, SelectionFromTheModelOrTheChartCentresTheRow) {
    ResultsViewHarness h;
    // 199 three-file groups of empty files, then 101 pairs: sorted by file
    // count the 200th listed group is the first the chart can draw.
    std::vector<DuplicateGroup> groups;
    // These zero-byte three-file groups sort first by file count and take listed positions 0–198.
    for (int i = 0; i < 199; ++i)
        groups.push_back(h.group({h.record(numbered("A/e", i), 0, h.a), h.record(numbered("B/e", i), 0, h.b),
                                  h.record(numbered("C/e", i), 0, h.c)}));
    // The 101 pairs follow at positions 199–299, so listed[199] is the first group with bytes and
    // the chart's first item.
    for (auto& pair : h.pairs(101, h.a, h.b)) groups.push_back(pair);
    h.publish(groups);
    auto& view = h.show();
    view.setSortMode(ResultsSortMode::fileCount);
    // listed holds indices into duplicateGroups, in display order.
    const auto& listed = view.cachedFilteredGroups();
    ASSERT_EQ(listed.size(), 300u);

    // Selecting through the model rather than the list must still centre row 150.
    h.model().setSelectedGroupID(h.model().duplicateGroups()[static_cast<std::size_t>(listed[150])].id());
    expectCentred(view, 150);

    auto* chart = view.chartCard()->treemap();
    ASSERT_EQ(chart->items().front().group, listed[199]);
    // Clicking the first treemap item selects its group and centres row 199.
    QTest::mouseClick(chart, Qt::LeftButton, {}, chart->clickPoint(0).toPoint());
    EXPECT_EQ(h.model().selectedGroupID(), h.model().duplicateGroups()[static_cast<std::size_t>(listed[199])].id());
    expectCentred(view, 199);

    view.setChartVisualization(ChartVisualization::sunburst);
    auto* sunburst = view.chartCard()->sunburst();
    ASSERT_TRUE(sunburst->isVisible());
    // The sunburst's fourth item is listed[202], that is 199 + 3.
    QTest::mouseClick(sunburst, Qt::LeftButton, {}, sunburst->clickPoint(3).toPoint());
    EXPECT_EQ(h.model().selectedGroupID(), h.model().duplicateGroups()[static_cast<std::size_t>(listed[202])].id());
    expectCentred(view, 202);
}

TEST(ResultsView, ClickingARowSelectsItsGroup) {
    ResultsViewHarness h;
    const auto groups = h.pairs(5, h.a, h.b);
    h.publish(groups);
    auto& view = h.show();
    auto* list = view.groupColumn()->list();
    // Clicking the centre of row 3 must select groups[3] and its first file and replace the
    // preview placeholder.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(3, 0)).center());
    EXPECT_EQ(h.model().selectedGroupID(), groups[3].id());
    EXPECT_EQ(view.selectedFileID(), groups[3].files[0].id);
    EXPECT_FALSE(view.previewColumn()->showsPlaceholder());
}

TEST(ResultsView, DestroyedWhileShownRunsTheDisappearPathOnce) {
    ResultsViewHarness h;
    h.publish(h.pairs(3, h.a, h.b));
    auto& view = h.show();
    view.setSearchText("x");
    EXPECT_TRUE(view.isRefreshPending());
    // Destroying the view while a refresh is pending must not run that refresh later.
    h.view.reset();  // no crash, no late refresh
    // Runs the event loop once, so any queued callback would fire now.
    QTest::qWait(0);
}
