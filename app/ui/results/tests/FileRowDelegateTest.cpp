#include <gtest/gtest.h>

#include <iterator>

#include "ColorContrast.h"
#include "FileRowDelegate.h"
#include "KitColors.h"
#include "ResultsColors.h"
#include "ThemeController.h"

namespace dorvane {
namespace {

// The chip colours as computed from scratch: the row's surface on the groups
// card, then the chip's palette on it.
StatusChipPalette expected(StatusChipKind kind, bool selected, const QPalette& palette) {
    const QColor card = kit::cardFill(palette);
    const QColor surface = selected ? kit::flattenOver(neutralSelectionBackground(palette), card) : card;
    return statusChipPalette(kind, selected, kit::isDark(palette), surface);
}

// The kept chip colours are those of the palette being painted with: after
// a change of theme, of one colour, or of colour group (an inactive window's
// rows), never the ones kept from before.
TEST(FileRowDelegate, ChipColoursFollowThePalettePaintedWith) {
    const QColor accent(0, 122, 255);
    const QPalette light = ThemeController::lightPalette(accent);
    const QPalette dark = ThemeController::darkPalette(accent);
    QPalette darkWhenInactive = light;
    darkWhenInactive.setColor(QPalette::Inactive, QPalette::Window, dark.color(QPalette::Window));
    QPalette inactive = darkWhenInactive;
    inactive.setCurrentColorGroup(QPalette::Inactive);
    QPalette tinted = light;
    tinted.setColor(QPalette::Window, QColor(0xe0, 0xc0, 0xc0));
    ASSERT_NE(expected(StatusChipKind::toBeDeleted, false, inactive),
              expected(StatusChipKind::toBeDeleted, false, darkWhenInactive));

    const FileRowDelegate delegate;
    const QPalette sequence[] = {light, dark, light, darkWhenInactive, inactive, darkWhenInactive, tinted, light};
    for (int at = 0; at < int(std::size(sequence)); ++at)
        for (const auto kind : {StatusChipKind::ruleBasedKeep, StatusChipKind::manualKeep, StatusChipKind::toBeDeleted})
            for (const bool selected : {false, true}) {
                SCOPED_TRACE(::testing::Message() << at << ' ' << int(kind) << (selected ? " selected" : ""));
                EXPECT_EQ(delegate.chipPalette(kind, selected, sequence[at]), expected(kind, selected, sequence[at]));
            }
}

}  // namespace
}  // namespace dorvane
