// The self-test and the probe: the two operations of MCPToolingManager that
// run a companion program.
#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

#include "AppIdentity.h"
#include "JsonReader.h"
#include "MCPToolingManager.h"
#include "TextUtf8.h"

namespace dorvane {

namespace {

// The self-test has no reason to run long; one that hangs must not hold the
// card's worker for ever.
constexpr std::chrono::milliseconds kSelfTestLimit{60'000};
// Time a terminated command gets to end before it is killed.
constexpr std::chrono::milliseconds kTerminationGrace{1'000};

// Output that is not valid UTF-8 is dropped whole rather than repaired, so callers see either the
// exact bytes or nothing.
std::string decodedOrEmpty(const std::string& bytes) { return isValidUtf8(bytes) ? bytes : std::string(); }

// Gives standard output, then standard error, joined by one line feed only when both survive
// decoding; an invalid stream counts as empty.
std::string combinedOutput(const ChildProcessResult& result) {
    const std::string out = decodedOrEmpty(result.standardOutput);
    const std::string err = decodedOrEmpty(result.standardError);
    if (out.empty()) return err;
    if (err.empty()) return out;
    return out + "\n" + err;
}

// Trailing slashes are dropped before the split, but never the last character. So "/" stays "/",
// "a/b/" gives "b", and "b" gives "b".
std::string lastPathComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// Prefixes the body with a Content-Length header giving its size in bytes, then a CRLF blank line.
// A 2-byte body "{}" becomes "Content-Length: 2\r\n\r\n{}".
std::string framed(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

// Three framed JSON-RPC messages go to the server's input at once: an initialize request with id
// 1, the initialized notification that MCP requires after initialize, and a tools/list request
// with id 2.
std::string MCPToolingManager::probeInput() {
    return framed(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05",)"
                  R"("capabilities":{},"clientInfo":{"name":"dorvane-files","version":"1.0"}}})") +
           framed(R"({"jsonrpc":"2.0","method":"notifications/initialized","params":{}})") +
           framed(R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{}})");
}

// The combined output is the fallback. Standard output replaces it only when it parses as a JSON
// object and is valid UTF-8. Empty or unparsable output leaves status and the counts at the
// summary's defaults. A status that is not a string is skipped, and the counts go through
// wholeInt64.
MCPSelfTestSummary MCPToolingManager::parseSelfTestReport(const std::string& standardOutput,
                                                          const std::string& combined) {
    MCPSelfTestSummary summary;
    summary.output = combined;
    if (standardOutput.empty()) return summary;
    // With exceptions off, parse returns a discarded value for malformed input instead of
    // throwing.
    const nlohmann::json report = nlohmann::json::parse(standardOutput, nullptr, false);
    if (report.is_discarded() || !report.is_object()) return summary;
    if (const auto it = report.find("status"); it != report.end() && it->is_string())
        summary.status = it->get<std::string>();
    if (const auto it = report.find("checks_passed"); it != report.end()) summary.checksPassed = wholeInt64(*it);
    if (const auto it = report.find("checks_total"); it != report.end()) summary.checksTotal = wholeInt64(*it);
    if (isValidUtf8(standardOutput)) summary.output = standardOutput;
    return summary;
}

// Takes the base by value and returns it with the override set, so the launcher runs the detected
// server in place of the copy written into it. When no server is detected, the base comes back
// unchanged.
EnvironmentVariables MCPToolingManager::environmentForLauncher(EnvironmentVariables base) const {
    if (const auto server = detectCompanionSourceBinary(false)) base["DORVANE_MCP_COMPANION_BIN"] = *server;
    return base;
}

// Gets the launcher from ensureLauncherReady and returns that error unchanged. The launcher runs
// through /bin/sh, so its own execute bit plays no part. Only a run that neither timed out nor
// ended with a nonzero status is parsed as a report.
ToolingResult<MCPSelfTestSummary> MCPToolingManager::runSelfTest() const {
    auto installation = ensureLauncherReady();
    if (!installation) return installation.error();

    ChildProcessRequest request;
    request.executable = "/bin/sh";
    request.arguments = {installation->launcherPath, "--self-test"};
    request.environment = environmentForLauncher(environment_.variables);
    request.timeout = kSelfTestLimit;
    request.grace = kTerminationGrace;
    auto run = runChildProcess(request);
    if (!run) return run.error();

    const std::string combined = combinedOutput(*run);
    // The timeout is checked before the status, so a self-test that was stopped is reported with
    // the 60-second note, whatever status stopping it left.
    if (run->timedOut) {
        const std::string note = "The self-test did not finish within 60 seconds.";
        return MCPToolingError::processFailed(run->status, combined.empty() ? note : combined + "\n" + note);
    }
    if (run->status != 0) return MCPToolingError::processFailed(run->status, combined);
    return parseSelfTestReport(run->standardOutput, combined);
}

ToolingResult<MCPProbeSummary> MCPToolingManager::probeServer(const std::string& commandPath,
                                                              const std::vector<std::string>& arguments,
                                                              const std::optional<std::string>& workingFolder,
                                                              const std::optional<EnvironmentVariables>& environment,
                                                              double timeoutSeconds) const {
    // Only the file name is compared. So any path ending in the launcher's name runs through
    // /bin/sh, with that path as the first argument and the caller's arguments after it.
    const bool throughLauncher = lastPathComponent(commandPath) == identity::kLauncherName;
    ChildProcessRequest request;
    if (throughLauncher) {
        request.executable = "/bin/sh";
        request.arguments.push_back(commandPath);
        request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    } else {
        request.executable = commandPath;
        request.arguments = arguments;
    }
    // The caller's environment replaces the manager's as a whole. The override for a launcher run
    // is added after that in both cases.
    request.environment = environment ? *environment : environment_.variables;
    if (throughLauncher) request.environment = environmentForLauncher(std::move(request.environment));
    request.workingFolder = workingFolder;
    request.input = probeInput();
    // Infinite, NaN, zero and negative timeouts become 0 ms, and the value is capped at one day.
    // For example, 2.5 seconds gives 2,500 ms and 1e9 seconds gives 86,400,000 ms. The cap keeps
    // the cast to int64 in range.
    const double milliseconds = std::isfinite(timeoutSeconds) && timeoutSeconds > 0 ? timeoutSeconds * 1000.0 : 0.0;
    request.timeout = std::chrono::milliseconds(static_cast<std::int64_t>(std::min(milliseconds, 86'400'000.0)));
    request.grace = kTerminationGrace;

    auto run = runChildProcess(request);
    if (!run) return run.error();
    // A nonzero status or a timeout is not an error here: the summary carries both. Each stream is
    // kept only when it is valid UTF-8.
    return MCPProbeSummary{commandPath, run->status, run->timedOut, decodedOrEmpty(run->standardOutput),
                           decodedOrEmpty(run->standardError)};
}

}  // namespace dorvane
