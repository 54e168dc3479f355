#include "LongPath.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace dorvane {

namespace {

// A folder held only as a place to start *at calls from: O_PATH needs no read
// permission, only the search permission that a path lookup needs as well.
constexpr int kFolderStep = O_PATH | O_CLOEXEC;

// The folder `name` inside `folder`, never through a link: a descriptor or
// -1 with errno set.
int openFolderStep(int folder, const std::string& name) {
    const int fd = ::openat(folder, name.c_str(), kFolderStep | O_NOFOLLOW);
    if (fd < 0) return -1;
    struct stat st;
    int error = 0;
    if (::fstat(fd, &st) != 0) error = errno;
    else if (S_ISLNK(st.st_mode)) error = ELOOP;
    else if (!S_ISDIR(st.st_mode)) error = ENOTDIR;
    if (error == 0) return fd;
    ::close(fd);
    errno = error;
    return -1;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);  // closing a descriptor we only read through changes nothing
    fd_ = fd;
}

PathAt::PathAt(const std::string& path) {
    std::string_view rest = path;
    while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);  // "a/" names "a"
    const std::size_t slash = rest.size() < PATH_MAX ? std::string_view::npos : rest.rfind('/');
    if (slash == std::string_view::npos) {
        name_ = rest;  // short enough, or a single name the kernel will refuse itself
        return;
    }
    name_ = rest.substr(slash + 1);
    const std::string_view parent = rest.substr(0, slash);

    // The leading part the kernel takes in one call ends at a slash below PATH_MAX.
    std::size_t cut = parent.size() < PATH_MAX ? parent.size() : parent.rfind('/', PATH_MAX - 1);
    if (cut == std::string_view::npos) {
        error_ = ENAMETOOLONG;  // a relative path whose first name alone is too long
        return;
    }
    walk(parent, cut, cut > 0 ? std::string(parent.substr(0, cut)) : std::string(rest.front() == '/' ? "/" : "."));
}

PathAt::PathAt(const std::string& path, std::size_t trustedLead) {
    std::string_view rest = path;
    while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
    const bool absolute = !rest.empty() && rest.front() == '/';
    const std::size_t slash = rest.rfind('/');
    const std::string_view parent = slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash);
    name_ = slash == std::string_view::npos ? rest : rest.substr(slash + 1);

    // The trusted part ends at a folder of the parent and stays below PATH_MAX.
    std::size_t cut = std::min({trustedLead, parent.size(), std::size_t(PATH_MAX - 1)});
    if (cut < parent.size() && parent[cut] != '/') {
        const std::size_t boundary = parent.rfind('/', cut);
        cut = boundary == std::string_view::npos ? 0 : boundary;
    }
    walk(parent, cut, cut > 0 ? std::string(parent.substr(0, cut)) : std::string(absolute ? "/" : "."));
}

PathAt PathAt::withFolderHeld(const std::string& path) {
    std::string_view rest = path;
    while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
    if (rest.size() >= PATH_MAX) return PathAt(path);
    const std::size_t slash = rest.rfind('/');
    PathAt at;
    at.name_ = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    const std::string folder = slash == std::string_view::npos ? std::string(".")
                               : slash == 0                    ? std::string("/")
                                                               : std::string(rest.substr(0, slash));
    const int fd = openPath(folder, kFolderStep | O_DIRECTORY);
    if (fd < 0) at.error_ = errno;
    else at.folder_.reset(fd);
    return at;
}

void PathAt::walk(std::string_view parent, std::size_t cut, const std::string& lead) {
    int fd;
    do {
        fd = ::open(lead.c_str(), kFolderStep | O_DIRECTORY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error_ = errno;
        return;
    }
    folder_.reset(fd);

    std::string component;
    while (cut < parent.size()) {
        std::size_t next = parent.find('/', cut + 1);
        if (next == std::string_view::npos) next = parent.size();
        // At 0 with a relative path the first name starts at 0, not after a slash.
        const std::size_t start = parent[cut] == '/' ? cut + 1 : cut;
        component.assign(parent.substr(start, next - start));
        cut = next;
        if (component.empty() || component == ".") continue;
        const int step = openFolderStep(folder_.get(), component);
        if (step < 0) {
            error_ = errno;
            folder_.reset();
            return;
        }
        folder_.reset(step);
    }
}

int PathAt::dirFd() const { return folder_ ? folder_.get() : AT_FDCWD; }

int openPath(const std::string& path, int flags, mode_t mode) {
    int fd;
    if (path.size() < PATH_MAX) {
        do {
            fd = ::open(path.c_str(), flags, mode);
        } while (fd < 0 && errno == EINTR);
        return fd;
    }
    const PathAt at(path);
    if (at.error()) {
        errno = at.error();
        return -1;
    }
    do {
        fd = ::openat(at.dirFd(), at.name(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int statPath(const std::string& path, struct stat& st, bool followFinalLink) {
    if (path.size() < PATH_MAX) return followFinalLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    const PathAt at(path);
    if (at.error()) {
        errno = at.error();
        return -1;
    }
    return ::fstatat(at.dirFd(), at.name(), &st, followFinalLink ? 0 : AT_SYMLINK_NOFOLLOW);
}

int unlinkPath(const std::string& path) {
    if (path.size() < PATH_MAX) return ::unlink(path.c_str());
    const PathAt at(path);
    if (at.error()) {
        errno = at.error();
        return -1;
    }
    return ::unlinkat(at.dirFd(), at.name(), 0);
}

}  // namespace dorvane
