#pragma once
// Reaching a recorded path again, whatever its length. The kernel refuses a
// path of PATH_MAX bytes or more (ENAMETOOLONG), yet a walk that goes folder
// by folder finds files far deeper. Every later step that opens, inspects,
// moves or deletes such a file goes through here:
//
// - A path shorter than PATH_MAX is handed to the kernel as it is, in one
//   call, exactly as before.
// - A longer path is opened in two parts: its longest leading part that the
//   kernel takes at once (a scan root may lie behind a link, as with any
//   short path), then every further folder alone with openat, never through
//   a symbolic link and each step required to be a folder. A walk never
//   records a link as a folder below its root, so a link there means the tree
//   changed after the walk: it fails with ELOOP.
//
// Failures are errno values, as the system calls give them.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace dorvane {

// Owns one descriptor (or none, -1) and closes it on every way out.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// A path in the form the *at system calls take: a folder descriptor and a
// name relative to it. For a path shorter than PATH_MAX that is the working
// folder (AT_FDCWD) and the path itself, and nothing is opened; for a longer
// one, the folder that holds the last component, held open, and that
// component.
class PathAt {
public:
    // Reaches the folder of `path`; error() tells whether that failed.
    explicit PathAt(const std::string& path);
    // Reaches the folder of `path` through no link below its first
    // `trustedLead` bytes, whatever the path's length: that leading part
    // (a folder such as a scan root, which may itself lie behind a link) is
    // opened as the kernel resolves it, every later folder alone, as above.
    // A lead that does not end at a component boundary, or reaches into the
    // last component, is shortened to the folder before it; 0 walks every
    // component from "/" (or from the working folder for a relative path).
    PathAt(const std::string& path, std::size_t trustedLead);
    // As PathAt(path), but the folder of a short path is held too: opened
    // in one call as the kernel resolves it, so that every later step on
    // the item (its look, its rename) is made in the folder that held it
    // then, whatever stands at its path meanwhile.
    static PathAt withFolderHeld(const std::string& path);

    // 0, or the errno value that stopped the way to the folder.
    int error() const { return error_; }
    int dirFd() const;
    const char* name() const { return name_.c_str(); }

private:
    PathAt() = default;
    // Opens `lead` (the kernel resolves it), then walks `parent` from byte
    // `cut` on, one folder at a time.
    void walk(std::string_view parent, std::size_t cut, const std::string& lead);

    UniqueFd folder_;
    std::string name_;
    int error_ = 0;
};

// open(2) of a path of any length: a descriptor, or -1 with errno set.
// `flags` decide, as for open, whether a final link is followed.
int openPath(const std::string& path, int flags, mode_t mode = 0);

// lstat(2) of a path of any length (a final link is followed only when
// asked, as stat(2) does): 0, or -1 with errno set.
int statPath(const std::string& path, struct stat& st, bool followFinalLink = false);

// unlink(2) of a path of any length: 0, or -1 with errno set.
int unlinkPath(const std::string& path);

}  // namespace dorvane
