// Light and dark pictures of the Logs, About, changelog and FAQ windows with
// fixture data, written to build/snapshots for review.
#include <gtest/gtest.h>

#include <QScrollArea>

#include "AboutView.h"
#include "ChangelogView.h"
#include "ColorContrast.h"
#include "DiagnosticLogModel.h"
#include "FAQView.h"
#include "FittedItemView.h"
#include "LogsHarness.h"
#include "UiTestSupport.h"

namespace dorvane {
namespace {

using namespace test;

// Two stored runs, 2 and 26 hours old, each with its own entries. Scan stats and a last trash
// action are added after them, so those panels are drawn with data.
TEST(LogsSnapshot, LogsWithRunsAnExpandedGroupAndASelection) {
    LogsHarness h;
    const auto latest = h.run(2, {"Pictures", "Backup Drive"}, 12);
    const auto earlier = h.run(26, {"Documents"}, 3, 41.5);
    // publish sorts the entries newest first, so the order written here does not matter.
    h.publish({latest, earlier},
              {h.entry(latest, 0, "Scan started.", {{"sources", "2"}, {"mode", "fast"}}),
               h.entry(latest, 12, "Skipped 3 hidden files under /home/ana/Pictures/.thumbnails."),
               h.entry(latest, 75, "Post-trash cleanup pruned resolved groups.",
                       {{"prunedGroups", "3"}, {"remainingGroups", "9"}}, "trash"),
               h.entry(earlier, 0, "Scan started."), h.entry(earlier, 41, "Scan finished.")});
    ScanStats stats;
    stats.enumeratedCount = 48210;
    stats.skippedByReason.add(SkipReason::hiddenSkipped, 37);
    stats.skippedByReason.add(SkipReason::permissionDenied, 2);
    // Publishes no duplicate groups, only stats: 48210 files enumerated and 39 skipped for two
    // reasons.
    AppViewModelTestSeam::publishGroups(h.model(), {}, stats, true);
    LastTrashAction action;
    action.date = h.now;
    action.movedBytes = 734003200;
    h.fixture.publishLastTrashAction(action);

    auto& view = h.make({760, 1180});
    view.setShowActivityLog(true);
    view.setShowDiagnosticLog(true);
    view.toggleSelection(latest.id);
    const auto& groups = view.diagnosticModel()->groups();
    // Entries from two runs make two diagnostic groups.
    ASSERT_EQ(groups.size(), 2u);
    // The first group is expanded and its second entry selected, so the picture shows both states.
    view.setDiagnosticGroupExpanded(groups[0].id, true);
    view.toggleDiagnosticSelection(groups[0].entries[1].id);
    h.settle();
    snapshot(&view, QStringLiteral("logs"));
}

TEST(LogsSnapshot, LogsBeforeAnyScanOfThisLaunch) {
    LogsHarness h;
    const auto latest = h.run(5, {"Pictures"}, 7);
    // A stored run with no entries at all.
    h.publish({latest}, {});
    auto& view = h.make({760, 640});
    view.setShowDiagnosticLog(true);
    h.settle();
    snapshot(&view, QStringLiteral("logs-no-session"));
}

TEST(HelpSnapshot, About) {
    AboutView view(AboutInfo{QStringLiteral("1.3"), QStringLiteral("42"), QStringLiteral("© 2026 Quillmoss")});
    // The view is sized to its size hint, raised to at least 480 by 340 where the hint is smaller.
    view.resize(view.sizeHint().expandedTo({480, 340}));
    view.show();
    snapshot(&view, QStringLiteral("about"));
}

TEST(HelpSnapshot, ChangelogWithOneItemOpen) {
    ChangelogView view(false);
    view.resize(820, 900);
    view.show();
    view.toggleItem(QStringLiteral("1.3-delete-all-group"));
    const Snapshot shot = snapshot(&view, QStringLiteral("changelog"));
    // Every category badge in view ("UI", "Fix", ...) reads at 4.5:1 in both themes.
    int badges = 0;
    for (QWidget* badge : view.findChildren<QWidget*>(QStringLiteral("categoryBadge"))) {
        const QRect area = rectIn(&view, badge);
        // Only visible badges lying wholly inside the view are measured. Each area is shrunk by 2
        // pixels on every side so that edge pixels are not counted.
        if (!badge->isVisible() || !QRect(QPoint(0, 0), view.size()).contains(area)) continue;
        ++badges;
        EXPECT_GE(drawnContrast(shot.light, area.adjusted(2, 2, -2, -2)), kit::kTextContrast) << badge->accessibleName().toStdString();
        EXPECT_GE(drawnContrast(shot.dark, area.adjusted(2, 2, -2, -2)), kit::kTextContrast) << badge->accessibleName().toStdString();
    }
    // At least three badges must be measured, so the loop cannot pass without checking anything.
    EXPECT_GE(badges, 3);
}

TEST(HelpSnapshot, FAQWithTheLinkedItemOpen) {
    FAQView view(true);
    view.resize(680, 700);
    view.show();
    view.toggleItem(QStringLiteral("similar-photos"));
    // Two items are open, and the scroll brings the link of "similar-photos" into view before the
    // picture is taken.
    view.toggleItem(QStringLiteral("scan-controls"));
    QCoreApplication::processEvents();
    auto* scroll = view.findChild<QScrollArea*>(QStringLiteral("faqScrollArea"));
    scroll->ensureWidgetVisible(view.findChild<QWidget*>(QStringLiteral("link-similar-photos")));
    snapshot(&view, QStringLiteral("faq"));
}

}  // namespace
}  // namespace dorvane
