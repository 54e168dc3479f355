#pragma once
// One child program run to its end, synchronously on the calling thread (any
// thread). The child gets a process group of its own, an environment that
// replaces the caller's, no descriptor of the caller beyond its standard
// three, and the signal dispositions of a fresh program. Its output is drained
// while it runs, so a chatty child never blocks on a full pipe.
//
// Time-out: when the child has not ended (or its output is still open) at
// the deadline, the whole group gets SIGTERM, and SIGKILL after the grace
// time; a shell's sleeping children go with it. Writing the input to a child
// that exits unread is an EPIPE for this call, never a SIGPIPE for the
// caller's process.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MCPToolingError.h"

namespace dorvane {

// Names to values; bytes, as the system keeps them.
using EnvironmentVariables = std::map<std::string, std::string>;

struct ChildProcessRequest {
    std::string executable;                    // run as given, never searched in PATH
    std::vector<std::string> arguments;        // after the program's own name
    EnvironmentVariables environment;          // the child's whole environment
    std::optional<std::string> workingFolder;  // none: the caller's
    std::optional<std::string> input;          // written, then closed; none: /dev/null
    std::chrono::milliseconds timeout{5000};
    std::chrono::milliseconds grace{1000};
    std::size_t outputLimit = std::size_t(1) << 20;  // kept per stream; the rest is read and dropped
};

struct ChildProcessResult {
    std::int32_t status = 0;  // exit code, or the number of the signal that ended it
    bool signalled = false;   // status is a signal number
    bool timedOut = false;    // still running at the deadline
    std::string standardOutput;
    std::string standardError;
};

// Fails only when the program cannot be started (processStart), or its
// working folder cannot be used (fileSystem).
ToolingResult<ChildProcessResult> runChildProcess(const ChildProcessRequest& request);

// The variables of this process.
EnvironmentVariables processEnvironment();

}  // namespace dorvane
