// What the Trash's moves, looks and undo share: the sentences a failure
// is told by, the resolution of paths, which Trash folder a path's mount
// uses, the run's start, the calls into the system a test can stand in
// for, and the path and folder helpers of FreedesktopTrashParts.h.

#include "FreedesktopTrash.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "FreedesktopTrashParts.h"
#include "ItemGeneration.h"
#include "LongPath.h"
#include "MountTable.h"
#include "TrashFailureReasons.h"
#include "VolumeIdentity.h"

namespace dorvane {

namespace trash_parts {

std::string errorText(int error) {
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer);  // GNU form: returns the text
}

std::string join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

// "/a/b" -> "/a"; "/a" -> "/"; "/" -> "/".
std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "<trash>/files/<name>" -> "<trash>/info/<name>.trashinfo".
std::string infoPathOf(const std::string& trashedPath) {
    return join(join(parentOf(parentOf(trashedPath)), "info"), lastComponent(trashedPath) + ".trashinfo");
}

// How a file system that refuses RENAME_NOREPLACE answers it (FUSE: EINVAL).
bool refusesNoReplace(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP;
}

// Whether the folder `inner`, opened in `outer`, lies on the same mount
// (another file system, or another folder bound over its entry, does not):
// 0, EXDEV when it does not, or the errno value that kept it from being told.
int mountCrossed(int outer, int inner) {
    struct statx a {}, b {};
    constexpr int flags = AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW;
    if (::statx(outer, "", flags, STATX_BASIC_STATS | STATX_MNT_ID, &a) != 0 ||
        ::statx(inner, "", flags, STATX_BASIC_STATS | STATX_MNT_ID, &b) != 0)
        return errno;
    // Where the kernel tells no mount, the device (a btrfs subvolume has
    // a device of its own on the same mount, which is why it comes second).
    if ((a.stx_mask & STATX_MNT_ID) && (b.stx_mask & STATX_MNT_ID)) return a.stx_mnt_id != b.stx_mnt_id ? EXDEV : 0;
    return a.stx_dev_major != b.stx_dev_major || a.stx_dev_minor != b.stx_dev_minor ? EXDEV : 0;
}

// statx of a path of any length.
int statxPath(const std::string& path, int flags, struct statx& out) {
    const PathAt at(path);
    if (at.error()) {
        errno = at.error();
        return -1;
    }
    return ::statx(at.dirFd(), at.name(), flags, STATX_BASIC_STATS | STATX_MNT_ID, &out);
}

// "photo.jpg" -> "photo.2.jpg"; "notes" -> "notes.2"; ".profile" -> ".profile.2".
std::string numberedName(const std::string& name, int number) {
    if (number == 1) return name;
    const auto dot = name.find('.', 1);
    std::string tag(1, '.');
    tag += std::to_string(number);
    if (dot == std::string::npos) return name + tag;
    return name.substr(0, dot) + tag + name.substr(dot);
}

// A folder of a Trash as a move would use it: ".Trash" owned by root or by
// us with the sticky bit (only then can no other user rename our folder in
// it), and our own ".Trash-$uid" and ".Trash/$uid".
bool sharedTrashUsable(const struct stat& st) {
    return S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && (st.st_uid == 0 || st.st_uid == ::getuid());
}

bool ownTrashUsable(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// The ".trashinfo" name of the item at `trashedPath`.
std::string infoNameOf(const std::string& trashedPath) {
    return lastComponent(trashedPath) + ".trashinfo";
}

// The "info" that the Trash folder held as `folder` has now, not through a
// link in its place nor across a mount (EXDEV); -1 with errno set when
// there is none.
int openInfo(const UniqueFd& folder) {
    if (!folder) {
        errno = ENOENT;
        return -1;
    }
    UniqueFd info(::openat(folder.get(), "info", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!info) return -1;
    if (const int crossed = mountCrossed(folder.get(), info.get())) {
        errno = crossed;
        return -1;
    }
    return info.release();
}

}  // namespace trash_parts

using namespace trash_parts;

namespace {

std::string withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

// Creates a folder (mode 0700) unless it exists; true when a real folder (not
// a link) stands there afterwards, and, with `mustOwn`, one of ours.
bool ensureFolder(const std::string& path, bool mustOwn, int& error) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = errno;
        return false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISDIR(st.st_mode) || (mustOwn && st.st_uid != ::getuid())) {
        error = ENOTDIR;
        return false;
    }
    return true;
}

// mkdir -p with mode 0700 for every folder it creates.
bool makePath(const std::string& path, int& error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        error = ENOTDIR;
        return false;
    }
    if (path != "/" && !makePath(parentOf(path), error)) return false;
    return ensureFolder(path, false, error);
}

