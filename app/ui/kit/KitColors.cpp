/*
 * Derives the kit's colours from a widget palette. Text shades are set fractions of the window
 * text's opacity, material and card fills are translucent white layers, and button fills and
 * accents are adjusted until they read on every surface that text is drawn on.
 */
#include "KitColors.h"

#include <QApplication>
#include <QWidget>

#include "ColorContrast.h"
#include "KitMetrics.h"

namespace dorvane::kit {

QColor withOpacity(QColor color, double opacity) {
    // Opacity multiplies the existing alpha, so 0.5 on an alpha of 0.8 gives 0.4.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

// A window colour with lightness below 128, the middle of the 0 to 255 range, means a dark theme.
bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QColor primaryColor(const QPalette& palette) { return palette.color(QPalette::WindowText); }

QColor secondaryColor(const QPalette& palette) {
    return withOpacity(primaryColor(palette), isDark(palette) ? 0.76 : 0.7);
}

QColor tertiaryColor(const QPalette& palette) {
    return withOpacity(primaryColor(palette), isDark(palette) ? 0.68 : 0.64);
}

QColor ultraThinMaterial(const QPalette& palette) {
    // Light themes get a much stronger white layer than dark ones.
    return isDark(palette) ? QColor(255, 255, 255, 10) : QColor(255, 255, 255, 90);
}

QColor thinMaterial(const QPalette& palette) {
    return isDark(palette) ? QColor(255, 255, 255, 22) : QColor(255, 255, 255, 150);
}

QColor cardFill(const QPalette& palette) {
    const bool dark = isDark(palette);
    // The card is white at its metric opacity laid over the ultra-thin material, which is itself
    // laid over the window colour.
    const QColor body = flattenOver(ultraThinMaterial(palette), palette.color(QPalette::Window));
    return flattenOver(withOpacity(Qt::white, dark ? metrics::kCardWhiteFillDark : metrics::kCardWhiteFillLight), body);
}

QList<QColor> textSurfaces(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    // As a popover paints itself.
    const QColor popover = isDark(palette) ? window.lighter(118) : palette.color(QPalette::Base);
    QPalette inPopover = palette;
    inPopover.setColor(QPalette::Window, popover);
    // The surfaces are window, base, alternate base, a card, a popover, and a card inside a
    // popover.
    return {window, palette.color(QPalette::Base), palette.color(QPalette::AlternateBase), cardFill(palette),
            popover, cardFill(inPopover)};
}

QColor controlEdgeColor(const QPalette& palette) { return withOpacity(primaryColor(palette), 0.58); }

QColor accentColor(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Highlight); }

QColor accentColor(const QWidget* widget) {
    return accentColor(widget ? widget->palette() : QApplication::palette());
}

QColor filledButtonLabel(bool enabled) {
    return withOpacity(Qt::white, enabled ? metrics::kLabelWhiteEnabled : metrics::kLabelWhiteDisabled);
}

QColor filledButtonFill(const QColor& color, double restOpacity, const QPalette& palette) {
    const QColor label = filledButtonLabel(true);
    const QList<QColor> surfaces = textSurfaces(palette);
    const auto reads = [&](const QColor& fill) {
        for (const QColor& surface : surfaces)
            if (contrastRatio(label, flattenOver(withOpacity(fill, restOpacity), surface)) < kTextContrast) return false;
        return true;
    };
    // Darker reads better on every surface at once: the first step that
    // reads is the lightest one.
    constexpr int kSteps = 40;
    for (int step = 0; step < kSteps; ++step) {
        // Each step darkens by 1/40. Step 10 keeps 0.75, so (200, 100, 0) becomes (150, 75, 0).
        // Alpha is unchanged.
        const double keep = 1.0 - double(step) / kSteps;
        QColor fill = QColor::fromRgbF(float(color.redF() * keep), float(color.greenF() * keep),
                                       float(color.blueF() * keep), color.alphaF());
        if (reads(fill)) return fill;
    }
    // If no step reads, black with the colour's alpha is the fallback.
    return QColor::fromRgbF(0, 0, 0, color.alphaF());
}

QColor legibleOnTextSurfaces(QColor color, const QPalette& palette) {
    // In one theme every surface is light or every one dark: each step moves
    // the same way and keeps what the ones before reached.
    for (const QColor& surface : textSurfaces(palette)) color = legibleOn(color, surface);
    return color;
}

// The warning orange is adjusted so that it stays readable on all text surfaces.
QColor warningColor(const QPalette& palette) { return legibleOnTextSurfaces(QColor(255, 149, 0), palette); }

}  // namespace dorvane::kit
