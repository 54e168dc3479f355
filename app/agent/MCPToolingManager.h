#pragma once
// The companion server's installation in the user's data folder, its /bin/sh
// launcher and log, the self-test and the probe of a configured server
// command.
//
// The installation folder "<data folder>/dorvane-files/mcp" holds:
//   dorvane-mcp-server        a copy of the server program, 0755
//   dorvane-mcp-launcher      the launcher script, 0755
//   dorvane-mcp-launcher.log  appended to by the launcher; only read here
//
// The manager keeps no state besides its environment: every operation looks
// at the disk afresh. All operations are synchronous, show nothing, and may
// run on any thread (the settings card runs them on a worker); two at once on
// one folder are not coordinated. Paths are byte strings; texts for the user
// are UTF-8.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "MCPToolingEnvironment.h"
#include "MCPToolingError.h"

namespace dorvane {

struct MCPLauncherInstallResult {
    std::string launcherPath;
    std::string serverBinaryPath;
};

// The companion's self-test report as read; the manager judges nothing.
struct MCPSelfTestSummary {
    std::string output;  // its standard output, or both streams when that is no JSON object
    std::optional<std::string> status;
    std::optional<std::int64_t> checksPassed;
    std::optional<std::int64_t> checksTotal;
};

struct MCPProbeSummary {
    std::string commandPath;         // the command asked for (also when run through /bin/sh)
    std::int32_t terminationStatus;  // exit code, or the number of the signal that ended it
    bool timedOut;
    std::string standardOutput;  // UTF-8; output that is not valid UTF-8 reads empty
    std::string standardError;
};

class MCPToolingManager {
public:
    explicit MCPToolingManager(MCPToolingEnvironment environment = MCPToolingEnvironment::current());

    const MCPToolingEnvironment& environment() const { return environment_; }

    // The installation folder; the data folder is created when missing, the
    // installation folder itself is not.
    ToolingResult<std::string> launcherDirectory() const;
    // "<installation folder>/dorvane-mcp-launcher.log", whether or not it exists.
    ToolingResult<std::string> launcherLogPath() const;
    // The launcher when something is there (links followed).
    ToolingResult<std::optional<std::string>> installedLauncherIfExists() const;
    // The installed server copy when it exists and, with executableOnly,
    // passes the executable test.
    ToolingResult<std::optional<std::string>> installedCompanionBinaryIfExists(bool executableOnly) const;

    // The server program to install: $DORVANE_MCP_SERVER_BIN, the one shipped
    // with the program, the build tree's, then PATH (absolute entries only:
    // never the current folder). The first that passes the executable test;
    // a path with "/DerivedData/" counts only with allowDerivedDataFallback or
    // when DORVANE_MCP_SERVER_BIN is present.
    std::optional<std::string> detectCompanionSourceBinary(bool allowDerivedDataFallback) const;
    // The server shipped with the program: "<program folder>/../libexec/
    // dorvane-files/dorvane-mcp-server", else the installed one.
    std::optional<std::string> bundledCompanionBinary() const;
    // The home folder; inside a sandbox the password database's.
    std::string resolvedUserHomeDirectory() const;

    // True for a regular file (links followed) this process may execute, or
    // for a regular file (the item itself, no link) with any execute bit.
    static bool isExecutableByModeOrAccess(const std::string& path);

    // Copies the server found by the search and writes the launcher beside
    // it; replaces both. A folder at either name is an error, left as it is.
    ToolingResult<MCPLauncherInstallResult> installOrRepairLauncher() const;
    // The existing installation (launcher present, server copy executable),
    // else a fresh one.
    ToolingResult<MCPLauncherInstallResult> ensureLauncherReady() const;
    // The log decoded as UTF-8 (invalid bytes replaced); when longer than
    // maxBytes, a marker line and its last maxBytes bytes. Empty when there
    // is no log.
    ToolingResult<std::string> readLauncherLog(std::size_t maxBytes) const;
    // Removes the launcher and the server copy (never following links), then
    // the folder when it is empty. True when either existed.
    ToolingResult<bool> uninstallLauncher() const;

    // Runs "<launcher> --self-test" through /bin/sh with the server the search
    // finds. A status other than 0, or no end within 60 seconds, is
    // processFailed.
    ToolingResult<MCPSelfTestSummary> runSelfTest() const;
    // Starts the command (a file named dorvane-mcp-launcher through /bin/sh),
    // writes probeInput(), closes the input and collects the output for at
    // most timeoutSeconds, then ends the command's process group (SIGTERM,
    // SIGKILL one second later). An environment, when given, replaces this
    // process's. Fails only when the command cannot be started.
    ToolingResult<MCPProbeSummary> probeServer(const std::string& commandPath,
                                               const std::vector<std::string>& arguments,
                                               const std::optional<std::string>& workingFolder,
                                               const std::optional<EnvironmentVariables>& environment,
                                               double timeoutSeconds) const;

    // The three framed messages of a probe: initialize, the initialized
    // notification and tools/list (351 bytes).
    static std::string probeInput();
    // Reads a self-test report; `combined` stands in when standard output is
    // empty, not a JSON object or not UTF-8.
    static MCPSelfTestSummary parseSelfTestReport(const std::string& standardOutput, const std::string& combined);

private:
    std::vector<std::string> bundledCandidates() const;
    std::optional<std::string> findExecutableInPath(const std::string& name) const;
    std::string launcherScriptFor(const std::string& serverPath) const;
    EnvironmentVariables environmentForLauncher(EnvironmentVariables base) const;

    MCPToolingEnvironment environment_;
};

}  // namespace dorvane
