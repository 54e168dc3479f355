#pragma once
// Geometry of one row of the selected group's file list: four lines (name,
// path, details, action bar) and the rectangles of the action bar's controls.
// The delegate paints from it and the list's click handling asks it which
// control lies under a point, so clicks land exactly on what is drawn. Pure:
// the caller measures texts and passes their widths.
#include <QPointF>
#include <QRectF>

namespace dorvane {

struct FileRowMetrics {
    double verticalPadding = 3;    // above the name and below the action bar
    double horizontalPadding = 10;
    double lineSpacing = 4;
    double nameHeight = 18;        // headline line
    double captionHeight = 15;     // path and details lines
    double iconButton = 30;        // reveal and Quick Look capsules (square)
    double controlHeight = 22;     // chips and text buttons
    double infoButton = 22;        // the info button beside "Rule-based keep"
    double barSpacing = 8;         // between the action bar's elements
    double badgeInfoSpacing = 4;   // between a badge and its info button
};

// What the action bar holds; a width of 0 leaves the element out.
struct FileRowContent {
    double badgeWidth = 0;    // "Rule-based keep" or "Manual keep" chip
    bool infoButton = false;  // beside a "Rule-based keep" chip
    double chipWidth = 0;     // "To be deleted"
    double buttonWidth = 0;   // "Mark for delete" or "Keep this too"
};

struct FileRowGeometry {
    QRectF name, path, details;
    QRectF reveal, quickLook;
    QRectF badge, info, chip, button;  // empty when left out

    enum class Part { row, reveal, quickLook, info, button };
    // The control under `point`, else the row itself.
    Part partAt(QPointF point) const;
    // The rectangle of a control (empty when the row leaves it out); empty
    // for the row itself.
    QRectF rect(Part part) const;
};

// The row's height: the same for every row.
double fileRowHeight(const FileRowMetrics& metrics);
FileRowGeometry fileRowLayout(const QRectF& row, const FileRowContent& content, const FileRowMetrics& metrics);

}  // namespace dorvane
