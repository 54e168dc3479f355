#include <gtest/gtest.h>

#include <QLabel>

#include "ChartCard.h"
#include "FilesColumn.h"
#include "GroupColumn.h"
#include "GroupListModel.h"
#include "PreviewColumn.h"
#include "ResultsViewHarness.h"
#include "SourceReclaimCard.h"
#include "UiTestSupport.h"

using namespace dorvane;
using dorvane::testing::ResultsViewHarness;

namespace {

// True when `inner` lies inside `outer`'s rectangle, both mapped to `root`.
bool inside(QWidget* root, QWidget* inner, QWidget* outer) {
    const QRect a(inner->mapTo(root, QPoint(0, 0)), inner->size());
    const QRect b(outer->mapTo(root, QPoint(0, 0)), outer->size());
    return b.contains(a);
}

QRect rectIn(QWidget* root, QWidget* widget) { return {widget->mapTo(root, QPoint(0, 0)), widget->size()}; }

}  // namespace

// Three sources, thirty groups, a manual override on the selected group.
TEST(ResultsSnapshot, ThreeSourcesThirtyGroupsWithOverrides) {
    ResultsViewHarness h;
    std::vector<DuplicateGroup> groups;
    const ScanSource* sources[] = {&h.a, &h.b, &h.c};
    for (int i = 0; i < 30; ++i) {
        const ScanSource& first = *sources[i % 3];
        const ScanSource& second = *sources[(i + 1 + i / 10) % 3];
        const std::int64_t size = 40'000'000 / (i + 1) + 1000;
        std::vector<FileRecord> files{h.record("A/Photos/IMG_" + std::to_string(1000 + i) + ".jpg", size, first),
                                      h.record("B/Backup/IMG_" + std::to_string(1000 + i) + ".jpg", size, second)};
        if (i % 4 == 0) files.push_back(h.record("C/Old/IMG_" + std::to_string(1000 + i) + " copy.jpg", size, h.c));
        files.back().volumeName = "Data";
        groups.push_back(h.group(std::move(files)));
    }
    h.publish(groups);
    auto& view = h.show(ResultsTabView::LayoutMode::full, QSize(1240, 1340));
    h.select(groups[0]);
    h.model().keepFileToo(groups[0].id(), groups[0].files[2].id);
    h.model().keepFileToo(groups[4].id(), groups[4].files[1].id);
    view.setSelectedFileID(groups[0].files[1].id);

    const auto shot = test::snapshot(&view, QStringLiteral("results"), QSize(1240, 1340));
    EXPECT_FALSE(shot.light.isNull());

    // Layout facts: every card is there and nothing spills out of its card.
    EXPECT_TRUE(view.sourceCard()->isVisible());
    int bars = 0;
    for (auto* bar : view.sourceCard()->bars()) bars += bar->isVisible();
    EXPECT_EQ(bars, 3);
    EXPECT_EQ(view.chartCard()->treemap()->cells().size(), 24u);
    EXPECT_TRUE(view.chartCard()->subsetCaption()->isVisible());
    EXPECT_EQ(view.groupColumn()->model()->rowCount(), 30);
    EXPECT_EQ(view.groupsCard()->height(), 620);
    EXPECT_TRUE(view.filesColumn()->list()->isVisible());
    EXPECT_EQ(view.filesColumn()->keepingLabel()->text(), "Keeping 2 of 3 files");
    EXPECT_FALSE(view.previewColumn()->showsPlaceholder());
    for (QWidget* column : {static_cast<QWidget*>(view.groupColumn()), static_cast<QWidget*>(view.filesColumn()),
                            static_cast<QWidget*>(view.previewColumn())}) {
        EXPECT_TRUE(inside(&view, column, view.groupsCard()));
        EXPECT_GE(column->width(), column->minimumWidth());
    }
    EXPECT_LE(rectIn(&view, view.groupColumn()).right(), rectIn(&view, view.filesColumn()).left());
    EXPECT_LE(rectIn(&view, view.filesColumn()).right(), rectIn(&view, view.previewColumn()).left());
    EXPECT_LE(rectIn(&view, view.sourceCard()).bottom(), rectIn(&view, view.chartCard()).top());
    EXPECT_LE(rectIn(&view, view.chartCard()).bottom(), rectIn(&view, view.groupsCard()).top());
    EXPECT_LE(rectIn(&view, view.groupsCard()).bottom(), view.height());
    // Each file row's controls fit inside the list's width.
    auto* files = view.filesColumn()->list();
    for (int row = 0; row < files->fileModel()->rowCount(); ++row) {
        const auto g = files->rowGeometry(row);
        for (const QRectF& part : {g.reveal, g.quickLook, g.badge, g.chip, g.button})
            if (!part.isEmpty()) {
                EXPECT_LE(part.right(), files->viewport()->width()) << row;
            }
    }

    // The sunburst of the same groups, in the chart card alone.
    view.setChartVisualization(ChartVisualization::sunburst);
    EXPECT_EQ(view.chartCard()->sunburst()->cells().size(), 24u);
    test::snapshot(view.chartCard(), QStringLiteral("results-sunburst"));
}
