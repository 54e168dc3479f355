/*
 * Derives the results view's figures from the group list: per-source tallies, filtered and sorted
 * group positions, per-group file and byte views under a source filter, and colour slots.
 * sourceRows() and filteredGroups() both leave out groups of fewer than two files. A file counts
 * as reclaimable only when it is not the first file and does not share the first file's id.
 */
#include "ResultsDerivedData.h"

#include <algorithm>

#include "SourceNameTable.h"

namespace dorvane {

QString title(ResultsSortMode mode) {
    switch (mode) {
        case ResultsSortMode::reclaimable: return QStringLiteral("Reclaimable size");
        case ResultsSortMode::fileCount: return QStringLiteral("File count");
        case ResultsSortMode::pathDepth: return QStringLiteral("Path depth");
    }
    return {};
}

QString title(ChartVisualization kind) {
    return kind == ChartVisualization::sunburst ? QStringLiteral("Sunburst") : QStringLiteral("Treemap");
}

std::vector<SourceReclaimRow> sourceRows(const std::vector<DuplicateGroup>& groups, const SourceNameTable& names) {
    struct Tally {
        std::int64_t bytes = 0;
        int files = 0;
        int groups = 0;
        // SIZE_MAX matches no group index, so the first group seen for a source always counts.
        std::size_t lastGroup = SIZE_MAX;  // the group last counted
    };
    std::vector<Uuid> order;  // sources in order of first appearance
    std::unordered_map<Uuid, Tally> tallies;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const auto& files = groups[g].files;
        if (files.size() < 2) continue;
        for (std::size_t f = 0; f < files.size(); ++f) {
            auto [it, inserted] = tallies.try_emplace(files[f].sourceID);
            if (inserted) order.push_back(files[f].sourceID);
            Tally& tally = it->second;
            // A source with several files in one group still counts that group once.
            if (tally.lastGroup != g) {
                tally.lastGroup = g;
                ++tally.groups;
            }
            // Only files after the first whose id differs from the first file's id add bytes, so a
            // source holding only first files still gets a row with zero bytes. Example: files A
            // (source X), B (Y, 10 bytes) and C (Y, 10 bytes) give X one group and 0 bytes, and
            // give Y one group, 2 files and 20 bytes.
            if (f > 0 && files[f].id != files[0].id) {
                tally.bytes += files[f].size;
                ++tally.files;
            }
        }
    }
    std::vector<SourceReclaimRow> rows;
    rows.reserve(order.size());
    for (const auto& id : order) {
        const Tally& tally = tallies[id];
        rows.push_back({id, names.name(id), tally.bytes, tally.files, tally.groups});
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SourceReclaimRow& a, const SourceReclaimRow& b) { return a.reclaimableBytes > b.reclaimableBytes; });
    return rows;
}

bool hasReclaimableFile(const DuplicateGroup& group, const Uuid& source) {
    if (group.files.empty()) return false;
    const Uuid& first = group.files.front().id;
    return std::any_of(group.files.begin(), group.files.end(),
                       [&](const FileRecord& file) { return file.sourceID == source && file.id != first; });
}

std::vector<int> filteredGroups(const std::vector<DuplicateGroup>& groups, const ResultsGroupIndex& index,
                                const GroupFilter& filter) {
    // markMatches sizes `matches` to index.size(), and the loop stops at the shorter of the two
    // lists, so matches[g] is never read past its end.
    std::vector<char> matches;
    index.markMatches(ResultsGroupIndex::loweredQuery(filter.searchText), matches);
    std::vector<int> result;
    for (std::size_t g = 0; g < groups.size() && g < index.size(); ++g) {
        if (groups[g].files.size() < 2 || !matches[g]) continue;
        if (filter.source && !hasReclaimableFile(groups[g], *filter.source)) continue;
        result.push_back(static_cast<int>(g));
    }
    switch (filter.sortMode) {
        // This uses the index's whole-group figure, so a source filter narrows the list but does
        // not change this order.
        case ResultsSortMode::reclaimable:
            std::stable_sort(result.begin(), result.end(),
                             [&](int a, int b) { return index[a].reclaimable > index[b].reclaimable; });
            break;
        case ResultsSortMode::fileCount:
            // Counts all of the group's files, not only those in the filtered source.
            std::stable_sort(result.begin(), result.end(),
                             [&](int a, int b) { return groups[a].files.size() > groups[b].files.size(); });
            break;
        case ResultsSortMode::pathDepth:
            // Ascending, so the group holding the shallowest file comes first.
            std::stable_sort(result.begin(), result.end(),
                             [&](int a, int b) { return index[a].minDepth < index[b].minDepth; });
            break;
    }
    return result;
}

std::int64_t displayedReclaimableBytes(const DuplicateGroup& group, const std::optional<Uuid>& sourceFilter) {
    if (group.files.empty()) return 0;
    // Without a filter this is the group's own figure, with the first file's id as the one kept.
    if (!sourceFilter) return group.reclaimableBytes(group.files.front().id);
    const Uuid& first = group.files.front().id;
    std::int64_t sum = 0;
    for (const auto& file : group.files)
        if (file.id != first && file.sourceID == *sourceFilter) sum += file.size;
    return sum;
}

std::vector<const FileRecord*> displayedFiles(const DuplicateGroup& group, const std::optional<Uuid>& sourceFilter) {
    std::vector<const FileRecord*> files;
    files.reserve(group.files.size());
    for (const auto& file : group.files)
        if (!sourceFilter || file.sourceID == *sourceFilter) files.push_back(&file);
    return files;
}

int displayedFileCount(const DuplicateGroup& group, const std::optional<Uuid>& sourceFilter) {
    if (!sourceFilter) return static_cast<int>(group.files.size());
    // Unlike the byte figure, this count includes the first file when it lies in the filtered
    // source.
    return static_cast<int>(std::count_if(group.files.begin(), group.files.end(),
                                          [&](const FileRecord& file) { return file.sourceID == *sourceFilter; }));
}

SourceOrder sourceOrder(const std::vector<SourceReclaimRow>& rows) {
    SourceOrder order;
    order.reserve(rows.size());
    // try_emplace keeps the first position if an id appears twice.
    for (std::size_t i = 0; i < rows.size(); ++i) order.try_emplace(rows[i].id, static_cast<int>(i));
    return order;
}

SourceColor sourceColorSlot(const std::optional<Uuid>& source, const SourceOrder& order) {
    if (!source) return SourceColor::accent;
    const auto it = order.find(*source);
    // Position 0 (the top row) and sources without a row share the accent.
    if (it == order.end() || it->second <= 0) return SourceColor::accent;
    static constexpr SourceColor palette[] = {SourceColor::blue,   SourceColor::mint,   SourceColor::teal,
                                              SourceColor::orange, SourceColor::pink,   SourceColor::indigo,
                                              SourceColor::cyan,   SourceColor::green};
    // Position 1 maps to blue and position 8 to green; position 9 wraps back to blue, since (9 -
    // 1) % 8 = 0.
    return palette[(it->second - 1) % 8];
}

}  // namespace dorvane
