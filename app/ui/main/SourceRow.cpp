/*
 * Builds one sidebar row from a SourceAuthorizationState: a kind icon, an eliding name, a wrapping
 * subtitle with a warning sign beside it, and a "Scan" switch. The constructor lays out the
 * widgets once and then calls setState, which also serves every later update, so each shown value
 * comes from the stored state_. User input leaves the row only as signals: a press emits clicked,
 * and the switch and the context menu emit request signals; state_ changes only when the owner
 * calls setState again. paintEvent draws just the selection highlight, and the icons are
 * re-rendered on palette changes so they follow the accent color.
 */
#include "SourceRow.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "IconProvider.h"
#include "KitColors.h"
#include "SourcesSidebarRules.h"
#include "TextStyles.h"
#include "ToggleSwitch.h"

namespace dorvane {

namespace {

constexpr int kKindIconSize = 18;
constexpr int kWarningIconSize = 12;  // caption size
constexpr int kTextSpacing = 3;
constexpr int kSubtitleSpacing = 8;
constexpr int kSwitchSpacing = 6;
constexpr int kRowMarginX = 10;
constexpr int kRowMarginY = 6;
constexpr double kSelectionRadius = 6;
constexpr int kSelectionInsetX = 2;
constexpr double kSelectionOpacity = 0.10;

// A one-line label that gives up width first and elides its text, showing
// the whole of it as a tooltip when it does not fit.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    void setFullText(const QString& text) {
        full_ = text;
        updateText();
    }
    // A minimum width of 0 lets the layout shrink the label as far as it likes; updateText then
    // elides the text to whatever width is left.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    // The preferred width is the unelided text's width in the current font, so the label asks for
    // all of it when there is room.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(full_), QLabel::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        updateText();
    }

private:
    void updateText() {
        // ElideMiddle keeps both ends of the name and replaces the middle with an ellipsis, sized
        // to the label's current width.
        const QString shown = fontMetrics().elidedText(full_, Qt::ElideMiddle, width());
        setText(shown);
        // The tooltip appears only when the text was shortened; an empty tooltip removes any
        // earlier one.
        setToolTip(shown == full_ ? QString() : full_);
    }
    QString full_;
};

// Volume sources get the drive symbol and every other kind the folder symbol; the result is a
// symbol name for IconProvider::pixmap.
QString kindSymbol(const SourceAuthorizationState& state) {
    return state.source.kind == ScanSourceKind::volume ? QStringLiteral("internaldrive") : QStringLiteral("folder");
}

}  // namespace

SourceRow::SourceRow(const SourceAuthorizationState& state, QWidget* parent) : QWidget(parent), state_(state) {
    // The source id in the object name gives each row a distinct name per source.
    setObjectName(QStringLiteral("sourceRow_") + QString::fromStdString(state.source.id.toString()));
    setAttribute(Qt::WA_Hover);

    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("sourceKindIcon"));
    // The label is 4 px larger than the 18 px icon, leaving 2 px on each side: 22 x 22.
    icon_->setFixedSize(kKindIconSize + 4, kKindIconSize + 4);
    icon_->setAlignment(Qt::AlignCenter);

    auto* name = new ElidedLabel(this);
    name->setTextFormat(Qt::PlainText);
    kit::setTextStyle(name, kit::TextStyle::body);
    kit::setLabelTone(name, kit::LabelTone::primary);
    // With an ignored horizontal policy the name never widens the row; it takes the width it is
    // given and elides.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name_ = name;
    name_->setObjectName(QStringLiteral("sourceName"));
    // Status messages can be long: the subtitle wraps rather than widening the row.
    subtitle_ = kit::makeLabel(QString(), kit::TextStyle::caption, kit::LabelTone::secondary, this);
    subtitle_->setObjectName(QStringLiteral("sourceSubtitle"));
    subtitle_->setWordWrap(true);
    subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    warning_ = new QLabel(this);
    warning_->setObjectName(QStringLiteral("sourceWarning"));
    warning_->setAccessibleName(QStringLiteral("Warning"));

    auto* subtitleLine = new QHBoxLayout;
    subtitleLine->setSpacing(kSubtitleSpacing);
    subtitleLine->addWidget(subtitle_, 1);
    subtitleLine->addWidget(warning_, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(kTextSpacing);
    text->addWidget(name_);
    text->addLayout(subtitleLine);

    auto* scanLabel = kit::makeLabel(QStringLiteral("Scan"), kit::TextStyle::caption, kit::LabelTone::secondary, this);
    switch_ = new ToggleSwitch(this);
    switch_->setObjectName(QStringLiteral("scanSwitch"));
    // The switch's click goes straight out as a request; state_ keeps the old value until the
    // owner calls setState.
    connect(switch_, &ToggleSwitch::clicked, this, &SourceRow::includeInScansRequested);

    auto* scan = new QHBoxLayout;
    scan->setSpacing(kSwitchSpacing);
    scan->addWidget(scanLabel);
    scan->addWidget(switch_);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kRowMarginX, kRowMarginY, kRowMarginX, kRowMarginY);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addLayout(text, 1);
    row->addLayout(scan);

    // setState fills every text, icon and the switch; without it the row would start empty.
    setState(state);
}

