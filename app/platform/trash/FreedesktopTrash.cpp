#include "FreedesktopTrash.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <vector>

#include "FileURL.h"
#include "ItemGeneration.h"
#include "LinkCheckOwner.h"
#include "LongPath.h"
#include "MountTable.h"
#include "PutBackByName.h"
#include "RegularFile.h"
#include "ReplaceFile.h"
#include "TrashFailureReasons.h"
#include "VolumeIdentity.h"

namespace dorvane {

namespace {

// A .trashinfo file holds two short lines.
constexpr std::size_t kMaxInfoBytes = 65536;

// STATX_MNT_ID_UNIQUE (Linux 6.8): a mount's number that is never given
// again, which older kernel headers lack.
constexpr unsigned kMountIdentity = 0x00004000U;

std::string errorText(int error) {
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer);  // GNU form: returns the text
}

// The sentence for a move to the Trash that failed with the errno value `error`.
std::string moveFailure(int error) {
    return "Could not move to the Trash: " + errorText(error);
}

std::string join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

std::string withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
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

constexpr int kMaxLinks = 40;  // as the kernel's own limit

// Walks `path` from `current` (whose path is `walked`) one component at a
// time, each opened alone without following a link; a link found is
// judged by `users` (OtherUsers::mayFollow, `folderKnown` telling whether
// the folder at the end of the way has a recorded identity) and its target
// walked the same way. Every folder a name is looked up in that lets
// another user put an entry there sets `out.othersMayPutEntries`. None,
// with `out` saying why, where the walk stops.
UniqueFd walkFolder(const OtherUsers& users, UniqueFd current, std::string walked, std::string_view path, int& links,
                    bool folderKnown, OriginalFolder& out) {
    struct stat in {};
    if (current && ::fstat(current.get(), &in) != 0) {
        out.error = errno;
        return {};
    }
    std::size_t at = 0;
    while (current && at < path.size()) {
        const auto slash = path.find('/', at);
        const std::string name(path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at));
        at = slash == std::string_view::npos ? path.size() : slash + 1;
        if (name.empty() || name == ".") continue;
        if (users.mayPutEntriesIn(current.get(), in)) out.othersMayPutEntries = true;
        // As a folder first, so that an automount point is mounted.
        UniqueFd next(::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!next && errno == ENOTDIR)
            next.reset(::openat(current.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next || ::fstat(next.get(), &st) != 0) {
            out.error = errno;
            return {};
        }
        const std::string here = name == ".." ? parentOf(walked) : join(walked, name);
        if (S_ISLNK(st.st_mode)) {
            std::string target(PATH_MAX, '\0');
            const ssize_t length = ::readlinkat(next.get(), "", target.data(), target.size());
            if (length < 0 || ++links > kMaxLinks || length == 0 || length == PATH_MAX) {
                out.error = length < 0 ? errno : links > kMaxLinks ? ELOOP : length == 0 ? ENOENT : ENAMETOOLONG;
                return {};
            }
            target.resize(static_cast<std::size_t>(length));
            const bool absolute = target.front() == '/';
            UniqueFd start(absolute ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                    : ::openat(current.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!start) {
                out.error = errno;
                return {};
            }
            const AccessList acl = AccessList::of(current.get());
            UniqueFd reached;
            struct stat folder {};
            // What can be told without the target first.
            bool followed = users.wouldKernelFollow(in, st) && (folderKnown || !users.mayPutEntries(in, acl));
            if (followed) {
                reached = walkFolder(users, std::move(start), absolute ? "/" : walked, target, links, folderKnown, out);
                if (!reached) return {};
                if (::fstat(reached.get(), &folder) != 0) {
                    out.error = errno;
                    return {};
                }
                followed = users.mayFollow(in, acl, st, folder, folderKnown);
            }
            if (!followed) {
                out.error = EPERM;
                out.refusedLink = here;
                return {};
            }
            next = std::move(reached);
            st = folder;
        } else if (!S_ISDIR(st.st_mode)) {
            out.error = ENOTDIR;
            return {};
        }
        current = std::move(next);
        in = st;
        walked = here;
    }
    return current;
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

// ".trashinfo" paths are escaped as in URLs.
std::string escapedInfoPath(const std::string& path) {
    constexpr std::size_t scheme = std::string_view("file://").size();
    return FileURL(path).absoluteString().substr(scheme);
}

std::optional<std::string> unescapedInfoPath(std::string_view text) {
    std::string url = "file://";
    if (text.empty() || text.front() != '/') url.push_back('/');
    url.append(text);
    auto decoded = FileURL::fromString(url);
    if (!decoded) return std::nullopt;
    std::string path = decoded->path();
    if (text.empty() || text.front() != '/') path.erase(0, 1);
    return path;
}

// Room for ".NNNNN" and ".trashinfo" within NAME_MAX; cut on a UTF-8 boundary.
std::string shortenedName(std::string name) {
    constexpr std::size_t limit = NAME_MAX - 10 - 8;
    if (name.size() <= limit) return name;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
    return name;
}

// A Trash name's number stays within the five digits shortenedName leaves
// room for: a search for a free one gives up past 99999.
constexpr int kNameNumbers = 100000;

// "photo.jpg" -> "photo.2.jpg"; "notes" -> "notes.2"; ".profile" -> ".profile.2".
std::string numberedName(const std::string& name, int number) {
    if (number == 1) return name;
    const auto dot = name.find('.', 1);
    std::string tag(1, '.');
    tag += std::to_string(number);
    if (dot == std::string::npos) return name + tag;
    return name.substr(0, dot) + tag + name.substr(dot);
}

std::string localDeletionDate() {
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local);
    return buffer;
}

// File systems that keep an item's inode number while it lives (across
// renames, remounts and reboots): ext2/3/4, btrfs, XFS, tmpfs, F2FS, NFS,
// ZFS and bcachefs. FAT and exFAT number an item anew each time it is
// looked up again; unknown ones are not trusted.
bool keepsInodeNumbers(const struct statfs& fs) {
    for (const unsigned long magic : {0xEF53UL, 0x9123683EUL, 0x58465342UL, 0x01021994UL, 0xF2F52010UL, 0x6969UL,
                                      0x2FC12FC1UL, 0xCA451A4EUL})
        if (static_cast<unsigned long>(fs.f_type) == magic) return true;
    return false;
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

// The mount number of an open descriptor from /proc/self/fdinfo, for
// kernels whose statx does not give it.
std::optional<std::uint64_t> mountNumberOf(int fd) {
    const RegularFileRead read = readRegularFile("/proc/self/fdinfo/" + std::to_string(fd), 4096, false);
    if (!read) return std::nullopt;
    const auto at = read.bytes.find("mnt_id:");
    if (at == std::string::npos) return std::nullopt;
    return std::strtoull(read.bytes.c_str() + at + 7, nullptr, 10);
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

// Whether the "info" held as `info` (none: `infoError`) holds no
// ".trashinfo" for the Trash name `name`; false when that cannot be told.
bool noLabelFor(int info, int infoError, const std::string& name) {
    if (info < 0) return infoError == ENOENT;
    struct stat st {};
    return ::fstatat(info, (name + ".trashinfo").c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// Pairs of names a check that a Trash folder's file system keeps links
// (LinkCheckOwner) tries before it tells that a name was taken (EEXIST):
// names of 64 random bits meet another's by chance next to never, and no
// one can take them before seeing them, so a few tries are plenty.
constexpr int kLinkCheckTries = 4;

// The fixed names older versions checked under; a kill may have left
// them in an "info". A folder there is another's: it stays, and blocks
// nothing now.
constexpr const char* kOldLinkCheck = ".link-check";
constexpr const char* kOldLinkCheckLink = ".link-check.2";

// Removes from the "info" held as `info` the names of link checks that no
// check runs with any more (LinkCheckOwner::leftover), and the old fixed
// ones.
void clearLinkCheckLeftovers(int info) {
    ::unlinkat(info, kOldLinkCheckLink, 0);
    ::unlinkat(info, kOldLinkCheck, 0);
    UniqueFd listed(::openat(info, ".", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!listed) return;
    DIR* folder = ::fdopendir(listed.get());
    if (!folder) return;
    listed.release();
    const LinkCheckOwner self = LinkCheckOwner::thisProcess();
    const std::string_view prefix = LinkCheckOwner::kPrefix;
    std::vector<std::string> gone;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strncmp(entry->d_name, prefix.data(), prefix.size()) != 0) continue;
        if (self.leftover(entry->d_name)) gone.emplace_back(entry->d_name);
    }
    ::closedir(folder);
    for (const std::string& name : gone) ::unlinkat(info, name.c_str(), 0);
}

// Whether the name `name` in `folder` shows the file open as `fd`.
bool showsFile(int folder, const char* name, int fd) {
    struct stat named {}, held {};
    return ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// Whether a label's Path names `originalPath` (as given, or with its
// parent's links resolved).
bool namesPath(const TrashInfoLabel& label, const std::string& originalPath) {
    return *label.originalPath == originalPath || *label.originalPath == resolvingSymlinksInParent(originalPath);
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

TrashMoveOutcome FreedesktopTrash::moveToTrash(const std::string& path) const {
    return moveToTrash(path, PathAt(resolvingSymlinksInParent(path)));
}

TrashMoveOutcome FreedesktopTrash::moveToTrash(const std::string& path, const PathAt& at) const {
    struct stat st {};
    if (at.error()) return {std::nullopt, moveFailure(at.error()), std::nullopt};
    if (::fstatat(at.dirFd(), at.name(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {std::nullopt, moveFailure(errno), std::nullopt};
    TrashReserveOutcome reserved = reserve(path);
    if (!reserved.reservation) return {std::nullopt, std::move(reserved.failure), std::nullopt};
    return moveReserved(*reserved.reservation, at);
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

std::string FreedesktopTrash::syncInfoFolder(const std::string& infoFolder) const {
    const int error = syncFolder(infoFolder);
    return error ? moveFailure(error) : std::string();
}

TrashReserveOutcome FreedesktopTrash::reserve(const std::string& path, bool syncFolderNow) const {
    const std::string item = resolvingSymlinksInParent(path);
    struct stat st {};
    if (statPath(item, st) != 0) return {std::nullopt, moveFailure(errno)};
    int error = 0;
    const auto folder = trashFolderFor(item, error);
    if (!folder) return {std::nullopt, "This volume has no Trash folder that can be used."};

    std::string recorded = item;
    if (!folder->pathsBase.empty()) {
        const std::string prefix = join(folder->pathsBase, "");
        if (item.compare(0, prefix.size(), prefix) == 0) recorded = item.substr(prefix.size());
    }
    const std::string deletionDate = localDeletionDate();
    const std::string info =
        "[Trash Info]\nPath=" + escapedInfoPath(recorded) + "\nDeletionDate=" + deletionDate + "\n";
    const std::string name = shortenedName(lastComponent(item));
    const std::string filesFolder = join(folder->path, "files"), infoFolder = join(folder->path, "info");
    auto failed = [](int code) { return TrashReserveOutcome{std::nullopt, moveFailure(code)}; };

    // Goes on from where this run's last search for the name stopped
    // (nameSearches_); `number` is left at the first one not found taken.
    int& number = nameSearches_[filesFolder].try_emplace(name, 1).first->second;
    for (; number < kNameNumbers; ++number) {
        const std::string candidate = numberedName(name, number);
        const std::string trashed = join(filesFolder, candidate);
        // A name whose item is there without its ".trashinfo" is taken too.
        if (::lstat(trashed.c_str(), &st) == 0) continue;
        const std::string infoPath = infoPathOf(trashed);
        const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return failed(errno);
        }
        int writeError = writeAll(fd, info);
        if (!writeError) writeError = syncToDisk(fd, infoPath);
        const int closeError = ::close(fd) == 0 ? 0 : errno;
        // The new name in "info/" is durable only once its folder is synced.
        if (!writeError && !closeError && syncFolderNow) writeError = syncFolder(infoFolder);
        if (writeError || closeError) {
            ::unlink(infoPath.c_str());
            return failed(writeError ? writeError : closeError);
        }
        ++number;
        return {TrashReservation{trashed, infoPath, deletionDate}, {}};
    }
    return failed(EEXIST);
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

int FreedesktopTrash::linksKept(const std::string& infoFolder) const {
    const std::string trashFolder = parentOf(infoFolder);
    if (const auto known = linkChecks_.find(trashFolder); known != linkChecks_.end()) return known->second;
    const UniqueFd info(openPath(infoFolder, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!info) return errno;
    if (linkLeftoversCleared_.insert(trashFolder).second) clearLinkCheckLeftovers(info.get());
    // A name taken (by chance, or by whoever may write in that "info")
    // refuses nothing: another pair is tried.
    int answer = EEXIST;
    for (int tries = 0; tries < kLinkCheckTries && answer == EEXIST; ++tries) answer = checkLinkOnce(info.get());
    if (answer == EOPNOTSUPP || answer == EMLINK) answer = EPERM;
    // Only what the file system told is kept for the run; a passing
    // error is asked again by the next file.
    if (answer == 0 || answer == EPERM) linkChecks_[trashFolder] = answer;
    return answer;
}

int FreedesktopTrash::checkLinkOnce(int info) const {
    std::string file, link;
    if (const int error = freshLinkCheckName(file)) return error;
    if (const int error = freshLinkCheckName(link)) return error;
    UniqueFd made(::openat(info, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!made) return errno;
    const int answer = linkAt(info, file.c_str(), info, link.c_str());
    // The link name is ours where our link made it, which an error from
    // some FUSE file systems does not rule out.
    if (answer == 0 || (answer != EEXIST && showsFile(info, link.c_str(), made.get())))
        ::unlinkat(info, link.c_str(), 0);
    made.reset();
    ::unlinkat(info, file.c_str(), 0);
    return answer;
}

void FreedesktopTrash::forgetLinkCheck(const TrashFolderAccess& access) const {
    const UniqueFd info(openInfo(access.folder));
    if (info) clearLinkCheckLeftovers(info.get());
}

TrashMoveOutcome FreedesktopTrash::moveReserved(const TrashReservation& reservation, const PathAt& at) const {
    struct stat seen {};
    int error = at.error();
    if (!error && ::fstatat(at.dirFd(), at.name(), &seen, AT_SYMLINK_NOFOLLOW) != 0) error = errno;
    if (!error) return moveReserved(reservation, at, seen);
    release(reservation);
    return {std::nullopt, moveFailure(error), std::nullopt};
}

TrashMoveOutcome FreedesktopTrash::moveReserved(const TrashReservation& reservation, const PathAt& at,
                                                const struct stat& seen) const {
    const PathAt to(reservation.trashedPath);
    TrashMoveOutcome outcome;
    int error = at.error() ? at.error() : to.error();
    if (!error) error = renameNoReplace(at.dirFd(), at.name(), to.dirFd(), to.name());
    if (refusesNoReplace(error)) {
        // By its name: what stands there at the rename goes. A file only
        // where an undo can link it back, as nothing else puts it back
        // without the risk of replacing what stands at its place by then.
        // A folder is not moved: nothing there tells one folder from
        // another when an undo finds one at its Trash name.
        if (S_ISDIR(seen.st_mode)) {
            release(reservation);
            return {std::nullopt, trash_reasons::kFolderNotMovable, std::nullopt};
        }
        if (const int links = linksKept(parentOf(reservation.infoPath))) {
            release(reservation);
            return {std::nullopt, links == EPERM ? trash_reasons::kNoSafeWayBack : moveFailure(links), std::nullopt};
        }
        error = renameFree(at.dirFd(), at.name(), to.dirFd(), to.name());
        if (!error) {
            if (newNameObserver_) newNameObserver_(reservation.trashedPath);
            struct stat moved {};
            if (::fstatat(to.dirFd(), to.name(), &moved, AT_SYMLINK_NOFOLLOW) == 0) outcome.moved = moved;
        }
    }
    if (!error) {
        outcome.trashedPath = reservation.trashedPath;
        return outcome;
    }
    release(reservation);
    return {std::nullopt, moveFailure(error), std::nullopt};
}

void FreedesktopTrash::release(const TrashReservation& reservation) const {
    ::unlink(reservation.infoPath.c_str());
}

std::optional<TrashInfoLabel> FreedesktopTrash::infoLabel(const TrashFolderAccess& access,
                                                          const std::string& trashedPath) const {
    const UniqueFd info(openInfo(access.folder));
    return info ? infoLabelIn(info.get(), trashedPath) : std::nullopt;
}

std::optional<TrashInfoLabel> FreedesktopTrash::infoLabelIn(int info, const std::string& trashedPath) {
    const std::string filesFolder = parentOf(trashedPath);
    if (lastComponent(filesFolder) != "files") return std::nullopt;
    const std::string trashFolder = parentOf(filesFolder);

    // A FIFO or an endless file put in its place is refused, never waited on.
    const RegularFileRead read = readRegularFileAt(info, infoNameOf(trashedPath).c_str(), kMaxInfoBytes);
    if (!read) return std::nullopt;
    const std::string& text = read.bytes;

    bool inGroup = false;
    TrashInfoLabel label;
    std::size_t start = 0;
    while (start <= text.size() && !(label.originalPath && label.deletionDate)) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.front() == '[') inGroup = line == "[Trash Info]";
        else if (inGroup && !label.originalPath && line.substr(0, 5) == "Path=")
            label.originalPath = unescapedInfoPath(line.substr(5));
        else if (inGroup && !label.deletionDate && line.substr(0, 13) == "DeletionDate=")
            label.deletionDate = std::string(line.substr(13));
        start = end + 1;
    }
    if (label.originalPath && label.originalPath->empty()) label.originalPath.reset();
    if (!label.originalPath || label.originalPath->front() == '/') return label;

    // Relative paths start at the folder that holds the Trash: "$topdir" for
    // "$topdir/.Trash-$uid" and "$topdir/.Trash/$uid", $XDG_DATA_HOME for the home Trash.
    std::string base = parentOf(trashFolder);
    if (lastComponent(base) == ".Trash") base = parentOf(base);
    label.originalPath = join(base, *label.originalPath);
    return label;
}

std::optional<std::string> FreedesktopTrash::labelDateFor(const TrashFolderAccess& access,
                                                          const std::string& trashedPath,
                                                          const std::string& originalPath) const {
    const auto label = infoLabel(access, trashedPath);
    if (!label || !label->originalPath || !namesPath(*label, originalPath)) return std::nullopt;
    return label->deletionDate.value_or(std::string());
}

std::optional<bool> FreedesktopTrash::infoNames(const TrashFolderAccess& access, const std::string& trashedPath,
                                                const std::string& originalPath) const {
    const auto label = infoLabel(access, trashedPath);
    if (!label || !label->originalPath) return std::nullopt;
    return namesPath(*label, originalPath);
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

TrashFolderAccess FreedesktopTrash::openTrashFolder(const std::string& trashFolder) const {
    TrashFolderAccess access;
    // Opens `name` in `at` without following a link, and only a folder
    // that `usable` (when given) finds as a move would use it.
    // Nor across a mount (EXDEV): what is mounted there is not the folder
    // the move used.
    const auto enter = [&access](const UniqueFd& at, const char* name, bool (*usable)(const struct stat&),
                                 int& error) {
        UniqueFd entered(::openat(at.get(), name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!entered || ::fstat(entered.get(), &st) != 0) error = errno;
        else if (S_ISLNK(st.st_mode)) error = ELOOP, access.linked = true;
        else if (!S_ISDIR(st.st_mode)) error = ENOTDIR;
        else if (const int crossed = mountCrossed(at.get(), entered.get())) error = crossed;
        else if (usable && !usable(st)) error = EPERM, access.untrusted = true;
        if (error) entered.reset();
        return entered;
    };
    access.home = isHomeTrash(trashFolder);
    if (access.home) {
        // The user's own folders, whose links a move resolves.
        access.folder.reset(openPath(trashFolder, O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!access.folder) access.error = errno;
    } else {
        // "$topdir/.Trash-$uid" or "$topdir/.Trash/$uid", from "$topdir".
        const bool shared = lastComponent(parentOf(trashFolder)) == ".Trash";
        UniqueFd at(openPath(parentOf(shared ? parentOf(trashFolder) : trashFolder), O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat top {};
        if (!at || ::fstat(at.get(), &top) != 0) access.error = errno, at.reset();
        else access.othersMayRename = users_.mayChange(top, AccessList::of(at.get()));
        if (at && shared) at = enter(at, ".Trash", &sharedTrashUsable, access.error);
        if (at) access.folder = enter(at, lastComponent(trashFolder).c_str(), &ownTrashUsable, access.error);
    }
    if (access.folder) {
        access.files = enter(access.folder, "files", nullptr, access.filesError);
        // A Trash folder another user may change (one made writable by
        // hand) can have its "files" replaced as its top folder can have
        // it renamed away.
        struct stat own {};
        access.othersMayChangeFolder = ::fstat(access.folder.get(), &own) != 0 ||
                                       users_.mayChange(own, AccessList::of(access.folder.get()));
        access.othersMayRename = access.othersMayRename || access.othersMayChangeFolder;
    }
    return access;
}

namespace {

// Where the Trash folder held as `folder` stands now, as its path shows.
enum class FolderStanding {
    atItsPath,  // the same folder on the same mount
    nothing,    // nothing at its path ("not found")
    other,      // another folder, or the same through another mount
    unknown,    // its path could not be looked at: `error`
};

FolderStanding standingOf(const UniqueFd& folder, int folderError, const std::string& path, bool followFinalLink,
                          int& error) {
    struct statx now {};
    if (statxPath(path, followFinalLink ? 0 : AT_SYMLINK_NOFOLLOW, now) != 0) {
        error = errno;
        if (error == ENOENT || error == ENOTDIR) return FolderStanding::nothing;
        return FolderStanding::unknown;
    }
    if (!folder) {
        error = folderError;
        return folderError == ENOENT || folderError == ENOTDIR ? FolderStanding::other : FolderStanding::unknown;
    }
    struct statx held {};
    if (::statx(folder.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_MNT_ID, &held) != 0) {
        error = errno;
        return FolderStanding::unknown;
    }
    const bool sameMount = !(now.stx_mask & STATX_MNT_ID) || !(held.stx_mask & STATX_MNT_ID) ||
                           now.stx_mnt_id == held.stx_mnt_id;
    const bool same = now.stx_dev_major == held.stx_dev_major && now.stx_dev_minor == held.stx_dev_minor &&
                      now.stx_ino == held.stx_ino && sameMount;
    return same ? FolderStanding::atItsPath : FolderStanding::other;
}

}  // namespace

bool FreedesktopTrash::holds(const std::string& trashedPath, const std::string& originalPath) const {
    const TrashEntryState state = examine(trashedPath, originalPath).state;
    return state == TrashEntryState::held || state == TrashEntryState::unlabelled;
}

TrashEntryCheck FreedesktopTrash::examine(const std::string& trashedPath, const std::string& originalPath) const {
    return examine(openTrashFolder(trashFolderOf(trashedPath)), trashedPath, originalPath);
}

TrashEntryCheck FreedesktopTrash::examine(const TrashFolderAccess& access, const std::string& trashedPath,
                                          const std::string& originalPath) const {
    TrashEntryCheck check;
    // Only "not found" says the item is gone.
    const auto failed = [&check](int error) {
        if (error != ENOENT && error != ENOTDIR) {
            check.state = TrashEntryState::unreachable;
            check.error = error;
        }
        return std::move(check);
    };
    struct stat seen {};
    if (statCall_ && statCall_(trashedPath, seen, false) != 0) return failed(errno);
    // What stands at the folder's path now is what a look at the path would
    // find: nothing there, the item is gone from it; another folder there
    // is for a new look to judge.
    const std::string trashFolder = trashFolderOf(trashedPath);
    int error = 0;
    switch (standingOf(access.folder, access.error, trashFolder, access.home, error)) {
        case FolderStanding::atItsPath: break;
        case FolderStanding::nothing: return failed(ENOENT);
        case FolderStanding::other: check.state = TrashEntryState::folderReplaced; return check;
        case FolderStanding::unknown: return failed(error);
    }
    // From here on, what the held folder shows itself.
    check.goneBy = TrashGoneBy::files;
    if (!access.files) return failed(access.filesError);
    const std::string name = lastComponent(trashedPath);
    check.itemFd.reset(::openat(access.files.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!check.itemFd || ::fstat(check.itemFd.get(), &check.item) != 0) {
        const int failure = errno;
        check.itemFd.reset();
        return failed(failure);
    }
    check.held = check.item;
    // The tests' stand-in says what the item looks like.
    if (statCall_) check.item = seen;
    // An "info" on another mount is not the one the move wrote in: nothing
    // is judged by it.
    const UniqueFd info(openInfo(access.folder));
    if (!info && errno == EXDEV) {
        check.itemFd.reset();
        return failed(EXDEV);
    }
    const auto label = info ? infoLabelIn(info.get(), trashedPath) : std::nullopt;
    if (!label || !label->originalPath) {
        check.state = TrashEntryState::unlabelled;
    } else if (namesPath(*label, originalPath)) {
        check.state = TrashEntryState::held;
        check.deletionDate = label->deletionDate;
    } else {
        check.state = TrashEntryState::gone;
        check.goneBy = TrashGoneBy::label;
        check.itemFd.reset();
    }
    return check;
}

namespace {

// Whether nothing stands at `name` in the "files" `access` holds: "not
// found" there, or no "files" at all.
bool nothingAt(const TrashFolderAccess& access, const std::string& name) {
    if (!access.files) return access.filesError == ENOENT || access.filesError == ENOTDIR;
    struct stat st {};
    return ::fstatat(access.files.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
           (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

bool FreedesktopTrash::emptyFor(const TrashFolderAccess& access, const std::string& trashedPath,
                                const std::string& originalPath) const {
    struct stat st {};
    if (statCall_ && (statCall_(trashedPath, st, false) == 0 || (errno != ENOENT && errno != ENOTDIR))) return false;
    if (!access.folder) return true;
    if (!nothingAt(access, lastComponent(trashedPath))) return false;
    return infoNames(access, trashedPath, originalPath).value_or(true);
}

void FreedesktopTrash::forgetUnused(const TrashFolderAccess& access, const std::string& trashedPath,
                                    const std::string& originalPath) const {
    if (!access.folder || !nothingAt(access, lastComponent(trashedPath))) return;
    // Read and removed in the one "info" the folder has now.
    const UniqueFd info(openInfo(access.folder));
    if (!info) return;
    const auto label = infoLabelIn(info.get(), trashedPath);
    if (!label || !label->originalPath || !namesPath(*label, originalPath)) return;
    ::unlinkat(info.get(), infoNameOf(trashedPath).c_str(), 0);
}

std::string FreedesktopTrash::trashFolderOf(const std::string& trashedPath) {
    return parentOf(parentOf(trashedPath));
}

TrashVolume FreedesktopTrash::trashVolume(const std::string& trashFolder) const {
    TrashVolume volume;
    int error = 0;
    struct statfs fs {};
    const auto identity = identityOf(trashFolder, error);
    if (!identity || ::statfs(trashFolder.c_str(), &fs) != 0) return volume;
    volume.keepsInodes = keepsInodeNumbers(fs);
    volume.identity = identity->preferred();
    volume.namedByIdentity = sameVolume(*volume.identity, *identity) == SameVolume::yes;
    return volume;
}

TrashFolderHold FreedesktopTrash::holdTrashFolder(const std::string& trashFolder) const {
    TrashFolderHold hold;
    std::string path = join(trashFolder, "files");
    for (;; ++hold.depth, path = parentOf(path)) {
        // The last component is not followed: a link in its place holds
        // the link, as a look at it would find it.
        hold.folder = UniqueFd(openPath(path, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (hold.folder || path == "/") break;
    }
    struct statx st {};
    if (!hold.folder || ::statx(hold.folder.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW,
                                STATX_BASIC_STATS | kMountIdentity | STATX_MNT_ID, &st) != 0)
        return hold;
    hold.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    hold.inode = static_cast<ino_t>(st.stx_ino);
    if (mountCall_) hold.mount = mountCall_(path);
    else if (st.stx_mask & kMountIdentity) hold.mount = st.stx_mnt_id;
    // A number the kernel may give again, but not while the hold keeps its
    // mount alive; kept apart from the unique ones.
    else if (const auto reused = (st.stx_mask & STATX_MNT_ID) ? std::optional<std::uint64_t>(st.stx_mnt_id)
                                                               : mountNumberOf(hold.folder.get()))
        hold.mount = *reused | (std::uint64_t{1} << 63);
    return hold;
}

bool FreedesktopTrash::heldThroughout(const TrashFolderHold& before, const TrashFolderHold& now) {
    if (!before.folder || !now.folder || !before.mount || !now.mount || *before.mount != *now.mount) return false;
    const bool samePlace = now.depth == before.depth;
    if (now.depth < before.depth || (samePlace && now.device == before.device && now.inode == before.inode))
        return true;
    // Gone from its place, or another in it: only a folder that was removed
    // took its items with it; one renamed away still holds them.
    struct stat st {};
    return ::fstat(before.folder.get(), &st) == 0 && st.st_nlink == 0;
}

std::optional<VolumeIdentity> FreedesktopTrash::identityOf(const std::string& folder, int& error) const {
    return identityCall_ ? identityCall_(folder, error) : VolumeIdentity::ofFolder(folder, error);
}

TrashFolderState FreedesktopTrash::trashFolderState(const std::string& trashedPath, int* error,
                                                    const std::string* volume) const {
    const std::string trashFolder = trashFolderOf(trashedPath);
    const auto unreachable = [error](int failure) {
        if (error) *error = failure;
        return TrashFolderState::unreachable;
    };
    // Whether the volume that holds `path` is the recorded one.
    const auto onVolume = [&](const std::string& path, TrashFolderState state) {
        if (!volume) return state;
        int failure = 0;
        const auto identity = identityOf(path, failure);
        if (!identity) return unreachable(failure);
        switch (sameVolume(*volume, *identity)) {
            case SameVolume::yes: return state;
            case SameVolume::no: return TrashFolderState::otherVolume;
            case SameVolume::unknown: break;
        }
        return TrashFolderState::unverified;
    };
    const bool home = isHomeTrash(trashFolder);
    const bool shared = lastComponent(parentOf(trashFolder)) == ".Trash";
    // What a move would refuse as a link (trashFolderFor), outermost first.
    std::vector<std::string> refusedLinks;
    if (!home && shared) refusedLinks.push_back(parentOf(trashFolder));
    if (!home) refusedLinks.push_back(trashFolder);
    refusedLinks.push_back(join(trashFolder, "files"));
    refusedLinks.push_back(join(trashFolder, "info"));
    struct stat st {};
    bool untrusted = false;
    for (const std::string& part : refusedLinks) {
        if (statOf(part, st, false) == 0) {
            if (S_ISLNK(st.st_mode)) return TrashFolderState::linked;
            // Another user's ".Trash" (or one without the sticky bit) lets
            // that user rename our folder in it; a ".Trash-$uid" or
            // ".Trash/$uid" not ours is not the one a move made.
            if (!home && S_ISDIR(st.st_mode) &&
                ((part == trashFolder && !ownTrashUsable(st)) ||
                 (shared && part == parentOf(trashFolder) && !sharedTrashUsable(st))))
                untrusted = true;
        } else if (const int failure = errno; failure != ENOENT && failure != ENOTDIR) {
            return unreachable(failure);
        }
    }
    if (untrusted) return TrashFolderState::untrusted;
    if (statOf(trashFolder, st, true) == 0) {
        if (S_ISDIR(st.st_mode)) return onVolume(trashFolder, TrashFolderState::present);
    } else if (const int failure = errno; failure != ENOENT && failure != ENOTDIR) {
        return unreachable(failure);
    }
    if (home) {
        // Gone from the volume that holds the nearest folder above it.
        std::string above = trashFolder;
        do {
            above = parentOf(above);
        } while (above != "/" && (statOf(above, st, true) != 0 || !S_ISDIR(st.st_mode)));
        return onVolume(above, TrashFolderState::gone);
    }
    // "$topdir/.Trash-$uid" or "$topdir/.Trash/$uid".
    std::string top = parentOf(trashFolder);
    if (lastComponent(trashFolder).rfind(".Trash-", 0) != 0) {
        if (lastComponent(top) != ".Trash") return TrashFolderState::unmounted;
        top = parentOf(top);
    }
    if (!isMountPoint_(top)) return TrashFolderState::unmounted;
    // Nothing at its place proves nothing where another user may rename
    // what "$topdir" holds: they may have moved the folder away, items and all.
    if (statOf(top, st, true) == 0 && S_ISDIR(st.st_mode)) {
        const UniqueFd held(openPath(top, O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (users_.mayChange(st, held ? AccessList::of(held.get()) : AccessList{{}, true}))
            return TrashFolderState::untrusted;
    }
    return onVolume(top, TrashFolderState::gone);
}

TrashRestoreOutcome FreedesktopTrash::restore(const std::string& trashedPath, const std::string& originalPath) const {
    const TrashFolderAccess access = openTrashFolder(trashFolderOf(trashedPath));
    const TrashEntryCheck entry = examine(access, trashedPath, originalPath);
    if (!entry.itemFd) {
        const int error = entry.state == TrashEntryState::unreachable ? entry.error : ENOENT;
        return {TrashRestoreStatus::failed, restoreFailureMessage(error), std::nullopt};
    }
    return restore(access, entry, trashedPath, originalPath, openOriginalFolder(parentOf(originalPath), false));
}

OriginalFolder FreedesktopTrash::openOriginalFolder(const std::string& path, bool folderKnown) const {
    OriginalFolder out;
    int links = 0;
    UniqueFd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root) out.error = errno;
    else out.folder = walkFolder(users_, std::move(root), "/", path, links, folderKnown, out);
    return out;
}

int FreedesktopTrash::lookAtOriginal(const OriginalFolder& folder, const std::string& originalPath,
                                     struct stat& st) const {
    if (statCall_) return statCall_(originalPath, st, false);
    if (!folder.folder) {
        errno = folder.error ? folder.error : ENOENT;
        return -1;
    }
    return ::fstatat(folder.folder.get(), lastComponent(originalPath).c_str(), &st, AT_SYMLINK_NOFOLLOW);
}

TrashRestoreOutcome FreedesktopTrash::restore(const TrashFolderAccess& access, const TrashEntryCheck& entry,
                                              const std::string& trashedPath, const std::string& originalPath,
                                              const OriginalFolder& to) const {
    const auto failed = [](std::string failure) {
        return TrashRestoreOutcome{TrashRestoreStatus::failed, std::move(failure), std::nullopt};
    };
    const std::string name = lastComponent(trashedPath);
    if (!access.files || !entry.itemFd) return failed(restoreFailureMessage(ENOENT));
    if (!to.folder && !to.refusedLink.empty()) return failed(trash_reasons::kOriginalThroughLink + to.refusedLink);
    if (!to.folder) return failed(restoreFailureMessage(to.error));
    const std::string toName = lastComponent(originalPath);
    const int renamed = renameNoReplace(access.files.get(), name.c_str(), to.folder.get(), toName.c_str());
    if (renamed == EEXIST || renamed == ENOTEMPTY) return {TrashRestoreStatus::conflict, {}, std::nullopt};
    if (refusesNoReplace(renamed)) return restoreByName(access, entry, trashedPath, originalPath, to);
    if (renamed != 0) return failed(restoreFailureMessage(renamed));
    if (restoreObserver_) restoreObserver_(trashedPath);

    // The rename took whatever stood at the name: it must be the item held
    // since its check (whose inode number no other item can take while it
    // is held).
    struct stat there {};
    if (::fstatat(to.folder.get(), toName.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0)
        return failed(originalUnreachableMessage(errno));
    if (there.st_dev != entry.held.st_dev || there.st_ino != entry.held.st_ino)
        return sendBack(access, name, to, toName);
    TrashRestoreOutcome outcome{TrashRestoreStatus::restored, {}, std::nullopt};
    removeLabel(access, trashedPath, outcome);
    return outcome;
}

TrashRestoreOutcome FreedesktopTrash::restoreByName(const TrashFolderAccess& access, const TrashEntryCheck& entry,
                                                    const std::string& trashedPath, const std::string& originalPath,
                                                    const OriginalFolder& to) const {
    const auto failed = [](std::string failure) {
        return TrashRestoreOutcome{TrashRestoreStatus::failed, std::move(failure), std::nullopt};
    };
    const auto lookAt = [](int folder, const std::string& name) {
        PutBackByName::Look look;
        if (::fstatat(folder, name.c_str(), &look.st, AT_SYMLINK_NOFOLLOW) != 0) look.error = errno;
        return look;
    };
    const std::string name = lastComponent(trashedPath), toName = lastComponent(originalPath);
    const int files = access.files.get(), folder = to.folder.get();

    // Each look only where the judge asks for it, in its order.
    PutBackByName seen;
    seen.held = entry.held;
    PutBackVerdict verdict = judgePutBack(seen);
    if (verdict.step == PutBackStep::link) {
        seen.linkError = linkAt(files, name.c_str(), folder, toName.c_str());
        if (!*seen.linkError && newNameObserver_) newNameObserver_(originalPath);
        verdict = judgePutBack(seen);
    }
    if (verdict.step == PutBackStep::lookAtOriginal) {
        seen.atOriginal = lookAt(folder, toName);
        verdict = judgePutBack(seen);
    }
    if (verdict.step == PutBackStep::lookAtTrashName) {
        seen.atTrashName = lookAt(files, name);
        verdict = judgePutBack(seen);
    }
    if (verdict.step == PutBackStep::lookAtTrashNameOnceBack) {
        if (restoreObserver_) restoreObserver_(trashedPath);
        seen.atTrashNameOnceBack = lookAt(files, name);
        verdict = judgePutBack(seen);
    }

    switch (verdict.step) {
    case PutBackStep::conflict:
        return {TrashRestoreStatus::conflict, {}, std::nullopt};
    case PutBackStep::foreign:
        if (::unlinkat(folder, toName.c_str(), 0) != 0)
            return failed(trash_reasons::kForeignItemNotReturned + errorText(errno));
        return {TrashRestoreStatus::foreign, {}, std::nullopt};
    case PutBackStep::restored: {
        TrashRestoreOutcome outcome{TrashRestoreStatus::restored, {}, std::nullopt};
        const std::string info = infoPathOf(trashedPath);
        if (!verdict.reason.empty()) outcome.infoLeft.emplace(info, std::move(verdict.reason));
        else if (verdict.removal == PutBackRemoval::trashName && ::unlinkat(files, name.c_str(), 0) != 0)
            outcome.infoLeft.emplace(info, errorText(errno));
        if (!outcome.infoLeft) removeLabel(access, trashedPath, outcome);
        return outcome;
    }
    default:  // kept: the judge asks for no look after the last
        return failed(std::move(verdict.reason));
    }
}

TrashRestoreOutcome FreedesktopTrash::sendBack(const TrashFolderAccess& access, const std::string& name,
                                               const OriginalFolder& to, const std::string& toName) const {
    // By a rename alone; never left at the user's path where it can go.
    const UniqueFd labels(openInfo(access.folder));
    const int labelsError = labels ? 0 : errno;
    const int folder = to.folder.get(), files = access.files.get();
    int back = renameFree(folder, toName.c_str(), files, name.c_str());
    for (int number = 2; (back == EEXIST || back == ENOTEMPTY) && number < 1000; ++number) {
        const std::string candidate = numberedName(name, number);
        if (noLabelFor(labels.get(), labelsError, candidate))
            back = renameFree(folder, toName.c_str(), files, candidate.c_str());
    }
    if (back == 0) return {TrashRestoreStatus::foreign, {}, std::nullopt};
    return {TrashRestoreStatus::failed, trash_reasons::kForeignItemNotReturned + errorText(back), std::nullopt};
}

void FreedesktopTrash::removeLabel(const TrashFolderAccess& access, const std::string& trashedPath,
                                   TrashRestoreOutcome& outcome) const {
    // Removed from the "info" the held folder has now: a link in its place
    // is not followed, nor a mount over it, and one that cannot be reached
    // leaves the label where it may be. No "info" at all holds none, unless
    // another user may change the folder: they may have renamed it away,
    // labels and all, to put it back later.
    // Where another user may change the folder, a label whose owner is not
    // the folder's is none a move wrote there: that user put it (with the
    // "info" that holds it, say), and it stays.
    const std::string info = infoPathOf(trashedPath), name = infoNameOf(trashedPath);
    const UniqueFd infoFolder(openInfo(access.folder));
    struct stat label {}, folder {};
    if (!infoFolder) {
        if (errno != ENOENT || access.othersMayChangeFolder) outcome.infoLeft.emplace(info, labelLeftMessage(errno));
    } else if (access.othersMayChangeFolder &&
               ::fstatat(infoFolder.get(), name.c_str(), &label, AT_SYMLINK_NOFOLLOW) == 0 &&
               (::fstat(access.folder.get(), &folder) != 0 || label.st_uid != folder.st_uid)) {
        outcome.infoLeft.emplace(info, trash_reasons::kLabelOfAnotherUser);
    } else if (::unlinkat(infoFolder.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
        outcome.infoLeft.emplace(info, errorText(errno));
    }
}

}  // namespace dorvane
