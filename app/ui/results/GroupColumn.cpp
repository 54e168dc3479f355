/*
 * Builds the group column from top to bottom: a hidden updating caption, a header with the sort
 * menu and the search toggle above the search row, a hidden source-filter row, and the group list
 * with its model and row delegate. Every user action becomes a signal: sort mode, search toggle,
 * edited text, the two clear buttons and group clicks. The setters only mirror state passed in
 * from outside, so the owner calls setSortMode and setSearch after acting on those signals.
 * centreRow scrolls the list with one animation that is created on first use and then reused.
 */
#include "GroupColumn.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "CapsuleButton.h"
#include "GroupListModel.h"
#include "GroupRowDelegate.h"
#include "IconProvider.h"
#include "KitColors.h"
#include "ResultsListView.h"
#include "RowSelectionMirror.h"
#include "TextStyles.h"

namespace dorvane {

namespace {
constexpr int kStandardPadding = 12;  // the column's side margins
// The sort menu and the search toggle are this wide; in a column too narrow
// for both side by side they give up width, never below their content.
constexpr int kHeaderControlWidth = 170;

// Makes a flat tool button that shows only a 14-pixel symbol, tinted with the parent's secondary
// colour. Because the button has no text, the name serves as both its accessible name and its
// tooltip. The parent must not be null, since its palette is read.
QToolButton* symbolButton(const QString& symbol, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(IconProvider::icon(symbol, kit::secondaryColor(parent->palette()), 14));
    button->setIconSize(QSize(14, 14));
    button->setAccessibleName(name);
    button->setToolTip(name);
    return button;
}
}  // namespace

// The final calls to setSearch and setSortMode give the toggle's text, the search row's visibility
// and the menu's check their first values, so the header never shows empty controls.
GroupColumn::GroupColumn(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("groupColumn"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // It stays hidden until setUpdating(true) is called, so it takes no space in the column.
    updating_ = kit::makeLabel(QStringLiteral("Updating…"), kit::TextStyle::caption, kit::LabelTone::secondary, this);
    updating_->setObjectName(QStringLiteral("updatingLabel"));
    updating_->setContentsMargins(kStandardPadding, 4, kStandardPadding, 0);
    updating_->hide();
    column->addWidget(updating_);

    // Header: sort menu and search toggle, then the search field.
    auto* header = new QVBoxLayout;
    header->setContentsMargins(kStandardPadding, kStandardPadding, kStandardPadding, 0);
    header->setSpacing(8);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);

    sortButton_ = new CapsuleButton(this);
    sortButton_->setObjectName(QStringLiteral("sortMenuButton"));
    sortButton_->setToolTip(QStringLiteral("Choose sort mode"));
    sortButton_->setAccessibleName(QStringLiteral("Choose sort mode"));
    sortButton_->setTrailingSymbol(QStringLiteral("chevron.down"));
    sortButton_->setOutlined(true);
    sortButton_->setTextStyle(kit::TextStyle::body);
    sortButton_->setLeadingAligned(true);
    // The menu is parented to the button, so it is deleted along with the button.
    sortMenu_ = new QMenu(sortButton_);
    sortMenu_->setObjectName(QStringLiteral("sortMenu"));
    // The current mode is the checked item (an exclusive group keeps it
    // checked when chosen again); setSortMode moves the check.
    auto* modes = new QActionGroup(sortMenu_);
    // Each action stores its mode as an int in its data. setSortMode finds the action to check by
    // comparing that value, so both places must use the same cast.
    for (ResultsSortMode mode : kAllSortModes) {
        QAction* action = sortMenu_->addAction(title(mode));
        action->setData(static_cast<int>(mode));
        action->setCheckable(true);
        modes->addAction(action);
        // The mode is captured by value, so each action reports its own mode. The column only
        // emits here and leaves sortMode_ unchanged until the owner calls setSortMode.
        connect(action, &QAction::triggered, this, [this, mode] { emit sortModeChosen(mode); });
    }
    sortButton_->setMenu(sortMenu_);

    searchToggle_ = new CapsuleButton(this);
    searchToggle_->setObjectName(QStringLiteral("searchToggle"));
    searchToggle_->setLeadingAligned(true);
    connect(searchToggle_, &QAbstractButton::clicked, this, &GroupColumn::searchToggled);
    // Both controls have stretch 1, an Expanding policy and a 170-pixel cap, so they split the row
    // equally until they reach the cap. The zero-stretch spacer after them takes whatever width is
    // left.
    for (CapsuleButton* control : {sortButton_, searchToggle_}) {
        control->setMaximumWidth(kHeaderControlWidth);
        control->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        controls->addWidget(control, 1);
    }
    controls->addStretch(0);
    header->addLayout(controls);

    searchRow_ = new QWidget(this);
    auto* searchLayout = new QHBoxLayout(searchRow_);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->setSpacing(6);
    searchField_ = new QLineEdit(searchRow_);
    searchField_->setObjectName(QStringLiteral("searchField"));
    searchField_->setPlaceholderText(QStringLiteral("Search filename or path"));
    searchField_->setMaximumWidth(320);
    // The line edit's own clear button is turned off. clearSearch_, placed beside the field, takes
    // its place and only emits clearSearchClicked.
    searchField_->setClearButtonEnabled(false);
    // The code connects textEdited rather than textChanged. As a result, the programmatic setText
    // in setSearch is not reported back as a user edit.
    connect(searchField_, &QLineEdit::textEdited, this, &GroupColumn::searchTextEdited);
    searchLayout->addWidget(searchField_, 1);
    clearSearch_ = symbolButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("Clear search"), searchRow_);
    clearSearch_->setObjectName(QStringLiteral("clearSearchButton"));
    connect(clearSearch_, &QToolButton::clicked, this, &GroupColumn::clearSearchClicked);
    searchLayout->addWidget(clearSearch_);
    searchLayout->addStretch(0);
    header->addWidget(searchRow_);
    column->addLayout(header);