void SourceRow::setState(const SourceAuthorizationState& state) {
    state_ = state;
    const QString name = displayText(state.source.displayName);
    // name_ is always the ElidedLabel made in the constructor, so this cast holds.
    static_cast<ElidedLabel*>(name_)->setFullText(name);
    const bool ready = state.status == SourceStatus::ready;
    // Any status other than ready shows the warning sign, with the status message as its tooltip.
    warning_->setVisible(!ready);
    warning_->setToolTip(ready ? QString() : displayText(state.statusMessage));
    {
        // Signals are blocked while the model's value is mirrored, so the switch cannot report it
        // back as a user change.
        const QSignalBlocker blocker(switch_);
        switch_->setChecked(state.source.includeInScans);
    }
    // The accessible name carries the source name, e.g. "Scan " followed by the displayed name.
    switch_->setAccessibleName(QStringLiteral("Scan ") + name);
    // The kind may have changed with the new state, so the icon and its accessible name are
    // redone.
    updateIcons();
}

void SourceRow::setSubtitle(const QString& subtitle) { subtitle_->setText(subtitle); }

void SourceRow::setSelected(bool selected) {
    // Skips the repaint when the selection did not change.
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

// A fresh menu is built for each call from the current state_; parented to the row and deleted
// when it closes.
QMenu* SourceRow::makeContextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sourceMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool included = state_.source.includeInScans;
    auto add = [menu](const QString& text, const char* name) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    // included is captured when the menu is built and the item asks for the opposite: an included
    // source shows "Exclude from Scans" and emits false.
    connect(add(includeToggleTitle(included), "sourceMenu.toggleInclude"), &QAction::triggered, this,
            [this, included] { emit includeInScansRequested(!included); });
    connect(add(QStringLiteral("Show Full Path"), "sourceMenu.showFullPath"), &QAction::triggered, this,
            &SourceRow::showFullPathRequested);
    connect(add(QStringLiteral("Reveal in file manager"), "sourceMenu.reveal"), &QAction::triggered, this,
            &SourceRow::revealRequested);
    connect(add(QStringLiteral("Re-authorize"), "sourceMenu.reauthorize"), &QAction::triggered, this,
            &SourceRow::reauthorizeRequested);
    connect(add(QStringLiteral("Remove"), "sourceMenu.remove"), &QAction::triggered, this,
            &SourceRow::removeRequested);
    return menu;
}

void SourceRow::mousePressEvent(QMouseEvent* event) {
    // Every button emits clicked, so a right press also selects the row before its context menu
    // opens.
    QWidget::mousePressEvent(event);
    emit clicked();
}

void SourceRow::contextMenuEvent(QContextMenuEvent* event) {
    // popup does not block; the menu deletes itself on close.
    makeContextMenu()->popup(event->globalPos());
    event->accept();
}

void SourceRow::paintEvent(QPaintEvent*) {
    // Unselected rows paint nothing and let the sidebar's shade show through.
    if (!selected_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The highlight spans the full height, inset 2 px on the left and right, with 6 px rounded
    // corners.
    path.addRoundedRect(QRectF(rect()).adjusted(kSelectionInsetX, 0, -kSelectionInsetX, 0), kSelectionRadius,
                        kSelectionRadius);
    painter.fillPath(path, kit::withOpacity(kit::primaryColor(palette()), kSelectionOpacity));
}

void SourceRow::changeEvent(QEvent* event) {
    // A palette change can change the accent color, so the icons are re-rendered before the base
    // handler runs.
    if (event->type() == QEvent::PaletteChange) updateIcons();
    QWidget::changeEvent(event);
}

void SourceRow::updateIcons() {
    icon_->setPixmap(IconProvider::pixmap(kindSymbol(state_), kit::accentColor(this), kKindIconSize,
                                          devicePixelRatioF()));
    icon_->setAccessibleName(state_.source.kind == ScanSourceKind::volume ? QStringLiteral("Volume")
                                                                          : QStringLiteral("Folder"));
    // The warning sign uses a fixed orange whatever the palette, rendered at the screen's pixel
    // ratio like the kind icon.
    warning_->setPixmap(IconProvider::pixmap(QStringLiteral("exclamationmark.triangle.fill"), QColor(255, 149, 0),
                                             kWarningIconSize, devicePixelRatioF()));
}

}  // namespace dorvane
