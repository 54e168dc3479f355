/*
 * Tests the geometry of a file row without widgets: its height from the metrics, where each
 * control sits on the action bar, and which part a point falls in. Two row states are laid out.
 * The rules state shows a badge and an info control but no chip or button. The trashed state shows
 * a chip and a button but no badge.
 */
#include <gtest/gtest.h>

#include "FileRowLayout.h"

using namespace dorvane;

TEST(FileRowLayout, ControlsSitInOrderOnTheActionBarAndAnswerClicks) {
    const FileRowMetrics m;
    const double height = fileRowHeight(m);
    // With default metrics the row is 96 points high, the sum of its parts.
    EXPECT_DOUBLE_EQ(height, 3 + 18 + 4 + 15 + 4 + 15 + 4 + 30 + 3);
    const QRectF row(0, 100, 430, height);

    const auto rules = fileRowLayout(row, {90, true, 0, 0}, m);
    // Controls follow each other left to right on the action bar with 8-point gaps, except the 4
    // points between the badge and the info control.
    EXPECT_EQ(rules.quickLook.left(), rules.reveal.right() + 8);
    EXPECT_EQ(rules.badge.left(), rules.quickLook.right() + 8);
    EXPECT_EQ(rules.info.left(), rules.badge.right() + 4);
    EXPECT_TRUE(rules.chip.isEmpty());
    EXPECT_TRUE(rules.button.isEmpty());
    // The action bar stays inside the 3-point bottom padding and below the details line.
    EXPECT_LE(rules.reveal.bottom(), row.bottom() - 3);
    EXPECT_GE(rules.reveal.top(), rules.details.bottom() + 4);

    const auto trashed = fileRowLayout(row, {0, false, 80, 85}, m);
    EXPECT_TRUE(trashed.badge.isEmpty());
    EXPECT_EQ(trashed.chip.left(), trashed.quickLook.right() + 8);
    EXPECT_EQ(trashed.button.left(), trashed.chip.right() + 8);
    // The button sits on the same centre line as the reveal control.
    EXPECT_DOUBLE_EQ(trashed.button.center().y(), trashed.reveal.center().y());

    using Part = FileRowGeometry::Part;
    EXPECT_EQ(trashed.partAt(trashed.reveal.center()), Part::reveal);
    EXPECT_EQ(trashed.partAt(trashed.quickLook.center()), Part::quickLook);
    EXPECT_EQ(trashed.partAt(trashed.button.center()), Part::button);
    EXPECT_EQ(trashed.partAt(trashed.chip.center()), Part::row);  // the chip is no control
    // The name, like the badge below, hands a click to the row.
    EXPECT_EQ(trashed.partAt(trashed.name.center()), Part::row);
    EXPECT_EQ(rules.partAt(rules.info.center()), Part::info);
    EXPECT_EQ(rules.partAt(rules.badge.center()), Part::row);
}

TEST(FileRowLayout, EachControlsRectangleIsWhereItAnswersClicks) {
    using Part = FileRowGeometry::Part;
    const FileRowMetrics m;
    const QRectF row(0, 0, 430, fileRowHeight(m));
    const auto rules = fileRowLayout(row, {90, true, 0, 0}, m);
    const auto trashed = fileRowLayout(row, {0, false, 80, 85}, m);
    const struct {
        const FileRowGeometry& geometry;
        Part part;
        QRectF expected;
    } cases[] = {{rules, Part::reveal, rules.reveal},       {rules, Part::quickLook, rules.quickLook},
                 {rules, Part::info, rules.info},           {trashed, Part::button, trashed.button},
                 {trashed, Part::info, QRectF()},           {rules, Part::button, QRectF()},
                 {rules, Part::row, QRectF()}};
    for (const auto& c : cases) {
        // rect() gives an empty rectangle for a part absent in that state and for the row itself.
        // Every non-empty one must hit-test back to its own part.
        const QRectF rect = c.geometry.rect(c.part);
        EXPECT_EQ(rect, c.expected) << int(c.part);
        if (!rect.isEmpty()) {
            EXPECT_EQ(c.geometry.partAt(rect.center()), c.part) << int(c.part);
        }
    }
}
