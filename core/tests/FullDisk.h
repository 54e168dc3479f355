#pragma once
// A small file system of its own (a 64 KiB tmpfs, or an ext4 image on a loop
// device, in a new temporary folder) that a test fills up to see how a write
// meets a full disk. Mounting needs root (CI runs as root) and, for ext4,
// mkfs.ext4 and a free loop device; elsewhere mounted() is false and the test
// skips. Unmounted and removed when it goes, also when the test failed.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::testing {

class FullDisk {
public:
    enum class Kind { Tmpfs, Ext4 };

    explicit FullDisk(std::size_t bytes = 64 * 1024, Kind kind = Kind::Tmpfs) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dorvane-full-disk.XXXXXX";
        if (!::mkdtemp(pattern.data())) return;
        folder_ = pattern;
        if (kind == Kind::Ext4) {
            // No blocks kept for root (-m 0): the test runs as root.
            image_ = folder_ + ".img";
            const int fd = ::open(image_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            const bool sized = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(bytes)) == 0;
            if (fd >= 0) ::close(fd);
            mounted_ = sized && run("mkfs.ext4 -q -F -m 0 '" + image_ + "'") &&
                       run("mount -o loop,nosuid,nodev '" + image_ + "' '" + folder_ + "'");
            return;
        }
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~FullDisk() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
        if (!folder_.empty()) ::rmdir(folder_.c_str());
        if (!image_.empty()) ::unlink(image_.c_str());
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& folder() const { return folder_; }
    std::string path(std::string_view name) const { return folder_ + '/' + std::string(name); }

    // Writes `bytes` to a new file at `name` (for the files a test puts there
    // before the disk fills); false when they did not all fit.
    bool put(std::string_view name, std::string_view bytes, mode_t mode = 0644) const {
        const int fd = ::open(path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
        if (fd < 0) return false;
        bool whole = true;
        while (!bytes.empty() && whole) {
            const ssize_t n = ::write(fd, bytes.data(), bytes.size());
            whole = n > 0;
            if (whole) bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return ::close(fd) == 0 && whole;
    }

    // Takes every free block with a filler file; true when a write then met
    // "No space left on device".
    bool fill() const {
        const int fd = ::open(path(".filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const std::vector<char> block(4096, 'f');
        int error = 0;
        while (error == 0) {
            if (::write(fd, block.data(), block.size()) < 0) error = errno;
        }
        // A page may be left part-used: fill its bytes one by one.
        while (::write(fd, block.data(), 1) == 1) {
        }
        ::close(fd);
        return error == ENOSPC;
    }

private:
    // Runs a shell command (its paths quoted, made by mkdtemp) with its
    // output dropped; true when it succeeded.
    static bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

    std::string folder_;
    std::string image_;  // the ext4 image file, beside the folder
    bool mounted_ = false;
};

}  // namespace dorvane::testing
