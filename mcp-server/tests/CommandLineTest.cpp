/*
 * Checks the command-line front end of the server binary. maybeRunUtilityCommand decides from the
 * first argument alone whether to print the version, the help text or a self-test report, and it
 * writes nothing to the error stream. The self-test report is checked both as parsed JSON and as
 * raw text, because its keys must appear sorted and indented. runSelfTest is also called directly
 * with broken definitions to see the failure report.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "CommandLine.h"
#include "ServerIdentity.h"

namespace dorvane::mcp {
namespace {

using nlohmann::json;

struct Outcome {
    bool handled;
    std::string out;
    std::string err;
};

// Captures both streams so that each case can also check that a handled command wrote nothing to
// the error stream.
Outcome run(std::vector<std::string_view> args) {
    std::ostringstream out, err;
    const bool handled = maybeRunUtilityCommand(args, out, err);
    return {handled, out.str(), err.str()};
}

const std::string kHelp =
    "dorvane-files-mcp 0.1.0\n"
    "Usage:\n"
    "  dorvane-mcp-server            Start MCP stdio server\n"
    "  dorvane-mcp-server --version  Print version\n"
    "  dorvane-mcp-server --self-test  Run lightweight self-test\n";

// Only args[0] is matched, exactly and case-sensitively: "--version" followed by "--help" still
// prints the version, "-h" is accepted but "-help" and "--VERSION" are not, and an unknown first
// word hides a known second one. Unhandled input prints nothing.
TEST(CommandLineTest, OnlyTheFirstArgumentCounts) {
    struct Case {
        std::vector<std::string_view> args;
        bool handled;
        std::string out;
    };
    const Case cases[] = {
        {{}, false, ""},
        {{"--version"}, true, "0.1.0\n"},
        {{"--version", "--help"}, true, "0.1.0\n"},
        {{"-h"}, true, kHelp},
        {{"--help", "--self-test"}, true, kHelp},
        {{"--VERSION"}, false, ""},
        {{"foo", "--version"}, false, ""},
        {{""}, false, ""},
        {{"-help"}, false, ""},
    };
    for (const auto& c : cases) {
        const Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.handled, c.handled) << (c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_EQ(outcome.err, "");
    }
}

TEST(CommandLineTest, SelfTestPrintsASortedReport) {
    const Outcome outcome = run({"--self-test", "--version"});
    ASSERT_TRUE(outcome.handled);
    ASSERT_TRUE(outcome.out.ends_with("}\n"));
    EXPECT_NE(outcome.out.find('\n'), outcome.out.size() - 1);  // indented over several lines
    const json report = json::parse(outcome.out);
    EXPECT_EQ(report["status"], "ok");
    EXPECT_EQ(report["checks_passed"], 4);
    EXPECT_EQ(report["checks_total"], 4);
    EXPECT_EQ(report["name"], "dorvane-files-mcp");
    EXPECT_EQ(report["version"], "0.1.0");
    const json expectedChecks = json::parse(R"([
      {"name":"server_name","passed":true,"detail":"Expected 'dorvane-files-mcp', got 'dorvane-files-mcp'"},
      {"name":"server_version","passed":true,"detail":"Expected '0.1.0', got '0.1.0'"},
      {"name":"scan_tool_registered","passed":true,"detail":"Found 'scan_exact_duplicates'"},
      {"name":"resolver_tool_registered","passed":true,"detail":"Found 'resolve_common_paths'"}])");
    EXPECT_EQ(report["checks"], expectedChecks);
    // Keys in ascending order, in the text itself.
    std::size_t last = 0;
    for (const char* key : {"\"checks\"", "\"checks_passed\"", "\"checks_total\"", "\"name\": \"dorvane", "\"status\"",
                            "\"version\": \"0.1.0\""}) {
        const std::size_t at = outcome.out.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
}

// Only the name check passes here. A missing version and tools that are not found are reported
// with 'nil' in place of the value.
TEST(CommandLineTest, SelfTestReportsBrokenDefinitions) {
    const json report = runSelfTest(json{{"name", "dorvane-files-mcp"}}, json{{"name", 5}}, json::array());
    EXPECT_EQ(report["status"], "failed");
    EXPECT_EQ(report["checks_passed"], 1);
    EXPECT_EQ(report["checks_total"], 4);
    EXPECT_EQ(report["checks"][1]["detail"], "Expected '0.1.0', got 'nil'");
    EXPECT_EQ(report["checks"][2]["detail"], "Found 'nil'");
    EXPECT_EQ(report["checks"][3]["detail"], "Found 'nil'");
    EXPECT_EQ(report["checks"][3]["passed"], false);
}

}  // namespace
}  // namespace dorvane::mcp
