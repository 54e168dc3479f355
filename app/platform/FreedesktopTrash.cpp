/*
 * Moves items into a Trash laid out as in the freedesktop.org Trash specification and puts them
 * back. For each item it picks the home Trash when the item sits below the same top directory as
 * that Trash, otherwise a per-user Trash at the top of the item's mount, and reserves a free name
 * there by creating the ".trashinfo" file exclusively. moveToTrash runs reserve and then
 * moveReserved, whose no-replace rename either succeeds or calls release to delete the
 * reservation. infoLabel parses ".trashinfo" files for examine, holds, emptyFor and forgetUnused.
 * trashVolume, holdTrashFolder, heldThroughout and trashFolderState let callers follow a Trash
 * folder over time and say why one is missing, and restore renames an item back. The call hooks
 * replace the system lookups whenever they are set.
 */
#include "FreedesktopTrash.h"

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
#include "LongPath.h"
#include "MountTable.h"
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

// The text is turned into a std::string before `buffer` goes out of scope, because the GNU
// strerror_r may return a pointer into it.
std::string errorText(int error) {
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer);  // GNU form: returns the text
}

// The sentence for a move to the Trash that failed with the errno value `error`.
std::string moveFailure(int error) {
    return "Could not move to the Trash: " + errorText(error);
}

// Adds one slash only when `folder` lacks a trailing one, so join("/", "a") is "/a" and join("",
// "a") is "/a"; join(p, "") yields p with a trailing slash.
std::string join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

// A lone "/" is kept, so the result is empty only for empty input.
std::string withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

// "/a/b" -> "/a"; "/a" -> "/"; "/" -> "/".
std::string parentOf(const std::string& path) {
    // A trailing slash is not stripped here ("/a/" gives "/a"), so callers trim paths first; a
    // name with no slash also gives "/".
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// A path ending in "/" gives an empty name, another reason callers trim first.
std::string lastComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "<trash>/files/<name>" -> "<trash>/info/<name>.trashinfo".
std::string infoPathOf(const std::string& trashedPath) {
    // Example: "/h/Trash/files/x" climbs twice to "/h/Trash" and gives
    // "/h/Trash/info/x.trashinfo".
    return join(join(parentOf(parentOf(trashedPath)), "info"), lastComponent(trashedPath) + ".trashinfo");
}

// Creates a folder (mode 0700) unless it exists; true when a real folder (not
// a link) stands there afterwards, and, with `mustOwn`, one of ours.
bool ensureFolder(const std::string& path, bool mustOwn, int& error) {
    // EEXIST is let through: whatever already stands there is judged by the lstat below. The 0700
    // mode is further reduced by the process umask.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = errno;
        return false;
    }
    struct stat st {};
    // lstat, not stat, so a symlink to a folder counts as no folder.
    if (::lstat(path.c_str(), &st) != 0) {
        error = errno;
        return false;
    }
    // ENOTDIR covers both a non-folder and a folder owned by another user.
    if (!S_ISDIR(st.st_mode) || (mustOwn && st.st_uid != ::getuid())) {
        error = ENOTDIR;
        return false;
    }
    return true;
}

// mkdir -p with mode 0700 for every folder it creates.
bool makePath(const std::string& path, int& error) {
    // Stops at the first existing ancestor; an existing non-folder anywhere on the way fails with
    // ENOTDIR.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        error = ENOTDIR;
        return false;
    }
    // Parents are made first, so folders are created from the top down; the recursion ends at "/".
    if (path != "/" && !makePath(parentOf(path), error)) return false;
    return ensureFolder(path, false, error);
}

