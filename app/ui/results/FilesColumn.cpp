/*
 * Shows the selected group's files under a header with the "Keeping" caption and an Actions menu.
 * Three stacked pages (empty state, no-files note, file list) are switched by setInput, which also
 * rebuilds the menu and all list rows on each call. Clicks on painted controls and on
 * FileRowActions' keyboard buttons both reach controlClicked, which turns a row and part into a
 * per-file signal carrying the file's Uuid. The rule-info popover and its hidden anchor widget in
 * the list's viewport are created on first use.
 */
#include "FilesColumn.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "CapsuleButton.h"
#include "EmptyStateView.h"
#include "FileRowActions.h"
#include "Popover.h"
#include "TextStyles.h"

namespace dorvane {

namespace {
constexpr int kStandardPadding = 12;
}

FilesColumn::FilesColumn(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("filesColumn"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Spacing between the header and the stacked pages.
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(kStandardPadding, 4, kStandardPadding, 0);
    header->setSpacing(8);
    keeping_ = kit::makeLabel(QString(), kit::TextStyle::caption, kit::LabelTone::secondary, this);
    keeping_->setObjectName(QStringLiteral("keepingLabel"));
    header->addWidget(keeping_);
    header->addStretch(1);
    actions_ = new CapsuleButton(this);
    actions_->setObjectName(QStringLiteral("actionsMenuButton"));
    actions_->setText(QStringLiteral("Actions"));
    actions_->setTrailingSymbol(QStringLiteral("chevron.down"));
    menu_ = new QMenu(actions_);
    menu_->setObjectName(QStringLiteral("actionsMenu"));
    actions_->setMenu(menu_);
    header->addWidget(actions_);
    // The header keeps its height when the menu is hidden.
    header->addStrut(actions_->sizeHint().height());
    column->addLayout(header);

    stack_ = new QStackedWidget(this);
    emptyState_ = new EmptyStateView(QStringLiteral("Select a duplicate group"),
                                     QStringLiteral("Groups appear here after a scan."), QStringLiteral("doc.on.doc"),
                                     QStringLiteral("Run a scan, then pick a group from the list."), stack_);
    emptyState_->setObjectName(QStringLiteral("filesEmptyState"));
    auto* noFilesPage = new QWidget(stack_);
    auto* noFilesLayout = new QVBoxLayout(noFilesPage);
    noFilesLayout->setContentsMargins(kStandardPadding, 8, kStandardPadding, 0);
    noFiles_ = kit::makeLabel(QStringLiteral("No files from the selected source in this group."), kit::TextStyle::caption,
                              kit::LabelTone::secondary, noFilesPage);
    noFiles_->setObjectName(QStringLiteral("noFilesLabel"));
    noFiles_->setWordWrap(true);
    noFilesLayout->addWidget(noFiles_);
    noFilesLayout->addStretch(1);
    list_ = new FileListView(stack_);
    // Page order matters: setInput selects pages by index, with 0 the empty state, 1 the no-files
    // note and 2 the list.
    stack_->addWidget(emptyState_);
    stack_->addWidget(noFilesPage);
    stack_->addWidget(list_);
    column->addWidget(stack_, 1);

    // A plain click and rowChosen both report the row's file as clicked, looked up by row index in
    // the list's model.
    const auto chooseRow = [this](int row) { emit fileClicked(list_->fileModel()->row(row).file->id); };
    connect(list_, &FileListView::rowClicked, this, chooseRow);
    connect(list_, &FileListView::rowChosen, this, chooseRow);
    connect(list_, &FileListView::controlClicked, this, &FilesColumn::controlClicked);
    // Tab from the list reaches the current row's controls.
    rowActions_ = new FileRowActions(list_, this);
    // Keyboard presses share the same handler as clicks on the painted controls.
    connect(rowActions_, &FileRowActions::controlClicked, this, &FilesColumn::controlClicked);
}

QString FilesColumn::ruleInfoText() {
    return QStringLiteral(
        "This file is currently kept by your default keep rules. You can change these defaults in Settings under "
        "Default keep rules, and keep more files of this group by hand with Keep this too.");
}

// The anchor lives in the list's viewport, so the `anchor` rectangles that controlClicked receives
// can be applied to it directly. It ignores the mouse and stays hidden except while the popover is
// being shown.
Popover* FilesColumn::ruleInfoPopover() {
    if (!ruleInfo_) {
        ruleInfoAnchor_ = new QWidget(list_->viewport());
        ruleInfoAnchor_->setAttribute(Qt::WA_TransparentForMouseEvents);
        ruleInfoAnchor_->hide();
        ruleInfo_ = new Popover(this);
        ruleInfo_->setObjectName(QStringLiteral("ruleInfoPopover"));
        auto* text = kit::makeLabel(ruleInfoText(), kit::TextStyle::callout, kit::LabelTone::secondary);
        text->setObjectName(QStringLiteral("ruleInfoText"));
        text->setWordWrap(true);
        text->setFixedWidth(340);
        text->setContentsMargins(12, 12, 12, 12);
        ruleInfo_->setContent(text);
    }
    return ruleInfo_;
}

void FilesColumn::controlClicked(int row, FileRowGeometry::Part part, const QRect& anchor) {
    const FileRow& fileRow = list_->fileModel()->row(row);
    const Uuid id = fileRow.file->id;
    switch (part) {
        case FileRowGeometry::Part::reveal: emit revealClicked(id); break;
        case FileRowGeometry::Part::quickLook: emit quickLookClicked(id); break;
        // The anchor is moved to the info button's rectangle and shown only for the showFor call,
        // then hidden again.
        case FileRowGeometry::Part::info:
            ruleInfoPopover();
            ruleInfoAnchor_->setGeometry(anchor);
            ruleInfoAnchor_->show();
            ruleInfo_->showFor(ruleInfoAnchor_);
            ruleInfoAnchor_->hide();
            break;
        case FileRowGeometry::Part::button:
            // Locked rows ignore their button. markForDelete is checked first, matching the title
            // buttonTitle chose.
            if (fileRow.locked) break;
            if (fileRow.controls.markForDelete) emit markForDeleteClicked(id);
            else if (fileRow.controls.toBeDeleted) emit keepTooClicked(id);
            break;
        case FileRowGeometry::Part::row: break;
    }
}

void FilesColumn::setInput(const Input& input) {
    const DuplicateGroup* group = input.group;
    if (group) {
        keeping_->setText(ResultsTexts::keepingCaption(ResultsTexts::keptFileCount(*group, input.selection),
                                                       static_cast<int>(group->files.size())));
    }
    // The caption is updated only when a group exists; otherwise it is hidden and keeps its old
    // text.
    keeping_->setVisible(group != nullptr);
    rebuildMenu(input);
    // Actions stays visible without a group when any overrides exist, so "Reset all manual
    // overrides" can still be reached. A lock reason disables it and becomes its tooltip; with no
    // reason the tooltip is cleared.
    actions_->setVisible(group != nullptr || input.anyOverrides);
    actions_->setEnabled(!input.keepEditsLockedReason);
    actions_->setToolTip(input.keepEditsLockedReason.value_or(QString()));

    std::vector<FileRow> rows;
    if (group) {
        const std::string gid = group->id();
        // The set of files the selection sends to the Trash is built once, so each row checks
        // membership in it; without a selection it stays empty.
        std::set<Uuid> trashIDs;
        if (input.selection)
            for (const FileRecord& file : input.selection->toTrash()) trashIDs.insert(file.id);
        // The kept count is computed once per group and passed to every row's control choice.
        const int kept = ResultsTexts::keptFileCount(*group, input.selection);
        rows.reserve(input.files.size());
        for (const FileRecord* file : input.files) {
            FileRow row;
            row.file = file;
            // Membership in the kept set counts only when a multi-keep set was provided.
            const bool inKeptSet = input.multiKeepIDs && input.multiKeepIDs->count(file->id) > 0;
            row.badge = ResultsTexts::keepBadge(*file, gid, input.selection, input.overrides, inKeptSet);
            row.controls = ResultsTexts::rowControls(*file, gid, input.selection, trashIDs.count(file->id) > 0, kept);
            row.selected = input.selectedFile && *input.selectedFile == file->id;
            row.locked = input.keepEditsLockedReason.has_value();
            rows.push_back(row);
        }
    }
    // Rows are replaced even when empty, so no rows from an earlier group remain.
    list_->fileModel()->setRows(std::move(rows));
    // No group shows the empty state; a group whose displayed file list is empty shows the
    // no-files note; otherwise the list is shown.
    if (!group) stack_->setCurrentIndex(0);
    else if (input.files.empty()) stack_->setCurrentIndex(1);
    else stack_->setCurrentIndex(2);
}

void FilesColumn::rebuildMenu(const Input& input) {
    // The menu is rebuilt on every setInput; clear() drops the previous actions and their
    // connections with them.
    menu_->clear();
    // Each action's triggered signal is connected to one of this column's parameterless signals.
    const auto add = [this](const QString& text, const char* name, void (FilesColumn::*signal)()) {
        QAction* action = menu_->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, signal);
        return action;
    };
    if (input.group) {
        add(QStringLiteral("Keep one per source"), "keepOnePerSourceAction", &FilesColumn::keepOnePerSourceChosen);
        // "Keep all in" appears only when a source filter is set and at least one of the group's
        // files comes from that source.
        const bool sourceHasFile =
            input.sourceFilter && std::any_of(input.group->files.begin(), input.group->files.end(),
                                              [&](const FileRecord& f) { return f.sourceID == *input.sourceFilter; });
        if (sourceHasFile)
            add(QStringLiteral("Keep all in ") + QString(input.sourceFilterName).replace(QLatin1Char('&'), QStringLiteral("&&")), "keepAllInSourceAction",
                &FilesColumn::keepAllInSourceChosen);
        if (input.allowDeleteAll) {
            menu_->addSeparator();
            add(QStringLiteral("Delete all files in this group…"), "deleteAllAction", &FilesColumn::deleteAllChosen);
        }
    }
    // Offered even with no group selected, under its own separator.
    if (input.anyOverrides) {
        menu_->addSeparator();
        add(QStringLiteral("Reset all manual overrides"), "resetOverridesAction", &FilesColumn::resetOverridesChosen);
    }
}

}  // namespace dorvane
