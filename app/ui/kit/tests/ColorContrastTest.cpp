/*
 * Checks the kit's contrast helpers against fixed numbers: the ratio itself on a table of colour
 * pairs, textColorOn's black-or-white choice across greys, and legibleOn, which must move a colour
 * only when it reads too faintly.
 */
#include <gtest/gtest.h>

#include "ColorContrast.h"

namespace dorvane {
namespace {

// Gives the table translucent foregrounds, which contrastRatio has to flatten onto the background.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

TEST(ColorContrast, RatioTable) {
    struct Case {
        QColor foreground;
        QColor background;
        double ratio;
    };
    const Case cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::black, 21.0},  // order-free
        {Qt::white, Qt::white, 1.0},
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},  // the lightest grey passing 4.5 on white
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},
        {QColor(0, 122, 255), Qt::white, 4.02},
        {QColor(255, 204, 0), Qt::white, 1.51},
        {withAlpha(Qt::black, 0.5), Qt::white, 3.98},  // alpha 128/255: flattened to (127,127,127)
        {withAlpha(Qt::white, 0.0), QColor(40, 40, 40), 1.0},
    };
    // Each ratio must match within 0.01; a failure message names the pair in hex, alpha included.
    for (const auto& c : cases)
        EXPECT_NEAR(kit::contrastRatio(c.foreground, c.background), c.ratio, 0.01)
            << c.foreground.name(QColor::HexArgb).toStdString() << " on " << c.background.name().toStdString();
}

TEST(ColorContrast, TextOnAFillIsReadableOnEveryGrey) {
    // Steps of 5 cover 52 greys from 0 to 255, and each needs at least 4.58 between the chosen
    // text colour and the fill.
    for (int grey = 0; grey <= 255; grey += 5) {
        const QColor fill(grey, grey, grey);
        EXPECT_GE(kit::contrastRatio(kit::textColorOn(fill), fill), 4.58) << grey;
    }
    EXPECT_EQ(kit::textColorOn(QColor(255, 204, 0)), QColor(Qt::black));
    EXPECT_EQ(kit::textColorOn(QColor(20, 40, 120)), QColor(Qt::white));
    EXPECT_EQ(kit::textColorOn(QColor(110, 180, 250)), QColor(Qt::black));  // a light blue tile
}

TEST(ColorContrast, LegibleOnKeepsAReadableColourAndMovesAFaintOne) {
    const QColor blue(0, 122, 255);
    const QColor darkCard(57, 57, 59);
    // Blue on the dark card falls short, so it must move yet still have more blue than red. Black
    // on white already passes and must come back unchanged.
    const QColor moved = kit::legibleOn(blue, darkCard);
    EXPECT_GE(kit::contrastRatio(moved, darkCard), kit::kTextContrast);
    EXPECT_GT(moved.blue(), moved.red());  // still a blue
    const QColor black(0, 0, 0);
    EXPECT_EQ(kit::legibleOn(black, Qt::white), black);
    // Orange on white must reach the threshold by getting darker, not lighter.
    const QColor orangeOnWhite = kit::legibleOn(QColor(255, 149, 0), Qt::white);
    EXPECT_GE(kit::contrastRatio(orangeOnWhite, Qt::white), kit::kTextContrast);
    EXPECT_LT(orangeOnWhite.lightness(), QColor(255, 149, 0).lightness());
}

}  // namespace
}  // namespace dorvane
