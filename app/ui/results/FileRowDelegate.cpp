/*
 * Paints each file row from the rectangles that fileRowLayout computes, so the painted controls
 * match the geometry the list hit-tests. Static helpers measure the current fonts into
 * FileRowMetrics, turn a FileRow's badge and controls into chip and button widths, and name each
 * control. geometry() repeats the same measuring on every call, so paint() and any caller passing
 * the same rect and row get identical rectangles. paint() draws selection and focus first, then
 * the name, path and details lines, then the action bar left to right. Chip colours are cached per
 * palette cacheKey and dropped whenever another palette arrives.
 */
#include "FileRowDelegate.h"

#include <cmath>

#include <QDateTime>
#include <QLocale>
#include <QPainter>

#include "ColorContrast.h"
#include "FormatFileSize.h"
#include "IconProvider.h"
#include "KitColors.h"
#include "KitPainting.h"
#include "ResultsColors.h"
#include "TextStyles.h"

namespace dorvane {

namespace {

// Space on each side of a chip's or text button's label; chipWidth adds it twice, so a label 60 px
// wide gives an 80 px capsule.
constexpr int kChipPaddingX = 10;
// Gap between the size, date and volume texts on the details line.
constexpr int kDetailsSpacing = 16;
// Space on each side of the icon inside the reveal and Quick Look capsules; metrics() adds it
// twice to the icon size.
constexpr int kIconPadding = 8;

QFont nameFont() { return kit::textFont(kit::TextStyle::headline); }
QFont captionFont() { return kit::textFont(kit::TextStyle::caption); }
QFont chipFont() { return kit::textFont(kit::TextStyle::caption2, QFont::DemiBold); }
// The icon edge follows the callout demibold line height minus 2, so icons scale with the font.
// For example, a line height of 18 gives a 16 px icon and, with kIconPadding, a 32 px capsule.
// metrics() and paintIconButton both call it, so the capsule and its icon stay in step.
int iconSize() { return QFontMetrics(kit::textFont(kit::TextStyle::callout, QFont::DemiBold)).height() - 2; }
// Width of a capsule for `text`: its advance in the chip font plus padding on both sides. The same
// function sizes painted chips and buttons, so layout widths always match the drawn text.
double chipWidth(const QString& text) { return QFontMetrics(chipFont()).horizontalAdvance(text) + 2 * kChipPaddingX; }

// Fill first and border second, so the 0.8 px inside border (radius half the height, which makes
// it follow the capsule) lies on top of the fill.
void paintChip(QPainter& painter, const QRectF& rect, const QString& text, const StatusChipPalette& colors) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.background);
    painter.drawPath(kit::capsulePath(rect));
    kit::paintInsideBorder(painter, rect, rect.height() / 2, colors.border, 0.8);
    painter.setFont(chipFont());
    painter.setPen(colors.foreground);
    painter.drawText(rect, Qt::AlignCenter, text);
}

// Same capsule as a chip, but on the thin material with a 15% primary-colour border. Callers grey
// it out by passing a palette whose current colour group is Disabled.
void paintTextButton(QPainter& painter, const QRectF& rect, const QString& text, const QPalette& palette) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kit::thinMaterial(palette));
    painter.drawPath(kit::capsulePath(rect));
    kit::paintInsideBorder(painter, rect, rect.height() / 2, kit::withOpacity(kit::primaryColor(palette), 0.15), 0.8);
    painter.setFont(chipFont());
    painter.setPen(kit::primaryColor(palette));
    painter.drawText(rect, Qt::AlignCenter, text);
}

// The icon is requested at the painter's device pixel ratio and centred in the capsule by its
// logical size.
void paintIconButton(QPainter& painter, const QRectF& rect, const QString& symbol, const QPalette& palette, qreal dpr) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kit::thinMaterial(palette));
    painter.drawPath(kit::capsulePath(rect));
    const int size = iconSize();
    painter.drawPixmap(QPointF(rect.center().x() - size / 2.0, rect.center().y() - size / 2.0),
                       IconProvider::pixmap(symbol, kit::secondaryColor(palette), size, dpr));
}

}  // namespace

