#include "ReplaceFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "LongPath.h"

// The shape of a write: follow the links at the end of the path; look at what
// is there without opening it (lstat) and refuse anything that is not a
// regular file with one name the process may write; read its extended
// attributes by path; remove the unlocked leftovers of earlier writes to it;
// create and lock a private temporary file; give it the old file's owner,
// mode and attributes (owner first, since a change of owner clears the
// set-id bits, then the mode, then the attributes, since the access control
// list sets the group bits); fill, sync, close; rename over the path; sync the
// folder.

namespace dorvane {

namespace {

// Links followed before giving up, as the kernel does (ELOOP).
constexpr int kMaxLinkHops = 40;
// Hex digits of the random tag: 32 bits, so two live writers of one file
// almost never meet, and when they do O_EXCL makes the second pick again.
constexpr std::size_t kTagDigits = 8;
// Room kept in the temporary name for ".<name>." and the tag, within NAME_MAX.
constexpr std::size_t kMaxNameInTemporary = NAME_MAX - 16;
static_assert(kTagDigits + 2 <= NAME_MAX - kMaxNameInTemporary);
// Where the kernel keeps a file's POSIX access control list.
constexpr const char* kAccessListAttribute = "system.posix_acl_access";

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with the links at its end followed (a dangling link gives the
// path it names), or the errno that stopped it.
int followLinks(std::string& path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) return errno;
        target.resize(static_cast<std::size_t>(length));
        path = target.starts_with('/') ? target : folderOf(path) + '/' + target;
    }
    return ELOOP;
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

int systemWriteAccess(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

bool unsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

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

// Every extended attribute of the file at `path` the process can see (the
// link itself is never followed), read without opening the file; none on a
// file system without them. 0 or the errno of what failed.
int readAttributes(const std::string& path, Attributes& attributes) {
    std::string names;
    const int error = readSized(
        [&](char* buffer, std::size_t size) { return ::llistxattr(path.c_str(), buffer, size); }, names);
    if (error != 0) return unsupported(error) ? 0 : error;
    for (std::size_t at = 0; at < names.size();) {
        std::string name(names.c_str() + at);
        at += name.size() + 1;
        std::string value;
        const int valueError = readSized(
            [&](char* buffer, std::size_t size) { return ::lgetxattr(path.c_str(), name.c_str(), buffer, size); },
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
// the file `old` describes (with `mode` in place of its mode); 0 or the
// refusal. Until the access control list is set, the temporary's group and
// others get no bits, so no one outside the old file's readers can open it.
int carryOver(int fd, const struct stat& old, const Attributes& attributes, mode_t mode) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return errno;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return kRefusedOwner;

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
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0)
            return name == kAccessListAttribute ? kRefusedAccessList : kRefusedAttributes;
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
// byte until after its rename, so its file is never taken.
void removeIfStale(int folder, const char* name) {
    struct stat seen {};
    if (::fstatat(folder, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)) return;
    const UniqueFd fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || opened.st_dev != seen.st_dev ||
        opened.st_ino != seen.st_ino)
        return;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
    if (stillNames(folder, name, opened)) ::unlinkat(folder, name, 0);
}

// Removes the leftover temporaries of `path`, by our own naming only. Best
// effort: what cannot be removed stays and the write goes on. A name too long
// to fit whole in a temporary's name shares its temporaries' names with other
// files, and its leftovers are left alone.
void removeStaleTemporaries(const std::string& path) {
    const std::string name = nameOf(path);
    if (name.size() > kMaxNameInTemporary) return;
    const std::string prefix = '.' + name + '.';
    DIR* folder = ::opendir(folderOf(path).c_str());
    if (!folder) return;
    std::vector<std::string> leftovers;  // gathered first: removing while reading may skip entries
    while (const dirent* entry = ::readdir(folder))
        if (isTemporaryName(entry->d_name, prefix)) leftovers.emplace_back(entry->d_name);
    for (const auto& leftover : leftovers) removeIfStale(::dirfd(folder), leftover.c_str());
    ::closedir(folder);
}

// A new file beside `path` that no one else opened, named
// ".<name>.<tag>", locked against removeStaleTemporaries; its path in
// `temporary`. -1 with errno set on failure.
int createTemporary(const std::string& path, mode_t mode, std::string& temporary) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string prefix = folderOf(path) + "/." + nameOf(path).substr(0, kMaxNameInTemporary) + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tag[kTagDigits + 1];
        std::snprintf(tag, sizeof tag, "%08llx", static_cast<unsigned long long>(random() & 0xffffffffu));
        temporary = prefix + tag;
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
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
        if (::fstat(fd, &st) == 0 && stillNames(AT_FDCWD, temporary.c_str(), st)) return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Makes the rename itself durable; a failure changes nothing the caller can
// act on (the new file is already in place), so it is not reported.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    default: return std::generic_category().message(error);
    }
}

int replaceFile(const std::string& path, std::string_view bytes, const ReplaceFileOptions& options) {
    return replaceFile(path, [bytes](int fd) { return writeAll(fd, bytes); }, options);
}

int replaceFile(const std::string& path, const FileFiller& fill, const ReplaceFileOptions& options) {
    if (path.empty()) return ENOENT;
    std::string target = path;
    if (options.followLinks) {
        if (const int error = followLinks(target); error != 0) return error;
    }

    std::optional<mode_t> mode = options.mode;
    struct stat old {};
    bool replacesFile = false;  // a regular file is there, whose owner and attributes go over
    Attributes attributes;
    if (::lstat(target.c_str(), &old) == 0) {
        if (const int refusal = refusalFor(old); refusal != 0) return refusal;
        replacesFile = S_ISREG(old.st_mode);
    } else if (errno != ENOENT) {
        return errno;
    }
    if (replacesFile) {
        if (old.st_nlink > 1 && !options.replaceOtherNames) return kRefusedOtherNames;
        const int access = options.writeAccess ? options.writeAccess(target) : systemWriteAccess(target);
        if (access != 0) return access;
        if (readAttributes(target, attributes) != 0) return kRefusedAttributes;
        if (!mode) mode = old.st_mode & 07777;
    }
    removeStaleTemporaries(target);

    std::string temporary;
    // Private until the old file's access is given; with no mode known the
    // umask applies.
    const int fd = createTemporary(target, mode ? 0600 : 0666, temporary);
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
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temporary.c_str());
    if (lockHolder >= 0) ::close(lockHolder);
    if (error != 0) return error;
    syncFolder(folderOf(target));
    return 0;
}

}  // namespace dorvane
