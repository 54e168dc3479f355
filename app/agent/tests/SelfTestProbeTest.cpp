/*
 * Tests for the MCP tooling manager's self-test and server probe. They cover the fixed
 * three-message probe input and the parsing of the self-test report, then run the real server, the
 * launcher and small shell scripts the tests write into fixture paths. framedBodies splits a
 * Content-Length framed stream into its JSON bodies. expectServerAnswers uses it to check that a
 * probe saw exactly the initialize and tools/list replies. The checks look at returned summaries
 * and error kinds, the launcher's log lines, and whether forked processes are still alive.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "AgentTestSupport.h"
#include "LauncherScript.h"
#include "MCPToolingManager.h"

namespace dorvane {
namespace {

using namespace agent_test;
using namespace std::chrono_literals;

// The JSON bodies of Content-Length framed messages, in order.
std::vector<nlohmann::json> framedBodies(const std::string& output) {
    std::vector<nlohmann::json> bodies;
    std::size_t at = 0;
    const std::string header = "Content-Length: ";
    // Each pass searches from `at`, so any bytes between messages are skipped. A header with no
    // blank line after it ends the scan, and the bodies found so far are kept.
    while ((at = output.find(header, at)) != std::string::npos) {
        const auto blank = output.find("\r\n\r\n", at);
        if (blank == std::string::npos) break;
        // The length is the text between the header and the blank line. For "Content-Length:
        // 58\r\n\r\n", stoul reads "58". A length that is not a number makes stoul throw, which
        // fails the test.
        const std::size_t length = std::stoul(output.substr(at + header.size(), blank - at - header.size()));
        // The body starts after the four-byte blank line and is read by byte count. A body that is
        // not JSON makes parse throw.
        bodies.push_back(nlohmann::json::parse(output.substr(blank + 4, length)));
        // The next search starts right after this body, so header-like text inside a body is never
        // mistaken for a new message.
        at = blank + 4 + length;
    }
    return bodies;
}

// A good probe neither times out nor fails, and it writes nothing to standard error. Its output
// holds exactly two framed replies: id 1 answering initialize with the protocol version, and id 2
// answering tools/list with the two tool names in this order. The initialized notification gets no
// reply, which is why two bodies are expected.
void expectServerAnswers(const MCPProbeSummary& probe) {
    EXPECT_FALSE(probe.timedOut);
    EXPECT_EQ(probe.terminationStatus, 0);
    EXPECT_EQ(probe.standardError, "");
    const auto bodies = framedBodies(probe.standardOutput);
    // ASSERT stops here on a wrong count, so the indexing below never runs on too few bodies. The
    // raw output is printed to help diagnose the failure.
    ASSERT_EQ(bodies.size(), 2u) << probe.standardOutput;
    EXPECT_EQ(bodies[0]["id"], 1);
    EXPECT_EQ(bodies[0]["result"]["protocolVersion"], "2024-11-05");
    EXPECT_EQ(bodies[1]["id"], 2);
    std::vector<std::string> tools;
    for (const auto& tool : bodies[1]["result"]["tools"]) tools.push_back(tool["name"]);
    EXPECT_EQ(tools, (std::vector<std::string>{"scan_exact_duplicates", "resolve_common_paths"}));
}

// The three headers take 23, 22 and 22 bytes and the bodies 160, 66 and 58. The total is
// 23+160+22+66+22+58 = 351, so there is nothing between or after the messages.
TEST(ProbeInputTest, IsTheThreeFramedMessages) {
    const std::string input = MCPToolingManager::probeInput();
    EXPECT_EQ(input.size(), 351u);
    EXPECT_TRUE(
        input.starts_with("Content-Length: 160\r\n\r\n{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\""));
    EXPECT_NE(input.find("Content-Length: 66\r\n\r\n{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\""),
              std::string::npos);
    EXPECT_TRUE(input.ends_with(
        "Content-Length: 58\r\n\r\n{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/list\",\"params\":{}}"));
    EXPECT_EQ(framedBodies(input).size(), 3u);
}

// Every row parses standard output against the same combined text. A JSON object always keeps its
// own text as the output. Within it, a string status is taken, and whole-number counts are taken
// even when written as 4.0. A count given as a string or a fraction, or a status that is not a
// string, is dropped. An array, non-JSON text, empty text, or an object holding an invalid UTF-8
// byte yields no fields and the combined text as output.
TEST(SelfTestReportTest, Parse) {
    const std::string combined = "COMBINED";
    const struct {
        std::string output;
        std::optional<std::string> status;
        std::optional<std::int64_t> passed, total;
        std::string summaryOutput;
    } rows[] = {
        {R"({"status":"ok","checks_passed":4,"checks_total":4})", "ok", 4, 4,
         R"({"status":"ok","checks_passed":4,"checks_total":4})"},
        {R"({"status":"failed","checks_passed":3,"checks_total":4.0})", "failed", 3, 4,
         R"({"status":"failed","checks_passed":3,"checks_total":4.0})"},
        {R"({"status":"ok","checks_passed":"4"})", "ok", std::nullopt, std::nullopt,
         R"({"status":"ok","checks_passed":"4"})"},
        {R"({"status":1,"checks_passed":2.5})", std::nullopt, std::nullopt, std::nullopt,
         R"({"status":1,"checks_passed":2.5})"},
        {R"(["ok"])", std::nullopt, std::nullopt, std::nullopt, combined},
        {"not json", std::nullopt, std::nullopt, std::nullopt, combined},
        {"", std::nullopt, std::nullopt, std::nullopt, combined},
        {"{\"status\":\"ok\",\"x\":\"\xFF\"}", std::nullopt, std::nullopt, std::nullopt, combined},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.output);
        const auto summary = MCPToolingManager::parseSelfTestReport(row.output, combined);
        EXPECT_EQ(summary.status, row.status);
        EXPECT_EQ(summary.checksPassed, row.passed);
        EXPECT_EQ(summary.checksTotal, row.total);
        EXPECT_EQ(summary.output, row.summaryOutput);
    }
}

// Google Test builds a new fixture for each TEST_F, so each test gets its own server, launcher and
// log paths.
class SelfTestProbeTest : public ::testing::Test {
protected:
    CompanionFixture fixture;
};

// The output starting with "{\n" shows that the report text is returned as the server printed it.
// The two log lines show the launcher received the server's path with --self-test and logged an
// exit status of 0.
TEST_F(SelfTestProbeTest, SelfTestInstallsTheLauncherAndReadsTheReport) {
    auto summary = fixture.manager().runSelfTest();
    ASSERT_TRUE(summary) << summary.error().description();
    EXPECT_EQ(summary->status, "ok");
    EXPECT_EQ(summary->checksPassed, 4);
    EXPECT_EQ(summary->checksTotal, 4);
    EXPECT_TRUE(summary->output.starts_with("{\n"));
    EXPECT_TRUE(itemExists(fixture.launcher()));
    const std::string log = readFile(fixture.log());
    // The server the search finds runs through the launcher.
    EXPECT_NE(log.find("server=" + fixture.server() + " args=--self-test\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] exit status=0 server=" + fixture.server()), std::string::npos) << log;
}

// The test first installs a working launcher over a copy of the server. It then overwrites the
// launcher with one that points at a path that does not exist, and deletes the copy. The self-test
// must fail as processFailed with the launcher's exit status 2, and the error description must
// carry the launcher's own message, including the missing path.
TEST_F(SelfTestProbeTest, SelfTestOfALauncherWithoutItsServerFailsWithStatus2) {
    const std::string source = fixture.path("src2/dorvane-mcp-server");
    writeFile(source, readFile(fixture.server()), 0755);
    const auto manager = fixture.manager(source);
    ASSERT_TRUE(manager.installOrRepairLauncher());
    writeFile(fixture.launcher(), launcherScriptText(fixture.path("gone/dorvane-mcp-server"), fixture.log()), 0755);
    std::filesystem::remove(source);  // the search now finds nothing to pass on

    auto summary = manager.runSelfTest();
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error().kind(), MCPToolingError::Kind::processFailed);
    EXPECT_EQ(summary.error().status(), 2);
    EXPECT_EQ(summary.error().description(),
              "MCP command failed with status 2: dorvane MCP launcher: server binary not executable at: " +
                  fixture.path("gone/dorvane-mcp-server"));
}

// Once the variable is removed from the manager's environment, no server is found, and the failure
// happens before any process runs.
TEST_F(SelfTestProbeTest, SelfTestWithoutAServerToInstallFails) {
    auto environment = fixture.environment();
    environment.variables.erase("DORVANE_MCP_SERVER_BIN");
    auto summary = MCPToolingManager(environment).runSelfTest();
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error().kind(), MCPToolingError::Kind::serverBinaryNotFound);
}

TEST_F(SelfTestProbeTest, SelfTestReadsNoInput) {
    // A companion that reads its input would wait on ours for ever: here a
    // pipe that nobody writes to or closes.
    const std::string reader = fixture.path("reader");
    writeFile(reader, "#!/bin/sh\ncat >/dev/null\necho '{\"status\":\"ok\"}'\n", 0755);
    // The test's standard input becomes the read end of an empty pipe. Its write end stays open in
    // this process, so a child that inherited this input and read it with cat would block.
    int quiet[2];
    ASSERT_EQ(::pipe(quiet), 0);
    // The original standard input is saved here and restored before any assertion runs. An
    // assertion failure therefore cannot leave it swapped, and all three descriptors are closed
    // either way.
    const int savedInput = ::dup(STDIN_FILENO);
    ::dup2(quiet[0], STDIN_FILENO);
    auto summary = fixture.manager(reader).runSelfTest();
    ::dup2(savedInput, STDIN_FILENO);
    for (const int fd : {savedInput, quiet[0], quiet[1]}) ::close(fd);
    ASSERT_TRUE(summary) << summary.error().description();
    EXPECT_EQ(summary->status, "ok");
}

// The probe arguments are: command, arguments, working directory, environment and time-out in
// seconds. The launched run uses "/" as its working directory, and the launcher's log line "cwd=/
// server=..." shows it forwarded to the same server the direct probe reached.
TEST_F(SelfTestProbeTest, ProbeTheRealServerDirectlyAndThroughTheLauncher) {
    const auto manager = fixture.manager();
    auto direct = manager.probeServer(fixture.server(), {}, std::nullopt, std::nullopt, 10.0);
    ASSERT_TRUE(direct) << direct.error().description();
    EXPECT_EQ(direct->commandPath, fixture.server());
    expectServerAnswers(*direct);

    ASSERT_TRUE(manager.installOrRepairLauncher());
    auto launched = manager.probeServer(fixture.launcher(), {}, std::string("/"), std::nullopt, 10.0);
    ASSERT_TRUE(launched) << launched.error().description();
    EXPECT_EQ(launched->commandPath, fixture.launcher());
    expectServerAnswers(*launched);
    const std::string log = readFile(fixture.log());
    EXPECT_NE(log.find("cwd=/ server=" + fixture.server()), std::string::npos) << log;
}

// The script copies its whole input to a file. Because cat ends only at end of input, exit status
// 0 with no time-out means the probe closed the pipe. A size of 351 bytes equal to probeInput
// means nothing else was written.
TEST_F(SelfTestProbeTest, ProbeWritesExactlyTheThreeMessages) {
    const std::string saved = fixture.path("saved input");
    const std::string saver = fixture.path("saver");
    writeFile(saver, "#!/bin/sh\ncat > " + shellSingleQuoted(saved) + "\n", 0755);
    auto probe = fixture.manager().probeServer(saver, {}, std::nullopt, std::nullopt, 5.0);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->terminationStatus, 0);
    EXPECT_FALSE(probe->timedOut);
    EXPECT_EQ(readFile(saved).size(), 351u);
    EXPECT_EQ(readFile(saved), MCPToolingManager::probeInput());
}

// The server starts a 30-second sleep in the background, records its own pid and the sleeper's,
// and then waits. With a 3-second limit the probe times out with status 15. The two waitUntilGone
// checks then show that both the server and its child were ended, not just the launcher.
TEST_F(SelfTestProbeTest, ProbeOfALauncherOverAServerForkingASleeperTimesOutLeavingNoProcess) {
    const std::string pids = fixture.path("pids");
    const std::string server = fixture.path("sleepy/dorvane-mcp-server");
    writeFile(server, "#!/bin/sh\nsleep 30 &\necho $$ $! > " + shellSingleQuoted(pids) + "\nwait\n", 0755);
    const auto manager = fixture.manager(server);
    ASSERT_TRUE(manager.installOrRepairLauncher());

    // Long enough for the server to start and write its pids on a loaded
    // machine; the call returns at the time-out, never when the sleeper ends.
    auto probe = manager.probeServer(fixture.launcher(), {}, std::nullopt, std::nullopt, 3.0);
    ASSERT_TRUE(probe);
    EXPECT_TRUE(probe->timedOut);
    EXPECT_EQ(probe->terminationStatus, 15);
    std::istringstream numbers(readFile(pids));
    // Both pids stay 0 if the file is missing or short. The ASSERT stops the test before it waits
    // on pid 0.
    pid_t serverPid = 0, sleeper = 0;
    numbers >> serverPid >> sleeper;
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(waitUntilGone(serverPid));
    EXPECT_TRUE(waitUntilGone(sleeper));
}

// env prints its whole environment. A single ONLY=1 line shows the given variables replace the
// parent's environment instead of being added to it.
TEST_F(SelfTestProbeTest, ProbeEnvironmentReplacesTheApplicationsOwn) {
    auto probe =
        fixture.manager().probeServer("/usr/bin/env", {}, std::nullopt, EnvironmentVariables{{"ONLY", "1"}}, 5.0);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->standardOutput, "ONLY=1\n");
}

// On Linux, /proc/$$/fd lists the shell's open descriptors. Seeing only 0, 1 and 2 means no other
// descriptor of the test process reaches the child.
TEST_F(SelfTestProbeTest, ProbeGivesOnlyTheStandardDescriptors) {
    auto probe = fixture.manager().probeServer("/bin/sh", {"-c", "ls /proc/$$/fd"}, std::nullopt, std::nullopt, 5.0);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->standardOutput, "0\n1\n2\n");
}

// /bin/true exits without reading, so the probe input may meet a closed pipe. Each of the five
// rounds must still end with status 0, no time-out and empty output.
TEST_F(SelfTestProbeTest, ProbeOfACommandThatReadsNothing) {
    for (int round = 0; round < 5; ++round) {
        auto probe = fixture.manager().probeServer("/bin/true", {}, std::nullopt, std::nullopt, 5.0);
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->terminationStatus, 0);
        EXPECT_FALSE(probe->timedOut);
        EXPECT_EQ(probe->standardOutput, "");
    }
}

// A non-zero exit still produces a summary, not an error. Standard output that is not valid UTF-8
// is reported as empty, while standard error is kept. A command path that does not exist fails as
// processStart.
TEST_F(SelfTestProbeTest, ProbeReportsFailuresInTheSummary) {
    const auto manager = fixture.manager();
    auto failing =
        manager.probeServer("/bin/sh", {"-c", "printf '\\377'; echo bad >&2; exit 1"}, std::nullopt, std::nullopt, 5.0);
    ASSERT_TRUE(failing);
    EXPECT_EQ(failing->terminationStatus, 1);
    EXPECT_EQ(failing->standardOutput, "");  // not UTF-8
    EXPECT_EQ(failing->standardError, "bad\n");

    auto missing = manager.probeServer(fixture.path("nothing"), {}, std::nullopt, std::nullopt, 5.0);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), MCPToolingError::Kind::processStart);
}

// The script has no execute bit, so only /bin/sh can run it. That makes $0 the script path, so the
// output is "<script> a". commandPath stays the script path, and the server variable is removed to
// show no server lookup is needed for this.
TEST_F(SelfTestProbeTest, ALauncherNamedFileElsewhereRunsThroughTheShell) {
    const std::string script = fixture.path("other/dorvane-mcp-launcher");
    writeFile(script, "echo \"$0 $*\"\n", 0644);  // not executable: only /bin/sh can run it
    auto environment = fixture.environment();
    environment.variables.erase("DORVANE_MCP_SERVER_BIN");
    auto probe = MCPToolingManager(environment).probeServer(script, {"a"}, std::nullopt, std::nullopt, 5.0);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->standardOutput, script + " a\n");
    EXPECT_EQ(probe->commandPath, script);
}

}  // namespace
}  // namespace dorvane
