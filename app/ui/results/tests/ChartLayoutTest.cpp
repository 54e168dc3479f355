/*
 * Tests the chart geometry functions as plain calculations without widgets: the treemap split and
 * each cell's share of the area, which groups get charted, sunburst angles, label thresholds,
 * wedge outlines, hit testing and colour. Items come from weights(), which numbers each group by
 * its position. expectRects compares each treemap cell with an expected rectangle and also
 * requires the cells to come back in list order. Every expected rectangle is inset 2 points on
 * each side of its slot, so the widths and areas below add 4 back.
 */
#include <gtest/gtest.h>

#include <random>

#include "ChartLayout.h"
#include "ResultsFixtures.h"

using namespace dorvane;
using namespace dorvane::ChartLayout;
using dorvane::testing::file;
using dorvane::testing::group;

namespace {

// Each item's group is its position in the list, so expected cell i belongs to group i.
std::vector<Item> weights(std::initializer_list<std::int64_t> bytes) {
    std::vector<Item> items;
    for (auto b : bytes) items.push_back({static_cast<int>(items.size()), b});
    return items;
}

// The sizes must match before the per-cell loop runs. Coordinates only need to agree to within
// 0.001 points.
void expectRects(const std::vector<TreemapCell>& cells, const std::vector<QRectF>& expected) {
    ASSERT_EQ(cells.size(), expected.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        EXPECT_NEAR(cells[i].rect.x(), expected[i].x(), 1e-3) << i;
        EXPECT_NEAR(cells[i].rect.y(), expected[i].y(), 1e-3) << i;
        EXPECT_NEAR(cells[i].rect.width(), expected[i].width(), 1e-3) << i;
        EXPECT_NEAR(cells[i].rect.height(), expected[i].height(), 1e-3) << i;
        EXPECT_EQ(cells[i].group, static_cast<int>(i));
    }
}

}  // namespace

TEST(Treemap, WeightHalvingSplitsInListOrder) {
    // Each case gives weights, the area and the expected rectangle per item. For {100, 1, 1} on
    // 300 x 100, the first item takes 100/102 of the width, 294.118, drawn 290.118 wide. The other
    // two share the remaining 5.882 (drawn 1.882) and split the height 50/50 (drawn 46). On 100 x
    // 50, the {1, 1} part of {1, 1, 10} would get 16.7 points, so it is raised to 24 (drawn 20)
    // and the 10 takes 76 (drawn 72).
    struct Case {
        std::vector<Item> items;
        QSizeF size;
        std::vector<QRectF> expected;
    } cases[] = {
        {weights({5}), {300, 100}, {{2, 2, 296, 96}}},
        {weights({100, 1, 1}), {300, 100},
         {{2, 2, 290.118, 96}, {296.118, 2, 1.882, 46}, {296.118, 52, 1.882, 46}}},
        {weights({1, 1, 10}), {300, 100}, {{2, 2, 46, 46}, {2, 52, 46, 46}, {52, 2, 246, 96}}},
        {weights({1, 1, 10}), {100, 50}, {{2, 2, 20, 21}, {2, 27, 20, 21}, {26, 2, 72, 46}}},
        {weights({1, 1}), {100, 100}, {{2, 2, 46, 96}, {52, 2, 46, 96}}},  // a square is cut side by side
        // A side shorter than 24: the first part takes it all, the second
        // gets nothing and its cell covers no area.
        {weights({1, 1}), {20, 10}, {{2, 2, 16, 6}, {20, 2, 0, 6}}},
    };
    for (const auto& c : cases) expectRects(treemapCells(c.size, c.items), c.expected);
    // No items give no cells. Weights that add up to zero give none from splitTreemap either.
    EXPECT_TRUE(treemapCells({300, 100}, {}).empty());
    EXPECT_TRUE(splitTreemap(weights({0, 0}), QRectF(0, 0, 10, 10)).empty());
}

