// The installed launcher run as the agent host runs it, under /bin/sh.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "AgentTestSupport.h"
#include "LauncherScript.h"
#include "MCPToolingManager.h"

namespace dorvane {
namespace {

using namespace agent_test;

// Each test gets a fresh fixture whose launcher SetUp installs, and runs it through /bin/sh as the
// agent host does.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // fixture.launcher() and fixture.log() in the tests below need this install to have
        // succeeded.
        auto installed = fixture.manager().installOrRepairLauncher();
        ASSERT_TRUE(installed) << installed.error().description();
    }

    // Passes the arguments after the launcher's path. The environment starts from PATH alone, so
    // only the extras chosen by a test, such as DORVANE_MCP_COMPANION_BIN, reach the launcher.
    ChildProcessResult run(const std::string& launcher, std::vector<std::string> arguments,
                           EnvironmentVariables extra = {}) {
        ChildProcessRequest request;
        request.executable = "/bin/sh";
        request.arguments = {launcher};
        request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
        request.environment = {{"PATH", "/usr/bin:/bin"}};
        request.environment.insert(extra.begin(), extra.end());
        // Ends a launcher that hangs instead of blocking the test run.
        request.timeout = std::chrono::seconds(20);
        auto result = runChildProcess(request);
        EXPECT_TRUE(result);
        // A failed start is recorded by the EXPECT above, and an empty result lets the test go on.
        return result ? *result : ChildProcessResult{};
    }

    CompanionFixture fixture;
};

// Each path is wrapped in single quotes. An embedded quote closes the quoting, adds a
// double-quoted quote and reopens it: it's becomes 'it'"'"'s'. Inside single quotes, $, backticks
// and backslashes stay literal, and "" becomes ''.
TEST(LauncherScriptTest, QuotesEveryPathForTheShell) {
    const struct {
        std::string path;
        std::string quoted;
    } rows[] = {
        {"/plain/path", "'/plain/path'"},
        {"/a/it's", "'/a/it'\"'\"'s'"},
        {"/a/\"q\" $x `y` \\z", "'/a/\"q\" $x `y` \\z'"},
        {"", "''"},
    };
    for (const auto& row : rows) EXPECT_EQ(shellSingleQuoted(row.path), row.quoted);
}

// The script opens with a shebang and set -u, holds the server and log paths as quoted
// assignments, and ends by passing "$@". An empty log path still gets an assignment, LOG_FILE=''.
TEST(LauncherScriptTest, HoldsBothPathsAndEndsWithTheArguments) {
    const std::string script = launcherScriptText("/srv/it's", "/log/x.log");
    EXPECT_TRUE(script.starts_with("#!/bin/sh\nset -u\n\nSERVER_BIN_DEFAULT='/srv/it'\"'\"'s'\n"));
    EXPECT_NE(script.find("\nLOG_FILE='/log/x.log'\n"), std::string::npos);
    EXPECT_TRUE(script.ends_with("\"$@\""));
    EXPECT_NE(launcherScriptText("/srv/x", "").find("\nLOG_FILE=''\n"), std::string::npos);
}