std::string defaultHomeTrash() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') return join(dataHome, "Trash");
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const struct passwd* pw = ::getpwuid(::getuid());
        home = pw && pw->pw_dir ? pw->pw_dir : "/";
    }
    return join(join(home, ".local/share"), "Trash");
}

}  // namespace

std::string restoreFailureMessage(int error) {
    // A full disk and a used-up quota are the same to the user.
    if (error == ENOSPC || error == EDQUOT) return trash_reasons::kDiskFull;
    return "Could not restore this item: " + errorText(error);
}

std::string trashUnreachableMessage(int error) {
    // Another volume mounted over its "files" or "info" (nothing of a Trash
    // folder is reached across a mount).
    if (error == EXDEV) return trash_reasons::kTrashFolderUnderMount;
    return trash_reasons::kTrashUnreachable + errorText(error);
}

std::string originalUnreachableMessage(int error) {
    return trash_reasons::kOriginalUnreachable + errorText(error);
}

std::string linkFailureMessage(int error) {
    return trash_reasons::kLinkFailed + errorText(error) + trash_reasons::kLinkFailedTail;
}

std::string labelLeftMessage(int error) {
    return error == EXDEV ? trash_reasons::kLabelUnderMount : errorText(error);
}

std::string resolvingSymlinksInPath(std::string_view path) {
    std::string absolute;
    if (path.empty() || path.front() != '/') {
        char cwd[PATH_MAX];
        absolute = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
        absolute = join(absolute, path);
    } else {
        absolute = std::string(path);
    }
    absolute = withoutTrailingSlashes(absolute);
    if (char* real = ::realpath(absolute.c_str(), nullptr)) {
        std::string resolved = real;
        std::free(real);
        return resolved;
    }
    if (absolute == "/") return absolute;
    return join(resolvingSymlinksInPath(parentOf(absolute)), lastComponent(absolute));
}

std::string resolvingSymlinksInParent(std::string_view path) {
    std::string trimmed = withoutTrailingSlashes(path);
    if (trimmed.empty() || trimmed.front() != '/') return resolvingSymlinksInPath(trimmed);
    const std::string name = lastComponent(trimmed);
    if (trimmed == "/" || name == "." || name == "..") return resolvingSymlinksInPath(trimmed);
    return join(resolvingSymlinksInPath(parentOf(trimmed)), name);
}

