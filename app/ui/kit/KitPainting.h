#pragma once
// Drawing helpers shared by the kit's components: soft shadows, inside
// borders and capsules. Painter state is saved and restored by each helper.
#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;
class QPalette;
class QWidget;

namespace dorvane::kit {

// A rounded rectangle; `radius` is clamped to half the shorter side.
QPainterPath roundedPath(const QRectF& rect, double radius);
// A capsule: a rounded rectangle whose radius is half its shorter side.
QPainterPath capsulePath(const QRectF& rect);

// A soft shadow of `path` moved down by `offsetY`, `color` at its darkest,
// fading out over `blurRadius` pixels.
void paintShadow(QPainter& painter, const QPainterPath& path, const QColor& color, double blurRadius, double offsetY);
// A stroke of `width` whose outer edge lies on the outline of the rounded
// rectangle `rect` (the stroke is inset by half its width).
void paintInsideBorder(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width);

// Whether a widget shows its focus ring: it has focus and its window last
// moved focus by keyboard (no ring after a click).
bool showsFocusRing(const QWidget* widget);
// The focus ring of a list's focused row: the accent, 2 px wide, inside `rect`.
void paintRowFocusRing(QPainter& painter, const QRectF& rect, const QPalette& palette);

// The control capsule: thin material with a primary outline at 0.14.
void paintGlassCapsule(QPainter& painter, const QRectF& rect, const QPalette& palette);

}  // namespace dorvane::kit
