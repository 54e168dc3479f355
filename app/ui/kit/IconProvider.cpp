/*
 * Maps the app's symbol names to icons and renders them as one-colour pixmaps. Each name resolves
 * through kSymbols to a theme icon or a bundled SVG glyph, optionally with a badge glyph. render
 * tints the glyph with a SourceIn fill and cuts a clear ring for the badge. pixmap caches the
 * results by name, colour and device size, and SymbolEngine routes every QIcon request back
 * through pixmap. setUp adds the XDG icon directories to Qt's search paths and selects Adwaita, so
 * theme lookups depend on it having run first.
 */
#include "IconProvider.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStandardPaths>

#include <array>
#include <cmath>

namespace dorvane {

namespace {

// A symbol: an Adwaita icon ("name-symbolic") or one of our glyphs
// (":/dorvane/symbols/NAME.svg"), optionally with a badge glyph.
struct Symbol {
    // This is the name callers pass. findSymbol matches it exactly and case-sensitively.
    const char* name;
    const char* theme;   // Adwaita name, or null
    const char* own;     // our glyph, or null
    const char* badge;   // our badge glyph, or null
};

// findSymbol scans this table in order, and the first match wins. Each entry sets exactly one of
// theme and own. Several names share one theme icon; for example, the .fill variants listed here
// draw the same icon as their outline forms.
constexpr std::array kSymbols{
    Symbol{"magnifyingglass", "system-search-symbolic", nullptr, nullptr},
    Symbol{"checkmark.shield", "security-high-symbolic", nullptr, nullptr},
    Symbol{"checkmark", "object-select-symbolic", nullptr, nullptr},
    Symbol{"checkmark.circle", "emblem-ok-symbolic", nullptr, nullptr},
    Symbol{"checkmark.circle.fill", nullptr, "badge-checkmark", nullptr},
    Symbol{"checkmark.seal.fill", "emblem-default-symbolic", nullptr, nullptr},
    Symbol{"chevron.down", "pan-down-symbolic", nullptr, nullptr},
    Symbol{"chevron.up", "pan-up-symbolic", nullptr, nullptr},
    Symbol{"chevron.right", "pan-end-symbolic", nullptr, nullptr},
    Symbol{"chevron.left", "pan-start-symbolic", nullptr, nullptr},
    Symbol{"doc", "text-x-generic-symbolic", nullptr, nullptr},
    Symbol{"doc.text", "text-x-generic-symbolic", nullptr, nullptr},
    Symbol{"doc.on.doc", "edit-copy-symbolic", nullptr, nullptr},
    Symbol{"doc.on.doc.fill", "edit-copy-symbolic", nullptr, nullptr},
    Symbol{"doc.viewfinder", "document-print-preview-symbolic", nullptr, nullptr},
    Symbol{"documents", "folder-documents-symbolic", nullptr, nullptr},
    Symbol{"photos", "folder-pictures-symbolic", nullptr, nullptr},
    Symbol{"music", "folder-music-symbolic", nullptr, nullptr},
    Symbol{"film", "folder-videos-symbolic", nullptr, nullptr},
    Symbol{"text", "text-x-generic-symbolic", nullptr, nullptr},
    Symbol{"exclamationmark.triangle", "dialog-warning-symbolic", nullptr, nullptr},
    Symbol{"exclamationmark.triangle.fill", "dialog-warning-symbolic", nullptr, nullptr},
    Symbol{"exclamationmark.circle", nullptr, "badge-exclamationmark", nullptr},
    Symbol{"externaldrive", "drive-harddisk-usb-symbolic", nullptr, nullptr},
    Symbol{"externaldrives", "drive-multidisk-symbolic", nullptr, nullptr},
    Symbol{"externaldrive.badge.plus", "drive-harddisk-usb-symbolic", nullptr, "badge-plus"},
    Symbol{"externaldrive.badge.exclamationmark", "drive-harddisk-usb-symbolic", nullptr, "badge-exclamationmark"},
    Symbol{"internaldrive", "drive-harddisk-symbolic", nullptr, nullptr},
    Symbol{"folder", "folder-symbolic", nullptr, nullptr},
    Symbol{"folder.badge.plus", "folder-symbolic", nullptr, "badge-plus"},
    Symbol{"info", nullptr, "info-circle", nullptr},
    Symbol{"info.circle", nullptr, "info-circle", nullptr},
    Symbol{"questionmark.circle", nullptr, "questionmark-circle", nullptr},
    Symbol{"lightbulb", nullptr, "lightbulb", nullptr},
    Symbol{"moon.zzz.fill", "weather-clear-night-symbolic", nullptr, nullptr},
    Symbol{"plus", "list-add-symbolic", nullptr, nullptr},
    Symbol{"minus", "list-remove-symbolic", nullptr, nullptr},
    Symbol{"shippingbox.fill", "package-x-generic-symbolic", nullptr, nullptr},
    Symbol{"square.stack.3d.up.fill", nullptr, "square-stack", nullptr},
    Symbol{"xmark", "window-close-symbolic", nullptr, nullptr},
    Symbol{"xmark.circle", "process-stop-symbolic", nullptr, nullptr},
    Symbol{"xmark.circle.fill", "process-stop-symbolic", nullptr, nullptr},
    Symbol{"arrow.clockwise", "view-refresh-symbolic", nullptr, nullptr},
    Symbol{"arrow.down.right.circle.fill", nullptr, "arrow-down-right-circle", nullptr},
    Symbol{"arrow.triangle.2.circlepath.circle.fill", "emblem-synchronizing-symbolic", nullptr, nullptr},
    Symbol{"arrow.uturn.backward", "edit-undo-symbolic", nullptr, nullptr},
    Symbol{"circle", nullptr, "circle", nullptr},
    Symbol{"circle.inset.filled", nullptr, "circle-inset-filled", nullptr},
    Symbol{"cloud", "weather-overcast-symbolic", nullptr, nullptr},
    Symbol{"eye", "view-reveal-symbolic", nullptr, nullptr},
    Symbol{"gearshape", "emblem-system-symbolic", nullptr, nullptr},
    Symbol{"hammer", "applications-engineering-symbolic", nullptr, nullptr},
    Symbol{"paintpalette", "color-select-symbolic", nullptr, nullptr},
    Symbol{"hourglass", nullptr, "hourglass", nullptr},
    Symbol{"clock", nullptr, "clock", nullptr},
    Symbol{"clock.badge.checkmark", nullptr, "clock", "badge-checkmark"},
    Symbol{"clock.badge.exclamationmark", nullptr, "clock", "badge-exclamationmark"},
    Symbol{"sparkles", nullptr, "sparkles", nullptr},
    Symbol{"trash", "user-trash-symbolic", nullptr, nullptr},
    Symbol{"play.fill", "media-playback-start-symbolic", nullptr, nullptr},
    Symbol{"pause.fill", "media-playback-pause-symbolic", nullptr, nullptr},
    Symbol{"stop.fill", "media-playback-stop-symbolic", nullptr, nullptr},
    Symbol{"square.and.arrow.up", "document-send-symbolic", nullptr, nullptr},
    Symbol{"list.bullet", "view-list-bullet-symbolic", nullptr, nullptr},
    Symbol{"sidebar.left", "sidebar-show-symbolic", nullptr, nullptr},
    Symbol{"link", "insert-link-symbolic", nullptr, nullptr},
    Symbol{"terminal", "utilities-terminal-symbolic", nullptr, nullptr},
    Symbol{"photo", "image-x-generic-symbolic", nullptr, nullptr},
    Symbol{"questionmark", "dialog-question-symbolic", nullptr, nullptr},
};

// Returns null for unknown names; render then draws the theme's question-mark icon in their place.
const Symbol* findSymbol(const QString& name) {
    for (const Symbol& symbol : kSymbols)
        if (name == QLatin1String(symbol.name)) return &symbol;
    return nullptr;
}

// Builds the Qt resource path of a bundled glyph from its base name.
QString ownPath(const char* glyph) { return QStringLiteral(":/dorvane/symbols/%1.svg").arg(QLatin1String(glyph)); }

// The glyph in its own colours at `size` device pixels.
QPixmap rawGlyph(const char* theme, const char* own, int size) {
    // A bundled glyph takes precedence over a theme name. A theme name that does not resolve gives
    // a null icon and so an empty pixmap.
    QIcon source = own ? QIcon(ownPath(own)) : QIcon::fromTheme(QLatin1String(theme));
    if (source.isNull()) return {};
    QPixmap pixmap = source.pixmap(QSize(size, size));
    if (pixmap.isNull()) return {};
    if (pixmap.width() != size || pixmap.height() != size)  // a fixed-size bitmap of the theme
        pixmap = pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return pixmap;
}

QPixmap tinted(const QPixmap& glyph, const QColor& color) {
    // The image is converted to premultiplied ARGB so the painter can composite onto it directly.
    QImage image = glyph.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // SourceIn keeps the glyph's alpha and replaces every colour, so a multi-coloured icon becomes
    // a one-colour silhouette. A translucent colour multiplies into the glyph's alpha.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    return QPixmap::fromImage(image);
}

QPixmap render(const Symbol* symbol, const QColor& color, int size) {
    // Unknown names fall back to the theme's question-mark icon, tinted like any other symbol.
    if (!symbol) return tinted(rawGlyph("dialog-question-symbolic", nullptr, size), color);
    QPixmap base = rawGlyph(symbol->theme, symbol->own, size);
    if (base.isNull()) base = rawGlyph(nullptr, "circle", size);  // theme missing: never empty
    base = tinted(base, color);
    if (!symbol->badge) return base;
    // Badge: 60 % of the size in the lower right, with a clear ring around it.
    const int badgeSize = std::max(4, static_cast<int>(std::lround(size * 0.6)));
    const QRectF badgeRect(size - badgeSize, size - badgeSize, badgeSize, badgeSize);
    QImage image = base.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Clear mode erases a disc slightly larger than the badge from the tinted base, so the badge
    // stands apart from the glyph beneath it.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    // The ring width scales with size (2 px at 32) and is never under 1 px.
    const double ring = std::max(1.0, size / 16.0);
    painter.drawEllipse(badgeRect.adjusted(-ring, -ring, ring, ring));
    // Normal blending is restored so that the tinted badge is drawn into the cleared hole.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawPixmap(badgeRect.topLeft(), tinted(rawGlyph(nullptr, symbol->badge, badgeSize), color));
    painter.end();
    return QPixmap::fromImage(image);
}

// Draws a symbol at whatever size and scale a view asks for.
class SymbolEngine : public QIconEngine {
public:
    SymbolEngine(QString name, QColor color) : name_(std::move(name)), color_(color) {}
    // Rendering through IconProvider::pixmap at the painter's device ratio keeps the icon sharp on
    // high-density screens and shares the pixmap cache.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // The icon is drawn as a square of the rect's shorter side, centred in the rect.
        const int px = std::min(rect.width(), rect.height());
        QColor color = color_;
        // Disabled icons draw at 40 % of the colour's alpha. Every other mode, and both states,
        // draw the same.
        if (mode == QIcon::Disabled) color.setAlphaF(color.alphaF() * 0.4f);
        const QPixmap pixmap = IconProvider::pixmap(name_, color, px, ratio);
        painter->drawPixmap(QRect(rect.center() - QPoint(px / 2, px / 2), QSize(px, px)), pixmap);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // A fresh QPixmap has device ratio 1, so paint renders it at exactly the requested size.
        QPixmap result(size);
        result.fill(Qt::transparent);
        QPainter painter(&result);
        paint(&painter, result.rect(), mode, state);
        return result;
    }
    // The actual size is always square, on the shorter side of the request.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int px = std::min(size.width(), size.height());
        return {px, px};
    }
    // The engine's whole state is its name and colour, so a clone needs only those two.
    QIconEngine* clone() const override { return new SymbolEngine(name_, color_); }
    QString key() const override { return QStringLiteral("dorvane-symbol"); }

private:
    QString name_;
    QColor color_;
};

}  // namespace

