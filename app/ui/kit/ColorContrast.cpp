/*
 * Measures WCAG contrast between colours and derives readable text colours from it. flattenOver
 * and mix reduce a translucent colour to an opaque one. relativeLuminance feeds contrastRatio.
 * textColorOn and legibleOn then search for a colour using contrastRatio.
 */
#include "ColorContrast.h"

#include <algorithm>
#include <cmath>

namespace dorvane::kit {

namespace {

double linear(double channel) {
    // Decodes one sRGB channel in 0..1 to linear light: a straight division at or below 0.04045,
    // and the 2.4 power curve above it.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor mix(const QColor& from, const QColor& to, double t) {
    return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * t),
                            static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * t),
                            static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * t));
}

}  // namespace

QColor flattenOver(const QColor& color, const QColor& background) {
    QColor opaque = background;
    opaque.setAlpha(255);
    return mix(opaque, QColor(color.rgb()), color.alphaF());
}

double relativeLuminance(const QColor& color) {
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

double contrastRatio(const QColor& foreground, const QColor& background) {
    const double a = relativeLuminance(flattenOver(foreground, background));
    const double b = relativeLuminance(background);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor textColorOn(const QColor& fill) {
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    // On a tie, black is chosen.
    return contrastRatio(black, fill) >= contrastRatio(white, fill) ? black : white;
}

QColor legibleOn(const QColor& color, const QColor& background, double minimum) {
    const QColor flat = flattenOver(color, background);
    if (contrastRatio(flat, background) >= minimum) return color;
    const QColor target = textColorOn(background);
    // The colour moves toward the target in twenty 5 % steps, and the first step that reaches the
    // minimum is returned. For example, if 35 % of the way is the first to pass, step 7 returns
    // that mix. The moved colours are opaque because they start from the flattened colour; only
    // the early return keeps the caller's alpha.
    for (int step = 1; step <= 20; ++step) {
        const QColor moved = mix(flat, target, step / 20.0);
        if (contrastRatio(moved, background) >= minimum) return moved;
    }
    // If no step reaches the minimum, the result is pure black or white.
    return target;
}

}  // namespace dorvane::kit