TEST(Treemap, UnclampedLayoutsGiveEachItemItsShareOfTheArea) {
    std::mt19937 random(17);
    int checked = 0;
    for (int round = 0; round < 200; ++round) {
        std::vector<Item> items;
        // Each round has 1 to 24 items of 1 to 1,000,000 bytes each.
        const int count = 1 + static_cast<int>(random() % 24);
        double total = 0;
        for (int i = 0; i < count; ++i) {
            items.push_back({i, 1 + static_cast<std::int64_t>(random() % 1000000)});
            total += static_cast<double>(items.back().bytes);
        }
        // Sides of 100,000 to 199,999 points keep most cuts far above the 24-point floor.
        const QSizeF size(100000 + random() % 100000, 100000 + random() % 100000);
        const auto cells = treemapCells(size, items);
        ASSERT_EQ(cells.size(), items.size());
        // Skip layouts where a cut met the 24-point floor (then the
        // shares are not exact) or a part summed below 1 byte.
        bool clamped = false;
        // A cell counts as clamped when either outer side, its drawn side plus the 4-point gap, is
        // at most 24. The extra 0.0001 takes in rounding.
        for (const auto& cell : cells) clamped |= cell.rect.width() + 4 <= 24.0001 || cell.rect.height() + 4 <= 24.0001;
        if (clamped) continue;
        ++checked;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // The outer area of cell i must equal its bytes over the total times the whole area,
            // to a relative 1e-9.
            const double area = (cells[i].rect.width() + 4) * (cells[i].rect.height() + 4);
            const double expected = static_cast<double>(items[i].bytes) / total * size.width() * size.height();
            EXPECT_NEAR(area / expected, 1.0, 1e-9) << "round " << round << " cell " << i;
        }
    }
    // More than 100 of the 200 rounds must actually be checked, so the test cannot pass by
    // skipping them all.
    EXPECT_GT(checked, 100);
}

TEST(ChartItems, FirstTwentyFourGroupsThatFreeBytes) {
    const Uuid s = Uuid::generate();
    std::vector<DuplicateGroup> groups;
    for (int i = 0; i < 40; ++i) {
        // Groups 0 to 9 hold empty files and free nothing. From 10 on, group i frees 1000 - i
        // bytes, so the first 24 groups with bytes sit at positions 10 to 33.
        const std::int64_t size = i < 10 ? 0 : 1000 - i;
        groups.push_back(group({file("/a" + std::to_string(i), size, s), file("/b" + std::to_string(i), size, s)}));
    }
    const ResultsGroupIndex index(groups);
    std::vector<int> listed(40);
    for (int i = 0; i < 40; ++i) listed[static_cast<std::size_t>(i)] = i;
    const auto charted = items(listed, index);
    ASSERT_EQ(charted.size(), 24u);
    EXPECT_EQ(charted.front().group, 10);  // group 11
    EXPECT_EQ(charted.back().group, 33);   // group 34
    // isSubset is true when the list holds more qualifying groups than are charted; all 40
    // positions hold 30.
    EXPECT_TRUE(isSubset(listed, index));
    EXPECT_FALSE(isSubset(std::span(listed).first(34), index));  // 24 qualify
    EXPECT_TRUE(isSubset(std::span(listed).first(35), index));   // 25 qualify
}

TEST(Sunburst, AnglesFollowBytesClockwiseFromTwelve) {
    // For 3 and 1 bytes the first wedge spans three quarters of the circle, 0 to 270, and the
    // second the last 90 degrees.
    const auto cells = sunburstCells(weights({3, 1}));
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_DOUBLE_EQ(cells[0].startAngle, 0);
    EXPECT_DOUBLE_EQ(cells[0].endAngle, 270);
    EXPECT_DOUBLE_EQ(cells[1].startAngle, 270);
    EXPECT_DOUBLE_EQ(cells[1].endAngle, 360);
    // No items, or only zero bytes, give no wedges.
    EXPECT_TRUE(sunburstCells({}).empty());
    EXPECT_TRUE(sunburstCells(weights({0})).empty());
}

TEST(Labels, ShownPastFourteenDegreesAndFortyTwoHundredSquarePoints) {
    // A wedge 14.0 degrees wide shows no label, while one 14.1 wide does.
    EXPECT_FALSE(wedgeShowsLabel({0, 1, 0, 14.0}));
    EXPECT_TRUE(wedgeShowsLabel({0, 1, 10, 24.1}));
    // A 70 x 60 cell, 4,200 square points, shows no label, while 70 x 61, 4,270, does.
    EXPECT_FALSE(treemapCellShowsLabel({0, 1, QRectF(0, 0, 70, 60)}));
    EXPECT_TRUE(treemapCellShowsLabel({0, 1, QRectF(0, 0, 70, 61)}));
}

