#pragma once
// The server's optional diagnostic log: the file named by
// DORVANE_MCP_DEBUG_LOG, appended one line per event. Never standard output
// (a path that leads to it, such as /dev/stdout, gets nothing) or standard
// error. The launcher appends to the same file, so each line is
// written with a single write to a descriptor opened in append mode (never
// one of the standard descriptors 0 to 2, even when one of those is closed),
// and nothing is held open between lines.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane::mcp {

// Where the transport and the dispatcher send their event texts.
using EventSink = std::function<void(std::string_view event)>;

class DebugLog {
public:
    DebugLog() = default;  // off
    // `path` as given; absent or empty turns logging off. A relative path is
    // taken relative to the working directory.
    explicit DebugLog(std::optional<std::string> path) : path_(std::move(path)) {}

    // The value of DORVANE_MCP_DEBUG_LOG without surrounding white space and
    // newlines; absent when the variable is not set.
    static DebugLog fromEnvironment();
    static std::optional<std::string> pathFromVariable(const char* value);

    const std::optional<std::string>& path() const { return path_; }
    bool enabled() const { return path_ && !path_->empty(); }

    // Appends "[<UTC time>] [server] <event>\n", creating missing folders and
    // the file. Every failure is swallowed. Message thread only.
    void write(std::string_view event) const;
    EventSink sink() const {
        return [log = *this](std::string_view event) { log.write(event); };
    }

private:
    std::optional<std::string> path_;
};

// A value of an event text escaped as the launcher escapes the values of its
// lines, so that no value can end the line or pose as another entry, in the
// log file or in a view that breaks lines at Unicode separators: a backslash
// as \\, a line feed, carriage return or tab as \n, \r, \t, any other C0
// control and DEL as \xHH, a C1 control (U+0080 to U+009F, NEL among them)
// and the separators U+2028 and U+2029 as \uHHHH. Other bytes stay.
std::string escapedLogValue(std::string_view value);

// The text escaped as escapedLogValue escapes it, then cut to 240 characters
// followed by "..." when longer.
std::string logPreview(std::string_view text);
// The preview of the first `maxBytes` bytes of a message, decoded as UTF-8 with
// every invalid sequence replaced by U+FFFD.
std::string bytesPreview(std::string_view bytes, std::size_t maxBytes);

}  // namespace dorvane::mcp
