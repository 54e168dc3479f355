/*
 * Builds the sidebar: a header with its title and info button, a scrolling list of SourceRow
 * widgets, a divider, and a bottom bar with the Add and Re-authorize buttons. setStates reconciles
 * rows_ with the model's list, reusing rows by id, creating new ones through makeRow and deleting
 * gone ones later, then reorders the layout. The selection and the measured sizes live here and
 * reach the rows through updateSelection and updateRowSubtitle; the Re-authorize button's title
 * and target are recomputed from states_ and selected_ after each change of either. Every row
 * signal is re-emitted with the row's source id.
 */
#include "SourcesSidebar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "GlassButton.h"
#include "InfoButton.h"
#include "KitColors.h"
#include "Popover.h"
#include "SourceRow.h"
#include "TextStyles.h"

namespace dorvane {

namespace {

constexpr int kHeaderSpacing = 6;
constexpr int kHeaderMarginX = 12;
constexpr int kHeaderMarginTop = 12;
constexpr int kHeaderMarginBottom = 4;
constexpr int kListMarginX = 6;
constexpr int kBottomBarMargin = 10;
constexpr int kInfoWidth = 380;
constexpr int kInfoPadding = 14;
// A faint shade sets the sidebar apart from the detail.
constexpr double kSidebarShade = 0.035;

const QString kInfoText = QStringLiteral(
    "These are locations you allowed dorvane to access. Use the Scan toggle to include or exclude each one from "
    "the next scan.");

}  // namespace

SourcesSidebar::SourcesSidebar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sourcesSidebar"));
    setWindowTitle(QStringLiteral("Locations"));
    setAccessibleName(QStringLiteral("Locations"));
    setMinimumWidth(kMinimumWidth);

    // Section header: the title and its info button.
    auto* title = kit::makeLabel(QStringLiteral("Authorized Sources"), kit::TextStyle::subheadline, QFont::DemiBold,
                                 kit::LabelTone::secondary);
    title->setObjectName(QStringLiteral("authorizedSourcesTitle"));
    info_ = new InfoButton(kInfoText);
    info_->setObjectName(QStringLiteral("authorizedSourcesInfo"));
    // The styling applies only when the popover's content is a QLabel; other content is left as it
    // is.
    if (auto* text = qobject_cast<QLabel*>(info_->popover()->content())) {
        kit::setTextStyle(text, kit::TextStyle::callout);
        kit::setLabelTone(text, kit::LabelTone::secondary);
        text->setFixedWidth(kInfoWidth);
        text->setContentsMargins(kInfoPadding, kInfoPadding, kInfoPadding, kInfoPadding);
    }
    auto* header = new QHBoxLayout;
    header->setSpacing(kHeaderSpacing);
    header->setContentsMargins(kHeaderMarginX, kHeaderMarginTop, kHeaderMarginX, kHeaderMarginBottom);
    header->addWidget(title);
    header->addWidget(info_);
    header->addStretch();

    // The rows, in a scrolling list.
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("sourceList"));
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(kListMarginX, 0, kListMarginX, 0);
    listLayout->setSpacing(0);
    // The header sits inside the scrolled list, so it scrolls with the rows.
    listLayout->addLayout(header);
    // Rows get their own layout so that the index used in setStates counts rows only, not the
    // header or the stretch.
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(0);
    listLayout->addLayout(rowsLayout_);
    // The stretch keeps a short list at the top of the viewport.
    listLayout->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("sourceListScroll"));
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no horizontal scrolling and a resizable widget, the list always takes the viewport's
    // width, which is what lets names elide and subtitles wrap.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and list stay transparent so the sidebar's own shade shows behind the rows.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setFocusPolicy(Qt::NoFocus);  // the rows' controls take the focus
    list->setAutoFillBackground(false);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setObjectName(QStringLiteral("sidebarDivider"));
    divider->setForegroundRole(QPalette::Mid);

    // Bottom bar.
    addButton_ = new GlassButton(QStringLiteral("+ Add Source\u2026"), GlassButton::Style::control);
    addButton_->setObjectName(QStringLiteral("sidebarAddSource"));
    connect(addButton_, &GlassButton::clicked, this, &SourcesSidebar::addSourceRequested);
    // Starts without a title; updateReauthorizeButton at the end of the constructor sets it.
    reauthorizeButton_ = new GlassButton(QString(), GlassButton::Style::control);
    reauthorizeButton_->setObjectName(QStringLiteral("sidebarReauthorize"));
    connect(reauthorizeButton_, &GlassButton::clicked, this, [this] {
        // The target is read at click time; without one nothing is emitted.
        if (const auto target = reauthorizeButton().target) emit reauthorizeRequested(*target);
    });
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(kBottomBarMargin, kBottomBarMargin, kBottomBarMargin, kBottomBarMargin);
    bottom->addWidget(addButton_);
    bottom->addStretch();
    bottom->addWidget(reauthorizeButton_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(scroll, 1);
    column->addWidget(divider);
    column->addLayout(bottom);

    // With no states yet this gives the plain "Re-authorize" title, disabled.
    updateReauthorizeButton();
}

