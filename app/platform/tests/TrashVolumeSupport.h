#pragma once
// Real volumes for the Trash tests: programs run without a shell, mounts in
// a namespace of the test's own, loop devices.
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <optional>
#include <string>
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
// lose it to another's "losetup --find". They take turns through a lock on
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
// at one folder while attached: they all get its device number. Nothing
// stays mounted or attached once it is gone.
class LoopVolumes {
public:
    LoopVolumes(std::string at, std::string type) : at_(std::move(at)), type_(std::move(type)) {}
    ~LoopVolumes() {
        ::umount2(at_.c_str(), MNT_DETACH);
        if (device_) runProgram({"losetup", "-d", *device_});
    }
    LoopVolumes(const LoopVolumes&) = delete;
    LoopVolumes& operator=(const LoopVolumes&) = delete;

    // Mounts `image` in place of the one mounted now; false when that
    // cannot be done here.
    bool mount(const std::string& image) {
        if (!turn_.held()) return false;
        if (!device_) {
            device_ = outputOf("losetup --find --show '" + image + "'");
        } else if (::umount2(at_.c_str(), 0) != 0 || runProgram({"losetup", "-d", *device_}) != 0 ||
                   runProgram({"losetup", *device_, image}) != 0) {
            return false;
        }
        return mountAgain();
    }
    // Mounts the image attached now again, once it was unmounted.
    bool mountAgain() { return device_ && ::mount(device_->c_str(), at_.c_str(), type_.c_str(), 0, nullptr) == 0; }

private:
    LoopDeviceTurn turn_;  // first in, last out: held until the device is handed back
    std::string at_, type_;
    std::optional<std::string> device_;
};

}  // namespace dorvane::testing
