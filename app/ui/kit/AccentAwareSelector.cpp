/*
 * Builds the accent drop-down: a bezel-less button holds a label (title, selected value, chevron)
 * and opens a Popover whose scroll area holds one OptionRow per option. buildRows rebuilds those
 * rows on each present and whenever options change while open. Each row takes its fill from the
 * selector's backgroundColor and reports hover through rowEntered and rowLeft. A click calls pick,
 * which emits optionSelected and closes the popover; the check mark moves only when the caller
 * calls setSelected. An accessibility factory, installed once, shows each row as a radio button
 * whose press or toggle action clicks it. rebuildLabel reruns after changes to options, selection,
 * title, stretch or palette, and does nothing once setLabelWidget has replaced the label.
 */
#include "AccentAwareSelector.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "IconProvider.h"
#include "KitColors.h"
#include "KitMetrics.h"
#include "KitPainting.h"
#include "Popover.h"
#include "TextStyles.h"

namespace dorvane {

using namespace kit;
using namespace kit::metrics;

namespace {

// Used both for the chevron label's fixed size and for the pixmap size asked of IconProvider.
constexpr int kChevronSize = 10;

// A button without a bezel: its children are its label and every click on
// its rectangle is its own. Paints the glass capsule when asked.
class PlainButton : public QAbstractButton {
public:
    explicit PlainButton(QWidget* parent) : QAbstractButton(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    bool capsule = false;
    // The size comes from the host layout: the label plus any capsule margins set by setCapsule;
    // with no layout it is an invalid QSize.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (capsule) paintGlassCapsule(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), palette());
        if (showsFocusRing(this)) {
            const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
            // With the capsule the ring's radius is half the height, matching the pill shape;
            // otherwise a fixed 6.
            paintInsideBorder(painter, r, capsule ? r.height() / 2 : 6, withOpacity(accentColor(this), 0.55), 1.5);
        }
    }
};

// One row of the popover list. To assistive tools a radio button, checked
// when it is the selector's choice; only `mark` changes that (a click
// reports the pick and leaves the check to the caller's next setSelected).
class OptionRow : public QAbstractButton {
public:
    OptionRow(AccentAwareSelector* selector, QVariant value, const QString& text, QColor dot, QWidget* parent)
        : QAbstractButton(parent), selector_(selector), value_(std::move(value)), dot_(dot) {
        setText(text);
        setAccessibleName(text);
        setCheckable(true);
        setAutoExclusive(true);  // the radio role
        // Goes through mark so that building this row does not clear a row already checked.
        mark(selector->selected() == value_);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFont(textFont(TextStyle::body));
    }
    const QVariant& value() const { return value_; }
    // Checks or clears the row alone (an exclusive button would refuse to
    // clear, and checking would clear its siblings).
    void mark(bool chosen) {
        setAutoExclusive(false);
        setChecked(chosen);
        setAutoExclusive(true);
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        const int check = QFontMetrics(textFont(TextStyle::caption, QFont::DemiBold)).height();
        // Mirrors the layout paintEvent draws: padding on both sides, dot, text, spacing, a
        // minimum gap, spacing, then a square check mark as wide as a caption line is tall.
        return {kSelectorRowPaddingX * 2 + dotWidth() + metrics.horizontalAdvance(text()) + kSelectorRowSpacing +
                    kSelectorRowMinGap + kSelectorRowSpacing + check,
                kSelectorRowPaddingY * 2 + metrics.height()};
    }

protected:
    // Left empty so a click never toggles the row's check; only mark, called from setSelected,
    // changes it.
    void nextCheckState() override {}
    // Every row stays a Tab stop: an exclusive button's focus would take
    // Tab from its unchecked siblings.
    void focusInEvent(QFocusEvent* event) override { QWidget::focusInEvent(event); }
    // The arrow keys move along the rows as Tab does; an exclusive button
    // would also pick the row it moves to.
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
            case Qt::Key_Up:
            case Qt::Key_Left: focusNextPrevChild(false); break;
            case Qt::Key_Down:
            case Qt::Key_Right: focusNextPrevChild(true); break;
            default: QAbstractButton::keyPressEvent(event);
        }
    }
    // Hover goes to the selector, which repaints every row, since fills depend on which row is
    // hovered.
    void enterEvent(QEnterEvent* event) override {
        selector_->rowEntered(value_);
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        selector_->rowLeft(value_);
        QAbstractButton::leaveEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(selector_->backgroundColor(value_));
        painter.drawPath(roundedPath(QRectF(rect()), kSelectorRowRadius));
        const QRect inner = rect().adjusted(kSelectorRowPaddingX, kSelectorRowPaddingY, -kSelectorRowPaddingX,
                                            -kSelectorRowPaddingY);
        const QFont checkFont = textFont(TextStyle::caption, QFont::DemiBold);
        const int check = QFontMetrics(checkFont).height();
        const bool selected = selector_->selected() == value_;
        if (dot_.isValid()) {
            const QRectF dot(inner.left(), inner.center().y() + 1 - kSelectorDotSize / 2.0, kSelectorDotSize,
                             kSelectorDotSize);
            painter.setPen(Qt::NoPen);
            painter.setBrush(dot_);
            painter.drawEllipse(dot);
            paintInsideBorder(painter, dot, kSelectorDotSize / 2.0, withOpacity(primaryColor(palette()), 0.2), 0.5);
        }
        painter.setPen(primaryColor(palette()));
        painter.setFont(font());
        const int textLeft = inner.left() + dotWidth();
        // Leaves room for the dot, the check, the spacing and the minimum gap; a negative width is
        // clamped to 0 and the text is elided with a trailing ellipsis.
        const int textWidth = inner.width() - dotWidth() - check - kSelectorRowSpacing - kSelectorRowMinGap;
        painter.drawText(QRect(textLeft, inner.top(), std::max(0, textWidth), inner.height()),
                         Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font()).elidedText(text(), Qt::ElideRight, std::max(0, textWidth)));
        if (selected) {
            const QPixmap mark = IconProvider::pixmap(QStringLiteral("checkmark"), accentColor(this), check,
                                                      devicePixelRatioF());
            // QRect::right() is one pixel short of the right edge, so the +1 puts the mark flush
            // with the inner edge.
            painter.drawPixmap(QPointF(inner.right() + 1 - check, inner.center().y() + 1 - check / 2.0), mark);
        }
        if (showsFocusRing(this)) {
            paintInsideBorder(painter, QRectF(rect()), kSelectorRowRadius, withOpacity(accentColor(this), 0.5), 1.2);
        }
    }

