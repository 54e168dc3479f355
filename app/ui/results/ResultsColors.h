#pragma once
// Colours of the results view: the named colours that stand for sources
// after the first, the neutral background of a selected row, and the three
// status chips' palettes. QtGui only; pure functions of their arguments.
#include <QColor>
#include <QPalette>

#include "ResultsDerivedData.h"

namespace dorvane {

// A source slot's colour; `accent` is the view's accent colour.
QColor sourceColor(SourceColor slot, const QColor& accent);

// The faint line between columns: the text colour at low opacity.
QColor separatorColor(const QPalette& palette);
// The background of a selected row in the group and file lists: the
// palette's separator tone at half opacity.
QColor neutralSelectionBackground(const QPalette& palette);

enum class StatusChipKind { ruleBasedKeep, manualKeep, toBeDeleted };

struct StatusChipPalette {
    QColor foreground, background, border;
    friend bool operator==(const StatusChipPalette&, const StatusChipPalette&) = default;
};

// A selected row's chips look the same in light and dark; unselected ones
// follow the application's appearance (`dark`). `surface` is the opaque
// colour under the chip (the row's background): the text is moved, where it
// needs to be, until it reads at 4.5:1 on the chip over it.
StatusChipPalette statusChipPalette(StatusChipKind kind, bool isSelected, bool dark, const QColor& surface);

}  // namespace dorvane
