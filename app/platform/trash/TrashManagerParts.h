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
#include <optional>
#include <string>

#include "LastTrashAction.h"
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