    filterRow_ = new QWidget(this);
    filterRow_->setObjectName(QStringLiteral("sourceFilterRow"));
    auto* filterLayout = new QHBoxLayout(filterRow_);
    filterLayout->setContentsMargins(kStandardPadding, 0, kStandardPadding, 0);
    filterLayout->setSpacing(8);
    filterLabel_ = kit::makeLabel(QString(), kit::TextStyle::caption, kit::LabelTone::secondary, filterRow_);
    filterLabel_->setObjectName(QStringLiteral("sourceFilterLabel"));
    filterLayout->addWidget(filterLabel_);
    // The filter's clear button is not stored in a member. It is owned by filterRow_, so it is
    // shown and hidden along with that row.
    auto* clearFilter = new CapsuleButton(filterRow_);
    clearFilter->setObjectName(QStringLiteral("clearFilterRowButton"));
    clearFilter->setText(QStringLiteral("Clear"));
    clearFilter->setTrailingSymbol(QStringLiteral("xmark.circle.fill"));
    clearFilter->setTextStyle(kit::TextStyle::caption2);
    clearFilter->setPadding(6, 2);
    clearFilter->setToolTip(QStringLiteral("Clear source filter"));
    connect(clearFilter, &QAbstractButton::clicked, this, &GroupColumn::clearFilterClicked);
    filterLayout->addWidget(clearFilter);
    filterLayout->addStretch(1);
    // The row stays hidden until setSourceFilterName receives a name.
    filterRow_->hide();
    column->addWidget(filterRow_);

