/*
 * Draws itself as a chevron icon plus one line of text, and takes its size from the kit fonts
 * rather than from the widget font. The checked state drives three things: the text shown, the
 * chevron symbol and the accessible description. Each toggle refreshes all three, together with
 * the geometry. Section headers put the chevron first; details rows put it at the trailing edge.
 */
#include "DisclosureRowButton.h"

#include <QEvent>
#include <QPainter>

#include "IconProvider.h"
#include "KitColors.h"
#include "KitPainting.h"

namespace dorvane {

namespace {
constexpr int kHeaderSpacing = 8;   // chevron to title
constexpr int kDetailsSpacing = 6;  // text to chevron, at least
// This padding is added above and below the content, in both the size hint and the painting.
constexpr int kPaddingY = 3;
}  // namespace

DisclosureRowButton::DisclosureRowButton(Kind kind, const QString& title, QWidget* parent)
    : QAbstractButton(parent), kind_(kind) {
    setCheckable(true);
    // For readDetails rows the title argument is ignored.
    setText(kind == Kind::readDetails ? QStringLiteral("Read details") : title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // updateGeometry is needed because a readDetails row changes its text width between "Read
    // details" and "Hide details".
    connect(this, &QAbstractButton::toggled, this, [this] {
        updateAccessibleName();
        updateGeometry();
        update();
    });
    // toggled does not fire at construction, so the unchecked accessible name is set here.
    updateAccessibleName();
}

QString DisclosureRowButton::shownText() const {
    if (kind_ == Kind::readDetails) return isChecked() ? QStringLiteral("Hide details") : QStringLiteral("Read details");
    return text();
}

QString DisclosureRowButton::chevronSymbol() const {
    if (kind_ == Kind::readDetails) return isChecked() ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
    return isChecked() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
}

QFont DisclosureRowButton::textFont() const {
    return kind_ == Kind::sectionHeader ? kit::textFont(kit::TextStyle::headline, QFont::Bold)
                                        : kit::textFont(kit::TextStyle::caption, QFont::DemiBold);
}

int DisclosureRowButton::chevronSize() const {
    // The chevron in the caption font (headers) or the caption-2 font (details).
    return kit::pixelSize(kind_ == Kind::sectionHeader ? kit::TextStyle::caption : kit::TextStyle::caption2);
}

QSize DisclosureRowButton::sizeHint() const {
    const QFontMetrics metrics(textFont());
    const int spacing = kind_ == Kind::sectionHeader ? kHeaderSpacing : kDetailsSpacing;
    // For example, a header with a chevron of 11 px and a title 100 px wide gives 11 + 8 + 100 + 4
    // = 123 px.
    const int width = chevronSize() + spacing + metrics.horizontalAdvance(shownText()) + 4;
    return {width, std::max(metrics.height(), chevronSize()) + 2 * kPaddingY};
}

// The minimum equals the hint, so layouts never clip the text; the Expanding policy still lets the
// row grow.
QSize DisclosureRowButton::minimumSizeHint() const { return sizeHint(); }

void DisclosureRowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = kit::secondaryColor(palette());
    const int chevron = chevronSize();
    const QRect area = rect().adjusted(0, kPaddingY, 0, -kPaddingY);
    // The chevron is centred vertically and then moved down 1 px.
    const int chevronTop = area.center().y() - chevron / 2 + 1;
    QRect chevronRect, textRect;
    if (kind_ == Kind::sectionHeader) {
        chevronRect = QRect(area.left(), chevronTop, chevron, chevron);
        textRect = area.adjusted(chevron + kHeaderSpacing, 0, 0, 0);
    } else {
        // The + 1 is needed because QRect::right() is left + width - 1, so this puts the chevron
        // flush with the trailing edge.
        chevronRect = QRect(area.right() - chevron + 1, chevronTop, chevron, chevron);
        textRect = area.adjusted(0, 0, -(chevron + kDetailsSpacing), 0);
    }
    // The icon is rendered at the device pixel ratio, so it stays sharp on high-density screens.
    painter.drawPixmap(chevronRect, IconProvider::pixmap(chevronSymbol(), secondary, chevron, devicePixelRatioF()));
    painter.setFont(textFont());
    painter.setPen(kit::primaryColor(palette()));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shownText());
    // The focus ring is inset by 1 px so its 1.5 px pen is not cut off at the widget's edges.
    if (kit::showsFocusRing(this)) {
        painter.setPen(QPen(kit::withOpacity(kit::accentColor(this), 0.6), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(kit::roundedPath(QRectF(rect()).adjusted(1, 1, -1, -1), 5));
    }
}

void DisclosureRowButton::changeEvent(QEvent* event) {
    // Colours and fonts are read at paint time, so a repaint is enough to follow a change.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) update();
    QAbstractButton::changeEvent(event);
}

void DisclosureRowButton::updateAccessibleName() {
    setAccessibleName(shownText());
    setAccessibleDescription(isChecked() ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
}

}  // namespace dorvane
