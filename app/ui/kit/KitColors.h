#pragma once
// Colours of the shared controls: the label hierarchy, the flat stand-ins
// for translucent materials, the accent and the filled buttons' fill and label.
// Pure functions of a palette or of their arguments; main thread only where
// they read a widget.
#include <QColor>
#include <QList>
#include <QPalette>

#include <optional>

#include "SettingsEnumerations.h"

class QWidget;

namespace dorvane::kit {

// `color` with its alpha multiplied by `opacity` (0..1).
QColor withOpacity(QColor color, double opacity);

// Whether a palette is one of the dark ones (its window colour is dark).
bool isDark(const QPalette& palette);

// The label colours: primary text, and its secondary and tertiary variants;
// both variants keep 4.5:1 against the window, the base and a card.
QColor primaryColor(const QPalette& palette);
QColor secondaryColor(const QPalette& palette);
QColor tertiaryColor(const QPalette& palette);

// Flat fills standing in for the translucent materials, meant to be painted
// over the window background.
QColor ultraThinMaterial(const QPalette& palette);
QColor thinMaterial(const QPalette& palette);
// The opaque colour of a card's body (its materials over the window colour).
QColor cardFill(const QPalette& palette);

// The opaque surfaces text is drawn on: the window, the base and alternate
// base, a card, a popover and a card in a popover.
QList<QColor> textSurfaces(const QPalette& palette);

// The edge of a check box, radio button or switch track: at least 3:1 against
// the window, the base and a card in both themes.
QColor controlEdgeColor(const QPalette& palette);

// The accent a widget draws with: the chosen accent, else the platform's.
// The theme keeps it in the palette's Highlight role.
QColor accentColor(const QPalette& palette);
QColor accentColor(const QWidget* widget);

// The label of every filled button, primary (accent fill) and danger (red
// fill) alike: white at 0.96 (enabled) or 0.65 (disabled).
QColor filledButtonLabel(bool enabled);

// The colour a filled button fills with `color` at `restOpacity`: `color`
// itself where the enabled label reads at 4.5:1 on that fill over every
// surface text sits on (textSurfaces), else `color` darkened toward black
// (its hue kept) until it does.
QColor filledButtonFill(const QColor& color, double restOpacity, const QPalette& palette);

// `color` moved until it reads at 4.5:1 on every surface text sits on
// (textSurfaces): links, warnings.
QColor legibleOnTextSurfaces(QColor color, const QPalette& palette);

// Warning text: orange, legible on every text surface, so darker in the
// light theme.
QColor warningColor(const QPalette& palette);

}  // namespace dorvane::kit
