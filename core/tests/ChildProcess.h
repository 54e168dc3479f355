#pragma once
// Runs a piece of a test in a child process: its limits, mounts and
// descriptors are its own, and a hang or a crash there fails the test instead
// of ending the test program. Shared by the test programs of core, the
// companion server and the platform services.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace dorvane::testing {

// Runs `body` in a forked child and returns the text it returned, or "child
// failed" when the child did not end normally within `seconds`. The child
// must not rely on other threads of the test process.
inline std::string inChildProcess(const std::function<std::string()>& body, unsigned seconds = 30) {
    int channel[2];
    if (::pipe(channel) != 0) return "child failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        ::alarm(seconds);  // a hang ends the child, not the test run
        const std::string text = body();
        [[maybe_unused]] const auto written = ::write(channel[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed";
    return text;
}

}  // namespace dorvane::testing