std::vector<Uuid> SourcesSidebar::setStates(const std::vector<SourceAuthorizationState>& states) {
    states_ = states;
    std::vector<Uuid> appeared;
    std::map<Uuid, SourceRow*> kept;
    // An existing row is moved out of rows_ and updated; a missing one is created and its id
    // reported. After the loop rows_ holds only rows whose sources are gone.
    for (const auto& state : states_) {
        const Uuid& id = state.source.id;
        SourceRow* row = nullptr;
        if (auto found = rows_.find(id); found != rows_.end()) {
            row = found->second;
            rows_.erase(found);
            row->setState(state);
        } else {
            row = makeRow(state);
            appeared.push_back(id);
        }
        kept.emplace(id, row);
        // Every row's subtitle is recomputed, since its status message may have changed.
        updateRowSubtitle(row);
    }
    // Sources that are gone. Later, not now: the row (or its menu) may be
    // the sender of the signal that removed its source.
    for (auto& [id, row] : rows_) {
        // Taken out of the layout and hidden now, so the row vanishes at once even though it is
        // deleted later.
        rowsLayout_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rows_ = std::move(kept);

    // Put the rows in list order; moving a widget in the layout keeps it.
    for (std::size_t i = 0; i < states_.size(); ++i) {
        SourceRow* row = rows_.at(states_[i].source.id);
        rowsLayout_->removeWidget(row);
        // Inserting also gives a new row its parent. States [B, A] over a layout [A, B]: i = 0
        // moves B to index 0, giving [B, A].
        rowsLayout_->insertWidget(static_cast<int>(i), row);
    }
    // selected_ is kept even when its source is gone; then no row is highlighted.
    updateSelection();
    updateReauthorizeButton();
    return appeared;
}

void SourcesSidebar::setSourceSize(const Uuid& sourceID, const SourceSize& size) {
    // The size is stored even when no row exists for the id.
    sizes_[sourceID] = size;
    if (SourceRow* r = row(sourceID)) updateRowSubtitle(r);
}

void SourcesSidebar::selectSource(const Uuid& sourceID) {
    // The id is not checked; an unknown one simply highlights no row.
    selected_ = sourceID;
    updateSelection();
    updateReauthorizeButton();
}

SourceRow* SourcesSidebar::row(const Uuid& sourceID) const {
    const auto found = rows_.find(sourceID);
    return found == rows_.end() ? nullptr : found->second;
}

void SourcesSidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Each repaint fills the whole sidebar with the primary color at 3.5 % opacity.
    painter.fillRect(rect(), kit::withOpacity(kit::primaryColor(palette()), kSidebarShade));
}

SourceRow* SourcesSidebar::makeRow(const SourceAuthorizationState& state) {
    // Created without a parent; setStates gives it one when inserting it into the layout.
    auto* row = new SourceRow(state);
    const Uuid id = state.source.id;
    connect(row, &SourceRow::clicked, this, [this, id] { selectSource(id); });
    connect(row, &SourceRow::includeInScansRequested, this,
            [this, id](bool included) { emit includeInScansRequested(id, included); });
    connect(row, &SourceRow::showFullPathRequested, this, [this, row] {
        // Reads the row's state at click time, so the alert reflects the latest setState.
        emit pathAlertRequested(displayText(row->state().source.displayName), fullPathText(row->state()));
    });
    connect(row, &SourceRow::revealRequested, this, [this, id] { emit revealRequested(id); });
    connect(row, &SourceRow::reauthorizeRequested, this, [this, id] { emit reauthorizeRequested(id); });
    connect(row, &SourceRow::removeRequested, this, [this, id] { emit removeRequested(id); });
    return row;
}

void SourcesSidebar::updateRowSubtitle(SourceRow* row) { row->setSubtitle(sourceSubtitle(row->state(), sizes_)); }

void SourcesSidebar::updateSelection() {
    // At most one row is highlighted, and none when nothing is selected.
    for (auto& [id, row] : rows_) row->setSelected(selected_ && *selected_ == id);
}

void SourcesSidebar::updateReauthorizeButton() {
    const ReauthorizeButton button = reauthorizeButton();
    reauthorizeButton_->setText(button.title);
    // The button is enabled only when there is a source to re-authorize.
    reauthorizeButton_->setEnabled(button.target.has_value());
}

}  // namespace dorvane
