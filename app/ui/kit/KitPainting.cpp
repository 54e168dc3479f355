/*
 * Geometry and drawing helpers for the kit. roundedPath builds every rounded shape, with the
 * radius kept to half the shorter side, and capsulePath is built on it. paintShadow stacks faint
 * rings around a moved copy of a path. paintInsideBorder strokes inside an outline;
 * paintRowFocusRing and paintGlassCapsule are built on it. showsFocusRing only reads widget state.
 */
#include "KitPainting.h"

#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "KitColors.h"
#include "KitMetrics.h"

namespace dorvane::kit {

QPainterPath roundedPath(const QRectF& rect, double radius) {
    QPainterPath path;
    // A 40×20 rect asked for radius 14 gets 10, and a negative radius becomes 0.
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2.0);
    path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath capsulePath(const QRectF& rect) { return roundedPath(rect, std::min(rect.width(), rect.height()) / 2.0); }

void paintShadow(QPainter& painter, const QPainterPath& path, const QColor& color, double blurRadius, double offsetY) {
    if (color.alpha() == 0 || blurRadius <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Rings growing outwards, each faint, so their sum fades from the
    // outline towards the blur radius.
    const int steps = std::max(2, static_cast<int>(std::ceil(blurRadius)));
    const QPainterPath moved = path.translated(0, offsetY);
    // Widest ring first. Each narrower ring drawn after it adds to the area near the outline, so
    // the shadow darkens toward the shape.
    for (int i = steps; i >= 1; --i) {
        // Rings reach at most 0.6 × blurRadius: with blur 8, from 0.6 px out to 4.8 px.
        const double grow = blurRadius * i / steps * 0.6;
        QPainterPathStroker stroker;
        stroker.setWidth(grow * 2);
        stroker.setJoinStyle(Qt::RoundJoin);
        // The body itself stays clear: translucent fills above must not darken.
        const QPainterPath ring = stroker.createStroke(moved).united(moved).subtracted(path);
        // Each ring carries 1/steps of the colour's alpha, and the overlaps build up toward
        // `color`.
        painter.setBrush(withOpacity(color, 1.0 / steps));
        painter.drawPath(ring);
    }
    painter.restore();
}

void paintInsideBorder(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, width));
    const double inset = width / 2.0;
    // Inset rect and radius together keep the stroke concentric: width 0.8 at radius 14 is stroked
    // on a rect inset by 0.4, with radius 13.6.
    painter.drawPath(roundedPath(rect.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset)));
    painter.restore();
}

bool showsFocusRing(const QWidget* widget) {
    // Qt sets WA_KeyboardFocusChange on the window when focus last moved by keyboard, and clears
    // it on a mouse click.
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintRowFocusRing(QPainter& painter, const QRectF& rect, const QPalette& palette) {
    // Fixed 6 px corner radius, 2 px wide.
    paintInsideBorder(painter, rect, 6, accentColor(palette), 2.0);
}

void paintGlassCapsule(QPainter& painter, const QRectF& rect, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(thinMaterial(palette));
    // Fill first, then the outline on top, with a radius equal to the capsule's own so the two
    // curves match.
    painter.drawPath(capsulePath(rect));
    painter.restore();
    paintInsideBorder(painter, rect, std::min(rect.width(), rect.height()) / 2.0,
                      withOpacity(primaryColor(palette), metrics::kCapsuleBorderPrimary), metrics::kCapsuleBorderWidth);
}

}  // namespace dorvane::kit
