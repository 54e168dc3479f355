/*
 * Builds MCPToolingError values through named constructors, each setting only the fields its kind
 * reports, and turns them into user text. fileSystem and processStart compose their message when
 * built, with the path's invalid UTF-8 replaced. description composes the text for the other kinds
 * on demand and returns the stored message for those two.
 */
#include "MCPToolingError.h"

#include <system_error>

#include "ReplaceFile.h"
#include "TextUtf8.h"

namespace dorvane {

namespace {

// Blanks and line breaks at both ends removed.
std::string trimmedOutput(const std::string& text) {
    // Returns empty when the text is all blanks; otherwise the span from the first to the last
    // non-blank, so " ok\n" gives "ok".
    constexpr const char* kBlanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

}  // namespace

MCPToolingError MCPToolingError::serverBinaryNotExecutable(std::string path) {
    MCPToolingError error(Kind::serverBinaryNotExecutable);
    error.path_ = std::move(path);
    return error;
}

MCPToolingError MCPToolingError::launcherNotExecutable(std::string path) {
    MCPToolingError error(Kind::launcherNotExecutable);
    error.path_ = std::move(path);
    return error;
}

MCPToolingError MCPToolingError::processFailed(std::int32_t status, std::string output) {
    MCPToolingError error(Kind::processFailed);
    error.status_ = status;
    error.output_ = std::move(output);
    return error;
}

MCPToolingError MCPToolingError::serverBinaryNotFound() { return MCPToolingError(Kind::serverBinaryNotFound); }

MCPToolingError MCPToolingError::launcherNotInstalled() { return MCPToolingError(Kind::launcherNotInstalled); }

// The reason comes from describeReplaceFileError, which covers replaceFile's refusals as well as
// plain errno values. errno_ keeps the number for callers.
MCPToolingError MCPToolingError::fileSystem(const std::string& what, const std::string& path, int error) {
    MCPToolingError result(Kind::fileSystem);
    result.path_ = path;
    result.errno_ = error;
    result.message_ = what + " " + sanitizedUtf8(path) + ": " + describeReplaceFileError(error);
    return result;
}

MCPToolingError MCPToolingError::processStart(const std::string& path, int error) {
    MCPToolingError result(Kind::processStart);
    result.path_ = path;
    result.errno_ = error;
    // std::generic_category().message gives the standard text for the errno value.
    result.message_ = "Could not start " + sanitizedUtf8(path) + ": " + std::generic_category().message(error);
    return result;
}

std::string MCPToolingError::description() const {
    switch (kind_) {
    case Kind::serverBinaryNotExecutable: return "MCP companion exists but is not executable: " + sanitizedUtf8(path_);
    case Kind::launcherNotExecutable: return "Launcher exists but is not executable: " + sanitizedUtf8(path_);
    case Kind::processFailed: {
        // Output is trimmed before the colon is chosen. Blank output gives "MCP command failed
        // with status 1." and other output gives "MCP command failed with status 1: " followed by
        // the trimmed text.
        const std::string trimmed = sanitizedUtf8(trimmedOutput(output_));
        const std::string head = "MCP command failed with status " + std::to_string(status_);
        return trimmed.empty() ? head + "." : head + ": " + trimmed;
    }
    case Kind::serverBinaryNotFound:
        return "MCP companion binary not found. Build it first or install an app bundle that includes it.";
    case Kind::launcherNotInstalled: return "MCP launcher is not installed yet.";
    case Kind::fileSystem:
    case Kind::processStart: return message_;
    }
    // Reached only for a kind value outside the enumerators, since every listed case returns.
    return message_;
}

}  // namespace dorvane
