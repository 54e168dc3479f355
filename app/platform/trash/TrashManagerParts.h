#pragma once
// The helpers that TrashManager's files share (its move, its undo and
// settle, and the record of the last run): paths as bytes, what an item
// frees and when it was born, the stored run, the size of a batch, and the
// count of jobs under way. Internal to the Trash; each function says its
// contract where TrashManager.cpp defines it.

#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "LastTrashAction.h"
#include "LongPath.h"
#include "SettingsStore.h"
#include "TrashManager.h"

namespace dorvane::trash_manager_parts {

std::string withoutTrailingSlashes(std::string path);
std::string parentPath(const std::string& path);
std::optional<std::int64_t> birthTime(int dirFd, const char* name, int flags = 0);
std::optional<std::int64_t> birthTime(const std::string& path);
std::int64_t freedBytes(const struct stat& st);
std::optional<LastTrashAction> storedLastAction(const SettingsStore& defaults);
LastTrashAction actionOf(const TrashMoveWork& work);
std::size_t moveBatchSize(std::size_t recorded);

// The marks of the folder held as `folder` for a move to record, where its
// volume keeps inode numbers: its inode with its birth time, else the
// generation its file system keeps, whatever names the volume (a folder is
// only ever compared with what stands at its own place, never taken for
// an item there); the inode alone only where neither can be read. None
// where the volume keeps no inode numbers or the folder cannot be read.
std::optional<FolderMarks> folderMarks(int folder, const TrashVolume& volume);

// The marks of each folder items of a move left, by its device and inode,
// read once per run.
using FoldersSeen = std::map<std::pair<dev_t, ino_t>, std::optional<FolderMarks>>;

// The marks of the folder `item` holds, the one the item reached as `item`
// is renamed out of, for a move to record: an undo puts the item back only
// into a folder that shows them wherever another user could have put
// another in its place. Read of the held folder itself, never of a name
// looked up again, so that what stands at the item's name meanwhile
// changes nothing. None where the volume keeps no inode numbers; none with
// `unread` set where the folder is not held or cannot be read, and the
// item must not move.
std::optional<FolderMarks> itemFolderMarks(const PathAt& item, const TrashVolume& volume, FoldersSeen& seen,
                                           bool& unread);

// The authorized roots of a run, each resolved once, and the check of its
// items against them: contains() answers what
// TrashManager::isWithinAuthorizedRoots answers of the same roots. The
// folder above an item's folder is resolved once until forgetFolders() (a
// run's batch); the item's folder is then told from it by whether its own
// name is a link.
class AuthorizedScope {
public:
    explicit AuthorizedScope(const std::vector<FileURL>& roots);
    bool contains(const FileURL& url);
    void forgetFolders() { folders_.clear(); }

private:
    // resolvingSymlinksInParent(path), for an absolute `path`.
    std::string resolvedParent(const std::string& path);
    // resolvingSymlinksInPath(folder), for an absolute `folder`.
    std::string resolvedFolder(const std::string& folder);

    struct Root {
        std::string path;   // resolved
        std::string below;  // `path` ending with "/": what lies within it starts so
    };
    std::vector<Root> roots_;  // the absolute ones
    // realpath() of the folders above items' folders; none where it failed.
    std::map<std::string, std::optional<std::string>> folders_;
};

// Counts a job as under way for as long as it lives.
class RunningJob {
public:
    explicit RunningJob(std::atomic<int>& count) : count_(count) { ++count_; }
    ~RunningJob() { --count_; }
    RunningJob(const RunningJob&) = delete;
    RunningJob& operator=(const RunningJob&) = delete;

private:
    std::atomic<int>& count_;
};

}  // namespace dorvane::trash_manager_parts
