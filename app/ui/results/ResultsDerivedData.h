#pragma once
// The figures the results view draws from the current group list: per-source
// rows, the filtered and sorted list of groups, a group's files and bytes
// under the source filter, and the colour slot of a source.
//
// Throughout, a group's first file (files[0]) is the copy that stays: these
// figures never follow the keep rules or the user's keep choices. Plain
// functions of their arguments (QtCore only); callers run them on the main
// thread. Lists of groups are positions into the model's current list, never
// copies.
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QString>

#include "DuplicateGroup.h"
#include "ResultsGroupIndex.h"
#include "Uuid.h"

namespace dorvane {

class SourceNameTable;

// One bar of the "Reclaimable by source" card.
struct SourceReclaimRow {
    Uuid id;
    QString name;
    std::int64_t reclaimableBytes = 0;  // sizes of this source's non-first files
    int duplicateFileCount = 0;         // number of those files
    int groupCount = 0;                 // groups in which the source holds any file

    friend bool operator==(const SourceReclaimRow&, const SourceReclaimRow&) = default;
};

enum class ResultsSortMode { reclaimable, fileCount, pathDepth };
// "Reclaimable size", "File count", "Path depth": the sort menu's titles.
QString title(ResultsSortMode mode);
inline constexpr ResultsSortMode kAllSortModes[] = {ResultsSortMode::reclaimable, ResultsSortMode::fileCount,
                                                    ResultsSortMode::pathDepth};

enum class ChartVisualization { treemap, sunburst };
// "Treemap", "Sunburst": the chart switch's segments.
QString title(ChartVisualization kind);

// The view state the filtered list depends on.
struct GroupFilter {
    std::optional<Uuid> source;  // the source filter
    QString searchText;          // not trimmed; empty means no search
    ResultsSortMode sortMode = ResultsSortMode::reclaimable;
};

// One row per source that holds a file of a group of two or more files,
// most reclaimable bytes first. Rows with equal bytes keep the order in which
// their sources first appear in the list (group order, then file order).
std::vector<SourceReclaimRow> sourceRows(const std::vector<DuplicateGroup>& groups, const SourceNameTable& names);

// Positions of the groups that pass the size, source-filter and search
// tests, stably sorted by the filter's mode (ties keep the list's order).
std::vector<int> filteredGroups(const std::vector<DuplicateGroup>& groups, const ResultsGroupIndex& index,
                                const GroupFilter& filter);

// True when a file other than the first one lies in `source`.
bool hasReclaimableFile(const DuplicateGroup& group, const Uuid& source);
// Reclaimable bytes as the list shows them: the group's (first file kept)
// without a filter, else the sizes of the filtered source's non-first files.
std::int64_t displayedReclaimableBytes(const DuplicateGroup& group, const std::optional<Uuid>& sourceFilter);
// The group's files as the lists show them: all, or the filtered source's.
// Pointers into `group`, valid while the group is.
std::vector<const FileRecord*> displayedFiles(const DuplicateGroup& group, const std::optional<Uuid>& sourceFilter);
int displayedFileCount(const DuplicateGroup& group, const std::optional<Uuid>& sourceFilter);

// Position of each source's row, from 0.
using SourceOrder = std::unordered_map<Uuid, int>;
SourceOrder sourceOrder(const std::vector<SourceReclaimRow>& rows);

// The colour that stands for a source: the accent for no source, for the
// first row and for a source without a row; the named palette colours
// for the rows after it, repeating from the tenth row on.
enum class SourceColor { accent, blue, mint, teal, orange, pink, indigo, cyan, green };
SourceColor sourceColorSlot(const std::optional<Uuid>& source, const SourceOrder& order);

}  // namespace dorvane
