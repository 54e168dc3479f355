/*
 * Walks a folder tree depth first. walk opens the root as a folder, skips it if it lies on a
 * pseudo file system, strips trailing slashes and hands the open descriptor to walkFolder.
 * walkFolder reads and sorts a folder's names, stats each one without following links and passes
 * it to onEntry. It opens and recurses into the folders onEntry asks to enter. A stop from onEntry
 * or shouldStop unwinds every enclosing level.
 */
#include "DirectoryWalker.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace dorvane {

bool DirectoryWalker::walk(const std::string& root, const WalkCallbacks& callbacks) {
    // O_DIRECTORY makes a root that is not a folder fail here, reported through onError with its
    // errno.
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (callbacks.onError) callbacks.onError(root, errno);
        return false;
    }
    struct stat st;
    // A root on a pseudo file system is skipped entirely yet still counts as success.
    if (::fstat(fd, &st) != 0 || isPseudoFileSystem(fd, st.st_dev, table_)) {
        ::close(fd);
        return true;
    }
    std::string base = root;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // The root's device is passed down so pseudo file system checks run only where a child folder
    // lies on another device.
    walkFolder(fd, base, "", 0, st.st_dev, callbacks);
    return true;
}

bool DirectoryWalker::walkFolder(int fd, const std::string& path, const std::string& relative, int depth,
                                 std::uint64_t device, const WalkCallbacks& callbacks) {
    // fdopendir takes ownership of fd, released by closedir; fd is closed by hand only when
    // fdopendir fails.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        if (callbacks.onError) callbacks.onError(path, errno);
        return true;
    }
    // All names are read and sorted before any is visited, so callbacks see each folder's entries
    // in byte order.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    bool keepGoing = true;
    for (const auto& name : names) {
        if (callbacks.shouldStop && callbacks.shouldStop()) {
            keepGoing = false;
            break;
        }
        struct stat st;
        // Entries that vanish or cannot be stat'ed after readdir are skipped silently; links are
        // stat'ed as links.
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const std::string childPath = (path == "/" ? "" : path) + "/" + name;
        const std::string childRelative = relative.empty() ? name : relative + "/" + name;
        const WalkAction action = callbacks.onEntry(WalkEntry{childPath, name, childRelative, depth, st});
        if (action == WalkAction::stop) {
            keepGoing = false;
            break;
        }
        if (action != WalkAction::descend || !S_ISDIR(st.st_mode)) continue;
        // O_NOFOLLOW refuses the open if the name is now a symbolic link, reported like any other
        // open failure.
        const int child = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (child < 0) {
            if (callbacks.onError) callbacks.onError(childPath, errno);
            continue;
        }
        if (static_cast<std::uint64_t>(st.st_dev) != device && isPseudoFileSystem(child, st.st_dev, table_)) {
            ::close(child);
            continue;
        }
        // A stop anywhere below ends this folder too, and the false return carries up through each
        // enclosing walkFolder.
        if (!walkFolder(child, childPath, childRelative, depth + 1, st.st_dev, callbacks)) {
            keepGoing = false;
            break;
        }
    }
    ::closedir(dir);
    return keepGoing;
}

}  // namespace dorvane
