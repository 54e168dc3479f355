/*
 * Implements the settings window's small widgets and helpers. Widgets whose colours come from the
 * palette (SymbolLabel, StatusLine) recompute them on each QEvent::PaletteChange, so a theme
 * switch reaches them. The painted widgets (ColorDot, MaterialFrame, Divider and the
 * DisclosureButton focus ring) read the palette again in every paintEvent. SettingsSelector builds
 * a title row and a glass capsule holding an optional ColorDot, the value label and a chevron, and
 * hands that row to AccentAwareSelector as its label. setChoice then keeps the capsule text, the
 * dot and the button's accessible name in step.
 */
#include "SettingsWidgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "GlassCapsule.h"
#include "IconProvider.h"
#include "InfoButton.h"
#include "Popover.h"
#include "KitColors.h"
#include "KitPainting.h"
#include "SettingsEnumerations.h"

namespace dorvane {

using namespace kit;

// ---- SymbolLabel ---------------------------------------------------------

SymbolLabel::SymbolLabel(const QString& symbol, TextStyle size, LabelTone tone, QWidget* parent)
    : QLabel(parent), symbol_(symbol), pixels_(pixelSize(size)), tone_(tone) {
    // Rendering here gives the label its pixmap and fixed size before it is first shown; color_
    // stays invalid but is unused because tone_ is set.
    render();
}

// tone_ stays empty here, so every later render keeps this fixed colour.
SymbolLabel::SymbolLabel(const QString& symbol, TextStyle size, const QColor& color, QWidget* parent)
    : QLabel(parent), symbol_(symbol), pixels_(pixelSize(size)), color_(color) {
    render();
}

void SymbolLabel::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    render();
}

void SymbolLabel::setSymbol(const QString& symbol, const QColor& color) {
    // The reset must come first, because render prefers a tone; a tone left from earlier would
    // hide the new colour.
    tone_.reset();
    color_ = color;
    setSymbol(symbol);
}

void SymbolLabel::setSymbol(const QString& symbol, LabelTone tone) {
    // color_ is kept but ignored while tone_ holds a value.
    tone_ = tone;
    setSymbol(symbol);
}

void SymbolLabel::changeEvent(QEvent* event) {
    // A pixmap does not follow the palette by itself, so the tone's colour is taken again from the
    // new palette and the symbol redrawn.
    if (event->type() == QEvent::PaletteChange) render();
    QLabel::changeEvent(event);
}

void SymbolLabel::render() {
    QColor color = color_;
    if (tone_) color = toneColor(*tone_, palette());
    // Passing the widget's device pixel ratio with the logical size lets the pixmap match the
    // screen it is drawn on.
    setPixmap(IconProvider::pixmap(symbol_, color, pixels_, devicePixelRatioF()));
    // The label is a square of the text style's pixel size, whatever the pixmap's own size.
    setFixedSize(pixels_, pixels_);
}

// ---- ColorDot ------------------------------------------------------------

ColorDot::ColorDot(const QColor& color, QWidget* parent) : QWidget(parent), color_(color) {
    // Matches the 12 × 12 sizeHint, so layouts never stretch the dot into an ellipse.
    setFixedSize(12, 12);
}

void ColorDot::setColor(const QColor& color) {
    color_ = color;
    update();
}

void ColorDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(circle);
    // With a 12-wide rect the radius is 6, so the 0.5-wide border at 20 % primary follows the
    // circle's edge.
    paintInsideBorder(painter, circle, circle.width() / 2, withOpacity(primaryColor(palette()), 0.2), 0.5);
}

// ---- StatusLine ----------------------------------------------------------

QColor errorColor(const QPalette& palette) { return legibleOnTextSurfaces(color(AccentColorOption::red), palette); }

QFont monospacedFont(TextStyle style) {
    QFont font = textFont(style);
    // The named family is tried first, then the generic one; the Monospace style hint is a further
    // fallback for font matching.
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    return font;
}

