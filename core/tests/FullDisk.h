#pragma once
// A small file system of its own (a 64 KiB tmpfs in a new temporary folder)
// that a test fills up to see how a write meets a full disk. Mounting needs
// root (CI runs as root); elsewhere mounted() is false and the test skips.
// Unmounted and removed when it goes, also when the test failed.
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
    explicit FullDisk(std::size_t bytes = 64 * 1024) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dorvane-full-disk.XXXXXX";
        if (!::mkdtemp(pattern.data())) return;
        folder_ = pattern;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~FullDisk() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
        if (!folder_.empty()) ::rmdir(folder_.c_str());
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
    std::string folder_;
    bool mounted_ = false;
};

}  // namespace dorvane::testing