private:
    // Zero when the option has no valid colour, so the text then starts at the inner left edge.
    int dotWidth() const { return dot_.isValid() ? kSelectorDotSize + kSelectorDotSpacing : 0; }

    // Not owned: the selector that built the row through buildRows.
    AccentAwareSelector* selector_;
    QVariant value_;
    QColor dot_;
};

// A row to assistive tools: a radio button, checked when it is the
// selector's choice, whose action chooses the option exactly as a click does
// (a plain checkable button's "Toggle" would check the row and choose
// nothing).
class OptionRowAccessible : public QAccessibleWidget {
public:
    explicit OptionRowAccessible(OptionRow* row) : QAccessibleWidget(row, QAccessible::RadioButton) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        // isChecked follows the selection because setSelected and the constructor call mark.
        state.checked = row()->isChecked();
        return state;
    }
    QStringList actionNames() const override {
        QStringList names;
        // Press is offered only while a click could choose; the base widget's actions follow it.
        if (choosable()) names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        // Other action names go to the base class; press and toggle both click the row, which
        // emits clicked and so reaches pick.
        if (name != pressAction() && name != toggleAction()) return QAccessibleWidget::doAction(name);
        if (choosable()) row()->click();
    }

private:
    // The static_cast holds because optionRowAccessible builds this interface only for an
    // OptionRow.
    OptionRow* row() const { return static_cast<OptionRow*>(widget()); }
    // As for a click: only a row of the open list.
    bool choosable() const { return row()->isEnabled() && row()->isVisible(); }
};

// Qt asks installed factories with the object's meta-object class name; OptionRow has no Q_OBJECT,
// so it arrives as "QAbstractButton", and dynamic_cast screens out other buttons. Returning
// nullptr leaves the object to Qt's other factories.
QAccessibleInterface* optionRowAccessible(const QString& className, QObject* object) {
    // OptionRow declares no meta-object of its own.
    if (className == QLatin1String("QAbstractButton"))
        if (auto* row = dynamic_cast<OptionRow*>(object)) return new OptionRowAccessible(row);
    return nullptr;
}

}  // namespace