void letWordsPassTheEdge(QLabel* label) {
    // An explicit minimum width stands in the layouts for the label's
    // minimum size hint, which is its longest word.
    label->setMinimumWidth(1);
}

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    // Plain text keeps anything in a message from being read as rich text markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    letWordsPassTheEdge(this);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setTextStyle(this, TextStyle::caption);
    setLabelTone(this, LabelTone::secondary);
    // Stays hidden until setStatus gets a non-empty text.
    hide();
}

void StatusLine::setStatus(const QString& text, bool isError) {
    // error_ must be set before applyTone reads it; an empty text hides the line whether or not it
    // is an error.
    error_ = isError;
    setText(text);
    applyTone();
    setVisible(!text.isEmpty());
}

void StatusLine::applyTone() {
    // A style sheet colour outlasts the tone's palette updates: it is set
    // again for each theme.
    const QString sheet = error_ ? QStringLiteral("color: %1;").arg(errorColor(palette()).name()) : QString();
    // A non-error status gets the empty sheet, which drops an earlier red; the comparison skips
    // setting an identical sheet again.
    if (styleSheet() != sheet) setStyleSheet(sheet);
}

void StatusLine::changeEvent(QEvent* event) {
    // The base class handles the event first, so applyTone reads the new palette.
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyTone();
}

// ---- DisclosureButton ----------------------------------------------------

DisclosureButton::DisclosureButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    chevron_ = new SymbolLabel(QStringLiteral("chevron.right"), TextStyle::caption2, LabelTone::secondary, this);
    label_ = makeLabel(text, TextStyle::caption, LabelTone::secondary, this);
    // Both parts pass mouse events through, so every press inside the row lands on the button
    // itself.
    for (QWidget* part : {static_cast<QWidget*>(chevron_), static_cast<QWidget*>(label_)}) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(part, 0, Qt::AlignVCenter);
    }
    // The stretch keeps chevron and caption packed to the left; with the Fixed policy the button
    // takes exactly its sizeHint.
    row->addStretch(1);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DisclosureButton::setTextWeight(QFont::Weight weight) {
    setTextStyle(label_, TextStyle::caption, weight);
    // A heavier weight widens the caption, so the layout must ask for the new size hint.
    updateGeometry();
}

void DisclosureButton::setExpanded(bool expanded) {
    expanded_ = expanded;
    // Only the chevron changes; no signal is sent, so the owner decides when to call this.
    chevron_->setSymbol(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
}

// The layout's hint is the chevron, 4 of spacing and the caption, with no margins.
QSize DisclosureButton::sizeHint() const { return layout()->sizeHint(); }

void DisclosureButton::paintEvent(QPaintEvent*) {
    // No background is painted; the only drawing is the focus ring, and only when showsFocusRing
    // allows it.
    if (!showsFocusRing(this)) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintInsideBorder(painter, QRectF(rect()), 4, withOpacity(accentColor(this), 0.5), 1.2);
}

// ---- MaterialFrame -------------------------------------------------------

MaterialFrame::MaterialFrame(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    // The 1-pixel margin keeps the child clear of the outline painted in paintEvent.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(child);
}

void MaterialFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(thinMaterial(palette()));
    painter.drawPath(roundedPath(area, 6));
    paintInsideBorder(painter, area, 6, withOpacity(primaryColor(palette()), 0.1), 1);
}

// ---- MiddleElidedLabel ---------------------------------------------------

MiddleElidedLabel::MiddleElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Ignored lets the layout give any width, even less than the full text; elide then fits the
    // text to whatever width arrives.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void MiddleElidedLabel::setFullText(const QString& text) {
    full_ = text;
    setToolTip(text);
    elide();
    // sizeHint depends on full_, so the layout must be told it changed.
    updateGeometry();
}

// A zero minimum width lets the label shrink to nothing, leaving only the ellipsis or less.
QSize MiddleElidedLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

QSize MiddleElidedLabel::sizeHint() const { return {fontMetrics().horizontalAdvance(full_), fontMetrics().height()}; }

void MiddleElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

