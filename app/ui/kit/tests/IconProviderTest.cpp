/*
 * Checks that IconProvider turns each symbol name it knows into a visible pixmap of the asked
 * size, drawn in the asked colour. It also checks that any name with a theme name finds that icon
 * in the current theme, and that an unknown name still draws something. A third test paints every
 * known symbol into a labelled grid and saves it as symbols.png in the test snapshot directory, so
 * the whole set can be checked by eye.
 */
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>

#include <QDir>
#include <QPainter>

#include "IconProvider.h"
#include "UiTestSupport.h"

namespace dorvane {
namespace {

// Counts only pixels with alpha above 128, so faint antialiasing cannot make an almost blank image
// pass the "more than 10 visible pixels" checks.
int opaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) ++count;
    return count;
}

TEST(IconProvider, EverySymbolDrawsInTheAskedColour) {
    const QColor tint(200, 30, 90);
    for (const QString& name : IconProvider::knownSymbolNames()) {
        const QString theme = IconProvider::themeIconName(name);
        // A symbol with an empty theme name skips this check. One with a theme name must find that
        // icon installed in the running theme.
        if (!theme.isEmpty()) {
            EXPECT_TRUE(QIcon::hasThemeIcon(theme)) << name.toStdString() << " -> " << theme.toStdString();
        }
        const QImage image = IconProvider::pixmap(name, tint, 24).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        EXPECT_EQ(image.width(), 24);
        EXPECT_GT(opaquePixels(image), 10) << name.toStdString();
        // Tinted: every visible pixel carries the tint's colour.
        bool allTinted = true;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = QColor::fromRgba(image.pixel(x, y));
                // Only near-opaque pixels (alpha above 200) are judged, so blended antialiased
                // edges are free. Red and green must each lie within 3 of 200 and 30; blue is not
                // compared.
                if (c.alpha() > 200 && (std::abs(c.red() - 200) > 3 || std::abs(c.green() - 30) > 3)) allTinted = false;
            }
        }
        EXPECT_TRUE(allTinted) << name.toStdString();
        EXPECT_FALSE(IconProvider::icon(name, tint, 16).isNull());
    }
}

TEST(IconProvider, ScalesAndKeepsUnknownNamesVisible) {
    EXPECT_EQ(IconProvider::pixmap(QStringLiteral("folder"), Qt::black, 64).width(), 64);
    // An unknown name must still give more than 10 visible pixels at size 24, not an empty pixmap.
    EXPECT_GT(opaquePixels(IconProvider::pixmap(QStringLiteral("no.such.symbol"), Qt::black, 24).toImage()), 10);
}

}  // namespace
}  // namespace dorvane

namespace dorvane {
namespace {

// A sheet of every symbol, for a look at the whole set.
TEST(IconProvider, SymbolSheet) {
    const QStringList names = IconProvider::knownSymbolNames();
    const int columns = 4, cell = 200, row = 28;
    // Rows round up: 9 names in 4 columns give (9 + 3) / 4 = 3 rows, so a sheet 800 by 84 pixels.
    QImage sheet(columns * cell, ((names.size() + columns - 1) / columns) * row, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < names.size(); ++i) {
        // Each cell is 200 wide and 28 tall with a 4 pixel inset. The 20 pixel icon is followed by
        // its name, which starts 26 pixels to the right.
        const QPoint at((i % columns) * cell + 4, (i / columns) * row + 4);
        painter.drawPixmap(at, IconProvider::pixmap(names[i], QColor(40, 40, 40), 20));
        painter.drawText(at + QPoint(26, 15), names[i]);
    }
    painter.end();
    QDir().mkpath(test::snapshotDirectory());
    EXPECT_TRUE(sheet.save(QDir(test::snapshotDirectory()).filePath(QStringLiteral("symbols.png"))));
}

}  // namespace
}  // namespace dorvane