AccentAwareSelector::AccentAwareSelector(QWidget* parent) : QWidget(parent) {
    // A function-local static runs the comma expression once per process, so the factory is
    // installed at the first construction only.
    static const bool accessibleFactory = (QAccessible::installFactory(optionRowAccessible), true);
    Q_UNUSED(accessibleFactory);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* button = new PlainButton(this);
    button->setObjectName(QStringLiteral("selectorButton"));
    button_ = button;
    row->addWidget(button_);
    row->addStretch(1);

    // Transparent to the mouse so that every click on the label lands on the button.
    labelHost_ = new QWidget(button_);
    labelHost_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* host = new QHBoxLayout(button_);
    host->setContentsMargins(0, 0, 0, 0);
    host->addWidget(labelHost_);
    auto* label = new QHBoxLayout(labelHost_);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(6);
    titleLabel_ = makeLabel(QString(), TextStyle::body, LabelTone::primary, labelHost_);
    titleLabel_->setObjectName(QStringLiteral("selectorTitle"));
    valueLabel_ = makeLabel(QString(), TextStyle::body, LabelTone::primary, labelHost_);
    valueLabel_->setObjectName(QStringLiteral("selectorValue"));
    chevron_ = new QLabel(labelHost_);
    chevron_->setFixedSize(kChevronSize, kChevronSize);
    label->addWidget(titleLabel_);
    label->addStretch(1);
    label->addWidget(valueLabel_);
    label->addWidget(chevron_);

    popover_ = new Popover(button_);
    popover_->setObjectName(QStringLiteral("selectorPopover"));
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // Only the vertical bar can appear; buildRows fixes the width, and rows wider than that elide
    // their text.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    popover_->setContent(scroll_);

    connect(button_, &QAbstractButton::clicked, this, &AccentAwareSelector::present);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    rebuildLabel();
}

void AccentAwareSelector::setOptions(QList<Option> options) {
    options_ = std::move(options);
    rebuildLabel();
    // While closed nothing is built; the next present rebuilds from the new options.
    if (isPresented()) buildRows();
}

void AccentAwareSelector::setSelected(const QVariant& value) {
    selected_ = value;
    rebuildLabel();
    // Only rows of a built list are touched; mark sets the check and update repaints the selected
    // fill.
    for (QAbstractButton* row : rowButtons()) {
        auto* option = static_cast<OptionRow*>(row);
        option->mark(option->value() == selected_);
        row->update();
    }
}

void AccentAwareSelector::setTitle(const QString& title) {
    title_ = title;
    rebuildLabel();
}

void AccentAwareSelector::setLabelWidget(QWidget* label) {
    customLabel_ = true;
    // Deleting the default host also deletes its child labels, so their pointers are nulled below;
    // customLabel_ then makes rebuildLabel return at once, and later title or selection changes no
    // longer reach the label.
    delete labelHost_;
    labelHost_ = label;
    label->setParent(button_);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    button_->layout()->addWidget(label);
    titleLabel_ = valueLabel_ = chevron_ = nullptr;
    button_->updateGeometry();
}