TEST_F(LauncherTest, RunsTheSelfTestAndLogsLaunchAndExit) {
    // An argument with a space is logged joined by a space to the others, after the installed
    // server's path.
    const auto result = run(fixture.launcher(), {"--self-test", "extra arg"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.standardOutput.find("\"status\": \"ok\""), std::string::npos);
    EXPECT_NE(result.standardOutput.find("\"checks_passed\": 4"), std::string::npos);
    const std::string log = readFile(fixture.log());
    EXPECT_NE(log.find("] launch pid="), std::string::npos) << log;
    EXPECT_NE(log.find(" server=" + fixture.installedServer() + " args=--self-test extra arg\n"), std::string::npos);
    EXPECT_NE(log.find("] exit status=0 server=" + fixture.installedServer() + "\n"), std::string::npos) << log;
    // An exit by status writes no signal line.
    EXPECT_EQ(log.find("signal="), std::string::npos);
}

TEST_F(LauncherTest, CompanionVariableChoosesTheServer) {
    // The variable replaces the installed server, so the log names fixture.server() instead.
    const auto result = run(fixture.launcher(), {"--version"}, {{"DORVANE_MCP_COMPANION_BIN", fixture.server()}});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(readFile(fixture.log()).find("server=" + fixture.server() + " args=--version"), std::string::npos);
}

// An installation folder whose name holds line breaks (a line feed, a line
// separator, NEL) and the text of a log entry: each entry stays one line, and
// the name is written escaped.
TEST(LauncherLogTest, ControlCharactersInNamesAreEscaped) {
    // Uses its own fixture and manager, since the data folder must be set before the launcher is
    // installed.
    CompanionFixture fixture;
    auto environment = fixture.environment();
    environment.dataFolder =
        fixture.path("da\nta\xE2\x80\xA8[2026-01-01T00:00:00Z] exit status=0 server=/forged\x01\xC2\x85\\");
    const MCPToolingManager manager(environment);
    const auto installed = manager.installOrRepairLauncher();
    ASSERT_TRUE(installed) << installed.error().description();
    ChildProcessRequest request;
    request.executable = "/bin/sh";
    request.arguments = {installed->launcherPath, "--self-test", "a\nb\xE2\x80\xA9" "c"};
    request.environment = {{"PATH", "/usr/bin:/bin"}};
    request.timeout = std::chrono::seconds(20);
    const auto result = runChildProcess(request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 0);

    const std::string log = readFile(*manager.launcherLogPath());
    std::istringstream lines(log);
    std::vector<std::string> entries;
    // Only lines starting with "[" count as entries. Exactly two mean neither the folder name nor
    // the argument's line breaks started a line, and the forged entry inside the name stayed
    // inside one.
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("[")) entries.push_back(line);
    ASSERT_EQ(entries.size(), 2u) << log;
    const std::string escaped =
        fixture.path("da\\nta\\u2028[2026-01-01T00:00:00Z] exit status=0 server=/forged\\x01\\u0085\\\\");
    EXPECT_NE(entries[0].find(" server=" + escaped +
                              "/dorvane-files/mcp/dorvane-mcp-server args=--self-test a\\nb\\u2029c"),
              std::string::npos)
        << entries[0];
    EXPECT_NE(entries[1].find("] exit status=0 server=" + escaped + "/dorvane-files/mcp/dorvane-mcp-server"),
              std::string::npos)
        << entries[1];
}

TEST_F(LauncherTest, MissingServerFailsWithStatus2) {
    // A server path that is not executable ends the launcher with status 2. It writes a message to
    // standard error and a launch-failed entry to the log.
    const auto result = run(fixture.launcher(), {}, {{"DORVANE_MCP_COMPANION_BIN", "/nonexistent"}});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.standardError, "dorvane MCP launcher: server binary not executable at: /nonexistent\n");
    EXPECT_NE(readFile(fixture.log()).find("] launch-failed reason=server-not-executable server=/nonexistent\n"),
              std::string::npos);
}

