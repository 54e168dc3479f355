#pragma once
// A depth-first walk over openat/fstatat. One lstat per entry and nothing
// more; names in byte order within each folder so walks are reproducible.
// It opens folders only (never files, FIFOs or devices), never enters a pseudo
// file system (checked whenever the device changes) and keeps at most
// kMaxOpenLevels folder descriptors open however deep the tree goes.
#include <sys/stat.h>

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "MountTable.h"

namespace dorvane {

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
    std::function<bool()> shouldStop;
};

class DirectoryWalker {
public:
    // Descriptors kept open at once; deeper folders are reached by full path
    // (through PathAt when that path is too long for one call).
    static constexpr int kMaxOpenLevels = 64;

    explicit DirectoryWalker(const MountTable& table) : table_(table) {}

    // Walks below `root`, an absolute path to a folder (a link to a folder is
    // followed). Returns false, after onError(root, errno), when the root
    // cannot be opened; true otherwise, also when the walk was stopped. A root
    // on a pseudo file system yields no entries.
    bool walk(const std::string& root, const WalkCallbacks& callbacks);

private:
    // Walks one open folder; takes ownership of `fd`.
    void walkFolder(int fd, std::size_t depth, std::uint64_t device);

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
    std::deque<std::vector<std::pair<std::uint32_t, std::uint32_t>>> nameSlices_;
};

}  // namespace dorvane
