#include "ReplaceFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "LongPath.h"

// The shape of a write. Reach the folder of the path one component at a
// time, each opened relative to the one before and never through a link, and
// follow each link on the way by hand where the kernel's rule for protected
// links allows it. From then on the folder is held open and every step is
// taken relative to it, so another user who swaps a folder on the path for a
// link after the first look changes nothing. Look at what is at the name
// (an O_PATH handle, never followed) and refuse anything that is not a
// regular file with one name the process may write; read its extended
// attributes through that handle; remove the unlocked leftovers of earlier
// writes to it; create and lock a private temporary file; give it the old
// file's owner, mode and attributes (owner first, since a change of owner
// clears the set-id bits, then the mode, then the attributes, since the
// access control list sets the group bits); fill, sync, close; check that the
// name still holds what was looked at; rename over it; sync the folder.

namespace dorvane {

namespace {

// Links followed before giving up, as the kernel does (ELOOP).
constexpr int kMaxLinkHops = 40;
// A temporary is named "<mark><name>.<tag>": a form no user gives a file, so
// the sweep of leftovers takes nothing else (a user's ".config.toml.20250101"
// stays).
constexpr std::string_view kTemporaryMark = ".#dorvane-write.";
// Hex digits of the random tag: 64 bits, so two live writers of one file
// almost never meet, and when they do O_EXCL makes the second pick again.
constexpr std::size_t kTagDigits = 16;
// The longest name a temporary holds whole, within NAME_MAX.
constexpr std::size_t kMaxNameInTemporary = NAME_MAX - kTemporaryMark.size() - 1 - kTagDigits;
static_assert(kMaxNameInTemporary == 222, "ReplaceFile.h names this length");
// Where the kernel keeps a file's POSIX access control list.
constexpr const char* kAccessListAttribute = "system.posix_acl_access";

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Where a write goes, as reach() found it.
struct Place {
    UniqueFd folder;    // the folder, held open (O_PATH) since it was reached
    std::string name;   // the last component, in `folder`
    std::string shown;  // the same place spelled as a path, for the write-access check
    UniqueFd item;      // what is at `name` (O_PATH, a link not followed), or none
    struct stat st {};  // ... as it was when opened
};

// The components of `path` between its slashes, in order.
std::vector<std::string> componentsOf(std::string_view path) {
    std::vector<std::string> components;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) components.emplace_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return components;
}

// 0 when the item `item` in the folder `folder` may be followed (a link) or
// replaced (a regular file), else `refusal`. In a sticky folder anyone may
// write to (as /tmp) only an item of the process's user or of the folder's
// owner is: the kernel's rules for protected links and regular files
// (fs.protected_symlinks, fs.protected_regular), kept here whatever those
// settings.
int mayTake(int folder, const struct stat& item, int refusal) {
    struct stat st {};
    if (::fstat(folder, &st) != 0) return errno;
    const bool shared = (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
    return !shared || item.st_uid == ::geteuid() || item.st_uid == st.st_uid ? 0 : refusal;
}

// Makes `folder` the folder `name` in `at` (O_PATH); 0 or the errno.
int enter(UniqueFd& folder, int at, const char* name) {
    UniqueFd next(::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!next) return errno;
    folder = std::move(next);
    return 0;
}

// Finds where a write to `path` goes: every link on the way (the one at its
// end only when `followLast`) followed as mayTake allows, at most
// kMaxLinkHops of them; a dangling link at the end gives the place it names.
// 0, or the errno or refusal that stopped the way.
int reach(const std::string& path, bool followLast, Place& place) {
    if (path.empty()) return ENOENT;
    if (path.back() == '/') return EISDIR;  // names a folder
    std::vector<std::string> rest = componentsOf(path);  // still to walk, the next one last
    std::reverse(rest.begin(), rest.end());
    UniqueFd folder;
    if (const int error = enter(folder, AT_FDCWD, path.front() == '/' ? "/" : "."); error != 0) return error;
    std::string shown = path;
    int hops = 0;
    while (!rest.empty()) {
        const std::string name = std::move(rest.back());
        rest.pop_back();
        const bool last = rest.empty();
        if (name == "." || name == "..") {
            if (last) return EISDIR;
            if (const int error = enter(folder, folder.get(), name.c_str()); error != 0) return error;
            continue;
        }
        UniqueFd item(::openat(folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!item && (errno != ENOENT || !last)) return errno;
        if (item && ::fstat(item.get(), &st) != 0) return errno;
        if (item && S_ISLNK(st.st_mode) && (followLast || !last)) {
            if (++hops > kMaxLinkHops) return ELOOP;
            if (const int refusal = mayTake(folder.get(), st, kRefusedSharedLink); refusal != 0) return refusal;
            std::string target(PATH_MAX, '\0');
            const ssize_t length = ::readlinkat(item.get(), "", target.data(), target.size());
            if (length < 0) return errno;
            if (length == 0) return ENOENT;
            if (static_cast<std::size_t>(length) == target.size()) return ENAMETOOLONG;
            target.resize(static_cast<std::size_t>(length));
            if (last && target.back() == '/') return EISDIR;
            if (last) shown = target.starts_with('/') ? target : folderOf(shown) + '/' + target;
            const auto parts = componentsOf(target);
            rest.insert(rest.end(), parts.rbegin(), parts.rend());
            if (target.starts_with('/')) {
                if (const int error = enter(folder, AT_FDCWD, "/"); error != 0) return error;
            }
            continue;
        }
        if (last) {
            place = Place{std::move(folder), name, std::move(shown), std::move(item), st};
            return 0;
        }
        if (!S_ISDIR(st.st_mode)) return ENOTDIR;
        folder = std::move(item);
    }
    return EISDIR;  // "/", or a path of "." and ".." only
}

// Why the item `st` describes may not be replaced by a file, or 0. A link is
// only ever seen here when it is not to be followed, and is then replaced.
int refusalFor(const struct stat& st) {
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return 0;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (S_ISFIFO(st.st_mode)) return kRefusedNamedPipe;
    if (S_ISSOCK(st.st_mode)) return kRefusedSocket;
    return kRefusedDevice;
}

// A path that leads to the very file an O_PATH handle holds, for the calls
// that refuse such a handle (access, the *xattr calls).
std::string pathOf(int item) { return "/proc/self/fd/" + std::to_string(item); }

// 0 when the process may open the file `item` for writing by its effective
// ids, else the errno such an open would give.
int systemWriteAccess(int item) {
    return ::faccessat(AT_FDCWD, pathOf(item).c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

bool unsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

// A volume or a quota with no room left: the reason a user is told, whatever
// step met it.
bool outOfRoom(int error) { return error == ENOSPC || error == EDQUOT; }

// A list or value of extended attributes, sized by a first call; `get` is
// called with a buffer and its size and returns the length or -1 (errno).
template <typename Get>
int readSized(Get get, std::string& out) {
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) return errno;
        out.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t length = get(out.data(), out.size());
        if (length >= 0) {
            out.resize(static_cast<std::size_t>(length));
            return 0;
        }
        if (errno != ERANGE) return errno;  // ERANGE: it grew in between; again
    }
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Every extended attribute the process can see of the file `item` (an O_PATH
// handle); none on a file system without them. 0 or the errno of what failed.
int readAttributes(int item, Attributes& attributes) {
    const std::string path = pathOf(item);
    std::string names;
    const int error = readSized(
        [&](char* buffer, std::size_t size) { return ::listxattr(path.c_str(), buffer, size); }, names);
    if (error != 0) return unsupported(error) ? 0 : error;
    for (std::size_t at = 0; at < names.size();) {
        std::string name(names.c_str() + at);
        at += name.size() + 1;
        std::string value;
        const int valueError = readSized(
            [&](char* buffer, std::size_t size) { return ::getxattr(path.c_str(), name.c_str(), buffer, size); },
            value);
        if (valueError == ENODATA) continue;  // removed in between
        if (valueError != 0) return valueError;
        attributes.emplace_back(std::move(name), std::move(value));
    }
    return 0;
}

bool hasAttribute(const Attributes& attributes, std::string_view name) {
    for (const auto& [key, value] : attributes)
        if (key == name) return true;
    return false;
}

// Gives the temporary file `fd` the owner, mode and extended attributes of
// the file `old` describes (with `mode` in place of its mode); 0, the refusal,
// or ENOSPC / EDQUOT when the volume or a quota had no room for them. Until
// the access control list is set, the temporary's group and others get no
// bits, so no one outside the old file's readers can open it.
int carryOver(int fd, const struct stat& old, const Attributes& attributes, mode_t mode) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return errno;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return outOfRoom(errno) ? errno : kRefusedOwner;

    const bool hasAccessList = hasAttribute(attributes, kAccessListAttribute);
    // A list the folder's default gave the temporary would widen what the
    // old file's mode allowed once its mask takes the group bits.
    if (!hasAccessList && ::fremovexattr(fd, kAccessListAttribute) != 0 && errno != ENODATA &&
        !unsupported(errno))
        return kRefusedAccessList;
    if (::fchmod(fd, hasAccessList ? mode & ~(S_IRWXG | S_IRWXO) : mode) != 0) return errno;

    for (const auto& [name, value] : attributes) {
        std::string present;
        const int readError = readSized(
            [&](char* buffer, std::size_t size) { return ::fgetxattr(fd, name.c_str(), buffer, size); }, present);
        if (readError == 0 && present == value) continue;  // a security label the system gave both alike
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) {
            if (outOfRoom(errno)) return errno;
            return name == kAccessListAttribute ? kRefusedAccessList : kRefusedAttributes;
        }
    }
    return 0;
}

bool isTemporaryName(std::string_view entry, std::string_view prefix) {
    if (entry.size() != prefix.size() + kTagDigits || !entry.starts_with(prefix)) return false;
    for (const char c : entry.substr(prefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Whether `name` in the folder `folder` is still the file `st` describes.
bool stillNames(int folder, const char* name, const struct stat& st) {
    struct stat now {};
    return ::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
           now.st_ino == st.st_ino;
}

// Removes `name` when it is a regular file no one holds locked: a temporary
// whose writer died. A live writer holds its lock from before it writes a
// byte until after its rename, so its file is never taken. In a shared
// sticky folder only a file mayTake allows is: another user's leftover is
// theirs to remove, as the folder's sticky bit says (root is not held by it).
void removeIfStale(int folder, const char* name) {
    struct stat seen {};
    if (::fstatat(folder, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)) return;
    if (mayTake(folder, seen, kRefusedSharedFile) != 0) return;
    const UniqueFd fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || opened.st_dev != seen.st_dev ||
        opened.st_ino != seen.st_ino)
        return;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
    if (stillNames(folder, name, opened)) ::unlinkat(folder, name, 0);
}

// Removes the leftover temporaries of `name` in `folder`, by our own naming
// only. Best effort: what cannot be removed stays and the write goes on. A
// name too long to fit whole in a temporary's name shares its temporaries'
// names with other files, and its leftovers are left alone.
void removeStaleTemporaries(int folder, const std::string& name) {
    if (name.size() > kMaxNameInTemporary) return;
    const std::string prefix = std::string(kTemporaryMark) + name + '.';
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!entries) {
        if (listing >= 0) ::close(listing);
        return;
    }
    std::vector<std::string> leftovers;  // gathered first: removing while reading may skip entries
    while (const dirent* entry = ::readdir(entries))
        if (isTemporaryName(entry->d_name, prefix)) leftovers.emplace_back(entry->d_name);
    ::closedir(entries);
    for (const auto& leftover : leftovers) removeIfStale(folder, leftover.c_str());
}

// A new file in `folder` that no one else opened, named "<mark><name>.<tag>",
// locked against removeStaleTemporaries; its name in `temporary`. -1 with
// errno set on failure.
int createTemporary(int folder, const std::string& name, mode_t mode, std::string& temporary) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string prefix = std::string(kTemporaryMark) + name.substr(0, kMaxNameInTemporary) + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tag[kTagDigits + 1];
        std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(random()));
        temporary = prefix + tag;
        const int fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // A file system without flock leaves it unlocked: a cleaner cannot
        // lock it either, and so never removes it.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        // A cleaner may have taken the file between its creation and the lock.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && stillNames(folder, temporary.c_str(), st)) return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// 0 when `name` in `folder` may still take the new file `made`: it holds what
// the write looked at (`place`), or nothing, or what another write to the
// same path put there meanwhile (a regular file with one name and the new
// file's owner and group); otherwise why not, as the first look would say. A
// link there is replaced, never followed.
int stillReplaceable(int folder, const char* name, const Place& place, const struct stat& made) {
    struct stat now {};
    if (::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
    if (place.item && now.st_dev == place.st.st_dev && now.st_ino == place.st.st_ino) return 0;
    if (const int refusal = refusalFor(now); refusal != 0 || !S_ISREG(now.st_mode)) return refusal;
    if (now.st_nlink > 1) return kRefusedOtherNames;
    return now.st_uid == made.st_uid && now.st_gid == made.st_gid ? 0 : kRefusedOwner;
}

// Makes the rename itself durable; a failure changes nothing the caller can
// act on (the new file is already in place), so it is not reported.
void syncFolder(int folder) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

int writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;  // no progress: never loop on it
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

std::string describeReplaceFileError(int error) {
    switch (error) {
    case kRefusedNamedPipe: return "Is a named pipe (FIFO), not a regular file";
    case kRefusedDevice: return "Is a device, not a regular file";
    case kRefusedSocket: return "Is a socket, not a regular file";
    case kRefusedOtherNames: return "Has other names (hard links), which would keep the old text";
    case kRefusedOwner: return "Its owner and group could not be kept";
    case kRefusedAccessList: return "Its access control list (ACL) could not be kept";
    case kRefusedAttributes: return "Its extended attributes could not be kept";
    case kRefusedSharedLink: return "Is a link that another user placed in a shared folder";
    case kRefusedSharedFile: return "Is a file that another user placed in a shared folder";
    default: return std::generic_category().message(error);
    }
}

int replaceFile(const std::string& path, std::string_view bytes, const ReplaceFileOptions& options) {
    return replaceFile(path, [bytes](int fd) { return writeAll(fd, bytes); }, options);
}

int replaceFile(const std::string& path, const FileFiller& fill, const ReplaceFileOptions& options) {
    Place place;
    if (const int error = reach(path, options.followLinks, place); error != 0) return error;
    const int folder = place.folder.get();
    const char* name = place.name.c_str();

    std::optional<mode_t> mode = options.mode;
    const struct stat& old = place.st;
    const bool replacesFile = place.item && S_ISREG(old.st_mode);  // whose owner and attributes go over
    Attributes attributes;
    if (place.item) {
        if (const int refusal = refusalFor(old); refusal != 0) return refusal;
        // What is replaced, a file or a link not followed, falls under the
        // rule of shared sticky folders alike.
        const int shared = S_ISLNK(old.st_mode) ? kRefusedSharedLink : kRefusedSharedFile;
        if (const int refusal = mayTake(folder, old, shared); refusal != 0) return refusal;
    }
    if (replacesFile) {
        if (old.st_nlink > 1 && !options.replaceOtherNames) return kRefusedOtherNames;
        const int access = options.writeAccess ? options.writeAccess(place.shown) : systemWriteAccess(place.item.get());
        if (access != 0) return access;
        if (readAttributes(place.item.get(), attributes) != 0) return kRefusedAttributes;
        if (!mode) mode = old.st_mode & 07777;
    }
    removeStaleTemporaries(folder, place.name);

    std::string temporary;
    // Private until the old file's access is given; with no mode known the
    // umask applies.
    const int fd = createTemporary(folder, place.name, mode ? 0600 : 0666, temporary);
    if (fd < 0) return errno;
    int error = 0;
    if (replacesFile)
        error = carryOver(fd, old, attributes, *mode);
    else if (mode && ::fchmod(fd, *mode) != 0)
        error = errno;
    if (error == 0) error = fill(fd);
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    // Holds the lock through the rename, after `fd` closed (checked).
    const int lockHolder = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lockHolder < 0 && error == 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    struct stat made {};
    if (error == 0 && ::fstat(lockHolder, &made) != 0) error = errno;
    if (error == 0) error = stillReplaceable(folder, name, place, made);
    if (error == 0 && ::renameat(folder, temporary.c_str(), folder, name) != 0) error = errno;
    if (error != 0) ::unlinkat(folder, temporary.c_str(), 0);
    if (lockHolder >= 0) ::close(lockHolder);
    if (error != 0) return error;
    syncFolder(folder);
    return 0;
}

}  // namespace dorvane
