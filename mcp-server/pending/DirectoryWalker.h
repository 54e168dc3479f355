/*
 * Declares a depth-first folder walker driven by callbacks: onEntry chooses per entry to move on,
 * descend or stop, onError receives paths that cannot be opened with their errno, and shouldStop
 * is polled before each entry.
 */
#pragma once
#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

#include "MountTable.h"

namespace dorvane {

// The views and the stat reference point into the walker's locals and are valid only during the
// onEntry call.
struct WalkEntry {
    std::string_view path;
    std::string_view name;
    std::string_view relativePath;
    int depth;
    const struct stat& st;
};
enum class WalkAction { next, descend, stop };
struct WalkCallbacks {
    std::function<WalkAction(const WalkEntry&)> onEntry;
    std::function<void(std::string_view path, int error)> onError;
    std::function<bool()> shouldStop;
};

class DirectoryWalker {
public:
    explicit DirectoryWalker(const MountTable& table) : table_(table) {}
    bool walk(const std::string& root, const WalkCallbacks& callbacks);

private:
    bool walkFolder(int fd, const std::string& path, const std::string& relative, int depth, std::uint64_t device,
                    const WalkCallbacks& callbacks);
    const MountTable& table_;
};

}  // namespace dorvane
