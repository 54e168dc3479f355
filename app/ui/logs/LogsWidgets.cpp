/*
 * Builds the small widgets that the logs and help windows share: a hand-painted capsule label, a
 * symbol tinted by label tone, the Done bar, a scrolling column of cards, and the control rows of
 * a log card. Every function parents what it creates to the given view, or to the column's parent
 * widget, so Qt's object tree owns and deletes it. addLogCardControls goes through menuButton,
 * which hands each menu to its button. So a card built from scrollingCardColumn must exist before
 * its controls are added, because the controls take their parent from that column.
 */
#include "LogsWidgets.h"

#include <QLabel>
#include <QMenu>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ColorContrast.h"
#include "IconProvider.h"
#include "KitColors.h"
#include "KitPainting.h"
#include "MenuPopup.h"

namespace {
// sizeHint and paintEvent both read these paddings, so changing one moves both the measured size
// and the drawn text inset.
constexpr int kCapsulePaddingX = 8;
constexpr int kCapsulePaddingY = 4;
// The Done bar has 12 above and half of that, 6, below.
constexpr int kDoneTop = 12;
constexpr int kDoneTrailing = 16;
constexpr int kColumnPadding = 20;  // around the cards of a window
constexpr int kCardSpacing = 16;    // between them
}  // namespace

namespace dorvane {

// The size policy is fixed, so layouts give the capsule exactly its sizeHint. The text is painted
// rather than held by a child label, so the accessible name carries it.
CapsuleLabel::CapsuleLabel(const QString& text, const QString& symbolName, const QColor& tint, QWidget* parent)
    : QWidget(parent), text_(text), symbol_(symbolName), tint_(tint) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

// Measuring and drawing share one font, so the measured width always matches the painted text.
QFont CapsuleLabel::textFont() const { return kit::textFont(kit::TextStyle::caption2, QFont::DemiBold); }

QSize CapsuleLabel::sizeHint() const {
    const QFontMetrics metrics(textFont());
    // The symbol takes a square of the line height plus a gap of 4, the same advance paintEvent
    // uses. For example, a line height of 14 and a text advance of 40 give a width of
    // 14+4+40+16=74 and a height of 14+8=22.
    const int symbol = symbol_.isEmpty() ? 0 : metrics.height() + 4;
    return {symbol + metrics.horizontalAdvance(text_) + 2 * kCapsulePaddingX, metrics.height() + 2 * kCapsulePaddingY};
}

void CapsuleLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A valid tint makes a badge, filled with the tint at 0.12 opacity; an invalid one makes the
    // glass chip.
    const bool badge = tint_.isValid();
    if (badge) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::withOpacity(tint_, 0.12));
        painter.drawPath(kit::capsulePath(QRectF(rect())));
    } else {
        kit::paintGlassCapsule(painter, QRectF(rect()), palette());
    }
    // A badge's text keeps its tint, moved just far enough to read on the
    // tinted fill over an item of a card.
    const QColor ink = badge ? kit::legibleOn(tint_, kit::flattenOver(kit::withOpacity(tint_, 0.12),
                                                                       kit::flattenOver(kit::thinMaterial(palette()),
                                                                                        kit::cardFill(palette()))))
                             : kit::primaryColor(palette());
    const QFontMetrics metrics(textFont());
    int x = kCapsulePaddingX;
    // The symbol is vertically centred: a height of 22 and a symbol size of 14 put its top at 4.
    if (!symbol_.isEmpty()) {
        const int size = metrics.height();
        painter.drawPixmap(QRect(x, (height() - size) / 2, size, size),
                           IconProvider::pixmap(symbol_, ink, size, devicePixelRatioF()));
        // This advance must match the symbol width in sizeHint, or the text would be clipped or
        // leave a gap at the end.
        x += size + 4;
    }
    painter.setFont(textFont());
    painter.setPen(ink);
    // The text fills the rest of the width from x, left-aligned and vertically centred.
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

GlassButton* addDoneButton(QWidget* view) {
    auto* done = new GlassButton(QStringLiteral("Done"), GlassButton::Style::control, view);
    done->setObjectName(QStringLiteral("doneButton"));
    // The button closes the view's window, not the view, so this works when the view is the
    // content of a sheet. The view is the context object, so the connection ends when the view is
    // destroyed.
    QObject::connect(done, &QAbstractButton::clicked, view, [view] { view->window()->close(); });
    // A bar of its own above the content: no card lies or scrolls under it.
    auto* bar = new QHBoxLayout;
    // 16 on each side, 12 on top and 6 below, matching the corner offsets described for the
    // button.
    bar->setContentsMargins(kDoneTrailing, kDoneTop, kDoneTrailing, kDoneTop / 2);
    bar->addStretch(1);
    bar->addWidget(done);
    // Inserting at index 0 places the bar above everything already in the view's box layout.
    if (auto* column = qobject_cast<QBoxLayout*>(view->layout())) column->insertLayout(0, bar);
    else view->setLayout(bar);
    // Shown as a sheet of its own, the view paints its background.
    view->setAutoFillBackground(true);
    return done;
}

