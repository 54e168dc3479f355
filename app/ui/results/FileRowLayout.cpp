/*
 * Lays out one file row from plain numbers. fileRowLayout advances a y cursor down the name, path
 * and details lines, then places the action bar's controls left to right with a shared x cursor,
 * centring each in a bar as tall as the tallest control. partAt and rect answer hit tests and
 * per-control rectangles from the result.
 */
#include "FileRowLayout.h"

#include <algorithm>

namespace dorvane {

// Every control is centred vertically inside this height.
static double barHeight(const FileRowMetrics& m) {
    return std::max({m.iconButton, m.controlHeight, m.infoButton});
}

// With the default metrics: 2×3 + 18 + 2×15 + 30 + 3×4 = 96. The three line spacings separate the
// four lines.
double fileRowHeight(const FileRowMetrics& m) {
    return 2 * m.verticalPadding + m.nameHeight + 2 * m.captionHeight + barHeight(m) + 3 * m.lineSpacing;
}

FileRowGeometry fileRowLayout(const QRectF& row, const FileRowContent& content, const FileRowMetrics& m) {
    FileRowGeometry g;
    const double left = row.left() + m.horizontalPadding;
    // Clamped to 0 so a row narrower than its padding never yields negative widths.
    const double width = std::max(0.0, row.width() - 2 * m.horizontalPadding);
    double y = row.top() + m.verticalPadding;
    g.name = QRectF(left, y, width, m.nameHeight);
    y += m.nameHeight + m.lineSpacing;
    g.path = QRectF(left, y, width, m.captionHeight);
    y += m.captionHeight + m.lineSpacing;
    g.details = QRectF(left, y, width, m.captionHeight);
    y += m.captionHeight + m.lineSpacing;

    // The action bar: controls centred on one line, left to right.
    const double bar = barHeight(m);
    // Centres a control of height h in the bar and moves x past it plus barSpacing. For example, a
    // bar 30 high and a 22 px chip give a 4 px top offset.
    const auto place = [&](double& x, double w, double h) {
        const QRectF rect(x, y + (bar - h) / 2, w, h);
        x += w + m.barSpacing;
        return rect;
    };
    double x = left;
    g.reveal = place(x, m.iconButton, m.iconButton);
    g.quickLook = place(x, m.iconButton, m.iconButton);
    if (content.badgeWidth > 0) {
        g.badge = place(x, content.badgeWidth, m.controlHeight);
        if (content.infoButton) {
            // Restarting x from the badge's right edge replaces the barSpacing that place added
            // with the tighter badgeInfoSpacing.
            x = g.badge.right() + m.badgeInfoSpacing;
            g.info = place(x, m.infoButton, m.infoButton);
        }
    }
    if (content.chipWidth > 0) g.chip = place(x, content.chipWidth, m.controlHeight);
    if (content.buttonWidth > 0) g.button = place(x, content.buttonWidth, m.controlHeight);
    return g;
}

// Only reveal, Quick Look, info and the button are clickable; a point on the badge or the "To be
// deleted" chip reports the row itself.
FileRowGeometry::Part FileRowGeometry::partAt(QPointF point) const {
    if (reveal.contains(point)) return Part::reveal;
    if (quickLook.contains(point)) return Part::quickLook;
    if (!info.isEmpty() && info.contains(point)) return Part::info;
    if (!button.isEmpty() && button.contains(point)) return Part::button;
    return Part::row;
}

QRectF FileRowGeometry::rect(Part part) const {
    switch (part) {
        case Part::reveal: return reveal;
        case Part::quickLook: return quickLook;
        case Part::info: return info;
        case Part::button: return button;
        case Part::row: break;
    }
    return {};
}

}  // namespace dorvane