// Renames without ever replacing the target, for paths of any length. File
// systems that do not know RENAME_NOREPLACE get link-then-unlink for
// non-folders, which fails just the same when the target exists.
int renameNoReplace(const PathAt& from, const std::string& toPath) {
    // PathAt opens the containing folder and keeps the last name, which is how paths longer than
    // PATH_MAX are reached.
    const PathAt to(toPath);
    if (from.error()) return from.error();
    if (to.error()) return to.error();
    if (::renameat2(from.dirFd(), from.name(), to.dirFd(), to.name(), RENAME_NOREPLACE) == 0) return 0;
    const int error = errno;
    // Only these three codes mean the flag is not understood; any other failure, EEXIST included,
    // is final.
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
    struct stat st {};
    if (::fstatat(from.dirFd(), from.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    // Folders cannot be hard-linked, so for them the original rename error is reported.
    if (S_ISDIR(st.st_mode)) return error;
    // linkat fails with EEXIST when the target exists, which keeps the no-replace rule; EPERM (no
    // hard links on this file system) is reported as the rename error instead.
    if (::linkat(from.dirFd(), from.name(), to.dirFd(), to.name(), 0) != 0) return errno == EPERM ? error : errno;
    // The source name must go for the move to count; if it cannot, the new link is removed so only
    // the source remains.
    if (::unlinkat(from.dirFd(), from.name(), 0) != 0) {
        const int unlinkError = errno;
        ::unlinkat(to.dirFd(), to.name(), 0);  // both names exist: take the new one back
        return unlinkError;
    }
    return 0;
}

int renameNoReplace(const std::string& fromPath, const std::string& toPath) {
    return renameNoReplace(PathAt(fromPath), toPath);
}

// statx of a path of any length.
int statxPath(const std::string& path, int flags, struct statx& out) {
    // A PathAt failure is put into errno so callers read it as from any failing system call.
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
    // With Linux's NAME_MAX of 255 the limit is 237 bytes. The loop steps back over UTF-8
    // continuation bytes (10xxxxxx) so the cut falls at the start of a character and drops a
    // partial one whole.
    constexpr std::size_t limit = NAME_MAX - 10 - 8;
    if (name.size() <= limit) return name;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
    return name;
}

// "photo.jpg" -> "photo.2.jpg"; "notes" -> "notes.2"; ".profile" -> ".profile.2".
std::string numberedName(const std::string& name, int number) {
    // Number 1 is the bare name. The search starts at index 1 so a leading dot is not taken as an
    // extension, and the number goes before the first later dot: "a.tar.gz" becomes "a.2.tar.gz".
    if (number == 1) return name;
    const auto dot = name.find('.', 1);
    std::string tag(1, '.');
    tag += std::to_string(number);
    if (dot == std::string::npos) return name + tag;
    return name.substr(0, dot) + tag + name.substr(dot);
}

// Local time as YYYY-MM-DDThh:mm:ss with no zone; the 32-byte buffer holds the 19 characters.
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
    // Matches f_type exactly against this fixed list; any other file system type gives false.
    for (const unsigned long magic : {0xEF53UL, 0x9123683EUL, 0x58465342UL, 0x01021994UL, 0xF2F52010UL, 0x6969UL,
                                      0x2FC12FC1UL, 0xCA451A4EUL})
        if (static_cast<unsigned long>(fs.f_type) == magic) return true;
    return false;
}

// XDG_DATA_HOME counts only when absolute; then HOME, then the password entry, then "/". With
// HOME=/home/u the result is "/home/u/.local/share/Trash".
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
    // At most 4096 bytes are read. strtoull skips the spaces after "mnt_id:"; a field with no
    // digits yields 0.
    const RegularFileRead read = readRegularFile("/proc/self/fdinfo/" + std::to_string(fd), 4096, false);
    if (!read) return std::nullopt;
    const auto at = read.bytes.find("mnt_id:");
    if (at == std::string::npos) return std::nullopt;
    return std::strtoull(read.bytes.c_str() + at + 7, nullptr, 10);
}

// Whether a label's Path names `originalPath` (as given, or with its
// parent's links resolved).
bool namesPath(const TrashInfoLabel& label, const std::string& originalPath) {
    // Callers check that originalPath is set before calling. Both the given path and the one with
    // its parent's links resolved are tried, as reserve records the latter.
    return *label.originalPath == originalPath || *label.originalPath == resolvingSymlinksInParent(originalPath);
}

}  // namespace

