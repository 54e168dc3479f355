// ResultsTabView: the refresh paths of the derived collections, the selected
// file, the drawing of the cards from the caches and the users' actions.
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>

#include "AppViewModel.h"
#include "ChartCard.h"
#include "DeleteAllGroupDialog.h"
#include "FilesColumn.h"
#include "GroupColumn.h"
#include "GroupListModel.h"
#include "KitColors.h"
#include "PreviewColumn.h"
#include "PreviewPanel.h"  // complete type for the controller's QPointer
#include "QuickLookController.h"
#include "ResultsTabView.h"
#include "SourceReclaimCard.h"

namespace dorvane {

// ---- View state -----------------------------------------------------------

void ResultsTabView::setSearchText(const QString& text) {
    if (text == searchText_) return;
    searchText_ = text;
    // Any non-empty text keeps the field shown even when the user never expanded it, because
    // isSearchFieldVisible() is true for any non-empty text.
    groupColumn_->setSearch(isSearchFieldVisible(), searchText_);
    // Only the timer is started here; the list changes when it fires, or earlier if a sort or
    // filter change recomputes first and stops it.
    scheduleFilteredGroupsRefresh();
}

// Closing clears the user flag before the text, so that setSearchText() already hides the field
// when it empties non-empty text.
void ResultsTabView::toggleSearch() {
    if (isSearchFieldVisible()) {
        searchExpandedByUser_ = false;
        setSearchText(QString());
        // Needed when the text was already empty: setSearchText() then returns early and would
        // leave the field shown.
        groupColumn_->setSearch(false, QString());
    } else {
        searchExpandedByUser_ = true;
        groupColumn_->setSearch(true, searchText_);
        // Opening moves the keyboard focus into the field so typing starts at once.
        groupColumn_->searchField()->setFocus(Qt::OtherFocusReason);
    }
}

void ResultsTabView::setSortMode(ResultsSortMode mode) {
    if (mode == sortMode_) return;
    sortMode_ = mode;
    groupColumn_->setSortMode(mode);
    // A sort change refreshes at once, so a search edit still waiting on the timer is applied now
    // too.
    refreshDerivedCollections();
}

void ResultsTabView::setSourceFilter(const std::optional<Uuid>& source) {
    if (source == sourceFilter_) return;
    sourceFilter_ = source;
    // This refresh may itself clear an invalid filter by calling back into setSourceFilter(),
    // which then repeats the steps below for the cleared filter.
    refreshDerivedCollections();
    // The new filter may hide the selected file; the sync then selects the first file still shown,
    // or clears the selection.
    syncSelectedFileWithCurrentGroup();
    updateFilesColumn();
}

void ResultsTabView::toggleSourceFilter(const Uuid& source) {
    // Choosing the source already filtered on clears the filter, e.g. filter A and click A gives
    // none, click B gives B.
    setSourceFilter(sourceFilter_ == source ? std::nullopt : std::optional<Uuid>(source));
}

void ResultsTabView::setChartVisualization(ChartVisualization kind) {
    // There is no equality check, so the chart card is told again even when the kind is unchanged.
    chartVisualization_ = kind;
    chartCard_->setVisualization(kind);
}

void ResultsTabView::setSelectedFileID(const std::optional<Uuid>& id) {
    // Returning on the same id keeps the preview from being loaded again and selectedFileChanged
    // from firing twice.
    if (id == selectedFileID_) return;
    selectedFileID_ = id;
    selectedFileDidChange();
}

void ResultsTabView::setInlinePreviewImage(const QImage& image) {
    // Any image set here counts as a real preview, so the placeholder flag always drops.
    inlinePreviewImage_ = image;
    inlinePreviewIsPlaceholder_ = false;
    previewColumn_->setImage(image);
}

// ---- Derived data ---------------------------------------------------------

bool ResultsTabView::isTreemapSubset() const { return ChartLayout::isSubset(filteredGroups_, index_); }

std::vector<const FileRecord*> ResultsTabView::selectedGroupFiles() const {
    const DuplicateGroup* group = model_.selectedGroup();
    // The result is empty when no group is selected; otherwise it holds only the files the source
    // filter lets through.
    return group ? displayedFiles(*group, sourceFilter_) : std::vector<const FileRecord*>{};
}

const FileRecord* ResultsTabView::currentSelectedFile() const {
    // An id whose file is not among the shown files gives null, so the current file is always one
    // the files column lists.
    return selectedFileID_ ? fileInSelectedGroup(*selectedFileID_) : nullptr;
}

// A linear search over a list built fresh on each call.
const FileRecord* ResultsTabView::fileInSelectedGroup(const Uuid& id) const {
    for (const FileRecord* file : selectedGroupFiles())
        if (file->id == id) return file;
    return nullptr;
}

bool ResultsTabView::isRefreshPending() const { return refreshTimer_->isActive(); }

DeleteAllGroupDialog* ResultsTabView::deleteAllDialog() const { return deleteAllDialog_; }

// ---- Refresh paths --------------------------------------------------------

void ResultsTabView::rebuildSourceNames() {
    // Starting from an empty table drops the names of sources the model no longer has.
    names_ = SourceNameTable();
    for (const auto& source : model_.sources()) names_.addListedSource(source);
    for (const auto& [id, state] : model_.sourceStates()) names_.addAuthorizedSource(id, state.source);
}

void ResultsTabView::groupsChanged() {
    // The index is rebuilt first because the source rows, the filtered list and the charts all
    // read group positions through it.
    index_ = ResultsGroupIndex(model_.duplicateGroups());
    refreshDerivedCollections();
    // The selected group may be a new object; its rows and preview follow.
    updateFilesColumn();
    previewColumn_->setFile(currentSelectedFile());
}

void ResultsTabView::refreshDerivedCollections() {
    refreshTimer_->stop();
    sourceRows_ = sourceRows(model_.duplicateGroups(), names_);
    sourceOrder_ = sourceOrder(sourceRows_);
    // A filter stands only while two or more sources have rows, its own among
    // them; clearing it refreshes again through setSourceFilter().
    if (sourceFilter_ && (sourceRows_.size() < 2 || !sourceOrder_.count(*sourceFilter_))) {
        setSourceFilter(std::nullopt);
        return;
    }
    recomputeFilteredGroups();
    updateSourceCard();
}

void ResultsTabView::scheduleFilteredGroupsRefresh() { refreshTimer_->start(); }

void ResultsTabView::recomputeFilteredGroups() {
    refreshTimer_->stop();
    // The result holds positions into the model's list, built from the filter, the search text and
    // the sort mode together.
    filteredGroups_ = filteredGroups(model_.duplicateGroups(), index_, {sourceFilter_, searchText_, sortMode_});
    ++filteredComputeCount_;
    updateCharts();
    updateGroupList();
}

void ResultsTabView::syncSelectedFileWithCurrentGroup() {
    const auto files = selectedGroupFiles();
    if (!files.empty()) {
        if (selectedFileID_ && fileInSelectedGroup(*selectedFileID_)) return;
        setSelectedFileID(files.front()->id);
        return;
    }
    // With no files and no selection, setSelectedFileID(nullopt) would return early, so the
    // preview is cleared here directly.
    if (!selectedFileID_) {
        clearInlinePreview();
        return;
    }
    // With no files but a stale selection, clearing the id runs selectedFileDidChange(), which
    // clears the preview.
    setSelectedFileID(std::nullopt);
}

void ResultsTabView::selectedFileDidChange() {
    const FileRecord* file = currentSelectedFile();
    if (!file) {
        clearInlinePreview();
    } else {
        QuickLookController::shared().updateSelection({file->url}, file->url);
        // Access to the file's source is opened before the preview starts loading; if access is
        // refused, quickLookAccessSourceID_ stays unset.
        ensureAccess(file->sourceID);
        loadInlinePreview(*file);
    }
    previewColumn_->setFile(file);
    updateFilesColumn();
    emit selectedFileChanged();
}

void ResultsTabView::selectedGroupDidChange() {
    const auto& id = model_.selectedGroupID();
    // The value is -1 when no group is selected or when its id is not in the current index.
    const int group = id ? index_.indexOf(*id) : -1;
    GroupListModel* list = groupColumn_->model();
    list->setSelectedGroup(group);
    syncSelectedFileWithCurrentGroup();
    updateFilesColumn();
    previewColumn_->setFile(currentSelectedFile());
    // Centring only happens when the group was found; the list maps the group's position to its
    // row.
    if (group >= 0) groupColumn_->centreRow(list->rowOfGroup(group));
}

// ---- Drawing from the caches ---------------------------------------------

QColor ResultsTabView::accent() const { return kit::accentColor(this); }

void ResultsTabView::updateSourceCard() {
    // The card is hidden when there are no rows but still gets the empty rows.
    sourceCard_->setVisible(!sourceRows_.empty());
    sourceCard_->setRows(sourceRows_, sourceOrder_, sourceFilter_, accent());
}

void ResultsTabView::updateCharts() {
    GroupChartView::Input input;
    input.groups = &model_.duplicateGroups();
    input.index = &index_;
    input.listed = filteredGroups_;
    // Taken from the first listed group's reclaimable bytes and floored at 1; an empty list also
    // gives 1, e.g. 0 bytes gives 1.
    input.maxReclaimable =
        filteredGroups_.empty() ? 1 : std::max<std::int64_t>(index_[static_cast<std::size_t>(filteredGroups_.front())].reclaimable, 1);
    input.sourceOrder = &sourceOrder_;
    input.sourceFilter = sourceFilter_;
    input.accent = accent();
    chartCard_->setInput(input, isTreemapSubset());
}

void ResultsTabView::updateGroupList() {
    GroupListModel* list = groupColumn_->model();
    list->setList(&model_.duplicateGroups(), filteredGroups_, &index_, &names_, sourceFilter_);
    const auto& id = model_.selectedGroupID();
    list->setSelectedGroup(id ? index_.indexOf(*id) : -1);
    groupColumn_->setSourceFilterName(sourceFilter_ ? std::optional<QString>(names_.name(*sourceFilter_)) : std::nullopt);
}

void ResultsTabView::updateFilesColumn() {
    FilesColumn::Input input;
    input.group = model_.selectedGroup();
    // This flag counts overrides in any group, not only the selected one.
    input.anyOverrides = !model_.manualOverrideGroupIDs().empty();
    input.allowDeleteAll = allowDeleteAll_;
    input.sourceFilter = sourceFilter_;
    if (sourceFilter_) input.sourceFilterName = names_.name(*sourceFilter_);
    input.selectedFile = selectedFileID_;
    // While a trash job runs, the files column gets a reason to lock keep edits.
    if (model_.isTrashJobRunning()) input.keepEditsLockedReason = QString::fromLatin1(AppViewModel::kTrashJobBusyReason);
    if (input.group) {
        const std::string gid = input.group->id();
        input.files = displayedFiles(*input.group, sourceFilter_);
        input.selection = model_.dryRunSelection(gid);
        // The three flags are whether this group's id is in the override, multi-keep and
        // delete-all sets.
        input.overrides = {model_.manualOverrideGroupIDs().count(gid) > 0, model_.manualMultiKeepGroupIDs().count(gid) > 0,
                           model_.manualDeleteAllGroupIDs().count(gid) > 0};
        const auto& kept = model_.manualKeepFileIDsByGroup();
        // The pointer stays null when the group has no manually kept files.
        if (const auto it = kept.find(gid); it != kept.end()) input.multiKeepIDs = &it->second;
    }
    filesColumn_->setInput(input);
}

// ---- Actions --------------------------------------------------------------

void ResultsTabView::selectGroupAt(int group) {
    // Positions outside the index are ignored.
    if (group < 0 || static_cast<std::size_t>(group) >= index_.size()) return;
    // Only the model's selection is set here; the list selection is not touched directly.
    model_.setSelectedGroupID(std::string(index_[static_cast<std::size_t>(group)].id));
}

void ResultsTabView::revealFile(const Uuid& id) {
    // The file manager shows the file; the file itself is never opened.
    if (const FileRecord* file = fileInSelectedGroup(id)) model_.fileRevealer().reveal(file->url);
}

void ResultsTabView::quickLookFile(const Uuid& id) {
    // The file is selected first, so its source access is already held and performQuickLook()
    // skips opening it again.
    setSelectedFileID(id);
    if (const FileRecord* file = fileInSelectedGroup(id)) performQuickLook(*file);
}

void ResultsTabView::openDeleteAllPrompt() {
    const DuplicateGroup* group = model_.selectedGroup();
    // Only one prompt exists at a time; a request while one is open is ignored.
    if (!group || deleteAllDialog_) return;
    pendingDeleteAllGroupID_ = group->id();
    deleteAllDialog_ = new DeleteAllGroupDialog(model_, *pendingDeleteAllGroupID_, this);
    connect(deleteAllDialog_, &DeleteAllGroupDialog::confirmed, this,
            [this](const std::string& id) { model_.setDeleteAllInGroup(id, true); });
    // However the dialog closes, the prompt starts over next time.
    connect(deleteAllDialog_, &QDialog::finished, this, [this] {
        pendingDeleteAllGroupID_.reset();
        // deleteLater() is used because this runs inside the dialog's own finished signal.
        deleteAllDialog_->deleteLater();
        deleteAllDialog_ = nullptr;
    });
    // open() shows the dialog as window-modal and returns at once; the result arrives through the
    // signals above.
    deleteAllDialog_->open();
}

}  // namespace dorvane
