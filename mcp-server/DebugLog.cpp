/*
 * Builds the debug log from the environment, appends time-stamped event lines to it, and escapes
 * and shortens the values callers put into those lines. write opens the file afresh for each line,
 * writes the whole line in one call and closes it, so no descriptor stays open between events.
 * escapedLogValue, logPreview and bytesPreview prepare values for event texts, which then reach
 * write through the sink that transport and dispatcher hold.
 */
#include "DebugLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "Date.h"
#include "TextUtf8.h"
#include "UnicodeBlanks.h"

namespace dorvane::mcp {

namespace {
// Cut point of logPreview, counted in perceived characters of the already escaped text, not in
// bytes.
constexpr std::size_t kPreviewCharacters = 240;
}

std::optional<std::string> DebugLog::pathFromVariable(const char* value) {
    if (!value) return std::nullopt;
    // Trimming turns a value of only blanks into an empty path, which enabled() treats as off,
    // just like an unset variable.
    return std::string(trimBlanks(value, BlankSet::whitespaceAndNewlines));
}

DebugLog DebugLog::fromEnvironment() { return DebugLog(pathFromVariable(std::getenv("DORVANE_MCP_DEBUG_LOG"))); }

void DebugLog::write(std::string_view event) const {
    if (!enabled()) return;
    std::error_code ignored;
    const std::filesystem::path parent = std::filesystem::path(*path_).parent_path();
    // Errors from creating the folders are ignored; if they are still missing, open fails below
    // and the line is dropped.
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);

    std::string line;
    // Room for the event plus the timestamp and the fixed text around it.
    line.reserve(event.size() + 40);
    line += '[';
    line += Date::now().iso8601();
    line += "] [server] ";
    line += event;
    line += '\n';
    // O_NONBLOCK: a FIFO without a reader must not hang the server.
    int fd = ::open(path_->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) return;
    // With a standard descriptor closed the log would take its number, and
    // standard output's would then name the log: the log moves above them.
    if (fd <= STDERR_FILENO) {
        // F_DUPFD_CLOEXEC gives the lowest free descriptor at 3 or above and keeps close-on-exec;
        // if it fails the line is dropped.
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(fd);
        if (moved < 0) return;
        fd = moved;
    }
    // Standard output carries the protocol; a path that leads back to it is ignored.
    struct stat target, protocol;
    // Device and inode identify the open file itself, so any path that resolves to the file behind
    // standard output is caught, whatever its name. If either fstat fails, the line is written.
    const bool isStdout = ::fstat(fd, &target) == 0 && ::fstat(STDOUT_FILENO, &protocol) == 0 &&
                          target.st_dev == protocol.st_dev && target.st_ino == protocol.st_ino;
    if (isStdout) {
        ::close(fd);
        return;
    }
    // One write of the whole line; a short or failed write is not retried.
    [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

std::string escapedLogValue(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        const auto byte = static_cast<unsigned char>(c);
        // Peeks k bytes ahead and gives 0 past the end, which fails every continuation test below,
        // so a sequence cut off at the end is copied unchanged.
        const auto next = [&](std::size_t k) -> unsigned char {
            return i + k < value.size() ? static_cast<unsigned char>(value[i + k]) : 0;
        };
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        case '\t': escaped += "\\t"; break;
        default:
            // Example: byte 0x1B becomes the four characters \x1B.
            if (byte < 0x20 || byte == 0x7F) {
                escaped += "\\x";
                escaped += kHex[byte >> 4];
                escaped += kHex[byte & 0xF];
            } else if (byte == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
                // C1 controls, NEL (U+0085) among them.
                escaped += "\\u00";
                escaped += kHex[next(1) >> 4];
                escaped += kHex[next(1) & 0xF];
                i += 1;
            } else if (byte == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {
                // The line and paragraph separators, which a text view breaks at.
                escaped += next(2) == 0xA8 ? "\\u2028" : "\\u2029";
                i += 2;
            } else {
                escaped += c;
            }
        }
    }
    return escaped;
}

std::string logPreview(std::string_view text) {
    std::string escaped = escapedLogValue(text);
    // Escapes are counted as the characters they are written with, so \n counts as two.
    const std::size_t cut = perceivedCharacterPrefixLength(escaped, kPreviewCharacters);
    if (cut == escaped.size()) return escaped;
    escaped.resize(cut);
    escaped += "...";
    return escaped;
}

std::string bytesPreview(std::string_view bytes, std::size_t maxBytes) {
    // The byte cut comes first, so a UTF-8 sequence split at maxBytes becomes U+FFFD when decoded.
    return logPreview(sanitizedUtf8(bytes.substr(0, maxBytes)));
}

}  // namespace dorvane::mcp