// Other errors get the system's text after a fixed lead-in.
std::string restoreFailureMessage(int error) {
    // A full disk and a used-up quota are the same to the user.
    if (error == ENOSPC || error == EDQUOT) return trash_reasons::kDiskFull;
    return "Could not restore this item: " + errorText(error);
}

// The reason text is followed directly by the system's error text.
std::string trashUnreachableMessage(int error) {
    return trash_reasons::kTrashUnreachable + errorText(error);
}

std::string originalUnreachableMessage(int error) {
    return trash_reasons::kOriginalUnreachable + errorText(error);
}

// Relative paths are taken from the working folder, or from "/" if that cannot be read. realpath
// needs an existing path; when it fails, the parent is resolved recursively and the last name
// appended, so "/l/new" with "/l" a link to "/x" and "new" missing gives "/x/new".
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

// Keeps the last name unresolved, so a link that is trashed is the link itself, not its target.
std::string resolvingSymlinksInParent(std::string_view path) {
    std::string trimmed = withoutTrailingSlashes(path);
    if (trimmed.empty() || trimmed.front() != '/') return resolvingSymlinksInPath(trimmed);
    const std::string name = lastComponent(trimmed);
    // "/", "." and ".." name no entry of their own to keep, so they are resolved fully.
    if (trimmed == "/" || name == "." || name == "..") return resolvingSymlinksInPath(trimmed);
    return join(resolvingSymlinksInPath(parentOf(trimmed)), name);
}

// Climbs from the path toward "/" until a mount root shows up: either statx flags it, or the
// parent is on another device, or, when both report one, the parent has another mount number (as
// with bind mounts of one device). Example: for "/mnt/usb/a/b" with a volume mounted at
// "/mnt/usb", "b" and "a" match their parents and "/mnt/usb" is returned. Missing parts are
// skipped upward, and a parent that cannot be examined makes the current path the top.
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

// Uses the home Trash named by the environment and the default lookups.
FreedesktopTrash::FreedesktopTrash() : FreedesktopTrash(defaultHomeTrash()) {}

FreedesktopTrash::FreedesktopTrash(std::string homeTrash, TopDirectoryLookup topDirectoryOf,
                                   MountPointCheck isMountPoint)
    : homeTrash_(withoutTrailingSlashes(homeTrash)),
      topDirectoryOf_(std::move(topDirectoryOf)),
      isMountPoint_(std::move(isMountPoint)) {
    // Empty function objects are replaced by the built-in lookups, so both members are always
    // callable after construction.
    if (!topDirectoryOf_) topDirectoryOf_ = &FreedesktopTrash::mountTopDirectory;
    if (!isMountPoint_) {
        // Reloads the mount table on every call and compares against the mount point with trailing
        // slashes trimmed.
        isMountPoint_ = [](const std::string& folder) {
            const MountTable table = MountTable::load();
            const MountEntry* entry = table.entryForPath(folder);
            return entry && withoutTrailingSlashes(entry->mountPoint) == folder;
        };
    }
}

// The home Trash is used, and created with its parents if needed, when it sits under the same top
// directory as the item. Otherwise "$top/.Trash/$uid" is tried, but only when "$top/.Trash" is a
// real folder with the sticky bit, then "$top/.Trash-$uid". Volume Trashes carry `top` as
// pathsBase so Path entries can be relative; `error` keeps the last failure seen.
std::optional<FreedesktopTrash::TrashFolder> FreedesktopTrash::trashFolderFor(const std::string& resolvedPath,
                                                                              int& error) const {
    auto withSubfolders = [&](const std::string& folder) {
        return ensureFolder(join(folder, "files"), true, error) && ensureFolder(join(folder, "info"), true, error);
    };
    const std::string top = topDirectoryOf_(resolvedPath);
    const std::string home = resolvingSymlinksInPath(homeTrash_);
    // The home Trash may not exist yet; mountTopDirectory then decides by its nearest existing
    // folder.
    if (topDirectoryOf_(home) == top) {
        if (makePath(home, error) && withSubfolders(home)) return TrashFolder{home, {}};
        return std::nullopt;
    }
    const uid_t uid = ::getuid();
    const std::string shared = join(top, ".Trash");
    struct stat st {};
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const std::string own = join(shared, std::to_string(uid));
        if (ensureFolder(own, true, error) && withSubfolders(own)) return TrashFolder{own, top};
    }
    const std::string own = join(top, ".Trash-" + std::to_string(uid));
    if (ensureFolder(own, true, error) && withSubfolders(own)) return TrashFolder{own, top};
    return std::nullopt;
}

