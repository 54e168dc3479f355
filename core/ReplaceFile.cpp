#include "ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>

namespace dorvane {

namespace {

// Links followed before giving up, as the kernel does (ELOOP).
constexpr int kMaxLinkHops = 40;
// Room kept in the temporary name for ".<name>." and the random tag.
constexpr std::size_t kMaxNameInTemporary = NAME_MAX - 16;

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

// A new file beside `path` that no one else opened, named
// ".<name>.<random>"; its path in `temporary`. -1 with errno set on failure.
int createTemporary(const std::string& path, mode_t mode, std::string& temporary) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string prefix = folderOf(path) + "/." + nameOf(path).substr(0, kMaxNameInTemporary) + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "%08llx", static_cast<unsigned long long>(random() & 0xffffffffu));
        temporary = prefix + tag;
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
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
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        if (!mode && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
    }

    std::string temporary;
    // Private until the mode is set; with no mode known the umask applies.
    const int fd = createTemporary(target, mode ? 0600 : 0666, temporary);
    if (fd < 0) return errno;
    int error = 0;
    if (mode && ::fchmod(fd, *mode) != 0) error = errno;
    if (error == 0) error = fill(fd);
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    syncFolder(folderOf(target));
    return 0;
}

}  // namespace dorvane
