#pragma once
// Keep rules: which copy of each duplicate group stays. Pure: reads only the
// records' fields, never the file system.
#include <cstddef>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "DuplicateGroup.h"
#include "EnumText.h"

namespace dorvane {

enum class KeepRule { newestModified, oldestModified, shortestPath, preferInternalVolume, preferOutsideDownloads };
template <>
struct EnumText<KeepRule> {
    static constexpr std::array<std::string_view, 5> names{
        "newestModified", "oldestModified", "shortestPath", "preferInternalVolume", "preferOutsideDownloads"};
};
std::string_view title(KeepRule rule);

enum class TieBreakerRule { shortestPath, newestModified, preferInternalVolume };
template <>
struct EnumText<TieBreakerRule> {
    static constexpr std::array<std::string_view, 3> names{"shortestPath", "newestModified", "preferInternalVolume"};
};
std::string_view title(TieBreakerRule rule);

struct RulesConfiguration {
    KeepRule primary = KeepRule::newestModified;
    std::vector<TieBreakerRule> tieBreakers;

    // newestModified with shortestPath, newestModified, preferInternalVolume.
    static RulesConfiguration defaults();
    friend bool operator==(const RulesConfiguration&, const RulesConfiguration&) = default;
};
nlohmann::json toJson(const RulesConfiguration& config);
std::optional<RulesConfiguration> rulesConfigurationFromJson(const nlohmann::json& object);

// One group's keep decision. It names its files by position in its group
// and reads them there: whoever holds a selection keeps its group alive and
// unchanged.
struct GroupSelection {
    std::string groupID;
    const DuplicateGroup* group = nullptr;
    std::size_t keptPosition = 0;
    std::vector<std::size_t> trashPositions;  // in trash order
    std::string explanation;

    const FileRecord& kept() const { return group->files[keptPosition]; }
    // The files to trash, in trash order (a view of const FileRecord&).
    auto toTrash() const {
        return std::views::transform(trashPositions, [group = group](std::size_t position) -> const FileRecord& {
            return group->files[position];
        });
    }
    std::size_t toTrashCount() const { return trashPositions.size(); }
};

struct SelectionSummary {
    std::vector<GroupSelection> selections;
    // The space the move frees: files whose data stays reachable through
    // another hard link count nothing (freesSpaceWhenRemoved).
    std::int64_t bytesToTrash() const;
    // The files to trash that free nothing for that reason.
    std::int64_t filesFreeingNothing() const;
};

struct RulesEngine {
    // One selection per group of two or more files, in group order. Files are
    // sorted by the primary rule, then the tie-breakers in order, then by path
    // bytes (stable: a file listed twice keeps its place); ahead of all that,
    // a file whose data stays reachable through another hard link goes before
    // those without, as trashing it would free nothing. The first file is
    // kept; the rest go to toTrash in sorted order, except any record that is
    // the kept file or an earlier one again (same path, or same device and
    // inode when both records know them), which is left out altogether.
    SelectionSummary evaluate(std::span<const DuplicateGroup> groups, const RulesConfiguration& config) const;
};

}  // namespace dorvane