SymbolView::SymbolView(const QString& symbolName, int size, kit::LabelTone tone, QWidget* parent)
    : QWidget(parent), symbol_(symbolName), size_(size), tone_(tone) {
    // A fixed square of `size`, so the painted pixmap is never scaled to another shape.
    setFixedSize(size, size);
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The colour is read from the palette on each paint, so a palette change shows at the next
    // repaint. Any tone other than primary, secondary or tertiary falls through to the accent
    // colour.
    const QColor color = tone_ == kit::LabelTone::primary     ? kit::primaryColor(palette())
                         : tone_ == kit::LabelTone::secondary ? kit::secondaryColor(palette())
                         : tone_ == kit::LabelTone::tertiary  ? kit::tertiaryColor(palette())
                                                              : kit::accentColor(palette());
    // Asking for the pixmap at the device pixel ratio keeps the symbol sharp on high-density
    // screens.
    painter.drawPixmap(rect(), IconProvider::pixmap(symbol_, color, size_, devicePixelRatioF()));
}

QVBoxLayout* scrollingCardColumn(QWidget* view, const QString& scrollName) {
    auto* root = new QVBoxLayout(view);
    // With zero margins and zero spacing, the scroll area fills the whole view.
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* scroll = new QScrollArea(view);
    scroll->setObjectName(scrollName);
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable content widget follows the viewport width. With no horizontal bar, cards wrap to
    // that width instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A vertical bar that is always shown keeps the viewport width steady whether or not the cards
    // overflow, so wrapped text does not reflow when the bar would otherwise appear.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The cards' controls take the focus; the area scrolls to each in turn.
    scroll->setFocusPolicy(Qt::NoFocus);
    root->addWidget(scroll);
    // The content becomes the column's parent widget, and addLogCardControls takes that as the
    // parent of the controls it creates.
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kColumnPadding, kColumnPadding, kColumnPadding, kColumnPadding);
    column->setSpacing(kCardSpacing);
    scroll->setWidget(content);
    return column;
}

QLabel* wrappingLabel(const QString& text, kit::TextStyle style, QFont::Weight weight, kit::LabelTone tone,
                      QWidget* parent) {
    QLabel* label = kit::makeLabel(text, style, weight, tone, parent);
    label->setWordWrap(true);
    return label;
}

LogCardControls addLogCardControls(QVBoxLayout* column, const QString& prefix, const std::function<void()>& selectAll,
                                   const std::function<void()>& clearSelection, QMenu* exportMenu, QMenu* deleteMenu) {
    // The parent comes from the column, so the column must already be set on a widget. That parent
    // is also the context object of both click connections.
    QWidget* parent = column->parentWidget();
    auto* selectRow = new QHBoxLayout;
    auto* all = new GlassButton(QStringLiteral("Select all"), GlassButton::Style::control, parent);
    all->setObjectName(prefix + QStringLiteral("SelectAllButton"));
    QObject::connect(all, &QAbstractButton::clicked, parent, selectAll);
    // Only the clear button and the count label are returned, because the caller changes their
    // enabled state and text when the selection changes. The other controls are found by their
    // prefixed object names.
    LogCardControls controls;
    controls.clearSelection = new GlassButton(QStringLiteral("Clear selection"), GlassButton::Style::control, parent);
    controls.clearSelection->setObjectName(prefix + QStringLiteral("ClearSelectionButton"));
    QObject::connect(controls.clearSelection, &QAbstractButton::clicked, parent, clearSelection);
    // The count starts empty; the caller fills it in.
    controls.selectedCount = kit::makeLabel(QString(), kit::TextStyle::caption, kit::LabelTone::secondary, parent);
    controls.selectedCount->setObjectName(prefix + QStringLiteral("SelectedCount"));
    selectRow->addWidget(all);
    selectRow->addWidget(controls.clearSelection);
    selectRow->addStretch(1);
    selectRow->addWidget(controls.selectedCount);
    column->addLayout(selectRow);

    auto* menuRow = new QHBoxLayout;
    // menuButton reparents each menu to its own button, so the menu is deleted with that button.
    auto* exportButton = menuButton(QStringLiteral("Export"), GlassButton::Style::control, exportMenu, parent);
    exportButton->setObjectName(prefix + QStringLiteral("ExportButton"));
    auto* deleteButton = menuButton(QStringLiteral("Delete"), GlassButton::Style::danger, deleteMenu, parent);
    deleteButton->setObjectName(prefix + QStringLiteral("DeleteButton"));
    menuRow->addWidget(exportButton);
    menuRow->addWidget(deleteButton);
    menuRow->addStretch(1);
    column->addLayout(menuRow);
    return controls;
}

GlassButton* menuButton(const QString& text, GlassButton::Style style, QMenu* menu, QWidget* parent) {
    auto* button = new GlassButton(text, style, parent);
    // Passing the menu's own window flags keeps it a popup. The one-argument setParent would reset
    // those flags and embed the menu as a child widget.
    menu->setParent(button, menu->windowFlags());
    QObject::connect(button, &QAbstractButton::clicked, button, [button, menu] {
        // In button coordinates, (0, height) is the button's bottom-left corner, so the menu opens
        // just below it.
        kit::popUpMenu(menu, button, QPoint(0, button->height()));
    });
    return button;
}

}  // namespace dorvane
