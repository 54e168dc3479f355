#pragma once
// A depth-first walk over openat/fstatat. One lstat per entry and nothing
// more; names in byte order within each folder so walks are reproducible.
// The statuses of a run of a folder's files (its entries up to the next one
// readdir types as a folder or leaves untyped) may be read ahead, on helper
// threads, before the callbacks of the run's earlier entries; otherwise
// entries, their order, statuses and errors are those of reading each
// status at its entry's turn. A possible folder's status is read at its
// turn, so no status is read before the subtree of an earlier sibling folder
// has been walked (a followed link to a folder is no such sibling).
// It opens folders only (never files, FIFOs or devices), never enters a pseudo
// file system (checked whenever the device changes) and keeps at most
// kMaxOpenLevels folder descriptors open however deep the tree goes.
#include <sys/stat.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MountTable.h"

namespace dorvane {

class HelperThreads;

struct WalkEntry {
    std::string_view path;          // absolute path bytes of the entry
    std::string_view name;          // last component
    std::string_view relativePath;  // below the walked root, no slash at either end
    int depth;                      // 0 for a direct child of the root
    const struct stat& st;          // lstat of the entry (links not followed)
};

// What to do after an entry. `descend` enters a folder, or the folder a
// symbolic link points to (a link that leads back into its own ancestry is
// not entered); for anything else it means `next`.
enum class WalkAction { next, descend, stop };

struct WalkCallbacks {
    std::function<WalkAction(const WalkEntry&)> onEntry;
    // A folder that could not be opened or read, or an entry whose status
    // could not be read; `error` is the errno value. May be empty.
    std::function<void(std::string_view path, int error)> onError;
    // Polled between entries; true ends the walk. May be empty.
    // All three are called on the walking thread only.
    std::function<bool()> shouldStop;
};

class DirectoryWalker {
public:
    // Descriptors kept open at once; deeper folders are reached by full path
    // (through PathAt when that path is too long for one call).
    static constexpr int kMaxOpenLevels = 64;

    // Reads statuses ahead on min(usableProcessors(), 8) - 1 helper threads,
    // started at the first run of files long enough to share.
    explicit DirectoryWalker(const MountTable& table);
    // With exactly `helperThreads` helpers; 0 reads every status on the
    // walking thread.
    DirectoryWalker(const MountTable& table, std::size_t helperThreads);
    // Joins the helpers.
    ~DirectoryWalker();
    DirectoryWalker(const DirectoryWalker&) = delete;
    DirectoryWalker& operator=(const DirectoryWalker&) = delete;

    // Walks below `root`, an absolute path to a folder (a link to a folder is
    // followed). Returns false, after onError(root, errno), when the root
    // cannot be opened; true otherwise, also when the walk was stopped. A root
    // on a pseudo file system yields no entries.
    bool walk(const std::string& root, const WalkCallbacks& callbacks);

private:
    // A name in a folder's arena and the type readdir gave it.
    struct NameSlice {
        std::uint32_t offset;
        std::uint32_t length;
        unsigned char type;  // DT_*
    };
    // An lstat read ahead: `error` is its errno, 0 when `st` holds.
    struct StatusAhead {
        struct stat st;
        int error;
    };

    // Walks one open folder; takes ownership of `fd`.
    void walkFolder(int fd, std::size_t depth, std::uint64_t device);
    // The helpers, started on first use; null when there are none.
    HelperThreads* helpers();

    const MountTable& table_;
    const WalkCallbacks* callbacks_ = nullptr;
    std::string path_;               // the current path, grown and cut in place
    std::size_t relativeStart_ = 0;  // where relative paths begin in path_
    bool stopped_ = false;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ancestors_;  // (device, inode) of open folders
    // Names of the folder open at each depth: NUL-terminated in one arena, with
    // (offset, length) slices sorted by bytes. Reused from folder to folder; a
    // deque so that growing it never moves the levels above.
    std::deque<std::string> nameArenas_;
    std::deque<std::vector<NameSlice>> nameSlices_;
    // Statuses read ahead for the folder open at each depth (a link followed
    // from a run of files walks its folder one level deeper meanwhile).
    std::deque<std::vector<StatusAhead>> statusesAhead_;
    std::optional<std::size_t> helperCount_;  // none: not yet decided
    std::unique_ptr<HelperThreads> helpers_;
};

}  // namespace dorvane
