/*
 * Maps source colour slots to fixed RGB values and derives the separator and selection tones from
 * the palette's window-text colour. Status chip palettes are built in two steps: a fixed tint
 * table picks foreground, background and border, and then only the foreground is adjusted for
 * legibility over the row's surface.
 */
#include "ResultsColors.h"

#include "ColorContrast.h"

namespace dorvane {

namespace {

// Components are 0 to 1 fractions, and alpha defaults to opaque.
QColor rgb(double r, double g, double b, double a = 1.0) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

// Each triple is foreground, background, border. Selected chips use a near-opaque white background
// with the light-mode foreground; unselected ones use translucent tints, with lighter text in dark
// mode.
StatusChipPalette chipTints(StatusChipKind kind, bool isSelected, bool dark) {
    switch (kind) {
        case StatusChipKind::ruleBasedKeep:
            if (isSelected) return {rgb(0.07, 0.26, 0.56), rgb(1, 1, 1, 0.93), rgb(0.07, 0.26, 0.56, 0.4)};
            if (dark) return {rgb(0.60, 0.75, 1.00), rgb(0.25, 0.40, 0.75, 0.4), rgb(0.45, 0.60, 0.95, 0.6)};
            return {rgb(0.07, 0.26, 0.56), rgb(0.33, 0.56, 0.97, 0.16), rgb(0.33, 0.56, 0.97, 0.34)};
        case StatusChipKind::manualKeep:
            if (isSelected) return {rgb(0.03, 0.41, 0.40), rgb(1, 1, 1, 0.93), rgb(0.03, 0.41, 0.40, 0.4)};
            if (dark) return {rgb(0.40, 0.85, 0.82), rgb(0.15, 0.55, 0.52, 0.4), rgb(0.35, 0.75, 0.72, 0.6)};
            return {rgb(0.03, 0.41, 0.40), rgb(0.22, 0.72, 0.68, 0.16), rgb(0.22, 0.72, 0.68, 0.34)};
        case StatusChipKind::toBeDeleted:
            if (isSelected) return {rgb(0.56, 0.23, 0.02), rgb(1, 1, 1, 0.93), rgb(0.56, 0.23, 0.02, 0.4)};
            if (dark) return {rgb(1.00, 0.65, 0.40), rgb(0.75, 0.40, 0.15, 0.45), rgb(0.95, 0.55, 0.30, 0.65)};
            return {rgb(0.56, 0.23, 0.02), rgb(0.95, 0.53, 0.22, 0.18), rgb(0.95, 0.53, 0.22, 0.34)};
    }
    // Reached only for a value outside the enum, in which case all three colours are invalid.
    return {};
}

}  // namespace

QColor sourceColor(SourceColor slot, const QColor& accent) {
    switch (slot) {
        case SourceColor::accent: return accent;
        case SourceColor::blue: return QColor(0x00, 0x7a, 0xff);
        case SourceColor::mint: return QColor(0x00, 0xc7, 0xbe);
        case SourceColor::teal: return QColor(0x30, 0xb0, 0xc7);
        case SourceColor::orange: return QColor(0xff, 0x95, 0x00);
        case SourceColor::pink: return QColor(0xff, 0x2d, 0x55);
        case SourceColor::indigo: return QColor(0x58, 0x56, 0xd6);
        case SourceColor::cyan: return QColor(0x32, 0xad, 0xe6);
        case SourceColor::green: return QColor(0x34, 0xc7, 0x59);
    }
    return accent;
}

QColor separatorColor(const QPalette& palette) {
    QColor separator = palette.color(QPalette::WindowText);
    separator.setAlphaF(0.18f);
    return separator;
}

QColor neutralSelectionBackground(const QPalette& palette) {
    QColor separator = separatorColor(palette);
    // Half of the separator's 0.18 alpha, so 0.09.
    separator.setAlphaF(separator.alphaF() * 0.5f);
    return separator;
}

StatusChipPalette statusChipPalette(StatusChipKind kind, bool isSelected, bool dark, const QColor& surface) {
    StatusChipPalette chip = chipTints(kind, isSelected, dark);
    // Background and border stay exactly as tinted. The foreground is weighed against the chip
    // background flattened over `surface`, not against the translucent tint alone.
    chip.foreground = kit::legibleOn(chip.foreground, kit::flattenOver(chip.background, surface));
    return chip;
}

}  // namespace dorvane