// Before the first layout width() can be below zero; max clamps it. A full text wider than the
// label keeps its start and end around "…" in the middle.
void MiddleElidedLabel::elide() { setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, std::max(0, width()))); }

// ---- Divider -------------------------------------------------------------

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    // One pixel high and as wide as the layout allows.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(primaryColor(palette()), 0.12));
}

// ---- Rows ----------------------------------------------------------------

QWidget* settingsRow(const QString& title, QWidget* control, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The title sits left and the control right, with the stretch between; addWidget reparents the
    // control to the row.
    layout->addWidget(makeLabel(title, TextStyle::body, LabelTone::primary, row), 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

SettingsSelector::SettingsSelector(const QString& title, QList<Option> options, QWidget* parent)
    : AccentAwareSelector(parent) {
    // The label row is built without a parent and given to the base through setLabelWidget.
    auto* label = new QWidget;
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    title_ = makeLabel(title, TextStyle::body, LabelTone::primary, label);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    row->addStretch(1);

    auto* capsuleContent = new QWidget;
    auto* capsuleRow = new QHBoxLayout(capsuleContent);
    capsuleRow->setContentsMargins(0, 0, 0, 0);
    capsuleRow->setSpacing(6);
    // The dot starts hidden and with no colour; only setDotColor shows it.
    dot_ = new ColorDot(QColor(), capsuleContent);
    dot_->hide();
    value_ = makeLabel(QString(), TextStyle::body, LabelTone::primary, capsuleContent);
    value_->setObjectName(QStringLiteral("selectorValue"));
    capsuleRow->addWidget(dot_, 0, Qt::AlignVCenter);
    capsuleRow->addWidget(value_, 0, Qt::AlignVCenter);
    capsuleRow->addWidget(new SymbolLabel(QStringLiteral("chevron.down"), TextStyle::caption2, LabelTone::secondary,
                                          capsuleContent),
                          0, Qt::AlignVCenter);
    row->addWidget(glassControlCapsule(capsuleContent, label), 0, Qt::AlignVCenter);

    setLabelWidget(label);
    setStretchedLabel(true);
    setOptions(std::move(options));
}

void SettingsSelector::setDotColor(std::function<QColor(const QVariant&)> dotColor) {
    dotColor_ = std::move(dotColor);
    // The cast relies on the dot's parent being capsuleContent, whose layout is a QHBoxLayout;
    // spacing is 8 with a dot and 6 without.
    static_cast<QHBoxLayout*>(dot_->parentWidget()->layout())->setSpacing(dotColor_ ? 8 : 6);
    dot_->setVisible(bool(dotColor_));
    // Applying the current choice again paints the dot with the new function at once.
    setChoice(selected());
}

void SettingsSelector::setChoice(const QVariant& value) {
    setSelected(value);
    QString text;
    for (const Option& option : options())
        if (option.value == value) text = option.text;
    value_->setText(text);
    // The colour function gets the value even when no option matched it.
    if (dotColor_) dot_->setColor(dotColor_(value));
    // For a title "Theme" and an option "Dark" the button is named "Theme: Dark"; with no match it
    // is "Theme: ".
    button()->setAccessibleName(title_->text() + QStringLiteral(": ") + text);
}

QString SettingsSelector::rowTitle() const { return title_->text(); }

QString SettingsSelector::shownValue() const { return value_->text(); }

InfoButton* makeInfoButton(const QString& accessibleName, const QString& tip, QWidget* content, int width,
                           QWidget* parent) {
    auto* button = new InfoButton(QString(), parent);
    button->setAccessibleName(accessibleName);
    button->setToolTip(tip);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("infoContent"));
    auto* column = new QVBoxLayout(panel);
    // The 12 margins sit inside the fixed width, so content gets width minus 24.
    column->setContentsMargins(12, 12, 12, 12);
    column->addWidget(content);
    panel->setFixedWidth(width);
    button->popover()->setContent(panel);
    return button;
}

void clearDefaultButtons(QWidget* root) {
    // findChildren searches recursively, so nested buttons are reached too; turning off both flags
    // keeps Return from pressing any of them.
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

}  // namespace dorvane
