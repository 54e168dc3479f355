#include "KeptCopyCheck.h"

#include <sys/stat.h>

#include <unordered_set>

namespace dorvane {

namespace {

RecordedFile recorded(const FileRecord& record) { return {record.url.path(), record.size, record.modDate}; }

}  // namespace

bool isUnchangedSinceScan(const RecordedFile& file) {
    struct stat st {};
    if (::lstat(file.path.c_str(), &st) != 0) return false;
    return static_cast<std::int64_t>(st.st_size) == file.size && modificationDate(st) == file.modDate;
}

KeptCopyCheck::KeptCopyCheck(const std::vector<DuplicateGroup>& groups, const DryRun& dryRun,
                             const ManualOverrides& overrides) {
    std::unordered_map<std::string, const DuplicateGroup*> groupByID;
    groupByID.reserve(groups.size());
    for (const auto& group : groups) groupByID.try_emplace(group.id(), &group);

    for (const auto& selection : dryRun.summary().selections) {
        Group check;
        check.deleteAll = overrideMode(overrides, selection.groupID) == OverrideMode::deleteAll;
        if (!check.deleteAll) {
            std::unordered_set<Uuid> trashed;
            for (const auto& file : selection.toTrash) trashed.insert(file.id);
            if (const auto it = groupByID.find(selection.groupID); it != groupByID.end()) {
                for (const auto& file : it->second->files)
                    if (!trashed.count(file.id)) check.kept.push_back(recorded(file));
            } else {
                check.kept.push_back(recorded(selection.kept));
            }
        }
        const std::size_t index = groups_.size();
        groups_.push_back(std::move(check));
        for (const auto& file : selection.toTrash) byPath_.try_emplace(file.url.path(), Entry{recorded(file), index});
    }
}

std::optional<std::string> KeptCopyCheck::refusal(const FileURL& url) const {
    const auto it = byPath_.find(url.path());
    if (it == byPath_.end() || !isUnchangedSinceScan(it->second.file)) return std::string(kFileChangedMessage);
    const Group& group = groups_[it->second.group];
    if (group.deleteAll) return std::nullopt;
    // Tested for every file: an earlier move of this job may have taken a
    // path that another group keeps.
    for (const auto& kept : group.kept)
        if (isUnchangedSinceScan(kept)) return std::nullopt;
    return std::string(kKeptCopyChangedMessage);
}

}  // namespace dorvane