std::string FreedesktopTrash::mountTopDirectory(const std::string& resolvedPath) {
    std::string current = resolvedPath;
    while (current != "/") {
        struct statx here {};
        if (statxPath(current, AT_SYMLINK_NOFOLLOW, here) != 0) {
            current = parentOf(current);  // not there (yet): its folder decides
            continue;
        }
        if ((here.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (here.stx_attributes & STATX_ATTR_MOUNT_ROOT))
            return current;
        const std::string parent = parentOf(current);
        struct statx above {};
        if (statxPath(parent, 0, above) != 0) return current;
        const bool sameDevice = here.stx_dev_major == above.stx_dev_major && here.stx_dev_minor == above.stx_dev_minor;
        const bool mountIDs = (here.stx_mask & STATX_MNT_ID) && (above.stx_mask & STATX_MNT_ID);
        if (!sameDevice || (mountIDs && here.stx_mnt_id != above.stx_mnt_id)) return current;
        current = parent;
    }
    return current;
}

FreedesktopTrash::FreedesktopTrash() : FreedesktopTrash(defaultHomeTrash()) {}

FreedesktopTrash::FreedesktopTrash(std::string homeTrash, TopDirectoryLookup topDirectoryOf,
                                   MountPointCheck isMountPoint)
    : homeTrash_(withoutTrailingSlashes(homeTrash)),
      topDirectoryOf_(std::move(topDirectoryOf)),
      isMountPoint_(std::move(isMountPoint)) {
    if (!topDirectoryOf_) topDirectoryOf_ = &FreedesktopTrash::mountTopDirectory;
    if (!isMountPoint_) {
        isMountPoint_ = [](const std::string& folder) {
            const MountTable table = MountTable::load();
            const MountEntry* entry = table.entryForPath(folder);
            return entry && withoutTrailingSlashes(entry->mountPoint) == folder;
        };
    }
}

std::optional<FreedesktopTrash::TrashFolder> FreedesktopTrash::trashFolderFor(const std::string& resolvedPath,
                                                                              int& error) const {
    auto withSubfolders = [&](const std::string& folder) {
        return ensureFolder(join(folder, "files"), true, error) && ensureFolder(join(folder, "info"), true, error);
    };
    const std::string top = topDirectoryOf_(resolvedPath);
    const std::string home = resolvingSymlinksInPath(homeTrash_);
    if (topDirectoryOf_(home) == top) {
        if (makePath(home, error) && withSubfolders(home)) return TrashFolder{home, {}};
        return std::nullopt;
    }
    const uid_t uid = ::getuid();
    const std::string shared = join(top, ".Trash");
    struct stat st {};
    if (::lstat(shared.c_str(), &st) == 0 && sharedTrashUsable(st)) {
        const std::string own = join(shared, std::to_string(uid));
        if (ensureFolder(own, true, error) && withSubfolders(own)) return TrashFolder{own, top};
    }
    const std::string own = join(top, ".Trash-" + std::to_string(uid));
    if (ensureFolder(own, true, error) && withSubfolders(own)) return TrashFolder{own, top};
    return std::nullopt;
}

int FreedesktopTrash::syncToDisk(int fd, const std::string& path) const {
    if (::fsync(fd) != 0) return errno;
    if (syncObserver_) syncObserver_(path);
    return 0;
}

int FreedesktopTrash::syncFolder(const std::string& folder) const {
    const UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return !folderFd ? errno : syncToDisk(folderFd.get(), folder);
}

int FreedesktopTrash::renameNoReplace(int fromDir, const char* fromName, int toDir, const char* toName) const {
    if (renameNoReplaceRefused_) return EINVAL;
    return ::renameat2(fromDir, fromName, toDir, toName, RENAME_NOREPLACE) == 0 ? 0 : errno;
}

int FreedesktopTrash::renameFree(int fromDir, const char* fromName, int toDir, const char* toName) const {
    const int error = renameNoReplace(fromDir, fromName, toDir, toName);
    if (!refusesNoReplace(error)) return error;
    struct stat st {};
    if (::fstatat(toDir, toName, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return ::renameat(fromDir, fromName, toDir, toName) == 0 ? 0 : errno;
}

int FreedesktopTrash::linkAt(int fromDir, const char* fromName, int toDir, const char* toName) const {
    if (linkCall_) return linkCall_(fromDir, fromName, toDir, toName);
    return ::linkat(fromDir, fromName, toDir, toName, 0) == 0 ? 0 : errno;
}

void FreedesktopTrash::startRun() const {
    linkChecks_.clear();
    linkLeftoversCleared_.clear();
    nameSearches_.clear();
    users_.forgetAnswers();
}

std::optional<std::uint32_t> FreedesktopTrash::generationOf(const std::string& path, std::uint64_t inode) const {
    return generationCall_ ? generationCall_(path, inode) : itemGeneration(path, inode);
}

std::optional<std::uint32_t> FreedesktopTrash::generationOf(int item, const std::string& path,
                                                            std::uint64_t inode) const {
    return generationCall_ ? generationCall_(path, inode) : itemGeneration(item, inode);
}

int FreedesktopTrash::statOf(const std::string& path, struct stat& st, bool followFinalLink) const {
    return statCall_ ? statCall_(path, st, followFinalLink) : statPath(path, st, followFinalLink);
}

bool FreedesktopTrash::isHomeTrash(const std::string& trashFolder) const {
    return trashFolder == homeTrash_ || trashFolder == resolvingSymlinksInPath(homeTrash_);
}

std::optional<VolumeIdentity> FreedesktopTrash::identityOf(const std::string& folder, int& error) const {
    return identityCall_ ? identityCall_(folder, error) : VolumeIdentity::ofFolder(folder, error);
}

}  // namespace dorvane
