/*
 * Handles the server's utility command-line flags and builds its self-test report.
 * maybeRunUtilityCommand looks only at the first argument. It answers --version, --help/-h and
 * --self-test on the given streams and returns false for anything else. The self-test compares the
 * server's name and version and the two tool definitions with fixed expected values, and reports
 * each check with a detail string. It counts the checks passed and sets "ok" only when every check
 * passes.
 */
#include "CommandLine.h"

#include <ostream>

#include "ServerIdentity.h"
#include "ToolCatalogue.h"

namespace dorvane::mcp {

namespace {

using nlohmann::json;

// The string member `key`, or "nil" when it is missing or not a string.
std::string found(const json& object, const char* key) {
    // find() is only valid on an object, so for any other JSON value the iterator starts at end()
    // and the result is "nil".
    const auto it = object.is_object() ? object.find(key) : object.end();
    return it != object.end() && it->is_string() ? it->get<std::string>() : "nil";
}

bool isString(const json& object, const char* key, std::string_view expected) {
    const auto it = object.is_object() ? object.find(key) : object.end();
    // The member must exist, be a string and equal `expected`; a missing or non-string member
    // fails the check.
    return it != object.end() && it->is_string() && it->get_ref<const std::string&>() == expected;
}

json check(const char* name, bool passed, std::string detail) {
    return {{"name", name}, {"passed", passed}, {"detail", std::move(detail)}};
}

void writeSelfTest(std::ostream& out, std::ostream& err) {
    std::string text;
    try {
        // Strict: a report that is not valid UTF-8 cannot be written.
        text = runSelfTest().dump(2);
    } catch (const std::exception&) {
        // On a failed dump, a fixed failure object goes to `err` and nothing goes to `out`.
        err << R"({"status":"failed","error":"Could not serialize self-test output."})" << '\n' << std::flush;
        return;
    }
    out << text << '\n' << std::flush;
}

}  // namespace

json runSelfTest(const json& info, const json& scanTool, const json& resolverTool) {
    const std::string name(kServerName), version(kServerVersion);
    json checks = json::array({
        check("server_name", isString(info, "name", name),
              "Expected '" + name + "', got '" + found(info, "name") + "'"),
        check("server_version", isString(info, "version", version),
              "Expected '" + version + "', got '" + found(info, "version") + "'"),
        check("scan_tool_registered", isString(scanTool, "name", "scan_exact_duplicates"),
              "Found '" + found(scanTool, "name") + "'"),
        check("resolver_tool_registered", isString(resolverTool, "name", "resolve_common_paths"),
              "Found '" + found(resolverTool, "name") + "'"),
    });
    std::size_t passed = 0;
    // Each check was built with a bool "passed", so get<bool>() cannot fail here.
    for (const auto& c : checks) passed += c["passed"].get<bool>() ? 1 : 0;
    const std::size_t total = checks.size();
    return {{"name", kServerName},
            {"version", kServerVersion},
            {"status", passed == total ? "ok" : "failed"},
            {"checks_passed", passed},
            {"checks_total", total},
            {"checks", std::move(checks)}};
}

// The argument-taking overload exists so the checks can be given other inputs; this one feeds it
// the server's own definitions.
json runSelfTest() { return runSelfTest(serverInfo(), scanToolDefinition(), resolvePathsToolDefinition()); }

bool maybeRunUtilityCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    // Returns false when no argument is given or when the first one is not a known flag, so the
    // caller carries on; later arguments are never looked at.
    if (args.empty()) return false;
    const std::string_view command = args.front();
    if (command == "--version") {
        out << kServerVersion << '\n' << std::flush;
    } else if (command == "--self-test") {
        writeSelfTest(out, err);
    } else if (command == "--help" || command == "-h") {
        out << kServerName << ' ' << kServerVersion << kUsageText << '\n' << std::flush;
    } else {
        return false;
    }
    return true;
}

}  // namespace dorvane::mcp