    list_ = new ResultsListView(this);
    list_->setObjectName(QStringLiteral("groupList"));
    list_->setAccessibleName(QStringLiteral("Duplicate groups"));
    list_->setFrameShape(QFrame::NoFrame);
    // Uniform item sizes let the view measure one row and apply that size to all of them. This is
    // correct because GroupRowDelegate::sizeHint returns the same size for every row.
    list_->setUniformItemSizes(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    list_->setItemDelegate(new GroupRowDelegate(list_));
    // The model is parented to the list view, so it is deleted with the view.
    model_ = new GroupListModel(list_);
    list_->setModel(model_);
    // A clicked row is turned into a group position through the model. A row with no group, where
    // groupAt returns -1, emits nothing.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        const int group = model_->groupAt(index.row());
        if (group >= 0) emit groupClicked(group);
    });
    // Arrow keys, Home/End and Page Up/Down choose a group as a click does.
    auto* mirror = new RowSelectionMirror(list_, [this] { return model_->rowOfGroup(model_->selectedGroup()); });
    connect(mirror, &RowSelectionMirror::rowChosen, this, [this](int row) {
        const int group = model_->groupAt(row);
        if (group >= 0) emit groupClicked(group);
    });
    column->addWidget(list_, 1);

    setSearch(false, QString());
    setSortMode(ResultsSortMode::reclaimable);
}

void GroupColumn::setUpdating(bool updating) { updating_->setVisible(updating); }

// Stores the mode, shows its title on the button, and checks only the action whose stored data
// equals the mode while unchecking all the others.
void GroupColumn::setSortMode(ResultsSortMode mode) {
    sortMode_ = mode;
    sortButton_->setText(title(mode));
    for (QAction* action : sortMenu_->actions()) action->setChecked(action->data().toInt() == static_cast<int>(mode));
}

// The toggle's symbol and text switch between Search and Hide search. setText is skipped when the
// field already holds the text, because QLineEdit::setText would reset the cursor and the undo
// history of a field the user is typing in. The clear button is shown only for non-empty text.
void GroupColumn::setSearch(bool visible, const QString& text) {
    searchToggle_->setLeadingSymbol(visible ? QStringLiteral("xmark.circle") : QStringLiteral("magnifyingglass"));
    searchToggle_->setText(visible ? QStringLiteral("Hide search") : QStringLiteral("Search"));
    searchRow_->setVisible(visible);
    if (searchField_->text() != text) searchField_->setText(text);
    clearSearch_->setVisible(!text.isEmpty());
}

// When there is no name, the row is hidden but keeps its old label text. That text is replaced
// before the row is shown again.
void GroupColumn::setSourceFilterName(const std::optional<QString>& name) {
    filterRow_->setVisible(name.has_value());
    if (name) filterLabel_->setText(QStringLiteral("Source filter: ") + *name);
}

// Indices outside the model's rows are ignored. The target moves the scroll bar by the distance
// between the row's centre and the viewport's middle. For example, with a value of 400, a row
// centre at y 250 and a viewport 300 tall, the target is 400 + 250 − 150 = 500. Clamping stops
// rows near either end from asking for a value outside the scroll range.
void GroupColumn::centreRow(int row, bool animated) {
    if (row < 0 || row >= model_->rowCount()) return;
    QScrollBar* bar = list_->verticalScrollBar();
    // Naming QListView::visualRect directly skips any override in ResultsListView. The returned
    // rectangle is in viewport coordinates, which is why the current scroll value is added to it.
    const QRect rect = list_->QListView::visualRect(model_->index(row));
    const int target = std::clamp(bar->value() + rect.center().y() - list_->viewport()->height() / 2,
                                  bar->minimum(), bar->maximum());
    // A running animation is stopped first, so it cannot keep moving the bar toward an old target.
    if (scroll_) scroll_->stop();
    // An unanimated request, or a target equal to the current value, sets the bar directly and
    // never starts the animation.
    if (!animated || target == bar->value()) {
        bar->setValue(target);
        return;
    }
    // The animation is created once and then reused. Its valueChanged handler writes each step
    // into the captured scroll bar.
    if (!scroll_) {
        scroll_ = new QVariantAnimation(this);
        scroll_->setDuration(200);
        scroll_->setEasingCurve(QEasingCurve::InOutQuad);
        connect(scroll_, &QVariantAnimation::valueChanged, this,
                [bar](const QVariant& value) { bar->setValue(value.toInt()); });
    }
    // The animation starts from the bar's current value, which may be partway through an animation
    // that was just stopped.
    scroll_->setStartValue(bar->value());
    scroll_->setEndValue(target);
    scroll_->start();
}

}  // namespace dorvane
