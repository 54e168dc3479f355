#pragma once
// Where the companion tooling looks: the data folder, the home folder, the
// process's environment variables and the places a server program may have
// been installed or built. Captured once, so every operation of one manager
// sees the same picture; tests pass their own.
#include <string>

#include "ChildProcess.h"

namespace dorvane {

struct MCPToolingEnvironment {
    // The user's data folder ($XDG_DATA_HOME, else ~/.local/share); the
    // installation folder is "<this>/dorvane-files/mcp". Empty: unavailable.
    std::string dataFolder;
    // The home folder the application sees.
    std::string homeFolder;
    // Inside an application sandbox, the real home comes from the password
    // database.
    bool sandboxed = false;
    // The application's environment: read for the server override and PATH,
    // and handed to the self-test and (unless the caller gives its own) the
    // probe.
    EnvironmentVariables variables;
    // The folder of the running program; the server shipped with it is at
    // "<this>/../libexec/dorvane-files/dorvane-mcp-server". Empty: unknown.
    std::string programFolder;
    // The server as "make install" puts it. Empty: none.
    std::string installedServer;
    // The server of the build tree, only for a program run from that build
    // tree. Empty: none.
    std::string buildTreeServer;

    // The picture of this process.
    static MCPToolingEnvironment current();
};

}  // namespace dorvane
