/*
 * Checks, just before a file goes to the Trash, that the file and a kept copy of its group still
 * match what the scan recorded. The constructor turns each dry-run selection into a group entry,
 * holding either its kept files or a delete-all flag, and maps every to-trash path to that entry.
 * refusal looks the path up, compares it on disk, and allows the move when the group is delete-all
 * or at least one kept copy is unchanged.
 */
#include "KeptCopyCheck.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <unordered_set>

#include "TrashManager.h"

namespace dorvane {

namespace {

RecordedFile recorded(const FileRecord& record) {
    return {record.url.path(), record.size, record.modDate, record.device, record.inode, record.changeTime};
}

}  // namespace

// Symlinks are not followed. Device, inode and change time are compared only when the scan
// recorded them; size and modification date are always compared.
bool isUnchangedSinceScan(const RecordedFile& file, const PathAt& item) {
    struct stat st {};
    if (item.error() || ::fstatat(item.dirFd(), item.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISREG(st.st_mode)) return false;
    if (file.device && file.inode &&
        (static_cast<std::uint64_t>(st.st_dev) != *file.device || static_cast<std::uint64_t>(st.st_ino) != *file.inode))
        return false;
    if (file.changeTime && changeTimeOf(st) != *file.changeTime) return false;
    return static_cast<std::int64_t>(st.st_size) == file.size && modificationDate(st) == file.modDate;
}

KeptCopyCheck::KeptCopyCheck(const DryRun& dryRun, const ManualOverrides& overrides) {
    for (const auto& selection : dryRun.summary().selections) {
        Group check;
        // Delete-all groups keep no file, so their kept list stays empty and is never consulted.
        check.deleteAll = overrideMode(overrides, selection.groupID) == OverrideMode::deleteAll;
        if (!check.deleteAll) {
            std::unordered_set<Uuid> trashed;
            for (const FileRecord& file : selection.toTrash()) trashed.insert(file.id);
            for (const auto& file : selection.group->files)
                if (!trashed.count(file.id)) check.kept.push_back(recorded(file));
        }
        const std::size_t index = groups_.size();
        groups_.push_back(std::move(check));
        // When two selections trash the same path, try_emplace keeps the first selection's entry.
        for (const FileRecord& file : selection.toTrash()) byPath_.try_emplace(file.url.path(), Entry{recorded(file), index});
    }
}

std::optional<std::string> KeptCopyCheck::refusal(const FileURL& url, const PathAt& item,
                                                  const std::vector<FileURL>& roots) const {
    const auto it = byPath_.find(url.path());
    // A path with no entry is refused with the same message as a changed file.
    if (it == byPath_.end() || !isUnchangedSinceScan(it->second.file, item)) return std::string(kFileChangedMessage);
    const Group& group = groups_[it->second.group];
    if (group.deleteAll) return std::nullopt;
    // Tested for every file: an earlier move of this job may have taken a
    // path that another group keeps.
    for (const auto& kept : group.kept)
        if (isUnchangedSinceScan(kept, TrashManager::reachItem(kept.path, roots))) return std::nullopt;
    return std::string(kKeptCopyChangedMessage);
}

}  // namespace dorvane
