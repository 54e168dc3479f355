/*
 * Checks that the scan tab builds its results view through the services' factory only once groups
 * are published, and that the view uses the embedded layout and fills from the shared model.
 */
#include <gtest/gtest.h>

#include "GlassCard.h"
#include "GroupColumn.h"
#include "GroupListModel.h"
#include "ResultsViewHarness.h"
#include "ScanTabView.h"

using namespace dorvane;
using dorvane::testing::ResultsViewHarness;

// The scan tab builds the embedded results once a scan has completed.
TEST(EmbeddedResults, ScanTabShowsTheViewAfterAScan) {
    ResultsViewHarness h;
    ScanTabServices services;
    services.settings = &h.fx.settings;
    // This is the factory the tab calls to build its results; here it makes the embedded layout
    // with the harness settings.
    services.makeResultsView = [&h](AppViewModel& model, QWidget* parent) {
        return new ResultsTabView(model, ResultsTabView::LayoutMode::embedded, parent, ResultsViewServices(&h.fx.settings));
    };
    ScanTabView tab(h.model(), std::move(services));
    tab.resize(1100, 900);
    tab.show();
    tab.renderNow();
    // Before any groups are published, the tab holds no results view.
    EXPECT_EQ(tab.findChild<ResultsTabView*>(), nullptr);

    h.publish(h.pairs(4, h.a, h.b));
    tab.renderNow();
    auto* results = tab.findChild<ResultsTabView*>();
    ASSERT_NE(results, nullptr);
    // The view becomes visible only after events are processed, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return results->isVisible(); }));
    EXPECT_EQ(results->layoutMode(), ResultsTabView::LayoutMode::embedded);
    EXPECT_EQ(results->groupsCard()->height(), 420);
    EXPECT_EQ(results->groupColumn()->model()->rowCount(), 4);
}
