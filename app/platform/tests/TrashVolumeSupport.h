#pragma once
// Real volumes for the Trash tests: programs run without a shell, mounts in
// a namespace of the test's own, loop devices.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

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

// The loop device `losetup` attached to `image`; none when it failed.
inline std::optional<std::string> attachLoop(const std::string& image) {
    FILE* pipe = ::popen(("losetup --find --show '" + image + "' 2>/dev/null").c_str(), "r");
    if (!pipe) return std::nullopt;
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    if (::pclose(pipe) != 0 || !read) return std::nullopt;
    std::string device(line);
    while (!device.empty() && device.back() == '\n') device.pop_back();
    return device;
}

}  // namespace dorvane::testing
