#pragma once
// Text and edge contrast, measured as WCAG 2 does it: the relative luminance
// of the two colours (sRGB decoded to linear light), and the ratio
// (lighter + 0.05) / (darker + 0.05), from 1 (same) to 21 (black on white).
// Translucent colours are first flattened over the opaque colour beneath.
// Pure functions; any thread.
#include <QColor>

namespace dorvane::kit {

// The least ratio for text: 4.5, or 3 for large text (bold of 14 points and
// up, or any text of 18 points and up). Edges of controls need 3.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kLargeTextContrast = 3.0;
inline constexpr double kEdgeContrast = 3.0;

// `color` composited over `background` (whose own alpha is ignored).
QColor flattenOver(const QColor& color, const QColor& background);

// The relative luminance of an opaque colour (alpha ignored), 0..1.
double relativeLuminance(const QColor& color);

// The contrast ratio of `foreground` over `background`, 1..21. A
// translucent foreground is flattened over the background first.
double contrastRatio(const QColor& foreground, const QColor& background);

// Black or white, whichever reads better on `fill` (at least 4.58:1 on any
// opaque fill).
QColor textColorOn(const QColor& fill);

// `color` moved toward black or white (whichever `background` contrasts more
// with) in small steps until it reaches `minimum` against `background`; the
// colour itself when it already does. Keeps the hue of a tint readable.
QColor legibleOn(const QColor& color, const QColor& background, double minimum = kTextContrast);

}  // namespace dorvane::kit