TEST_F(LauncherTest, ServerKilledBySignalIsLoggedWithItsSignal) {
    const std::string killer = fixture.path("killer");
    // The server kills itself with signal 9. The launcher then reports status 137 (128 + 9, as the
    // shell reports it) and logs both the status and the signal.
    writeFile(killer, "#!/bin/sh\nkill -9 $$\n", 0755);
    const auto result = run(fixture.launcher(), {}, {{"DORVANE_MCP_COMPANION_BIN", killer}});
    EXPECT_EQ(result.status, 137);
    const std::string log = readFile(fixture.log());
    EXPECT_NE(log.find("] exit status=137 server=" + killer + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] exit signal=9 server=" + killer + "\n"), std::string::npos) << log;
}

TEST_F(LauncherTest, ServerStandardErrorAndDebugLinesGoToTheLog) {
    const std::string noisy = fixture.path("noisy");
    // The fake server writes to standard error and prints the debug variable. Its standard error
    // must go to the log, not to the caller.
    writeFile(noisy, "#!/bin/sh\necho to-stderr >&2\necho \"debug=$DORVANE_MCP_DEBUG_LOG\"\n", 0755);
    const auto result = run(fixture.launcher(), {}, {{"DORVANE_MCP_COMPANION_BIN", noisy}});
    EXPECT_EQ(result.status, 0);
    // Standard output passes through, and DORVANE_MCP_DEBUG_LOG holds the log's path.
    EXPECT_EQ(result.standardOutput, "debug=" + fixture.log() + "\n");
    EXPECT_EQ(result.standardError, "");
    EXPECT_NE(readFile(fixture.log()).find("to-stderr\n"), std::string::npos);
}

TEST_F(LauncherTest, UnwritableLogStillStartsTheServer) {
    // A regular file where the log's folder should be: no user, root
    // included, can create the log there.
    writeFile(fixture.path("not-a-folder"), "x");
    const std::string launcher = fixture.path("launcher-unlogged/dorvane-mcp-launcher");
    // A launcher written directly with a log path it cannot create, beside the installed one.
    writeFile(launcher, launcherScriptText(fixture.installedServer(), fixture.path("not-a-folder/x.log")), 0755);
    const auto result = run(launcher, {"--self-test"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.standardOutput.find("\"status\": \"ok\""), std::string::npos);
    EXPECT_EQ(result.standardError, "");

    const std::string noisy = fixture.path("noisy");
    writeFile(noisy, "#!/bin/sh\necho \"debug=[$DORVANE_MCP_DEBUG_LOG]\"\n", 0755);
    // With no usable log, the server is not told of one: the debug variable is empty.
    EXPECT_EQ(run(launcher, {}, {{"DORVANE_MCP_COMPANION_BIN", noisy}}).standardOutput, "debug=[]\n");
}

// Something other than a regular file at the log path is never opened: a
// FIFO without a reader would block the launcher before the server starts.
// Each launcher runs under dash and bash and must answer a ping; the time-out
// only ends a launcher that hangs.
TEST_F(LauncherTest, LogPathThatIsNoRegularFileRunsTheServerUnlogged) {
    // A FIFO, a link to it, a dangling link and a folder, each set as the log path of its own
    // launcher.
    const std::string fifo = fixture.path("fifo.log");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(fifo.c_str(), fixture.path("link-to-fifo.log").c_str()), 0);
    ASSERT_EQ(::symlink(fixture.path("elsewhere.log").c_str(), fixture.path("dangling.log").c_str()), 0);
    std::filesystem::create_directories(fixture.path("folder.log"));
    for (const char* name : {"fifo.log", "link-to-fifo.log", "dangling.log", "folder.log"}) {
        const std::string launcher = fixture.path(std::string("launcher-") + name + "/dorvane-mcp-launcher");
        writeFile(launcher, launcherScriptText(fixture.installedServer(), fixture.path(name)), 0755);
        for (const char* shell : {"/bin/dash", "/bin/bash"}) {
            SCOPED_TRACE(std::string(name) + " under " + shell);
            ChildProcessRequest request;
            request.executable = shell;
            request.arguments = {launcher};
            request.environment = {{"PATH", "/usr/bin:/bin"}};
            // A ping on standard input. The answer carrying id 7 shows the server started and ran.
            request.input = "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"ping\"}\n";
            request.timeout = std::chrono::seconds(20);
            const auto result = runChildProcess(request);
            ASSERT_TRUE(result);
            EXPECT_FALSE(result->timedOut);
            EXPECT_EQ(result->status, 0);
            EXPECT_NE(result->standardOutput.find("\"id\":7"), std::string::npos) << result->standardOutput;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(fixture.path("elsewhere.log")));  // a dangling link is not followed
}

// With an empty log path, the launcher must exec the server, so the server runs with the process
// ID of the shell that ran the launcher.
TEST_F(LauncherTest, WithoutALogTheShellBecomesTheServer) {
    const std::string launcher = fixture.path("launcher-nolog/dorvane-mcp-launcher");
    writeFile(launcher, launcherScriptText(fixture.installedServer(), ""), 0755);
    const std::string self = fixture.path("self");
    writeFile(self, "#!/bin/sh\necho \"$$ [$DORVANE_MCP_DEBUG_LOG] $*\"\n", 0755);
    ChildProcessRequest request;
    request.executable = "/bin/sh";
    // The outer shell prints its process ID, then execs /bin/sh with "$0" set to the launcher. The
    // fake server prints its own process ID, the debug variable and its arguments, and the two IDs
    // match only if nothing forked.
    request.arguments = {"-c", "echo $$; exec /bin/sh \"$0\" a 'b c'", launcher};
    request.environment = {{"PATH", "/usr/bin:/bin"}, {"DORVANE_MCP_COMPANION_BIN", self}};
    auto result = runChildProcess(request);
    ASSERT_TRUE(result);
    std::istringstream lines(result->standardOutput);
    std::string shellPid, serverLine;
    std::getline(lines, shellPid);
    std::getline(lines, serverLine);
    // The arguments a and "b c" arrive intact and print joined by spaces. The debug variable is
    // empty.
    EXPECT_EQ(serverLine, shellPid + " [] a b c");
}

}  // namespace
}  // namespace dorvane