void AccentAwareSelector::setStretchedLabel(bool stretched) {
    stretched_ = stretched;
    // Item 0 is the button and item 1 the trailing stretch: stretched gives the button the spare
    // width, compact gives it to the stretch.
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->setStretch(0, stretched ? 1 : 0);
    row->setStretch(1, stretched ? 0 : 1);
    button_->setSizePolicy(stretched ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    rebuildLabel();
}

void AccentAwareSelector::setCapsule(bool capsule) {
    capsule_ = capsule;
    static_cast<PlainButton*>(button_)->capsule = capsule;
    // The padding goes on the host layout, so it also enlarges PlainButton's sizeHint.
    button_->layout()->setContentsMargins(capsule ? QMargins(kCapsulePaddingX, kCapsulePaddingY, kCapsulePaddingX,
                                                             kCapsulePaddingY)
                                                  : QMargins());
    button_->update();
}

void AccentAwareSelector::rebuildLabel() {
    if (customLabel_) return;
    QString value;
    // With duplicate values the last match wins; with no match the value text stays empty.
    for (const Option& option : options_)
        if (option.value == selected_) value = option.text;
    titleLabel_->setText(title_);
    titleLabel_->setVisible(!title_.isEmpty());
    valueLabel_->setText(value);
    chevron_->setPixmap(IconProvider::pixmap(QStringLiteral("chevron.down"), secondaryColor(palette()), kChevronSize,
                                             devicePixelRatioF()));
    auto* label = static_cast<QHBoxLayout*>(labelHost_->layout());
    // Compact: value and chevron side by side; stretched: the value trails.
    label->setStretch(1, stretched_ || !title_.isEmpty() ? 1 : 0);
    // For example title "Size" and value "Large" give "Size: Large"; with no title only the value
    // is read.
    button_->setAccessibleName(title_.isEmpty() ? value : title_ + QStringLiteral(": ") + value);
    button_->updateGeometry();
}

void AccentAwareSelector::changeEvent(QEvent* event) {
    // The chevron is tinted from the palette, so a palette change rebuilds its pixmap.
    if (event->type() == QEvent::PaletteChange) rebuildLabel();
    QWidget::changeEvent(event);
}

bool AccentAwareSelector::isPresented() const { return popover_->isVisible(); }

void AccentAwareSelector::present() {
    buildRows();
    popover_->showFor(button_);
    // The keyboard starts on the selected option.
    for (QAbstractButton* row : rowButtons())
        if (static_cast<OptionRow*>(row)->value() == selected_) row->setFocus(Qt::PopupFocusReason);
}

void AccentAwareSelector::dismiss() { popover_->close(); }

QList<QAbstractButton*> AccentAwareSelector::rowButtons() const {
    // Before the first present no row list exists, so this returns empty.
    if (!rows_) return {};
    // Direct children only: the rows themselves, the stack layout not being a widget.
    return rows_->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
}

void AccentAwareSelector::buildRows() {
    // The old list is deleted with its rows and their connections before the new one is made.
    delete rows_;
    rows_ = new QWidget;
    rows_->setObjectName(QStringLiteral("selectorRows"));
    rows_->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(rows_);
    stack->setContentsMargins(kSelectorStackPadding, kSelectorStackPadding, kSelectorStackPadding,
                              kSelectorStackPadding);
    stack->setSpacing(kSelectorStackSpacing);
    int index = 0;
    for (const Option& option : options_) {
        auto* row = new OptionRow(this, option.value, option.text, option.dot, rows_);
        row->setObjectName(QStringLiteral("option_%1").arg(index++));
        const QVariant value = option.value;
        connect(row, &QAbstractButton::clicked, this, [this, value] { pick(value); });
        stack->addWidget(row);
    }
    stack->addStretch(1);
    scroll_->setWidget(rows_);
    // Width between 220 and 340 whatever the texts; height up to 280, then
    // the list scrolls.
    const QSize content = rows_->sizeHint();
    // For example, content of 400 by 500 scrolls: width 400 plus the bar clamps to 340, height
    // 280; content of 150 by 120 gives 220 by 120.
    const bool scrolls = content.height() > kSelectorMaxHeight;
    const int scrollBar = scrolls ? scroll_->verticalScrollBar()->sizeHint().width() : 0;
    const int width = std::clamp(content.width() + scrollBar, kSelectorMinWidth, kSelectorMaxWidth);
    scroll_->setFixedSize(width, std::min(content.height(), kSelectorMaxHeight));
    popover_->adjustSize();
}

void AccentAwareSelector::pick(const QVariant& value) {
    // The selection is not changed here; the caller answers the signal with setSelected.
    emit optionSelected(value);
    dismiss();
}

void AccentAwareSelector::rowEntered(const QVariant& value) {
    hovered_ = value;
    for (QAbstractButton* row : rowButtons()) row->update();
}

void AccentAwareSelector::rowLeft(const QVariant& value) {
    // The old row's leave can arrive after the new row's enter, so hover is cleared only when the
    // leaving row is still the hovered one.
    if (hovered_ && *hovered_ == value) hovered_.reset();
    for (QAbstractButton* row : rowButtons()) row->update();
}

QColor AccentAwareSelector::backgroundColor(const QVariant& value) const {
    return backgroundColor(value, hovered_, selected_, accentColor(this));
}

QColor AccentAwareSelector::backgroundColor(const QVariant& value, const std::optional<QVariant>& hovered,
                                            const QVariant& selected, const QColor& accent) {
    // Hover is checked first, so the selected row under the pointer shows the hover fill.
    if (hovered && *hovered == value) return withOpacity(accent, kSelectorHoverFill);
    if (value == selected) return withOpacity(accent, kSelectorSelectedFill);
    return QColor(Qt::transparent);
}

}  // namespace dorvane
