#pragma once
// The results of the current scan: a card of reclaimable space per source, a
// chart card (treemap or sunburst) and a card with the group list, the
// selected group's files and a preview of the selected file.
//
// The selected group is the model's selectedGroupID, shared with the rest of
// the program; the selected file, the search text, the sort mode and the
// source filter belong to this view. The view recomputes its source rows and
// its filtered list (positions into the model's list, never copies) when the
// groups, the sort mode or the filter change, and 120 ms after the last edit
// of the search text; every immediate refresh drops a pending one. It only
// changes the model through the model's operations.
//
// "Appear" and "disappear" are show and hide events that the program caused
// (not the window being minimised); the destructor runs the disappear path
// once if the view is still shown. Main thread only.
#include <QImage>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FileURL.h"
#include "ResultsDerivedData.h"
#include "ResultsGroupIndex.h"
#include "SourceNameTable.h"

class QScrollArea;
class QTimer;

namespace dorvane {

class AppViewModel;
class ChartCard;
class DeleteAllGroupDialog;
class FilesColumn;
class GlassCard;
class GroupColumn;
class InlinePreviewDecoder;
class PreviewColumn;
class SettingsStore;
class SourceReclaimCard;

// What the view needs beside the model; null members take the program's own.
struct ResultsViewServices {
    ResultsViewServices() = default;
    explicit ResultsViewServices(SettingsStore* settingsStore) : settings(settingsStore) {}

    SettingsStore* settings = nullptr;  // null: SettingsStore::standard()
    // Decodes the inline preview on a worker thread; null: the preview
    // panel's decoder.
    std::shared_ptr<InlinePreviewDecoder> previewDecoder;
    // Opens and closes access to a source for the preview and the panel;
    // null: the model's beginAccess() and endAccess().
    std::function<std::optional<FileURL>(const Uuid&)> beginAccess;
    std::function<void(const Uuid&)> endAccess;
    // The screen's pixel ratio for the inline preview; null: the primary
    // screen's, or none without a screen.
    std::function<std::optional<double>()> screenPixelRatio;
};

class ResultsTabView : public QWidget {
    Q_OBJECT

public:
    enum class LayoutMode {
        full,      // a page of its own: the cards scroll, the group card follows the height
        embedded,  // part of another page: the cards are laid out directly, group card 420
    };

    ResultsTabView(AppViewModel& model, LayoutMode mode, QWidget* parent = nullptr, ResultsViewServices services = {});
    ~ResultsTabView() override;

    // The group card's height: clamp(0.52 h, 360, 620) for a measured height
    // h, else 420 embedded and 480 full.
    static int groupCardHeight(LayoutMode mode, std::optional<double> containerHeight);

    LayoutMode layoutMode() const { return mode_; }

    // ---- View state (what the controls set) ----
    const QString& searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    bool isSearchFieldVisible() const { return searchExpandedByUser_ || !searchText_.isEmpty(); }
    void toggleSearch();
    ResultsSortMode sortMode() const { return sortMode_; }
    void setSortMode(ResultsSortMode mode);
    const std::optional<Uuid>& sourceFilter() const { return sourceFilter_; }
    void setSourceFilter(const std::optional<Uuid>& source);
    ChartVisualization chartVisualization() const { return chartVisualization_; }
    void setChartVisualization(ChartVisualization kind);
    const std::optional<Uuid>& selectedFileID() const { return selectedFileID_; }
    void setSelectedFileID(const std::optional<Uuid>& id);

    // ---- Derived data ----
    const std::vector<SourceReclaimRow>& cachedSourceRows() const { return sourceRows_; }
    // Positions into the model's duplicateGroups(), filtered and sorted.
    const std::vector<int>& cachedFilteredGroups() const { return filteredGroups_; }
    bool isTreemapSubset() const;
    // The selected group's files under the source filter (empty without one).
    std::vector<const FileRecord*> selectedGroupFiles() const;
    const FileRecord* currentSelectedFile() const;
    // How often the filtered list has been computed (a test seam).
    int filteredGroupsComputeCount() const { return filteredComputeCount_; }
    bool isRefreshPending() const;
    bool allowDeleteAllCopiesInGroup() const { return allowDeleteAll_; }

