#pragma once
// What the companion operations report when they cannot do their work, and
// the value-or-error result they return. Every description is a complete
// sentence for the status line of the AI tools card.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace dorvane {

class MCPToolingError {
public:
    enum class Kind {
        serverBinaryNotExecutable,  // path: the installed copy
        launcherNotExecutable,      // path: the launcher
        processFailed,              // status and output
        serverBinaryNotFound,
        launcherNotInstalled,
        fileSystem,    // message: what failed and why
        processStart,  // message: what could not be started and why
    };

    static MCPToolingError serverBinaryNotExecutable(std::string path);
    static MCPToolingError launcherNotExecutable(std::string path);
    static MCPToolingError processFailed(std::int32_t status, std::string output);
    static MCPToolingError serverBinaryNotFound();
    static MCPToolingError launcherNotInstalled();
    // "<what> <path>: <reason>", the reason of an errno or of a refusal of
    // replaceFile; the path is shown with invalid UTF-8 replaced.
    static MCPToolingError fileSystem(const std::string& what, const std::string& path, int error);
    static MCPToolingError processStart(const std::string& path, int error);

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    std::int32_t status() const { return status_; }
    const std::string& output() const { return output_; }
    int errorNumber() const { return errno_; }

    // The text the user sees (valid UTF-8).
    std::string description() const;

private:
    explicit MCPToolingError(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::string path_;
    std::int32_t status_ = 0;
    std::string output_;
    std::string message_;
    int errno_ = 0;
};

// The value of an operation that may fail.
template <class T>
class [[nodiscard]] ToolingResult {
public:
    ToolingResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    ToolingResult(MCPToolingError error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }
    const MCPToolingError& error() const { return std::get<1>(state_); }

private:
    std::variant<T, MCPToolingError> state_;
};

}  // namespace dorvane
