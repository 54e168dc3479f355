#pragma once
// The utility commands of dorvane-mcp-server. Only the first argument after
// the program name is looked at, exactly and case-sensitively; a utility
// command never starts the server, reads standard input or logs.
#include <iosfwd>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

namespace dorvane::mcp {

// The text after the "<name> <version>" line of --help and -h.
inline constexpr std::string_view kUsageText =
    "\nUsage:\n"
    "  dorvane-mcp-server            Start MCP stdio server\n"
    "  dorvane-mcp-server --version  Print version\n"
    "  dorvane-mcp-server --self-test  Run lightweight self-test";

// Runs the command named by args[0] ("--version", "--self-test", "--help",
// "-h"), writing its output; false when there is none and the server is to
// start. `args` excludes the program name.
bool maybeRunUtilityCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

// The self-test report over the given identity and tool definitions.
nlohmann::json runSelfTest(const nlohmann::json& info, const nlohmann::json& scanTool,
                           const nlohmann::json& resolverTool);
// The report over the definitions the server offers.
nlohmann::json runSelfTest();

}  // namespace dorvane::mcp
