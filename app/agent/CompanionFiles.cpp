/*
 * Carries out the installation's file steps with POSIX calls on byte paths, and each step returns
 * 0 or the errno of the step that failed. Both replace operations pass the write to
 * dorvane::replaceFile with links not followed. replaceWithCopy gives it a FileFiller that streams
 * the source through a 64 KiB buffer. FileDescriptor closes the descriptors opened here on every
 * return path. folderOf gives the parent that makeFolders recurses on.
 */
#include "CompanionFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "ReplaceFile.h"

namespace dorvane::companion_files {

namespace {

// Owns one descriptor and closes it when it leaves scope, so the early errno returns cannot leak
// it. A negative value, from a failed open, is held but never closed. Copying is deleted so that
// two owners never close the same number.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Returns the part before the last slash: "a/b" gives "a", "/a" gives "/", and a name without a
// slash gives ".". A trailing slash is not trimmed, so "a/" gives "a".
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

bool itemExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool pathExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Recurses to the parent first and stops at "." or "/", or when folderOf returns the path itself,
// so "x/y/z" makes x, then x/y, then x/y/z. EEXIST from mkdir is tolerated, since the folder may
// appear between the stat and the mkdir. The final stat then decides whether a folder is really
// there.
int makeFolders(const std::string& path, mode_t mode) {
    if (path.empty()) return ENOENT;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    const std::string parent = folderOf(path);
    if (parent != path && parent != "." && parent != "/") {
        if (const int error = makeFolders(parent, mode); error != 0) return error;
    }
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return errno;
    if (::stat(path.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

int replaceFile(const std::string& path, std::string_view bytes, mode_t mode) {
    return dorvane::replaceFile(path, bytes, {.mode = mode, .followLinks = false});
}

int replaceWithCopy(const std::string& source, const std::string& path, mode_t mode) {
    // O_NONBLOCK keeps open from hanging on a FIFO at the source before fstat can refuse anything
    // that is not a regular file.
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0) return errno;
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return errno;
    // A folder gets EISDIR; any other non-regular file, such as a device, FIFO or socket, gets
    // EINVAL.
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    // Called by replaceFile with the temporary file's descriptor. It reads the source to end of
    // file and retries reads interrupted by a signal. It returns the first errno from a read or
    // from writeAll, which makes the whole replacement fail.
    const FileFiller copy = [&](int out) {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (n == 0) return 0;
            const std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
            if (const int error = writeAll(out, chunk); error != 0) return error;
        }
    };
    return dorvane::replaceFile(path, copy, {.mode = mode, .followLinks = false});
}

// Uses lstat rather than stat, so a link to a folder is unlinked as a link instead of being
// refused with EISDIR.
int removeItem(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int isEmptyFolder(const std::string& path, bool& empty) {
    DIR* folder = ::opendir(path.c_str());
    if (!folder) return errno;
    empty = true;
    // readdir returns null both at the end of the folder and on an error, so errno is cleared
    // first to tell the two apart.
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        empty = false;
        break;
    }
    const int error = errno;
    ::closedir(folder);
    // When an entry was found the answer is already known and any errno is dropped. When none was
    // found, a read error is returned and empty is left true.
    return empty ? error : 0;
}

// Reading starts at size minus maxBytes: a 10,000-byte file with maxBytes 4,096 is read from
// offset 5,904. pread keeps the offset explicit, and a short read continues where it stopped.
// bytes is trimmed to what was read, while size keeps the fstat value.
int readTail(const std::string& path, std::size_t maxBytes, std::string& bytes, std::size_t& size) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return errno;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    size = static_cast<std::size_t>(st.st_size);
    const std::size_t start = size > maxBytes ? size - maxBytes : 0;
    bytes.assign(size - start, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(start + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;  // the file shrank meanwhile
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return 0;
}

}  // namespace dorvane::companion_files