TEST(Labels, TreemapLinesAreDroppedNeverCut) {
    const std::vector<QSizeF> lines{QSizeF(44, 16), QSizeF(38, 14)};  // "3.8 MB", "2 files"
    struct Case {
        QSizeF room;
        int shown;
    };
    // Together the two lines need 44 points of width and 32 of height. A line is never cut, and
    // when the first does not fit, neither line shows.
    const Case cases[] = {
        {QSizeF(120, 60), 2},
        {QSizeF(44, 32), 2},   // exactly fits
        {QSizeF(44, 31), 1},   // the second line would be cut at the bottom
        {QSizeF(40, 60), 0},   // the size would be cut ("3.8 …"): no label, not the count alone
        {QSizeF(120, 15), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(treemapLabelLines(lines, c.room, 2), c.shown) << c.room.width() << "x" << c.room.height();
}

TEST(Wedge, OutlineRunsClockwiseFromTwelveBetweenTheRadii) {
    const QRectF box(0, 0, 200, 200);
    // In a 200 x 200 box, 0 to 90 degrees is the top right quarter, measured clockwise from
    // twelve. The point (100, 95) lies 5 points from the centre, inside the hole.
    const auto quarter = wedgePath(box, 0, 90);
    EXPECT_TRUE(quarter.contains(QPointF(160, 40)));
    EXPECT_FALSE(quarter.contains(QPointF(40, 40)));   // the 270-360 quarter
    EXPECT_FALSE(quarter.contains(QPointF(100, 95)));  // inside the hole
    EXPECT_FALSE(quarter.contains(QPointF(160, 160)));
    // Two halves: the first on the right-hand side.
    const auto right = wedgePath(box, 0, 180);
    EXPECT_TRUE(right.contains(QPointF(180, 100)));
    EXPECT_FALSE(right.contains(QPointF(20, 100)));
    // A full ring keeps its hole.
    const auto ring = wedgePath(box, 0, 360);
    EXPECT_TRUE(ring.contains(QPointF(100, 10)));
    EXPECT_FALSE(ring.contains(QPointF(100, 100)));
    // A wide, short box: the circle's diameter is the height.
    EXPECT_FALSE(wedgePath(QRectF(0, 0, 400, 100), 0, 90).contains(QPointF(300, 40)));
}

TEST(HitTest, CellCentresAndLabelPointsFindTheirGroup) {
    const auto items = weights({50, 30, 20, 10, 5, 1});
    // Six items on 400 x 280: each cell's centre maps back to its own group, and (0.5, 0.5) lies
    // in the 2-point margin before any cell.
    const auto cells = treemapCells({400, 280}, items);
    for (std::size_t i = 0; i < cells.size(); ++i)
        EXPECT_EQ(treemapCellAt(cells, cells[i].rect.center()), static_cast<int>(i));
    EXPECT_EQ(treemapCellAt(cells, QPointF(0.5, 0.5)), -1);  // in the gap

    const QRectF box(0, 0, 400, 280);
    // Each wedge's label point must hit its own wedge. The centre lies in the hole and (5, 5)
    // outside the ring, so both give -1.
    const auto wedges = sunburstCells(items);
    for (std::size_t i = 0; i < wedges.size(); ++i)
        EXPECT_EQ(sunburstCellAt(wedges, box, wedgeLabelPoint(box, wedges[i].startAngle, wedges[i].endAngle)),
                  static_cast<int>(i));
    EXPECT_EQ(sunburstCellAt(wedges, box, box.center()), -1);
    EXPECT_EQ(sunburstCellAt(wedges, box, QPointF(5, 5)), -1);
}

TEST(Colour, DominantSourceAndOpacity) {
    const Uuid a = Uuid::generate(), b = Uuid::generate(), c = Uuid::generate();
    const auto g = group({file("/1", 10, a), file("/2", 10, b), file("/3", 10, c), file("/4", 10, c)});
    // Source c has two files against one each for a and b, so with no filter it is the dominant
    // source.
    EXPECT_EQ(dominantSourceID(g, std::nullopt), c);
    EXPECT_EQ(dominantSourceID(g, a), a);  // the filter's colour
    const auto tie = group({file("/1", 10, a), file("/2", 10, c), file("/3", 10, b)});
    EXPECT_EQ(dominantSourceID(tie, std::nullopt), c);  // first met in file order
    // A single file gives its own source, and a group with no files gives none.
    EXPECT_EQ(dominantSourceID(group({file("/1", 10, b)}), std::nullopt), b);
    EXPECT_EQ(dominantSourceID(group({}), std::nullopt), std::nullopt);

    // The opacity runs from 0.35 at zero bytes to 0.85 at the reference, and is halfway, 0.6, at
    // half the reference.
    EXPECT_DOUBLE_EQ(cellOpacity(0, 100), 0.35);
    EXPECT_DOUBLE_EQ(cellOpacity(50, 100), 0.6);
    EXPECT_DOUBLE_EQ(cellOpacity(500, 100), 0.85);  // stops at the reference
    // A reference of zero gives the top opacity.
    EXPECT_DOUBLE_EQ(cellOpacity(1, 0), 0.85);
}