FileRowDelegate::FileRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Only the font-dependent fields are set; paddings and spacings keep the FileRowMetrics defaults.
// controlHeight leaves 5 px above and below the chip text, and the info button is the caption
// height plus 8.
FileRowMetrics FileRowDelegate::metrics() {
    FileRowMetrics m;
    m.nameHeight = QFontMetrics(nameFont()).height();
    m.captionHeight = QFontMetrics(captionFont()).height();
    m.iconButton = iconSize() + 2 * kIconPadding;
    m.controlHeight = QFontMetrics(chipFont()).height() + 10;
    m.infoButton = QFontMetrics(captionFont()).height() + 8;
    return m;
}

// Rounded up so a fractional height is never cut off; for example, 97.4 becomes 98.
int FileRowDelegate::rowHeight() { return static_cast<int>(std::ceil(fileRowHeight(metrics()))); }

// markForDelete is checked first, so it wins when both flags are set. An empty title means no
// button, which geometry() reads as a width of 0.
QString FileRowDelegate::buttonTitle(const FileRow& row) {
    if (row.controls.markForDelete) return QStringLiteral("Mark for delete");
    if (row.controls.toBeDeleted) return QStringLiteral("Keep this too");
    return {};
}

QString FileRowDelegate::partTitle(FileRowGeometry::Part part, const FileRow& row) {
    switch (part) {
        case FileRowGeometry::Part::reveal: return QStringLiteral("Reveal in file manager");
        case FileRowGeometry::Part::quickLook: return QStringLiteral("Quick Look");
        case FileRowGeometry::Part::info: return QStringLiteral("Why this file is kept");
        case FileRowGeometry::Part::button: return buttonTitle(row);
        case FileRowGeometry::Part::row: break;
    }
    return {};
}

// A badge of none leaves the badge width at 0. The info button appears only with the rule-based
// badge, and "To be deleted" appears only when the row is marked for deletion.
FileRowGeometry FileRowDelegate::geometry(const QRect& rowRect, const FileRow& row) {
    FileRowContent content;
    if (row.badge != ResultsTexts::KeepBadge::none) {
        content.badgeWidth = chipWidth(ResultsTexts::title(row.badge));
        content.infoButton = row.badge == ResultsTexts::KeepBadge::ruleBased;
    }
    if (row.controls.toBeDeleted) content.chipWidth = chipWidth(QStringLiteral("To be deleted"));
    const QString button = buttonTitle(row);
    if (!button.isEmpty()) content.buttonWidth = chipWidth(button);
    return fileRowLayout(QRectF(rowRect), content, metrics());
}

// Fractional seconds are truncated to milliseconds. The date uses a fixed "MMM d, yyyy" pattern
// with the locale's month names, and the time uses the locale's short format.
QString FileRowDelegate::formatDate(double unixSeconds) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(unixSeconds * 1000));
    const QLocale locale;
    // The locale's short time without seconds.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // For example, a locale short format of "HH:mm:ss" becomes "HH:mm". Formats without a seconds
    // field are left unchanged.
    timeFormat.remove(QStringLiteral(":ss")).remove(QStringLiteral(".ss"));
    return locale.toString(when.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(" at ") +
           locale.toString(when.time(), timeFormat);
}

StatusChipPalette FileRowDelegate::chipPalette(StatusChipKind kind, bool selected, const QPalette& palette) const {
    // A new cacheKey, meaning any palette change, empties the whole cache, so colours from an
    // earlier theme are never reused.
    if (palette.cacheKey() != chipsPalette_) {
        chips_.clear();
        chipsPalette_ = palette.cacheKey();
    }
    // The colour group is part of the key because active and inactive rows of one palette can
    // resolve to different colours.
    const auto key = std::tuple(palette.currentColorGroup(), kind, selected);
    if (const auto found = chips_.find(key); found != chips_.end()) return found->second;
    // The list lies on the groups card; a selected row adds its tint.
    const QColor card = kit::cardFill(palette);
    // The selection tint is flattened over the card, so the chip colours are derived from the
    // opaque colour actually behind the chip.
    const QColor surface = selected ? kit::flattenOver(neutralSelectionBackground(palette), card) : card;
    // emplace returns the iterator to the newly stored entry, so the first request is both
    // computed and cached here.
    return chips_.emplace(key, statusChipPalette(kind, selected, kit::isDark(palette), surface)).first->second;
}

// Every row has the same height, taken from the fonts. The width of 340 is only a hint, since the
// row lays itself out in whatever rect it gets.
QSize FileRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {340, rowHeight()}; }

void FileRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const FileListModel*>(index.model());
    // Rows from any other model are skipped without drawing.
    if (!model) return;
    const FileRow& row = model->row(index.row());
    const FileRecord& file = *row.file;
    const QPalette& pal = option.palette;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (row.selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(neutralSelectionBackground(pal));
        // Inset 2 px horizontally and 1 px vertically with radius 6; the focus ring below uses the
        // same inset, so both outline the same shape.
        painter->drawPath(kit::roundedPath(QRectF(option.rect).adjusted(2, 1, -2, -1), 6));
    }
    if (option.state & QStyle::State_HasFocus) kit::paintRowFocusRing(*painter, QRectF(option.rect).adjusted(2, 1, -2, -1), pal);
    const FileRowGeometry g = geometry(option.rect, row);

    painter->setFont(nameFont());
    painter->setPen(kit::primaryColor(pal));
    const QFontMetrics nameMetrics(nameFont());
    painter->drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                             int(g.name.width())));
    const QFontMetrics captionMetrics(captionFont());
    painter->setFont(captionFont());
    painter->setPen(kit::secondaryColor(pal));
    // The path is elided in the middle so both its start and its file name stay visible.
    painter->drawText(g.path, Qt::AlignLeft | Qt::AlignVCenter,
                      captionMetrics.elidedText(index.data(FileListModel::PathRole).toString(), Qt::ElideMiddle,
                                                int(g.path.width())));
    const QString details[] = {
        formatFileSize(file.size),
        formatDate(file.modDate.unixSeconds()),
        file.volumeName ? QString::fromStdString(*file.volumeName) : QStringLiteral("Unknown volume"),
    };
    // Each text gets its measured width plus 1 px, limited to the room left, and the loop stops
    // once none is left. Example: with a 300 px line and texts of 60 and 150 px, the size takes 61
    // px (x moves to 77), the date takes 151 px (x moves to 244), and the volume gets at most 55
    // px, elided.
    int x = int(g.details.left());
    const int right = int(g.details.right());
    for (const QString& text : details) {
        const int width = std::min(captionMetrics.horizontalAdvance(text) + 1, right - x);
        if (width <= 0) break;
        painter->drawText(QRect(x, int(g.details.top()), width, int(g.details.height())), Qt::AlignLeft | Qt::AlignVCenter,
                          captionMetrics.elidedText(text, Qt::ElideRight, width));
        x += width + kDetailsSpacing;
    }

    const qreal dpr = painter->device()->devicePixelRatioF();
    paintIconButton(*painter, g.reveal, QStringLiteral("folder"), pal, dpr);
    paintIconButton(*painter, g.quickLook, QStringLiteral("eye"), pal, dpr);
    // Any badge other than rule-based is drawn with the manual-keep colours.
    if (!g.badge.isEmpty()) {
        const auto kind = row.badge == ResultsTexts::KeepBadge::ruleBased ? StatusChipKind::ruleBasedKeep
                                                                           : StatusChipKind::manualKeep;
        paintChip(*painter, g.badge, ResultsTexts::title(row.badge),
                  chipPalette(kind, row.selected, pal));
    }
    if (!g.info.isEmpty()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(kit::thinMaterial(pal));
        painter->drawPath(kit::capsulePath(g.info));
        kit::paintInsideBorder(*painter, g.info, g.info.height() / 2, kit::withOpacity(kit::primaryColor(pal), 0.12), 0.6);
        // The icon is 8 px shorter than the capsule, leaving 4 px on each side.
        const int size = int(g.info.height()) - 8;
        painter->drawPixmap(QPointF(g.info.center().x() - size / 2.0, g.info.center().y() - size / 2.0),
                            IconProvider::pixmap(QStringLiteral("info.circle"), kit::secondaryColor(pal), size, dpr));
    }
    if (!g.chip.isEmpty())
        paintChip(*painter, g.chip, QStringLiteral("To be deleted"),
                  chipPalette(StatusChipKind::toBeDeleted, row.selected, pal));
    if (!g.button.isEmpty()) {
        QPalette buttonPalette = pal;
        // On a locked row only the button's colours switch to the Disabled group; the chips keep
        // theirs. FilesColumn also ignores clicks on the button of a locked row.
        if (row.locked) buttonPalette.setCurrentColorGroup(QPalette::Disabled);
        paintTextButton(*painter, g.button, buttonTitle(row), buttonPalette);
    }
    painter->restore();
}

}  // namespace dorvane