TrashMoveOutcome FreedesktopTrash::moveToTrash(const std::string& path) const {
    // The last name is kept unresolved, so a link is trashed, not its target.
    return moveToTrash(path, PathAt(resolvingSymlinksInParent(path)));
}

TrashMoveOutcome FreedesktopTrash::moveToTrash(const std::string& path, const PathAt& at) const {
    struct stat st {};
    if (at.error()) return {std::nullopt, moveFailure(at.error())};
    // Checks the item exists before any ".trashinfo" is written; a link is looked at, not
    // followed.
    if (::fstatat(at.dirFd(), at.name(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {std::nullopt, moveFailure(errno)};
    TrashReserveOutcome reserved = reserve(path);
    if (!reserved.reservation) return {std::nullopt, std::move(reserved.failure)};
    return moveReserved(*reserved.reservation, at);
}

// The observer sees only successful syncs.
int FreedesktopTrash::syncToDisk(int fd, const std::string& path) const {
    if (::fsync(fd) != 0) return errno;
    if (syncObserver_) syncObserver_(path);
    return 0;
}

int FreedesktopTrash::syncFolder(const std::string& folder) const {
    // The descriptor is closed when folderFd goes out of scope.
    const UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return !folderFd ? errno : syncToDisk(folderFd.get(), folder);
}

std::string FreedesktopTrash::syncInfoFolder(const std::string& infoFolder) const {
    const int error = syncFolder(infoFolder);
    // An empty string means the folder was synced.
    return error ? moveFailure(error) : std::string();
}

// Writes and syncs the ".trashinfo" before anything moves, so the name is claimed and the item is
// never in the Trash without its record.
TrashReserveOutcome FreedesktopTrash::reserve(const std::string& path, bool syncFolderNow) const {
    const std::string item = resolvingSymlinksInParent(path);
    struct stat st {};
    if (statPath(item, st) != 0) return {std::nullopt, moveFailure(errno)};
    int error = 0;
    const auto folder = trashFolderFor(item, error);
    if (!folder) return {std::nullopt, "This volume has no Trash folder that can be used."};

    // On a volume Trash a path under the top directory is recorded relative to it: top "/mnt/usb"
    // and item "/mnt/usb/docs/a" give "docs/a". Paths outside it stay absolute.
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

    // Tries "a", "a.2" and onward to "a.99999"; the digits fit in the room shortenedName leaves.
    for (int number = 1; number < 100000; ++number) {
        const std::string candidate = numberedName(name, number);
        const std::string trashed = join(filesFolder, candidate);
        // A name whose item is there without its ".trashinfo" is taken too.
        if (::lstat(trashed.c_str(), &st) == 0) continue;
        const std::string infoPath = infoPathOf(trashed);
        // O_EXCL makes the creation the claim, so two reservers never get the same name;
        // O_NOFOLLOW refuses a link placed at that name. EEXIST just moves on to the next number.
        const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return failed(errno);
        }
        int writeError = writeAll(fd, info);
        if (!writeError) writeError = syncToDisk(fd, infoPath);
        // A failed close is a failure too, since data may still be lost then.
        const int closeError = ::close(fd) == 0 ? 0 : errno;
        // The new name in "info/" is durable only once its folder is synced.
        if (!writeError && !closeError && syncFolderNow) writeError = syncFolder(infoFolder);
        // Any failure removes the new ".trashinfo" so no name stays claimed without an item.
        if (writeError || closeError) {
            ::unlink(infoPath.c_str());
            return failed(writeError ? writeError : closeError);
        }
        // The ".trashinfo" stays in place; moveReserved or release must follow.
        return {TrashReservation{trashed, infoPath, deletionDate}, {}};
    }
    // Every one of the numbers was taken.
    return failed(EEXIST);
}

// The no-replace rename means something that appeared at the reserved name since reserve is never
// overwritten; the move fails and the reservation goes.
TrashMoveOutcome FreedesktopTrash::moveReserved(const TrashReservation& reservation, const PathAt& at) const {
    const int renameError = renameNoReplace(at, reservation.trashedPath);
    if (renameError == 0) return {reservation.trashedPath, {}};
    release(reservation);
    return {std::nullopt, moveFailure(renameError)};
}

// Only the ".trashinfo" is removed; the item is never touched.
void FreedesktopTrash::release(const TrashReservation& reservation) const {
    ::unlink(reservation.infoPath.c_str());
}

// Only a path directly inside a folder named "files" can have a label.
std::optional<TrashInfoLabel> FreedesktopTrash::infoLabel(const std::string& trashedPath) const {
    const std::string filesFolder = parentOf(trashedPath);
    if (lastComponent(filesFolder) != "files") return std::nullopt;
    const std::string trashFolder = parentOf(filesFolder);

    // A FIFO or an endless file put in its place is refused, never waited on.
    const RegularFileRead read = readRegularFile(infoPathOf(trashedPath), kMaxInfoBytes, false);
    if (!read) return std::nullopt;
    const std::string& text = read.bytes;

    bool inGroup = false;
    TrashInfoLabel label;
    std::size_t start = 0;
    // `start <= text.size()` also reads a last line with no newline. Only lines inside the "[Trash
    // Info]" group count, any other group header ends it, the first Path and DeletionDate win, and
    // reading stops once both are found.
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
    // An empty Path counts as none.
    if (label.originalPath && label.originalPath->empty()) label.originalPath.reset();
    if (!label.originalPath || label.originalPath->front() == '/') return label;

    // Relative paths start at the folder that holds the Trash: "$topdir" for
    // "$topdir/.Trash-$uid" and "$topdir/.Trash/$uid", $XDG_DATA_HOME for the home Trash.
    std::string base = parentOf(trashFolder);
    // Example: "/mnt/usb/.Trash/1000/files/x" has the Trash folder "/mnt/usb/.Trash/1000"; its
    // parent ends in ".Trash", so the base is "/mnt/usb".
    if (lastComponent(base) == ".Trash") base = parentOf(base);
    label.originalPath = join(base, *label.originalPath);
    return label;
}

// nullopt when there is no label or it names another path; an empty string when it names this path
// but has no date.
std::optional<std::string> FreedesktopTrash::labelDateFor(const std::string& trashedPath,
                                                          const std::string& originalPath) const {
    const auto label = infoLabel(trashedPath);
    if (!label || !label->originalPath || !namesPath(*label, originalPath)) return std::nullopt;
    return label->deletionDate.value_or(std::string());
}

// nullopt when the label cannot be read or has no Path; otherwise whether it names `originalPath`.
std::optional<bool> FreedesktopTrash::infoNames(const std::string& trashedPath, const std::string& originalPath) const {
    const auto label = infoLabel(trashedPath);
    if (!label || !label->originalPath) return std::nullopt;
    return namesPath(*label, originalPath);
}

std::optional<std::uint32_t> FreedesktopTrash::generationOf(const std::string& path, std::uint64_t inode) const {
    // The hook, when set, replaces the lookup entirely.
    return generationCall_ ? generationCall_(path, inode) : itemGeneration(path, inode);
}

int FreedesktopTrash::statOf(const std::string& path, struct stat& st, bool followFinalLink) const {
    // The hook, when set, replaces the stat entirely.
    return statCall_ ? statCall_(path, st, followFinalLink) : statPath(path, st, followFinalLink);
}

bool FreedesktopTrash::holds(const std::string& trashedPath, const std::string& originalPath) const {
    const TrashEntryState state = examine(trashedPath, originalPath).state;
    // An item without a readable label is still counted as held.
    return state == TrashEntryState::held || state == TrashEntryState::unlabelled;
}

TrashEntryCheck FreedesktopTrash::examine(const std::string& trashedPath, const std::string& originalPath) const {
    TrashEntryCheck check;
    // A missing item (ENOENT or ENOTDIR) returns the check as first built; any other failure is
    // unreachable with its errno kept.
    if (statOf(trashedPath, check.item) != 0) {
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR) {
            check.state = TrashEntryState::unreachable;
            check.error = error;
        }
        return check;
    }
    const auto label = infoLabel(trashedPath);
    if (!label || !label->originalPath) {
        check.state = TrashEntryState::unlabelled;
    } else if (namesPath(*label, originalPath)) {
        check.state = TrashEntryState::held;
        check.deletionDate = label->deletionDate;
    } else {
        check.state = TrashEntryState::gone;
    }
    return check;
}

bool FreedesktopTrash::emptyFor(const std::string& trashedPath, const std::string& originalPath) const {
    struct stat st {};
    // Stops at once when the item is there or cannot be checked; errno is read only after statOf
    // failed.
    if (statOf(trashedPath, st) == 0 || (errno != ENOENT && errno != ENOTDIR)) return false;
    // With the item gone, a missing or unreadable label counts as empty; only a label naming
    // another path gives false.
    return infoNames(trashedPath, originalPath).value_or(true);
}

void FreedesktopTrash::forgetUnused(const std::string& trashedPath, const std::string& originalPath) const {
    struct stat st {};
    // Uses lstat directly, not statOf, and acts only on a plain ENOENT.
    if (::lstat(trashedPath.c_str(), &st) == 0 || errno != ENOENT) return;
    // A label that cannot be read or names another path is left alone.
    if (infoNames(trashedPath, originalPath).value_or(false)) ::unlink(infoPathOf(trashedPath).c_str());
}

std::string FreedesktopTrash::trashFolderOf(const std::string& trashedPath) {
    return parentOf(parentOf(trashedPath));
}

TrashVolume FreedesktopTrash::trashVolume(const std::string& trashFolder) const {
    TrashVolume volume;
    int error = 0;
    struct statfs fs {};
    const auto identity = identityOf(trashFolder, error);
    // Either failure leaves the volume as first built.
    if (!identity || ::statfs(trashFolder.c_str(), &fs) != 0) return volume;
    volume.keepsInodes = keepsInodeNumbers(fs);
    volume.identity = identity->preferred();
    // Whether the preferred identity string still matches the full identity it came from.
    volume.namedByIdentity = sameVolume(*volume.identity, *identity) == SameVolume::yes;
    return volume;
}

TrashFolderHold FreedesktopTrash::holdTrashFolder(const std::string& trashFolder) const {
    TrashFolderHold hold;
    std::string path = join(trashFolder, "files");
    // Opens "files", or failing that the nearest existing folder above it; depth counts the steps
    // climbed, 0 meaning "files" itself is held. The loop ends at "/".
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
    // Device and inode identify the folder held, for heldThroughout.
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

TrashInfoFolder FreedesktopTrash::holdInfoFolder(const std::string& trashFolder) const {
    TrashInfoFolder info;
    info.folder.reset(openPath(join(trashFolder, "info"), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!info.folder) info.error = errno;
    return info;
}

// Both holds need a folder and the same mount number. A smaller depth now, or the same depth with
// the same device and inode, gives true. Otherwise the answer is whether the folder held before
// has a link count of zero, that is, was removed rather than renamed away.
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
    // The hook, when set, replaces the lookup entirely.
    return identityCall_ ? identityCall_(folder, error) : VolumeIdentity::ofFolder(folder, error);
}

// Checks in a fixed order: links a move would refuse, then the folder's presence, then, only when
// `volume` is given, whether it is on that volume. SameVolume::unknown gives unverified, and
// `error` is filled only for unreachable.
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
    // The home Trash is matched by its stored path or its resolved one.
    const bool home = trashFolder == homeTrash_ || trashFolder == resolvingSymlinksInPath(homeTrash_);
    const bool shared = lastComponent(parentOf(trashFolder)) == ".Trash";
    // What a move would refuse as a link (trashFolderFor), outermost first.
    std::vector<std::string> refusedLinks;
    // Only a volume Trash has its own folder and a shared ".Trash" parent that a move checks for
    // links.
    if (!home && shared) refusedLinks.push_back(parentOf(trashFolder));
    if (!home) refusedLinks.push_back(trashFolder);
    refusedLinks.push_back(join(trashFolder, "files"));
    refusedLinks.push_back(join(trashFolder, "info"));
    struct stat st {};
    for (const std::string& part : refusedLinks) {
        if (statOf(part, st, false) == 0) {
            if (S_ISLNK(st.st_mode)) return TrashFolderState::linked;
        } else if (const int failure = errno; failure != ENOENT && failure != ENOTDIR) {
            return unreachable(failure);
        }
    }
    if (statOf(trashFolder, st, true) == 0) {
        if (S_ISDIR(st.st_mode)) return onVolume(trashFolder, TrashFolderState::present);
    } else if (const int failure = errno; failure != ENOENT && failure != ENOTDIR) {
        return unreachable(failure);
    }
    // A missing home Trash is judged by the volume of the nearest existing folder above it, "/" at
    // worst.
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
    // A name not starting with ".Trash-" must sit in a ".Trash" folder; any other layout is
    // treated as unmounted.
    if (lastComponent(trashFolder).rfind(".Trash-", 0) != 0) {
        if (lastComponent(top) != ".Trash") return TrashFolderState::unmounted;
        top = parentOf(top);
    }
    // When `top` is no mount point, the volume that held this Trash is not mounted there.
    return isMountPoint_(top) ? onVolume(top, TrashFolderState::gone) : TrashFolderState::unmounted;
}

TrashRestoreOutcome FreedesktopTrash::restore(const std::string& trashedPath, const std::string& originalPath,
                                              const TrashInfoFolder* heldInfo) const {
    // Held from before the rename: "not found" through it means the file is
    // not there, not that the volume left after the item did.
    const std::string info = infoPathOf(trashedPath);
    // When no held folder is given, "info" is opened here, still before the rename.
    const TrashInfoFolder opened = heldInfo ? TrashInfoFolder{} : holdInfoFolder(trashFolderOf(trashedPath));
    const TrashInfoFolder& held = heldInfo ? *heldInfo : opened;
    // A descriptor below 0 means "info" could not be opened, with the reason in infoFolderError.
    const int infoFolder = held.folder.get(), infoFolderError = held.error;
    const int error = renameNoReplace(trashedPath, originalPath);
    // EEXIST or ENOTEMPTY means something already stands at the original path; nothing has moved.
    if (error == EEXIST || error == ENOTEMPTY) return {TrashRestoreStatus::conflict, {}, std::nullopt};
    if (error != 0) return {TrashRestoreStatus::failed, restoreFailureMessage(error), std::nullopt};
    TrashRestoreOutcome outcome{TrashRestoreStatus::restored, {}, std::nullopt};
    // The observer runs only after the item is back.
    if (restoreObserver_) restoreObserver_(trashedPath);
    if (infoFolder < 0) {
        // Only no "info" folder at all leaves no ".trashinfo" behind; a
        // link in its place (ENOTDIR) may stand for one moved elsewhere.
        if (infoFolderError != ENOENT)
            outcome.infoLeft.emplace(info, errorText(infoFolderError));
    } else if (::unlinkat(infoFolder, lastComponent(info).c_str(), 0) != 0 && errno != ENOENT) {
        outcome.infoLeft.emplace(info, errorText(errno));
    }
    // infoLeft, when set, names the ".trashinfo" still on disk and why it could not be removed.
    return outcome;
}

}  // namespace dorvane