void IconProvider::setUp() {
    // XDG_DATA_DIRS is a colon-separated list; empty entries are skipped.
    QStringList dataDirs = QString::fromLocal8Bit(qgetenv("XDG_DATA_DIRS")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // These are the XDG Base Directory defaults, used when the variable is unset or empty.
    if (dataDirs.isEmpty()) dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Prepending puts the user's data directory ahead of the system ones. All of them still come
    // after Qt's existing search paths.
    if (!dataHome.isEmpty()) dataDirs.prepend(dataHome);
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& dir : dataDirs) {
        const QString icons = QDir(dir).filePath(QStringLiteral("icons"));
        // An icons directory is added only if it exists and is not already listed.
        if (!paths.contains(icons) && QDir(icons).exists()) paths.append(icons);
    }
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    // hicolor serves names that Adwaita lacks.
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
}

QIcon IconProvider::icon(const QString& symbolName, const QColor& color, int px) {
    // QIcon takes ownership of the engine, which draws at whatever size each request asks for.
    QIcon result(new SymbolEngine(symbolName, color));
    Q_UNUSED(px);  // the engine draws at any size; `px` documents the intended one
    return result;
}

QPixmap IconProvider::pixmap(const QString& symbolName, const QColor& color, int px, qreal devicePixelRatio) {
    static QHash<QString, QPixmap> cache;
    // The size is in device pixels: px 16 at ratio 2 gives 32. It is never below 1.
    const int size = std::max(1, static_cast<int>(std::lround(px * devicePixelRatio)));
    // The key joins the name, the colour as ARGB hex and the device size, so each combination
    // renders once.
    const QString key = QStringLiteral("%1|%2|%3").arg(symbolName, color.name(QColor::HexArgb)).arg(size);
    auto found = cache.constFind(key);
    if (found != cache.constEnd()) return *found;
    QPixmap result = render(findSymbol(symbolName), color, size);
    // With this ratio, the pixmap's logical size comes back to about px.
    result.setDevicePixelRatio(devicePixelRatio);
    // The cache is one function-local static shared by all callers. Past 2000 entries it is
    // emptied completely rather than trimmed.
    if (cache.size() > 2000) cache.clear();
    cache.insert(key, result);
    return result;
}

QString IconProvider::themeIconName(const QString& symbolName) {
    const Symbol* symbol = findSymbol(symbolName);
    // The result is empty for unknown names and for entries drawn only from bundled glyphs.
    return symbol && symbol->theme ? QLatin1String(symbol->theme) : QString();
}

QStringList IconProvider::knownSymbolNames() {
    QStringList names;
    // The names are listed in table order.
    for (const Symbol& symbol : kSymbols) names << QLatin1String(symbol.name);
    return names;
}

bool IconProvider::isKnown(const QString& symbolName) { return findSymbol(symbolName) != nullptr; }

}  // namespace dorvane
