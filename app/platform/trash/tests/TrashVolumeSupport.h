#pragma once
// Real volumes for the Trash tests: programs run without a shell, mounts in
// a namespace of the test's own, loop devices.
#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LongPath.h"

namespace dorvane::testing {

// Runs a program (no shell) and waits for it; its exit status, or -1.
inline int runProgram(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Mounts in a mount namespace of the test's own thread (gone with it), so
// that nothing is left mounted on the machine; the reason when this process
// may not mount.
inline std::optional<std::string> mountsRefused() {
    static const std::optional<std::string> refusal = []() -> std::optional<std::string> {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("mounting needs CAP_SYS_ADMIN: ") + std::strerror(errno);
        return std::nullopt;
    }();
    return refusal;
}

// What a command printed, without its last newline; none when it failed.
inline std::optional<std::string> outputOf(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string text;
    char buffer[256];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    if (::pclose(pipe) != 0) return std::nullopt;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The tests of several processes (ctest runs them side by side) take loop
// devices; one that frees its device to attach its next image to it would
// lose it to another's LOOP_CTL_GET_FREE. They take turns through a lock on
// one file, held for as long as this lives; false from held() when the
// turn did not come within two minutes.
class LoopDeviceTurn {
public:
    LoopDeviceTurn() : lock_(::open("/tmp/dorvane-tests-loop-devices.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        for (int tries = 0; lock_ && tries < 2400; ++tries) {
            if (::flock(lock_.get(), LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            ::usleep(50000);
        }
    }
    bool held() const { return held_; }

private:
    UniqueFd lock_;
    bool held_ = false;
};

// One loop device that volume images are attached to in turn, each mounted
// at one folder while attached: they all get its device number. Each image
// is attached with autoclear, and only this object holds the device open
// besides the mount: the kernel frees the device once both are gone, so
// nothing stays mounted or attached once this is gone, nor once the process
// is killed (its mount namespace goes with it). Between two images the
// device is free for a moment; one taken by another program then is not
// this object's any more and is never detached by it: lost() says so.
class LoopVolumes {
public:
    LoopVolumes(std::string at, std::string type) : at_(std::move(at)), type_(std::move(type)) {}
    // Then held_ closes: the kernel frees the device once its file system is gone too.
    ~LoopVolumes() { ::umount2(at_.c_str(), MNT_DETACH); }
    LoopVolumes(const LoopVolumes&) = delete;
    LoopVolumes& operator=(const LoopVolumes&) = delete;

    // Mounts `image` in place of the one mounted now, on the same device;
    // false when that cannot be done here (failure() says why).
    bool mount(const std::string& image) {
        if (!turn_.held()) return refuse("no turn for a loop device came within two minutes", 0);
        if (held_) {
            if (::umount2(at_.c_str(), 0) != 0) return refuse("unmounting " + at_, errno);
            held_.reset();  // its last user gone, the device is free
        }
        return attach(image) && mountAgain();
    }
    // Mounts the image attached now again, once it was unmounted (even
    // lazily: the device stays attached while this object holds it); false
    // when it cannot (failure() says why).
    bool mountAgain() {
        if (!held_) return refuse("no image is attached", EBADF);
        if (::mount(device().c_str(), at_.c_str(), type_.c_str(), 0, nullptr) == 0) return true;
        return refuse("mounting " + device() + " at " + at_, errno);
    }
    // The device was held or taken by another program when it was to be
    // free between two images: the test cannot go on, through no fault of
    // what it tests.
    bool lost() const { return lost_; }
    // Why the last mount() or mountAgain() returned false.
    const std::string& failure() const { return failure_; }

private:
    std::string device() const { return "/dev/loop" + std::to_string(*number_); }
    bool refuse(const std::string& what, int error) {
        failure_ = error ? what + ": " + std::strerror(error) : what;
        errno = error;
        return false;
    }
    // Attaches `image` with autoclear to the device this object had, or at
    // first to a free one, and holds it open (read only: a writer could keep
    // the kernel from mounting it).
    bool attach(const std::string& image) {
        const UniqueFd backing(::open(image.c_str(), O_RDWR | O_CLOEXEC));
        if (!backing) return refuse("opening " + image, errno);
        const bool first = !number_;
        for (int tries = 0; tries < 100; ++tries) {
            if (first) {
                const UniqueFd control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
                const int free = control ? ::ioctl(control.get(), LOOP_CTL_GET_FREE) : -1;
                if (free < 0) return refuse("finding a free loop device", errno);
                number_ = free;
            }
            const UniqueFd loop(::open(device().c_str(), O_RDWR | O_CLOEXEC));
            if (!loop) return refuse("opening " + device(), errno);
            if (configure(loop.get(), backing.get(), image)) {
                held_.reset(::open(device().c_str(), O_RDONLY | O_CLOEXEC));
                if (held_) return true;
                return refuse("opening " + device() + " again", errno);  // `loop` closes: the device is freed
            }
            if (errno != EBUSY) return refuse("attaching " + image + " to " + device(), errno);
            ::usleep(10000);  // another program's, or still being freed
        }
        lost_ = !first;
        number_.reset();
        return refuse(first ? "every free loop device was taken by another program"
                            : "the loop device was held or taken by another program between two images",
                      EBUSY);
    }
    // LOOP_CONFIGURE, or where the kernel does not know it (before 5.8)
    // LOOP_SET_FD and LOOP_SET_STATUS64; false with errno set, nothing attached.
    static bool configure(int loop, int backing, const std::string& image) {
        loop_config config{};
        config.fd = static_cast<__u32>(backing);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        image.copy(reinterpret_cast<char*>(config.info.lo_file_name), LO_NAME_SIZE - 1);
        if (::ioctl(loop, LOOP_CONFIGURE, &config) == 0) return true;
        if (errno != EINVAL && errno != ENOTTY) return false;
        if (::ioctl(loop, LOOP_SET_FD, backing) != 0) return false;
        if (::ioctl(loop, LOOP_SET_STATUS64, &config.info) == 0) return true;
        const int error = errno;
        ::ioctl(loop, LOOP_CLR_FD, 0);  // attached just now through `loop`, without autoclear
        errno = error;
        return false;
    }

    LoopDeviceTurn turn_;  // first in, last out: held until the device is handed back
    std::string at_, type_;
    std::optional<int> number_;  // the device's number, while this object may attach to it
    UniqueFd held_;              // the device open while an image is attached by this object
    bool lost_ = false;
    std::string failure_;
};

// A FUSE file system that sees a file removed while still open keeps it
// under a name of its own until it is closed; the close reaches it some
// moment after the program's, so such a name may outlast a run briefly.
// It names nothing the run left.
inline bool keptUntilClosed(const std::filesystem::path& entry) {
    return entry.filename().string().rfind(".fuse_hidden", 0) == 0;
}

// What `folder` holds, but for the names a FUSE file system keeps until a
// file is closed.
inline std::vector<std::filesystem::path> entriesOf(const std::string& folder) {
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (!keptUntilClosed(entry.path())) entries.push_back(entry.path());
    return entries;
}

}  // namespace dorvane::testing