    // ---- Inline preview and Quick Look ----
    // A wait of this long after the last selection before a preview is
    // decoded: a file passed over quickly is never read.
    static constexpr int kInlinePreviewDelayMs = 90;
    // The inline preview's image: the file's cached preview, else its icon
    // until the decoded preview arrives.
    const QImage& inlinePreviewImage() const { return inlinePreviewImage_; }
    void setInlinePreviewImage(const QImage& image);
    // Whether the image is the file type's icon standing in for a preview.
    bool inlinePreviewIsPlaceholder() const { return inlinePreviewIsPlaceholder_; }
    // A preview is waiting for its delay or being decoded.
    bool isInlinePreviewPending() const;
    // The source whose access the view holds for the preview and the panel.
    const std::optional<Uuid>& quickLookAccessSourceID() const { return quickLookAccessSourceID_; }
    // The preview panel on the file, opening access to its source first;
    // nothing when that access is refused.
    void performQuickLook(const FileRecord& file);

    // ---- Parts, for tests and the preview ----
    SourceReclaimCard* sourceCard() const { return sourceCard_; }
    ChartCard* chartCard() const { return chartCard_; }
    GlassCard* groupsCard() const { return groupsCard_; }
    GroupColumn* groupColumn() const { return groupColumn_; }
    FilesColumn* filesColumn() const { return filesColumn_; }
    PreviewColumn* previewColumn() const { return previewColumn_; }
    DeleteAllGroupDialog* deleteAllDialog() const;

signals:
    // The selected file changed (after the preview column was updated).
    void selectedFileChanged();
    // A decoded preview was shown (not the icon, not a cached image).
    void inlinePreviewLoaded();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildLayout();
    QWidget* buildGroupsCard();
    void connectModel();

    // Lifecycle.
    void appear();
    void disappear();
    void scanStarted();

    // Refresh paths.
    void groupsChanged();
    void rebuildSourceNames();
    void refreshDerivedCollections();
    void scheduleFilteredGroupsRefresh();
    void recomputeFilteredGroups();
    void syncSelectedFileWithCurrentGroup();
    void selectedFileDidChange();
    void selectedGroupDidChange();

    // Drawing from the caches.
    void updateSourceCard();
    void updateCharts();
    void updateGroupList();
    void updateFilesColumn();
    void updateGroupCardHeight();
    QColor accent() const;

    // Actions.
    void toggleSourceFilter(const Uuid& source);
    void selectGroupAt(int group);
    void revealFile(const Uuid& file);
    void quickLookFile(const Uuid& file);
    void quickLookRequested();

    // Inline preview and access.
    void loadInlinePreview(const FileRecord& file);
    void startInlinePreviewDecode();
    void cancelInlinePreview();
    void clearInlinePreview();
    void ensureAccess(const Uuid& source);
    void releaseQuickLookAccess();
    std::optional<FileURL> beginAccess(const Uuid& source);
    void endAccess(const Uuid& source);
    void openDeleteAllPrompt();
    const FileRecord* fileInSelectedGroup(const Uuid& id) const;

    AppViewModel& model_;
    const LayoutMode mode_;
    SettingsStore* settings_ = nullptr;

    // View state.
    QString searchText_;
    bool searchExpandedByUser_ = false;
    ResultsSortMode sortMode_ = ResultsSortMode::reclaimable;
    std::optional<Uuid> sourceFilter_;
    std::optional<Uuid> selectedFileID_;
    ChartVisualization chartVisualization_ = ChartVisualization::treemap;
    std::optional<std::string> pendingDeleteAllGroupID_;
    QImage inlinePreviewImage_;
    bool inlinePreviewIsPlaceholder_ = false;
    bool allowDeleteAll_ = false;
    std::optional<Uuid> quickLookAccessSourceID_;

    // The inline preview's pending request: what the delay timer decodes,
    // and the running decode's cancel flag (shared with its worker).
    struct PreviewRequest {
        Uuid fileID;
        FileURL url;
    };
    std::optional<PreviewRequest> previewRequest_;
    std::shared_ptr<std::atomic<bool>> previewCancelled_;
    int runningPreviewDecodes_ = 0;
    QTimer* previewTimer_ = nullptr;
    ResultsViewServices services_;

    // Caches, all of the model's current group list.
    ResultsGroupIndex index_;
    SourceNameTable names_;
    std::vector<SourceReclaimRow> sourceRows_;
    SourceOrder sourceOrder_;
    std::vector<int> filteredGroups_;
    int filteredComputeCount_ = 0;
    QTimer* refreshTimer_ = nullptr;  // the debounced search refresh
    bool shown_ = false;

    // Parts.
    QScrollArea* scroll_ = nullptr;  // full layout only
    SourceReclaimCard* sourceCard_ = nullptr;
    ChartCard* chartCard_ = nullptr;
    GlassCard* groupsCard_ = nullptr;
    GroupColumn* groupColumn_ = nullptr;
    FilesColumn* filesColumn_ = nullptr;
    PreviewColumn* previewColumn_ = nullptr;
    DeleteAllGroupDialog* deleteAllDialog_ = nullptr;
};

}  // namespace dorvane
