/*
 * Renders the results view offscreen through ResultsViewHarness and checks the drawn images as
 * well as the widget state. test::snapshot returns a light and a dark image, and
 * test::drawnContrast measures text areas in them against kit::kTextContrast. One case fills a
 * full-layout view with thirty groups and checks card placement, column order and file-row bounds.
 * One decodes a real JPEG into the preview column, and one checks file-row chips with the row
 * selected and not selected. Each measured rectangle is first mapped into the coordinates of the
 * widget that was snapshotted.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>

#include "ChartCard.h"
#include "ColorContrast.h"
#include "FileListView.h"
#include "FilesColumn.h"
#include "GroupColumn.h"
#include "GroupListModel.h"
#include "KitMetrics.h"
#include "PreviewColumn.h"
#include "ResultsViewHarness.h"
#include "SourceReclaimCard.h"
#include "UiTestSupport.h"

using namespace dorvane;
using dorvane::testing::ResultsViewHarness;

namespace {

// True when `inner` lies inside `outer`'s rectangle, both mapped to `root`.
bool inside(QWidget* root, QWidget* inner, QWidget* outer) {
    // Each widget's own origin is mapped into root, so widgets under different parents are
    // compared in one space; QRect::contains accepts shared edges.
    const QRect a(inner->mapTo(root, QPoint(0, 0)), inner->size());
    const QRect b(outer->mapTo(root, QPoint(0, 0)), outer->size());
    return b.contains(a);
}

using test::rectIn;

}  // namespace

// Three sources, thirty groups, a manual override on the selected group.
TEST(ResultsSnapshot, ThreeSourcesThirtyGroupsWithOverrides) {
    ResultsViewHarness h;
    std::vector<DuplicateGroup> groups;
    const ScanSource* sources[] = {&h.a, &h.b, &h.c};
    for (int i = 0; i < 30; ++i) {
        // The first file cycles Alpha, Beta, Gamma by i % 3. The second source adds i / 10, so for
        // i 0–9 it is the next source and for 10–19 the one after. For 20–29, (i + 3) % 3 equals i
        // % 3, which puts both files of the last ten groups in the same source.
        const ScanSource& first = *sources[i % 3];
        const ScanSource& second = *sources[(i + 1 + i / 10) % 3];
        // Sizes fall with i: group 0 holds 40,001,000-byte files and group 29 holds 40,000,000 /
        // 30 + 1000 = 1,334,333.
        const std::int64_t size = 40'000'000 / (i + 1) + 1000;
        std::vector<FileRecord> files{h.record("A/Photos/IMG_" + std::to_string(1000 + i) + ".jpg", size, first),
                                      h.record("B/Backup/IMG_" + std::to_string(1000 + i) + ".jpg", size, second)};
        // Groups 0, 4, …, 28, eight in all, get a third copy in Gamma.
        if (i % 4 == 0) files.push_back(h.record("C/Old/IMG_" + std::to_string(1000 + i) + " copy.jpg", size, h.c));
        // back() is the Gamma copy when one was added and the "B/Backup" record otherwise, so only
        // the last file of each group carries the volume name.
        files.back().volumeName = "Data";
        groups.push_back(h.group(std::move(files)));
    }
    h.publish(groups);
    // At 1340 tall the full layout has room for every card; the groups card height is checked
    // below.
    auto& view = h.show(ResultsTabView::LayoutMode::full, QSize(1240, 1340));
    h.select(groups[0]);
    // Group 0 has three files because 0 % 4 == 0, so index 2 is its Gamma copy. Keeping it too
    // gives the "Keeping 2 of 3 files" caption. Group 4 gets an override away from the selection.
    h.model().keepFileToo(groups[0].id(), groups[0].files[2].id);
    h.model().keepFileToo(groups[4].id(), groups[4].files[1].id);
    // A selected file row puts the selected-row painting into the snapshot.
    view.setSelectedFileID(groups[0].files[1].id);

    // Taken after the overrides and the file selection, so both themes show them.
    const auto shot = test::snapshot(&view, QStringLiteral("results"), QSize(1240, 1340));
    EXPECT_FALSE(shot.light.isNull());

    // Text contrast in both themes: the selected group row's lines (its
    // "Sources: …" line on the selection) and every treemap label.
    auto* groupList = view.groupColumn()->list();
    // Row 0's rectangle in the list viewport, moved into view coordinates because the snapshot
    // covers the whole view; the test takes row 0 to be the selected group.
    const QRect selectedRow = groupList->visualRect(groupList->model()->index(0, 0))
                                  .translated(groupList->viewport()->mapTo(&view, QPoint(0, 0)));
    // The lower third of the row, inset 10 px at the sides and 4 px at the bottom, is the area
    // measured as the "Sources: …" line.
    const QRect sourcesLine = selectedRow.adjusted(10, selectedRow.height() * 2 / 3, -10, -4);
    auto* treemap = view.chartCard()->treemap();
    // The same checks run on each theme's image, and SCOPED_TRACE names the theme in any failure.
    for (const auto& [image, theme] : {std::pair{&shot.light, "light"}, std::pair{&shot.dark, "dark"}}) {
        SCOPED_TRACE(theme);
        EXPECT_GE(test::drawnContrast(*image, sourcesLine), kit::kTextContrast);
        int labels = 0;
        for (const auto& cell : treemap->cells()) {
            if (!ChartLayout::treemapCellShowsLabel(cell)) continue;
            // The cell rect is inset 8 px, rounded outward to whole pixels, then moved from
            // treemap coordinates to view coordinates.
            const QRect text = cell.rect.adjusted(8, 8, -8, -8).toAlignedRect().translated(treemap->mapTo(&view, QPoint(0, 0)));
            // Only the first 40×14 px of the label area is measured, or less when the cell is
            // narrower.
            const QRect firstLine(text.topLeft(), QSize(std::min(text.width(), 40), 14));
            if (test::drawnContrast(*image, firstLine) <= 1.0) continue;  // no line fits the cell
            EXPECT_GE(test::drawnContrast(*image, firstLine), kit::kTextContrast) << cell.group;
            ++labels;
        }
        // At least four labelled cells must pass in each theme, so skipping every cell cannot pass
        // the check.
        EXPECT_GE(labels, 4);
    }

    // Layout facts: every card is there and nothing spills out of its card.
    EXPECT_TRUE(view.sourceCard()->isVisible());
    int bars = 0;
    // Each bool adds as 0 or 1, which counts the visible bars; three sources should give three.
    for (auto* bar : view.sourceCard()->bars()) bars += bar->isVisible();
    EXPECT_EQ(bars, 3);
    // 30 groups but 24 cells: the chart draws a subset, which is why the subset caption must show.
    EXPECT_EQ(view.chartCard()->treemap()->cells().size(), 24u);
    EXPECT_TRUE(view.chartCard()->subsetCaption()->isVisible());
    EXPECT_EQ(view.groupColumn()->model()->rowCount(), 30);
    // 620 at height 1340, the same value GroupCardHeightFollowsTheContainer expects for a
    // container 1500 tall.
    EXPECT_EQ(view.groupsCard()->height(), 620);
    EXPECT_TRUE(view.filesColumn()->list()->isVisible());
    EXPECT_EQ(view.filesColumn()->keepingLabel()->text(), "Keeping 2 of 3 files");
    EXPECT_FALSE(view.previewColumn()->showsPlaceholder());
    // The three columns share the groups card; each must lie inside it and keep at least its
    // minimum width.
    for (QWidget* column : {static_cast<QWidget*>(view.groupColumn()), static_cast<QWidget*>(view.filesColumn()),
                            static_cast<QWidget*>(view.previewColumn())}) {
        EXPECT_TRUE(inside(&view, column, view.groupsCard()));
        EXPECT_GE(column->width(), column->minimumWidth());
    }
    // The columns run left to right without overlap, and the cards stack top to bottom with the
    // last one ending inside the view.
    EXPECT_LE(rectIn(&view, view.groupColumn()).right(), rectIn(&view, view.filesColumn()).left());
    EXPECT_LE(rectIn(&view, view.filesColumn()).right(), rectIn(&view, view.previewColumn()).left());
    EXPECT_LE(rectIn(&view, view.sourceCard()).bottom(), rectIn(&view, view.chartCard()).top());
    EXPECT_LE(rectIn(&view, view.chartCard()).bottom(), rectIn(&view, view.groupsCard()).top());
    EXPECT_LE(rectIn(&view, view.groupsCard()).bottom(), view.height());
    // Each file row's controls fit inside the list's width.
    auto* files = view.filesColumn()->list();
    for (int row = 0; row < files->fileModel()->rowCount(); ++row) {
        const auto g = files->rowGeometry(row);
        // An empty rectangle is a part that the row does not draw, and it is skipped.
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

// A photo decoded into the preview column, beside its group's files.
TEST(ResultsSnapshot, InlinePreviewOfAPhoto) {
    ResultsViewHarness h;
    // A painted 1600×1000 landscape (gradient sky, sun disc, hill polygon) gives the decoder real
    // image content made inside the test.
    QImage photo(1600, 1000, QImage::Format_RGB32);
    {
        // The painter is scoped so it is finished before the image is saved.
        QPainter painter(&photo);
        QLinearGradient sky(0, 0, 0, 1000);
        sky.setColorAt(0, QColor(70, 130, 200));
        sky.setColorAt(1, QColor(240, 200, 140));
        painter.fillRect(photo.rect(), sky);
        painter.setBrush(QColor(250, 230, 120));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint(1150, 330), 140, 140);
        painter.setBrush(QColor(40, 90, 60));
        painter.drawPolygon(QPolygon({QPoint(0, 1000), QPoint(500, 520), QPoint(900, 800), QPoint(1300, 560),
                                      QPoint(1600, 760), QPoint(1600, 1000)}));
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    // Encodes a JPEG at quality 90 into memory; a failed open or save stops the test, since there
    // would be nothing to preview.
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && photo.save(&buffer, "JPEG", 90));
    const std::string bytes = jpeg.toStdString();
    const auto record = [&](const std::string& name, const ScanSource& source) {
        // Writes the bytes as a real file in the fixture's home and builds its record, so the
        // preview decodes the image from disk.
        return test::ModelTestFixture::recordOf(h.fx.writeFile(name, bytes), source.id);
    };
    const auto g = h.group({record("A/Holiday/IMG_2041.jpg", h.a), record("B/Backup/IMG_2041.jpg", h.b)});
    h.publish({g});
    auto& view = h.show(ResultsTabView::LayoutMode::embedded, QSize(1240, 1100));
    // The spy exists before selecting, so a signal emitted during selection is not missed.
    QSignalSpy loaded(&view, &ResultsTabView::inlinePreviewLoaded);
    h.select(g);
    // The preview arrives by signal; up to 5 s is allowed.
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_FALSE(view.inlinePreviewIsPlaceholder());
    // Scaling 1600:1000 to 420 wide gives 420 × 1000 / 1600 = 262.5, which the expected size takes
    // as 262.
    EXPECT_EQ(view.previewColumn()->image().size(), QSize(420, 262));  // 420 points at the offscreen ratio 1
    test::snapshot(&view, QStringLiteral("results-preview"));
    // The embedded layout keeps spare height below its cards: no blank band
    // above "Reclaimable by source".
    ASSERT_TRUE(view.sourceCard()->isVisible());
    // The title's top, in card coordinates, may sit at most 2 px below the card's shadow margin
    // plus its padding.
    EXPECT_LE(view.sourceCard()->titleLabel()->mapTo(view.sourceCard(), QPoint(0, 0)).y(),
              kit::metrics::kCardShadowMarginTop + kit::metrics::kCardPadding + 2);
    // The frame is looked up by object name; if it is missing, the test stops.
    auto* frame = view.previewColumn()->findChild<QWidget*>(QStringLiteral("previewFrame"));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(inside(&view, frame, view.previewColumn()));
    EXPECT_GE(frame->width(), 200);
    EXPECT_GE(frame->height(), 200);
    // The label shows the file name without its folder.
    EXPECT_EQ(view.previewColumn()->nameLabel()->text(), "IMG_2041.jpg");
}

// The status chips of a file row read at 4.5:1 on their row in both themes,
// the row selected or not (the dark "To be deleted" chip of an unselected
// row read at 3.8:1).
TEST(ResultsSnapshot, FileRowChipsReadOnTheirRows) {
    ResultsViewHarness h;
    auto older = h.record("A/photo.jpg", 500, h.a);
    auto newer = h.record("B/photo.jpg", 500, h.b);
    // The newer copy is one hour later, so the two same-size records differ only in date and
    // source.
    newer.modDate = older.modDate + 3600;
    const auto g = h.group({older, newer});
    h.publish({g});
    auto& view = h.show();
    h.select(g);
    FileListView* list = view.filesColumn()->list();
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        // The first pass clears the file selection and the second selects the older file.
        view.setSelectedFileID(selected ? std::optional<Uuid>(g.files[0].id) : std::nullopt);
        // Lets the selection change repaint before the snapshot is taken.
        QApplication::processEvents();
        const auto shot = test::snapshot(view.filesColumn(), selected ? QStringLiteral("results-file-chips-selected")
                                                                      : QStringLiteral("results-file-chips"));
        int chips = 0;
        for (int row = 0; row < list->fileModel()->rowCount(); ++row) {
            const FileRowGeometry geometry = list->rowGeometry(row);
            // A row can have a badge and a chip; empty rectangles are not drawn and are not
            // counted.
            for (const QRectF& chip : {geometry.badge, geometry.chip}) {
                if (chip.isEmpty()) continue;
                ++chips;
                // Inset 3 px and 2 px so the inside of the chip is measured rather than its edge,
                // then moved from viewport coordinates to filesColumn coordinates, the widget that
                // was snapshotted.
                const QRect area = chip.toAlignedRect().adjusted(3, 2, -3, -2).translated(
                    list->viewport()->mapTo(view.filesColumn(), QPoint(0, 0)));
                EXPECT_GE(test::drawnContrast(shot.light, area), kit::kTextContrast) << row;
                EXPECT_GE(test::drawnContrast(shot.dark, area), kit::kTextContrast) << row;
            }
        }
        // Exactly two drawn chips across both rows, in each pass.
        EXPECT_EQ(chips, 2);
    }
}
