#pragma once
// Symbols for the windows: the design's symbol names ("magnifyingglass",
// "externaldrive.badge.plus", ...) drawn with the desktop's Adwaita symbolic
// icons, or with our own glyphs where Adwaita has none, tinted in one colour.
// Badged names draw their base icon with a small badge in its lower right.
//
// Main thread only (pixmaps are cached per name, colour and size).
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace dorvane {

class IconProvider {
public:
    // Makes the Adwaita theme findable: adds "<dir>/icons" for every folder of
    // $XDG_DATA_HOME and $XDG_DATA_DIRS (default /usr/local/share:/usr/share)
    // to the theme search path and selects "Adwaita". Safe to call again.
    static void setUp();

    // The symbol drawn in `color`, `px` pixels square (both device
    // independent; high-density screens get a sharper pixmap). An unknown
    // name draws a question mark; never a null icon once set up.
    static QIcon icon(const QString& symbolName, const QColor& color, int px);
    static QPixmap pixmap(const QString& symbolName, const QColor& color, int px, qreal devicePixelRatio = 1.0);

    // The theme icon name a symbol maps to, empty for our own glyphs.
    static QString themeIconName(const QString& symbolName);
    // Every symbol name with a mapping.
    static QStringList knownSymbolNames();
    static bool isKnown(const QString& symbolName);
};

}  // namespace dorvane
